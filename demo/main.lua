-- The demo's first script: opens the window, counts the run and plays the demo scene.
-- Every line it logs goes through release_print into zumo.log, marked "[demo]".

-- The message handler of every call from the engine into the scripts.
function __G__TRACKBACK__(message)
    release_print("[demo] script error: " .. tostring(message))
    release_print(debug.traceback("", 2))
    return message
end

local layout = require("app.layout")
local runs = require("app.runs")
local demo = require("app.scene")

-- VORN_DEMO_SECONDS, when set, is how long the demo runs before it ends itself.
local function demoSeconds()
    local text = os.getenv("VORN_DEMO_SECONDS")
    if text == nil or text == "" then
        return nil
    end
    local seconds = tonumber(text)
    if seconds == nil or seconds <= 0 then
        release_print("[demo] VORN_DEMO_SECONDS is not a positive number of seconds: " .. text)
        return nil
    end
    return seconds
end

local SHOW_ALL = 2

local director = ax.Director:getInstance()
local view = ax.GLViewImpl:createWithRect(layout.title, {x = 0, y = 0, width = layout.width, height = layout.height})
director:setGLView(view)
view:setDesignResolutionSize(layout.width, layout.height, SHOW_ALL)

release_print(string.format("[demo] run %d", runs.count()))
demo.run(demoSeconds())
