-- Where the demo puts things, in design units (= window pixels: the design size is the
-- window size), origin at the bottom left. The end-to-end test reads the same places from
-- the screen, with y turned to count from the top.
return {
    width = 1280,
    height = 720,
    title = "vorn demo",

    -- The menu: its layout file (nine buttons, made at build time) and its title.
    menu = {file = "layouts/menu.csb", titleY = 660, titleSize = 44},
    -- The scenes in the menu's order, with the transition that opens each.
    scenes = {"sprites", "text", "widgets", "tilemap", "world", "audio", "studio", "network", "update"},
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

    -- Armature and timeline: the armature from its JSON form and from its binary form, each
    -- at its feet, their two movements played in turn, and the timeline's node (600 x 200,
    -- bottom left given here).
    armatures = {
        {config = "armatures/demo_hero.ExportJson", name = "demo_hero", form = "", x = 200, y = 260},
        {config = "armatures/demo_hero_binary.csb", name = "demo_hero_binary", form = "binary ", x = 440, y = 260},
    },
    movements = {"swing", "hop"},
    timeline = {file = "layouts/timeline.csb", x = 620, y = 300},
    studioCaptionY = 560,

    -- Game server: the stand-in's address comes from VORN_DEMO_GAME_SERVER (host:port), set by
    -- scripts/run-demo; the answers' list on the right, the state above it.
    network = {variable = "VORN_DEMO_GAME_SERVER", descriptors = "proto/demo.pb", stateX = 640, stateY = 600,
               list = {x = 240, y = 80, width = 800, height = 440}, reconnectSeconds = 0.3,
               retrySeconds = 1.0},

    -- Hot update: the server's address from VORN_DEMO_UPDATE_URL; the module, its storage
    -- folder in the writable folder, and where its picture, text and progress show.
    update = {variable = "VORN_DEMO_UPDATE_URL", module = "devdemo", storage = "hotupdate/",
              picture = "demo_update/picture.png", note = "demo_update/note.txt",
              pictureX = 640, pictureY = 420, noteY = 300, barY = 200, countsY = 150, statusY = 580},

    labelSeconds = 0.25,
    tonePollSeconds = 0.1,
    frameLogEvery = 60,
}
