-- The menu and the way between scenes: the menu's buttons come from its layout file, each
-- opens one scene through a transition of its own, and Escape or a scene's back button
-- returns to the menu. Escape in the menu ends the demo.
local layout = require("app.layout")

local KEY_PRESSED = 38
local KEY_ESCAPE = 6
local ENTER_DONE = "enterTransitionFinish"
local EXIT = "exit"

local menu = {}

local builders = {
    sprites = require("app.scene").create,
    text = require("app.scenes.text").create,
    widgets = require("app.scenes.widgets").create,
    tilemap = require("app.scenes.tilemap").create,
    world = require("app.scenes.world").create,
    audio = require("app.scenes.audio").create,
    studio = require("app.scenes.studio").create,
    network = require("app.scenes.network").create,
    update = require("app.scenes.update").create,
}

local BLACK = {r = 0, g = 0, b = 0}
local transitions = {
    menu = function(t, s) return ax.TransitionFade:create(t, s, BLACK) end,
    sprites = function(t, s) return ax.TransitionFade:create(t, s, {r = 255, g = 255, b = 255}) end,
    text = function(t, s) return ax.TransitionSlideInR:create(t, s) end,
    widgets = function(t, s) return ax.TransitionMoveInT:create(t, s) end,
    tilemap = function(t, s) return ax.TransitionFadeTR:create(t, s) end,
    world = function(t, s) return ax.TransitionCrossFade:create(t, s) end,
    audio = function(t, s) return ax.TransitionFlipX:create(t, s) end,
    studio = function(t, s) return ax.TransitionSlideInL:create(t, s) end,
    network = function(t, s) return ax.TransitionShrinkGrow:create(t, s) end,
    update = function(t, s) return ax.TransitionFadeUp:create(t, s) end,
}

-- The menu's node tree from its layout file: one place to change how layouts load.
local function loadLayout(file)
    return ax.CSLoader:createNode(file)
end

local director = ax.Director:getInstance()
-- The scene on screen (or coming), by name, and what it asked to run when it goes.
local current = nil
local opening = false
local frameWindow = 1.0
local hooks = {}

-- Logs the scene's steady frame time: the mean of the frames `frameWindow` seconds long,
-- from a fifth of a second after the scene is on screen.
local function addFrameMeter(scene, name)
    local meter = ax.Node:create()
    scene:addChild(meter)
    local elapsed, frames, total = 0, 0, 0
    meter:scheduleUpdateWithPriorityLua(function(dt)
        elapsed = elapsed + dt
        if elapsed < 0.2 then
            return
        end
        frames = frames + 1
        total = total + dt
        if total >= frameWindow then
            release_print(string.format("[demo] scene %s ms/frame %.2f", name, 1000 * total / frames))
            meter:unscheduleUpdate()
        end
    end, 0)
end

-- Sees the scene through its arrival (logged once it is on screen) and its departure.
local function watch(scene, name, arrivals, exits)
    scene:registerScriptHandler(function(event)
        if event == ENTER_DONE and current == name then
            opening = false
            release_print("[demo] scene " .. name)
            addFrameMeter(scene, name)
            for _, f in ipairs(arrivals) do
                f()
            end
        elseif event == EXIT then
            for _, f in ipairs(exits) do
                f()
            end
        end
    end)
end

local function addBackButton(scene, name)
    local b = layout.back
    local button = axui.Button:create("assets/menu_normal.png", "assets/menu_pressed.png")
    button:setScale9Enabled(true)
    button:setContentSize({width = b.width, height = b.height})
    button:setTitleText("back")
    button:setTitleFontName(layout.label.font)
    button:setTitleFontSize(b.size)
    button:setPosition(b.x, b.y)
    button:addClickEventListener(function() menu.open("menu") end)
    scene:addChild(button, 50)
    local label = ax.Label:createWithTTF(name, layout.label.font, b.size)
    label:setAnchorPoint({x = 0, y = 0.5})
    label:setPosition(b.x + b.width / 2 + 20, b.y)
    scene:addChild(label, 50)
end

local function buildMenu()
    local scene = ax.Scene:create()
    local title = ax.Label:createWithTTF(layout.title, layout.label.font, layout.menu.titleSize)
    title:setPosition(layout.width / 2, layout.menu.titleY)
    scene:addChild(title)
    local utils = ax.FileUtils:getInstance()
    local root = utils:isFileExist(layout.menu.file) and loadLayout(layout.menu.file) or nil
    if root == nil then
        release_print("[demo] missing asset " .. layout.menu.file)
        local label = ax.Label:createWithSystemFont("missing " .. layout.menu.file, "DejaVu Sans", 28)
        label:setPosition(layout.width / 2, layout.height / 2)
        scene:addChild(label)
        return scene
    end
    scene:addChild(root)
    for _, name in ipairs(layout.scenes) do
        local button = root:getChildByName(name)
        if button == nil then
            release_print("[demo] the menu's layout has no button " .. name)
        else
            button:addClickEventListener(function() menu.open(name) end)
        end
    end
    return scene
end

-- Opens scene `name` ("menu" or one of layout.scenes) through its transition.
function menu.open(name)
    if opening and name ~= "menu" then
        return
    end
    local arrivals, exits = {}, {}
    local scene
    if name == "menu" then
        scene = buildMenu()
    else
        -- onArrive runs f once the transition is over: the event dispatcher takes no events
        -- while a transition plays, custom events included.
        scene = builders[name]({
            tour = menu.touring,
            onArrive = function(f) arrivals[#arrivals + 1] = f end,
            onExit = function(f) exits[#exits + 1] = f end,
        })
        addBackButton(scene, name)
    end
    current = name
    opening = true
    watch(scene, name, arrivals, exits)
    release_print("[demo] open " .. name)
    if director:getRunningScene() == nil then
        director:runWithScene(scene)
    else
        director:replaceScene(transitions[name](layout.transitionSeconds, scene))
    end
end

function menu.current()
    return current
end

local function addKeys()
    local keys = ax.EventListenerKeyboard:create()
    keys:registerScriptHandler(function(keyCode)
        if keyCode ~= KEY_ESCAPE then
            return
        end
        if current == "menu" then
            director:endToLua()
        else
            menu.open("menu")
        end
    end, KEY_PRESSED)
    director:getEventDispatcher():addEventListenerWithFixedPriority(keys, 1)
end

-- One timer a frame: the frame log line, and the end after `seconds` when given.
local function addFrameClock(scheduler, seconds)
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

-- The tour: from the menu, each scene in turn for `dwell` seconds (counted from its arrival),
-- back to the menu between them, then the end.
local function addTour(scheduler, dwell)
    local next = 1
    local since = 0
    local shown = nil
    scheduler:scheduleScriptFunc(function(dt)
        if opening then
            since = 0
            return
        end
        since = since + dt
        if current == "menu" then
            if since < frameWindow + 0.5 then
                return
            end
            if next > #layout.scenes then
                release_print("[demo] tour done")
                director:endToLua()
                next = math.huge
                return
            end
            local name = layout.scenes[next]
            next = next + 1
            menu.open(name)
        elseif since >= dwell then
            menu.open("menu")
        end
    end, 0, false)
end

-- Opens the menu and runs: `seconds` (or nil) ends the demo after that time; `tour` (or nil)
-- is the time each scene is shown in the tour.
function menu.run(seconds, tour)
    local scheduler = director:getScheduler()
    menu.touring = tour ~= nil
    if tour ~= nil then
        frameWindow = math.min(1.0, 0.4 * tour)
    end
    addKeys()
    addFrameClock(scheduler, seconds)
    menu.open("menu")
    if tour ~= nil then
        addTour(scheduler, tour)
    end
end

return menu
