-- Counts the demo's starts in its own settings file, "demo.dat" in the writable folder.
local runs = {}

-- Returns this start's number: 1 on a fresh folder, one more than the last start after it.
function runs.count()
    local config = VKUserConfig:create("demo.dat")
    local stored = tonumber(config:getCfgValue("runs"))
    local n = (stored and math.tointeger(stored) or 0) + 1
    config:setCfgValue("runs", tostring(n))
    if not config:flush() then
        release_print("[demo] could not write demo.dat")
    end
    return n
end

return runs
