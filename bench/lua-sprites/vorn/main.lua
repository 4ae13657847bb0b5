-- N 32 x 32 sprites moved by a Lua loop every frame through the bindings, with no frame
-- pacing. Sprites come from the demo's sheet. Reads VORN_BENCH_SPRITES (N),
-- VORN_BENCH_WARMUP and VORN_BENCH_FRAMES; after the warm-up frames it sums the frame times
-- of the measured frames, logs "[bench] ms/frame <value>" and ends.
-- The LÖVE script beside it (../love/main.lua) has the same shape.
function __G__TRACKBACK__(message)
    release_print("[bench] script error: " .. tostring(message))
    release_print(debug.traceback("", 2))
    return message
end

local count = tonumber(os.getenv("VORN_BENCH_SPRITES")) or 1000
local warmup = tonumber(os.getenv("VORN_BENCH_WARMUP")) or 30
local frames = tonumber(os.getenv("VORN_BENCH_FRAMES")) or 120
local W, H = 1280, 720

local director = ax.Director:getInstance()
local view = ax.GLViewImpl:createWithRect("vorn sprites", {x = 0, y = 0, width = W, height = H})
director:setGLView(view)
view:setDesignResolutionSize(W, H, 2)
director:setAnimationInterval(0)

ax.SpriteFrameCache:getInstance():addSpriteFrames("assets/sprites.plist")
local scene = ax.Scene:create()
local sprites, xs, ys, vs = {}, {}, {}, {}
for i = 1, count do
    local s = ax.Sprite:createWithSpriteFrameName("mover.png")
    xs[i] = (i * 37) % W
    ys[i] = (i * 53) % H
    vs[i] = 1 + i % 5
    s:setPosition(xs[i], ys[i])
    scene:addChild(s)
    sprites[i] = s
end

local seen, spent = 0, 0
director:getScheduler():scheduleScriptFunc(function(dt)
    for i = 1, count do
        local x = xs[i] + vs[i]
        if x > W then x = 0 end
        xs[i] = x
        sprites[i]:setPosition(x, ys[i])
    end
    seen = seen + 1
    if seen > warmup then
        spent = spent + dt
        if seen == warmup + frames then
            release_print(string.format("[bench] ms/frame %.4f", spent * 1000 / frames))
            director:endToLua()
        end
    end
end, 0, false)
director:runWithScene(scene)
