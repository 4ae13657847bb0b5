-- Armature and timeline, the animation editor's two kinds of animation: an armature from its
-- JSON configuration and the same from its binary one play their two movements in turn, and
-- a node tree from a layout file plays the file's timeline animation in a loop. The frame
-- events of all three are logged and shown.
local layout = require("app.layout")
local assets = require("app.assets")

local MOVEMENT_START = 0
local MOVEMENT_COMPLETE = 1

local studio = {}

local function caption(scene, text, x, y)
    local label = ax.Label:createWithTTF(text, layout.label.font, 24)
    label:setPosition(x, y)
    scene:addChild(label)
    return label
end

-- The armature of `a` (a row of layout.armatures); its lines read "[demo] <form>armature ...".
local function addArmature(scene, a)
    if not assets.present(scene, {a.config}) then
        return
    end
    -- A configuration loaded before (an earlier visit) is not read again.
    axs.ArmatureDataManager:getInstance():addArmatureFileInfo(a.config)
    local armature = axs.Armature:create(a.name)
    if armature == nil then
        release_print("[demo] could not make the armature " .. a.name)
        return
    end
    armature:setPosition(a.x, a.y)
    scene:addChild(armature)
    local what = a.form .. "armature"
    local status = caption(scene, what, a.x, layout.studioCaptionY - (a.form == "" and 0 or 40))
    local animation = armature:getAnimation()
    animation:setMovementEventCallFunc(function(_, kind, id)
        if kind == MOVEMENT_START then
            status:setString(what .. ": " .. id)
            release_print("[demo] " .. what .. " movement " .. id)
        elseif kind == MOVEMENT_COMPLETE then
            release_print("[demo] " .. what .. " movement " .. id .. " complete")
        end
    end)
    animation:setFrameEventCallFunc(function(_, name)
        status:setString(what .. " event: " .. name)
        release_print("[demo] " .. what .. " event " .. name)
    end)
    -- Each movement plays once and the next starts when it completes; the list starts over.
    animation:playWithNames(layout.movements, -1, true)
end

local function addTimeline(scene)
    local t = layout.timeline
    if not assets.present(scene, {t.file, "assets/gem.png"}) then
        return
    end
    local root = ax.CSLoader:createNode(t.file)
    local action = root ~= nil and ax.CSLoader:createTimeline(t.file) or nil
    if action == nil then
        release_print("[demo] could not load " .. t.file)
        return
    end
    root:setPosition(t.x, t.y)
    scene:addChild(root)
    local status = caption(scene, "timeline", t.x + 300, layout.studioCaptionY)
    local laps = 0
    action:setFrameEventCallFunc(function(frame)
        laps = laps + 1
        local name = frame:getEvent()
        status:setString(string.format("timeline event: %s (%d)", name, laps))
        release_print("[demo] timeline event " .. name)
    end)
    root:runAction(action)
    -- From frame 0 to the file's last frame, again and again.
    action:gotoFrameAndPlay(0, true)
end

function studio.create()
    local scene = ax.Scene:create()
    if not assets.present(scene, {layout.label.font}) then
        return scene
    end
    for _, a in ipairs(layout.armatures) do
        addArmature(scene, a)
    end
    addTimeline(scene)
    return scene
end

return studio
