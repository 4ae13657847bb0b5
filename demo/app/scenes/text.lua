-- Text: a TrueType label with outline and shadow and one with glow, a bitmap-font label, a
-- system-font label, a rich-text block, and a text field whose text a label echoes.
local layout = require("app.layout")
local assets = require("app.assets")

local INSERT_TEXT = 2
local DELETE_BACKWARD = 3

local text = {}

local function addTrueType(scene)
    local t = layout.ttf
    local outlined = ax.Label:createWithTTF({fontFilePath = layout.label.font, fontSize = t.size,
                                             outlineSize = t.outlineSize}, "Outline")
    outlined:enableOutline(t.outline, t.outlineSize)
    -- The scene is black: the shadow takes a colour that shows on it.
    outlined:enableShadow({r = 60, g = 120, b = 255, a = 255}, {width = 4, height = -4}, 0)
    outlined:setPosition(t.x, t.y)
    scene:addChild(outlined)

    local g = layout.glow
    local glowing = ax.Label:createWithTTF({fontFilePath = layout.label.font, fontSize = g.size}, "Glow")
    glowing:enableGlow({r = 255, g = 220, b = 60, a = 255})
    glowing:setPosition(g.x, g.y)
    scene:addChild(glowing)
end

local function addBitmapAndSystem(scene)
    local b = layout.bmfont
    if assets.present(scene, {b.file}) then
        local bitmap = ax.Label:createWithBMFont(b.file, "Bitmap font 123")
        bitmap:setPosition(b.x, b.y)
        scene:addChild(bitmap)
    end
    local s = layout.system
    local system = ax.Label:createWithSystemFont("System font", s.font, s.size)
    system:setPosition(s.x, s.y)
    scene:addChild(system)
end

local function addRichText(scene)
    local r = layout.rich
    local rich = axui.RichText:create()
    rich:ignoreContentAdaptWithSize(false)
    rich:setContentSize({width = r.width, height = r.height})
    local font = layout.label.font
    rich:pushBackElement(axui.RichElementText:create(1, {r = 120, g = 200, b = 255}, 255, "Rich text in blue, ", font, 28))
    rich:pushBackElement(axui.RichElementText:create(2, {r = 255, g = 140, b = 60}, 255, "orange, ", font, 28))
    if assets.present(scene, {r.image}) then
        rich:pushBackElement(axui.RichElementImage:create(3, {r = 255, g = 255, b = 255}, 255, r.image))
    end
    rich:pushBackElement(axui.RichElementNewLine:create(4, {r = 255, g = 255, b = 255}, 255))
    rich:pushBackElement(axui.RichElementText:create(5, {r = 255, g = 255, b = 255}, 255,
                                                     "and a second line after the break.", font, 28))
    rich:setPosition(r.x, r.y)
    scene:addChild(rich)
end

local function addField(scene, ctx)
    local f = layout.field
    local field = axui.TextField:create("click and type", layout.label.font, f.size)
    field:setPosition(f.x, f.y)
    scene:addChild(field)
    local e = layout.echo
    local echo = ax.Label:createWithTTF("", layout.label.font, e.size)
    echo:setTextColor({r = 140, g = 255, b = 140, a = 255})
    echo:setPosition(e.x, e.y)
    scene:addChild(echo)
    field:addEventListener(function(sender, event)
        if event == INSERT_TEXT or event == DELETE_BACKWARD then
            echo:setString(sender:getString())
            release_print("[demo] echo " .. echo:getString())
        end
    end)
    if ctx.tour then
        -- The tour types without a click first: the field takes the keys at once.
        field:attachWithIME()
    end
end

function text.create(ctx)
    local scene = ax.Scene:create()
    if not assets.present(scene, {layout.label.font}) then
        return scene
    end
    addTrueType(scene)
    addBitmapAndSystem(scene)
    addRichText(scene)
    addField(scene, ctx)
    return scene
end

return text
