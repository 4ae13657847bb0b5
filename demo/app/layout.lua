-- Where the demo puts things, in design units (= window pixels: the design size is the
-- window size), origin at the bottom left. The end-to-end test reads the same places from
-- the screen, with y turned to count from the top.
return {
    width = 1280,
    height = 720,
    title = "vorn demo",

    -- The menu: its layout file (six buttons, made at build time) and its title.
    menu = {file = "layouts/menu.csb", titleY = 650, titleSize = 44},
    -- The scenes in the menu's order, with the transition that opens each.
    scenes = {"sprites", "text", "widgets", "tilemap", "world", "audio"},
    transitionSeconds = 0.4,
    -- Every scene's back button, top left, and its name label beside it.
    back = {x = 80, y = 680, width = 120, height = 48, size = 24},

    -- Sprites and actions.
    sheet = "assets/sprites.plist",
    static = {frame = "static.png", x = 200, y = 520},
    mover = {frame = "mover.png", x = 200, y = 320, dx = 600, seconds = 1.5},
    label = {font = "fonts/DejaVuSans.ttf", size = 40, x = 640, y = 620},
    button = {normal = "assets/button_normal.png", pressed = "assets/button_pressed.png", x = 640, y = 160},
    tone = "assets/tone.wav",

    -- Text.
    ttf = {x = 340, y = 560, size = 56, outline = {r = 255, g = 40, b = 40, a = 255}, outlineSize = 4},
    glow = {x = 940, y = 560, size = 56},
    bmfont = {file = "fonts/demo.fnt", x = 340, y = 440},
    system = {font = "DejaVu Sans", x = 940, y = 440, size = 30},
    rich = {x = 640, y = 320, width = 700, height = 80, image = "assets/star.png"},
    field = {x = 400, y = 160, size = 32},
    echo = {x = 880, y = 160, size = 32},

    -- Widgets.
    check = {box = "assets/check_box.png", cross = "assets/check_cross.png", x = 160, y = 560},
    slider = {bar = "assets/slider_bar.png", fill = "assets/slider_fill.png", ball = "assets/slider_ball.png",
              x = 420, y = 460, percent = 70},
    loading = {file = "assets/loading_fill.png", x = 420, y = 380, width = 400, height = 24},
    list = {x = 700, y = 100, width = 240, height = 520, items = 200, itemHeight = 40},
    pages = {x = 980, y = 200, width = 260, height = 300, count = 4},

    -- Tile map and particles: the map's bottom left at the origin; the fire's start.
    tmx = {file = "maps/demo.tmx", tile = 32},
    fire = {x = 640, y = 360},

    -- Map world: cells of `cell` units, the map's (0, 0) at the top left corner given here.
    world = {file = "maps/demo_7777_world.map", size = 12, cell = 44, left = 376, top = 640,
             walker = "assets/walker.png", start = {x = 2, y = 2}, tourGoal = {x = 10, y = 2},
             stepSeconds = 0.08},

    -- Audio.
    music = {file = "audio/music.ogg", volume = 80, sliderX = 640, sliderY = 400},

    labelSeconds = 0.25,
    tonePollSeconds = 0.1,
    frameLogEvery = 60,
}
