-- Map world: a small map of the game's format in a game scene, its cells drawn (walls dark),
-- and a character that walks to a clicked cell along the path the map's path finding gives.
local layout = require("app.layout")
local assets = require("app.assets")

local TOUCH_BEGAN = 40
local TOUCH_ENDED = 42
local MAP_GROUP = 500
local CELLS_GROUP = 6000
local WALKER_GROUP = 6001
local WALL = {r = 70, g = 50, b = 50, a = 255}
local FLOOR = {r = 140, g = 180, b = 130, a = 255}

local world = {}

local w = layout.world

-- The design-unit centre of cell (x, y): x to the right, y down from the map's top.
local function cellCentre(x, y)
    return w.left + (x + 0.5) * w.cell, w.top - (y + 0.5) * w.cell
end

local function drawCells(scene, map)
    local cells = ax.DrawNode:create()
    for x = 0, w.size - 1 do
        for y = 0, w.size - 1 do
            local left, top = w.left + x * w.cell, w.top - y * w.cell
            local colour = map:isBlock(x, y) and WALL or FLOOR
            cells:drawSolidRect({x = left + 1, y = top - w.cell + 1}, {x = left + w.cell - 1, y = top - 1}, colour)
        end
    end
    -- Groups from 6000 up are seen through the scene's own camera, in design units.
    scene:addChildToRenderGroup(cells, CELLS_GROUP)
end

-- Walks `walker` from `from` to `to` along the map's path; logs the path and the arrival.
local function walk(map, walker, from, to, onArrive)
    local n = map:findPath(from, to, 0)
    if n <= 0 then
        release_print(string.format("[demo] no path to %d,%d", to.x, to.y))
        return
    end
    -- The path lists the goal first and the start last.
    local steps, text = {}, {}
    for i = n, 0, -1 do
        local p = map:getFindPathPoint(i)
        local x, y = cellCentre(p.x, p.y)
        steps[#steps + 1] = ax.MoveTo:create(w.stepSeconds, {x = x, y = y})
        text[#text + 1] = string.format("%d,%d", p.x, p.y)
    end
    release_print("[demo] path " .. table.concat(text, " "))
    steps[#steps + 1] = ax.CallFunc:create(function()
        release_print(string.format("[demo] walked to %d,%d", to.x, to.y))
        onArrive(to)
    end)
    walker:stopAllActions()
    walker:runAction(ax.Sequence:create(steps))
end

function world.create(ctx)
    local scene = GameScene:create()
    if scene == nil then
        release_print("[demo] the map world's game scene could not be made")
        return ax.Scene:create()
    end
    if not assets.present(scene, {w.file, w.walker}) then
        return scene
    end
    local map = GameMap:create(scene)
    scene:addChildToRenderGroup(map, MAP_GROUP)
    local at = {x = w.start.x, y = w.start.y}
    local walker = ax.Sprite:create(w.walker)
    walker:setPosition(cellCentre(at.x, at.y))
    walker:setVisible(false)
    scene:addChildToRenderGroup(walker, WALKER_GROUP)
    local function arrived(cell) at = {x = cell.x, y = cell.y} end
    map:load(w.file, "", w.size, w.size, w.size // 2, w.size // 2, function(ok)
        if not ok then
            release_print("[demo] could not load " .. w.file)
            return
        end
        drawCells(scene, map)
        walker:setVisible(true)
        if ctx.tour then
            walk(map, walker, at, w.tourGoal, arrived)
        end
    end)

    local clicks = ax.EventListenerTouchOneByOne:create()
    clicks:registerScriptHandler(function() return true end, TOUCH_BEGAN)
    clicks:registerScriptHandler(function(touch)
        local p = touch:getLocation()
        local x = math.floor((p.x - w.left) / w.cell)
        local y = math.floor((w.top - p.y) / w.cell)
        if x >= 0 and y >= 0 and x < w.size and y < w.size then
            walk(map, walker, at, {x = x, y = y}, arrived)
        end
    end, TOUCH_ENDED)
    scene:getEventDispatcher():addEventListenerWithSceneGraphPriority(clicks, scene)
    return scene
end

return world
