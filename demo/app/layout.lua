-- Where the demo puts things, in design units (= window pixels: the design size is the
-- window size), origin at the bottom left. The end-to-end test reads the same places from
-- the screen, with y turned to count from the top.
return {
    width = 1280,
    height = 720,
    title = "vorn demo",

    sheet = "assets/sprites.plist",
    static = {frame = "static.png", x = 200, y = 520},
    mover = {frame = "mover.png", x = 200, y = 320, dx = 600, seconds = 1.5},
    label = {font = "fonts/DejaVuSans.ttf", size = 40, x = 640, y = 620},
    button = {normal = "assets/button_normal.png", pressed = "assets/button_pressed.png", x = 640, y = 160},
    tone = "assets/tone.wav",

    labelSeconds = 0.25,
    tonePollSeconds = 0.1,
    frameLogEvery = 60,
}
