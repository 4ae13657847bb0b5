-- Hot update: the game's hot-update manager brings the demo's update module up to the version
-- on the demo's update server, as every start of the game does first. A progress bar and the
-- byte and file counts follow the download; then the module's picture and text show as the
-- update left them. A run after that finds the module up to date.
local layout = require("app.layout")
local assets = require("app.assets")

local CODES = {
    [0] = "NoLocalManifest", [1] = "ManifestDownloadError", [2] = "ManifestParseError",
    [3] = "UpdateAvailable", [4] = "UpToDate", [5] = "Progress", [6] = "FileUpdated",
    [7] = "FileUpdateError", [8] = "UpdateDone", [9] = "UpdateIncomplete", [10] = "UnzipError",
    [11] = "MovingFiles",
}
local UPDATE_AVAILABLE, UP_TO_DATE, PROGRESS, FILE_UPDATED = 3, 4, 5, 6
local UPDATE_DONE, MOVING_FILES = 8, 11
local ERROR_COLOUR = {r = 255, g = 90, b = 90, a = 255}

local update = {}

local function label(scene, text, y, size)
    local l = ax.Label:createWithTTF(text, layout.label.font, size or 26)
    l:setPosition(layout.width / 2, y)
    scene:addChild(l)
    return l
end

-- The module's picture and text as the search paths find them now.
local function showModule(scene, u, shown)
    if shown.picture ~= nil then
        shown.picture:removeFromParent()
    end
    local files = ax.FileUtils:getInstance()
    local picture = ax.Sprite:create(u.picture)
    if picture ~= nil then
        picture:setPosition(u.pictureX, u.pictureY)
        scene:addChild(picture)
    end
    shown.picture = picture
    local text = files:getStringFromFile(u.note):gsub("%s+$", "")
    shown.note:setString(text)
    return files:fullPathForFilename(u.picture), text
end

function update.create(ctx)
    local scene = ax.Scene:create()
    local u = layout.update
    if not assets.present(scene, {layout.label.font, u.picture, u.note, layout.loading.file}) then
        return scene
    end
    local base = os.getenv(u.variable) or ""
    if not base:match("^https?://[%w%.%-]+:%d+$") then
        local text = base == "" and "no update server: scripts/run-demo serves one with python3"
                         or ("no update server: " .. u.variable .. " is not http://host:port: " .. base)
        release_print("[demo] update: " .. text)
        local l = ax.Label:createWithSystemFont(text, "DejaVu Sans", 26)
        l:setTextColor(ERROR_COLOUR)
        l:setPosition(layout.width / 2, layout.height / 2)
        scene:addChild(l)
        return scene
    end

    local files = ax.FileUtils:getInstance()
    local manager = ax.AssetsManagerEx:create(u.module, base, files:getWritablePath() .. u.storage)
    if manager == nil then
        release_print("[demo] update: the manager could not be made")
        return scene
    end
    -- Kept until the scene goes: the manager lets go safely of what it still has running.
    manager:retain()
    local status = label(scene, "checking " .. base, u.statusY, 28)
    local shown = {note = label(scene, "", u.noteY)}
    -- Made after the manager, which puts an earlier update's folder first in the search paths.
    local path, text = showModule(scene, u, shown)
    release_print("[demo] update shows " .. path .. ": " .. text)

    local bar = axui.LoadingBar:create(layout.loading.file)
    bar:setPosition(layout.width / 2, u.barY)
    bar:setPercent(0)
    scene:addChild(bar)
    local counts = label(scene, "", u.countsY, 22)
    local total, done, bytes = 0, 0, 0
    local function showCounts(percent)
        counts:setString(string.format("%d %% of the bytes, %d bytes in %d of %d files", math.floor(percent),
                                       bytes, done, total))
    end

    local listener = ax.EventListenerAssetsManagerEx:create(manager, function(event)
        local code = math.tointeger(event:getEventCode())
        local id = event:getAssetId()
        local percent = event:getPercent()
        if code == PROGRESS then
            local count = event:getMessage():match("^Start to update (%d+) files")
            if count ~= nil then
                total = tonumber(count)
                release_print("[demo] update " .. event:getMessage())
            end
            bar:setPercent(percent)
            showCounts(percent)
            return
        end
        release_print(string.format("[demo] update code %d %s%s", code, CODES[code] or "?",
                                    id ~= "" and (" " .. id) or ""))
        if code == UPDATE_AVAILABLE then
            status:setString("an update is available")
        elseif code == UP_TO_DATE then
            status:setString("up to date")
            bar:setPercent(100)
            release_print("[demo] update up to date")
        elseif code == FILE_UPDATED then
            done = done + 1
            -- The downloads wait in the storage folder's "_temp/" until the update moves them.
            local size = files:getFileSize(manager:getStoragePath() .. "_temp/" .. id)
            bytes = bytes + math.max(0, size)
            status:setString("downloaded " .. id)
            showCounts(percent)
        elseif code == MOVING_FILES then
            status:setString("moving the new files into place")
        elseif code == UPDATE_DONE then
            status:setString(string.format("updated: %d files, %d bytes", done, bytes))
            bar:setPercent(100)
            showCounts(100)
            local path, text = showModule(scene, u, shown)
            release_print(string.format("[demo] update done: %d files, %d bytes", done, bytes))
            release_print("[demo] update shows " .. path .. ": " .. text)
        else
            status:setString("update failed: " .. (CODES[code] or code) .. " " .. event:getMessage())
        end
    end)
    local dispatcher = ax.Director:getInstance():getEventDispatcher()
    dispatcher:addEventListenerWithFixedPriority(listener, 1)
    ctx.onExit(function()
        dispatcher:removeEventListener(listener)
        manager:release()
    end)
    ctx.onArrive(function() manager:update() end)
    return scene
end

return update
