-- Tile map and particles: a TMX map that pans by dragging, and a fire that follows the
-- pointer.
local layout = require("app.layout")
local assets = require("app.assets")

local TOUCH_BEGAN = 40
local TOUCH_MOVED = 41
local MOUSE_MOVE = 50

local tilemap = {}

function tilemap.create()
    local scene = ax.Scene:create()
    local t = layout.tmx
    if assets.present(scene, {t.file, "maps/tiles.png"}) then
        local map = ax.FastTMXTiledMap:create(t.file)
        if map == nil then
            release_print("[demo] could not load " .. t.file)
        else
            scene:addChild(map)
            -- Dragging pans the map, kept from leaving the window empty.
            local size = map:getContentSize()
            local drag = ax.EventListenerTouchOneByOne:create()
            drag:registerScriptHandler(function() return true end, TOUCH_BEGAN)
            drag:registerScriptHandler(function(touch)
                local d = touch:getDelta()
                local x = math.max(layout.width - size.width, math.min(0, map:getPositionX() + d.x))
                local y = math.max(layout.height - size.height, math.min(0, map:getPositionY() + d.y))
                map:setPosition(x, y)
            end, TOUCH_MOVED)
            scene:getEventDispatcher():addEventListenerWithSceneGraphPriority(drag, map)
        end
    end

    local fire = ax.ParticleFire:create()
    fire:setPosition(layout.fire.x, layout.fire.y)
    scene:addChild(fire, 10)
    local pointer = ax.EventListenerMouse:create()
    pointer:registerScriptHandler(function(event)
        local p = event:getLocation()
        fire:setPosition(p.x, p.y)
    end, MOUSE_MOVE)
    scene:getEventDispatcher():addEventListenerWithSceneGraphPriority(pointer, fire)
    return scene
end

return tilemap
