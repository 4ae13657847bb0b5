-- The LÖVE side of the sprite benchmark: the same loop as ../vorn/main.lua, drawing the
-- demo sheet's 32 x 32 "mover.png" frame (its place read from sprites.plist, which the
-- runner copies beside this script with sprites.png). Prints "[bench] ms/frame <value>"
-- to standard output and quits; "[bench] first frame" is printed on the first draw.
local count = tonumber(os.getenv("VORN_BENCH_SPRITES")) or 1000
local warmup = tonumber(os.getenv("VORN_BENCH_WARMUP")) or 30
local frames = tonumber(os.getenv("VORN_BENCH_FRAMES")) or 120
local W, H = 1280, 720

local sheet, quad
local xs, ys, vs = {}, {}, {}
local seen, spent = 0, 0
local drawn = false

function love.load()
    sheet = love.graphics.newImage("sprites.png")
    sheet:setFilter("linear", "linear")
    local plist = love.filesystem.read("sprites.plist")
    local x, y, w, h = plist:match("<key>mover.png</key>%s*<dict>%s*<key>frame</key>%s*<string>{{(%d+),(%d+)},{(%d+),(%d+)}}")
    quad = love.graphics.newQuad(tonumber(x), tonumber(y), tonumber(w), tonumber(h), sheet:getDimensions())
    for i = 1, count do
        xs[i] = (i * 37) % W
        ys[i] = (i * 53) % H
        vs[i] = 1 + i % 5
    end
end

function love.update(dt)
    for i = 1, count do
        local x = xs[i] + vs[i]
        if x > W then x = 0 end
        xs[i] = x
    end
    seen = seen + 1
    if seen > warmup then
        spent = spent + dt
        if seen == warmup + frames then
            print(string.format("[bench] ms/frame %.4f", spent * 1000 / frames))
            io.stdout:flush()
            love.event.quit(0)
        end
    end
end

function love.draw()
    -- Centred on the point as the engine's sprites are (anchor 0.5, 0.5), y counted up.
    for i = 1, count do
        love.graphics.draw(sheet, quad, xs[i] - 16, H - ys[i] - 16)
    end
    if not drawn then
        drawn = true
        print("[bench] first frame")
        io.stdout:flush()
    end
end
