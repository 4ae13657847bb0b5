-- Sprites and actions: a static sprite, a sprite that moves to and fro, a label with the
-- frame count, and a button that plays a tone.
local layout = require("app.layout")
local assets = require("app.assets")

local TONE_DONE = -1

local demo = {}

-- Numbers come from the engine as Lua floats: texts format them with %d.

-- Runs `f` every `seconds` for as long as `node` lives.
local function every(node, seconds, f)
    node:runAction(ax.RepeatForever:create(ax.Sequence:create(ax.DelayTime:create(seconds), ax.CallFunc:create(f))))
end
demo.every = every

local function addSprites(scene)
    if not assets.present(scene, {layout.sheet}) then
        return
    end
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

local function addFrameLabel(scene, director)
    local label = ax.Label:create()
    label:initWithTTF("frame 0", layout.label.font, layout.label.size)
    label:setPosition(layout.label.x, layout.label.y)
    scene:addChild(label)
    every(label, layout.labelSeconds, function()
        label:setString(string.format("frame %d", director:getTotalFrames()))
    end)
end

local function addToneButton(scene)
    local b = layout.button
    if not assets.present(scene, {b.normal, b.pressed, layout.tone}) then
        return
    end
    local button = axui.Button:create(b.normal, b.pressed)
    button:setPosition(b.x, b.y)
    scene:addChild(button)

    local playing = nil
    button:addClickEventListener(function()
        release_print("[demo] clicked")
        local id = ax.AudioEngine:play2d(layout.tone, false, 1.0)
        if id < 0 then
            release_print("[demo] could not play " .. layout.tone)
        else
            playing = id
        end
    end)
    every(button, layout.tonePollSeconds, function()
        if playing ~= nil and ax.AudioEngine:getState(playing) == TONE_DONE then
            playing = nil
            release_print("[demo] tone finished")
        end
    end)
end

-- The scene, built anew each time it opens.
function demo.create()
    local director = ax.Director:getInstance()
    local scene = ax.Scene:create()
    addSprites(scene)
    addFrameLabel(scene, director)
    addToneButton(scene)
    return scene
end

return demo
