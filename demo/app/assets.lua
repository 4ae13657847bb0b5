-- Checks a scene's files before the scene loads them: a missing one leaves an error label in
-- the scene and one log line naming it, and the scene goes on without what needed it.
local layout = require("app.layout")

local assets = {}

local ERROR_COLOUR = {r = 255, g = 90, b = 90}

-- True when every file of `files` is there; otherwise shows "missing <file>" in `scene`.
function assets.present(scene, files)
    local utils = ax.FileUtils:getInstance()
    local missing = {}
    for _, file in ipairs(files) do
        if not utils:isFileExist(file) then
            missing[#missing + 1] = file
            release_print("[demo] missing asset " .. file)
        end
    end
    if #missing == 0 then
        return true
    end
    local label = ax.Label:createWithSystemFont("missing " .. table.concat(missing, ", "), "DejaVu Sans", 28)
    label:setTextColor({r = ERROR_COLOUR.r, g = ERROR_COLOUR.g, b = ERROR_COLOUR.b, a = 255})
    label:setPosition(layout.width / 2, 40)
    scene:addChild(label, 100)
    return false
end

return assets
