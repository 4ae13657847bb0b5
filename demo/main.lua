-- The demo's first script: opens the window, counts the run and opens the menu.
-- Every line it logs goes through release_print into zumo.log, marked "[demo]".

-- The message handler of every call from the engine into the scripts.
function __G__TRACKBACK__(message)
    release_print("[demo] script error: " .. tostring(message))
    release_print(debug.traceback("", 2))
    return message
end

local layout = require("app.layout")
local runs = require("app.runs")
local menu = require("app.menu")

-- A positive number of seconds from variable `name`, or nil when it is unset or not one.
local function seconds(name)
    local text = os.getenv(name)
    if text == nil or text == "" then
        return nil
    end
    local value = tonumber(text)
    if value == nil or value ~= value or value <= 0 or value == math.huge then
        release_print("[demo] " .. name .. " is not a positive number of seconds: " .. text)
        return nil
    end
    return value
end

local SHOW_ALL = 2

local director = ax.Director:getInstance()
local view = ax.GLViewImpl:createWithRect(layout.title, {x = 0, y = 0, width = layout.width, height = layout.height})
director:setGLView(view)
view:setDesignResolutionSize(layout.width, layout.height, SHOW_ALL)

release_print(string.format("[demo] run %d", runs.count()))
-- VORN_DEMO_SECONDS ends the demo after that time; VORN_DEMO_TOUR shows every scene for that
-- long, in turn, and then ends it.
menu.run(seconds("VORN_DEMO_SECONDS"), seconds("VORN_DEMO_TOUR"))
