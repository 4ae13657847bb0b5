-- The demo with its first frame marked: runs the demo's own first script (renamed
-- demo_main.lua in the benchmark's copy of the runtime folder), then logs
-- "[bench] first frame" when its scene enters, which the Director does in the first frame,
-- just before that frame draws the scene.
require("demo_main")
local scene = ax.Director:getInstance():getNextScene()
scene:registerScriptHandler(function(event)
    if event == "enter" then
        release_print("[bench] first frame")
    end
end)
