-- Audio: a looping background track with its volume on a slider, and the tone button.
local layout = require("app.layout")
local assets = require("app.assets")

local SLIDER_CHANGED = 0

local audio = {}

function audio.create(ctx)
    local scene = ax.Scene:create()
    local m, s = layout.music, layout.slider
    local track = nil
    if assets.present(scene, {m.file}) then
        track = ax.AudioEngine:play2d(m.file, true, m.volume / 100)
        if track < 0 then
            release_print("[demo] could not play " .. m.file)
            track = nil
        else
            release_print("[demo] music playing")
        end
        ctx.onExit(function()
            if track ~= nil then
                ax.AudioEngine:stop(track)
                track = nil
            end
        end)
    end

    local caption = ax.Label:createWithTTF(string.format("music volume %d %%", m.volume), layout.label.font, 28)
    caption:setPosition(m.sliderX, m.sliderY + 50)
    scene:addChild(caption)
    if assets.present(scene, {s.bar, s.fill, s.ball}) then
        local slider = axui.Slider:create()
        slider:loadBarTexture(s.bar)
        slider:loadProgressBarTexture(s.fill)
        slider:loadSlidBallTextures(s.ball, s.ball, "")
        slider:setPosition(m.sliderX, m.sliderY)
        slider:setPercent(m.volume)
        slider:addEventListener(function(sender, event)
            if event ~= SLIDER_CHANGED then
                return
            end
            local percent = sender:getPercent()
            caption:setString(string.format("music volume %d %%", percent))
            if track ~= nil then
                ax.AudioEngine:setVolume(track, percent / 100)
            end
        end)
        scene:addChild(slider)
    end

    local b = layout.button
    if assets.present(scene, {b.normal, b.pressed, layout.tone}) then
        local button = axui.Button:create(b.normal, b.pressed)
        button:setPosition(b.x, b.y)
        button:addClickEventListener(function()
            release_print("[demo] clicked")
            if ax.AudioEngine:play2d(layout.tone, false, 1.0) < 0 then
                release_print("[demo] could not play " .. layout.tone)
            end
        end)
        scene:addChild(button)
    end
    return scene
end

return audio
