-- The sprite field of bench_sprite_field, drawn by LOVE: N sprites of S x S pixels of one
-- texture, random start positions and speeds from a fixed seed, bounced at the window's
-- edges and moved every frame by the same fixed step; one SpriteBatch rebuilt every frame.
-- Prints "love sprites=<N> size=<S> ms/frame=<t>", averaged over a fixed number of frames
-- after a warm-up, and quits.
--
--   love bench/peers/love-sprites [--sprites N] [--size S] [--frames F] [--warmup W]

local options = {sprites = 10000, size = 32, frames = 200, warmup = 30}
local width, height, step = 1280, 720, 1 / 60
local x, y, vx, vy = {}, {}, {}, {}
local batch
local frame, started = 0, nil

function love.load(arguments)
  for i = 1, #arguments - 1, 2 do
    local name = arguments[i]:match("^%-%-(%a+)$")
    if name and options[name] then options[name] = tonumber(arguments[i + 1]) end
  end
  local n, size = options.sprites, options.size
  local pixels = love.image.newImageData(size, size)
  pixels:mapPixel(function(px, py) return 1, ((py * size + px) * 28 % 256) / 255, 96 / 255, 1 end)
  local image = love.graphics.newImage(pixels)
  batch = love.graphics.newSpriteBatch(image, n, "stream")
  love.math.setRandomSeed(20261217)
  for i = 1, n do
    x[i] = love.math.random() * (width - 2 * size) + size
    y[i] = love.math.random() * (height - 2 * size) + size
    vx[i] = love.math.random() * 400 - 200
    vy[i] = love.math.random() * 400 - 200
  end
end

function love.update()
  local half = options.size / 2
  batch:clear()
  for i = 1, options.sprites do
    local px, py = x[i] + vx[i] * step, y[i] + vy[i] * step
    if px < 0 or px > width then vx[i] = -vx[i] end
    if py < 0 or py > height then vy[i] = -vy[i] end
    x[i], y[i] = px, py
    batch:add(px - half, py - half)
  end
end

function love.draw()
  love.graphics.draw(batch)
  frame = frame + 1
  if frame == options.warmup then
    started = love.timer.getTime()
  elseif frame == options.warmup + options.frames then
    local ms = (love.timer.getTime() - started) * 1000 / options.frames
    print(string.format("love sprites=%d size=%d ms/frame=%.3f", options.sprites, options.size, ms))
    io.stdout:flush()
    love.event.quit()
  end
end
