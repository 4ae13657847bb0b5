-- The demo's one scene: a static sprite, a sprite that moves to and fro, a label with the
-- frame count, and a button that plays a tone.
local layout = require("app.layout")

local TOUCH_BEGAN = 40
local TOUCH_ENDED = 42
local KEY_PRESSED = 38
local KEY_ESCAPE = 6
local TONE_DONE = -1

local demo = {}

-- Numbers come from the engine as Lua floats: texts format them with %d.

local function addSprites(scene)
    ax.SpriteFrameCache:getInstance():addSpriteFrames(layout.sheet)

    local static = ax.Sprite:createWithSpriteFrameName(layout.static.frame)
    static:setPosition(layout.static.x, layout.static.y)
    scene:addChild(static)

    local m = layout.mover
    local mover = ax.Sprite:createWithSpriteFrameName(m.frame)
    mover:setPosition(m.x, m.y)
    scene:addChild(mover)
    local lap = ax.Sequence:create(ax.MoveBy:create(m.seconds, {x = m.dx, y = 0}),
                                   ax.MoveBy:create(m.seconds, {x = -m.dx, y = 0}),
                                   ax.CallFunc:create(function() release_print("[demo] lap") end))
    mover:runAction(ax.RepeatForever:create(lap))
end

local function addFrameLabel(scene, director, scheduler)
    local label = ax.Label:create()
    label:initWithTTF("frame 0", layout.label.font, layout.label.size)
    label:setPosition(layout.label.x, layout.label.y)
    scene:addChild(label)
    scheduler:scheduleScriptFunc(function()
        label:setString(string.format("frame %d", director:getTotalFrames()))
    end, layout.labelSeconds, false)
end

-- The button's own listener swallows its touches, so the click is watched by a listener of
-- fixed priority -1, which the dispatcher serves first.
local function addToneButton(scene, director, scheduler)
    local b = layout.button
    local button = axui.Button:create(b.normal, b.pressed)
    button:setPosition(b.x, b.y)
    scene:addChild(button)

    local playing = nil
    local clicks = ax.EventListenerTouchOneByOne:create()
    clicks:registerScriptHandler(function() return true end, TOUCH_BEGAN)
    clicks:registerScriptHandler(function(touch)
        if button:hitTest(touch:getLocation(), scene:getDefaultCamera(), nil) then
            release_print("[demo] clicked")
            local id = ax.AudioEngine:play2d(layout.tone, false, 1.0)
            if id < 0 then
                release_print("[demo] could not play " .. layout.tone)
            else
                playing = id
            end
        end
    end, TOUCH_ENDED)
    director:getEventDispatcher():addEventListenerWithFixedPriority(clicks, -1)

    scheduler:scheduleScriptFunc(function()
        if playing ~= nil and ax.AudioEngine:getState(playing) == TONE_DONE then
            playing = nil
            release_print("[demo] tone finished")
        end
    end, layout.tonePollSeconds, false)
end

local function addKeys(director)
    local keys = ax.EventListenerKeyboard:create()
    keys:registerScriptHandler(function(keyCode)
        if keyCode == KEY_ESCAPE then
            director:endToLua()
        end
    end, KEY_PRESSED)
    director:getEventDispatcher():addEventListenerWithFixedPriority(keys, 1)
end

-- One timer a frame: the frame log line, and the end after `seconds` when given.
local function addFrameClock(director, scheduler, seconds)
    local elapsed = 0
    local logged = nil
    scheduler:scheduleScriptFunc(function(dt)
        local frame = director:getTotalFrames()
        if frame % layout.frameLogEvery == 0 and frame ~= logged then
            logged = frame
            release_print(string.format("[demo] frame %d", frame))
        end
        elapsed = elapsed + dt
        if seconds ~= nil and elapsed >= seconds then
            seconds = nil
            director:endToLua()
        end
    end, 0, false)
end

-- Builds the scene and runs it; `seconds` (or nil) ends the demo after that time.
function demo.run(seconds)
    local director = ax.Director:getInstance()
    local scheduler = director:getScheduler()
    local scene = ax.Scene:create()
    addSprites(scene)
    addFrameLabel(scene, director, scheduler)
    addToneButton(scene, director, scheduler)
    addKeys(director)
    addFrameClock(director, scheduler, seconds)
    director:runWithScene(scene)
end

return demo
