-- The peer's window: 1280 x 720, vertical sync off, nothing it does not draw with.
function love.conf(t)
  t.window.title = "love sprite field"
  t.window.width = 1280
  t.window.height = 720
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
  t.modules.video = false
end
