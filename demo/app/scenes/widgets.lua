-- Widgets: a check box, a slider that drives a loading bar, a list view of 200 items that
-- scrolls by dragging and by the mouse wheel, and a page view with an indicator.
local layout = require("app.layout")
local assets = require("app.assets")

local MOUSE_SCROLL = 51
local SLIDER_CHANGED = 0

local widgets = {}

local function caption(scene, text, x, y)
    local label = ax.Label:createWithTTF(text, layout.label.font, 22)
    label:setPosition(x, y)
    scene:addChild(label)
end

local function addCheckBox(scene)
    local c = layout.check
    if not assets.present(scene, {c.box, c.cross}) then
        return
    end
    local box = axui.CheckBox:create(c.box, c.cross)
    box:setPosition(c.x, c.y)
    box:addEventListener(function(_, event)
        release_print(string.format("[demo] check box %s", event == 0 and "on" or "off"))
    end)
    scene:addChild(box)
    caption(scene, "check box", c.x + 110, c.y)
end

local function addSliderAndBar(scene)
    local s, l = layout.slider, layout.loading
    if not assets.present(scene, {s.bar, s.fill, s.ball, l.file}) then
        return
    end
    local bar = axui.LoadingBar:create(l.file)
    bar:setPosition(l.x, l.y)
    bar:setPercent(s.percent)
    scene:addChild(bar)
    local slider = axui.Slider:create()
    slider:loadBarTexture(s.bar)
    slider:loadProgressBarTexture(s.fill)
    slider:loadSlidBallTextures(s.ball, s.ball, "")
    slider:setPosition(s.x, s.y)
    slider:setPercent(s.percent)
    slider:addEventListener(function(sender, event)
        if event == SLIDER_CHANGED then
            bar:setPercent(sender:getPercent())
        end
    end)
    scene:addChild(slider)
    caption(scene, "slider drives the loading bar", s.x, s.y + 40)
end

local function addList(scene)
    local l = layout.list
    local list = axui.ListView:create()
    list:setDirection(1)
    list:setBounceEnabled(true)
    list:setContentSize({width = l.width, height = l.height})
    list:setPosition(l.x, l.y)
    list:setBackGroundColorType(1)
    list:setBackGroundColor({r = 40, g = 40, b = 60})
    for i = 1, l.items do
        local item = axui.Text:create(string.format("item %d", i), layout.label.font, 24)
        item:setTouchEnabled(true)
        list:pushBackCustomItem(item)
    end
    scene:addChild(list)
    caption(scene, "200 items: drag or wheel", l.x + l.width / 2, l.y + l.height + 20)

    -- The ui scroll view takes no wheel: the demo scrolls the list itself.
    local wheel = ax.EventListenerMouse:create()
    wheel:registerScriptHandler(function(event)
        local dy = event:getScrollY()
        if dy == 0 then
            return
        end
        local inner = list:getInnerContainer()
        local range = inner:getContentSize().height - l.height
        if range <= 0 then
            return
        end
        local percent = 100 * (1 - (-inner:getPositionY()) / range)
        percent = math.max(0, math.min(100, percent + dy * 100 * l.itemHeight * 3 / range))
        list:jumpToPercentVertical(percent)
    end, MOUSE_SCROLL)
    scene:getEventDispatcher():addEventListenerWithSceneGraphPriority(wheel, list)
end

local function addPages(scene)
    local p = layout.pages
    local pages = axui.PageView:create()
    pages:setContentSize({width = p.width, height = p.height})
    pages:setPosition(p.x, p.y)
    pages:setIndicatorEnabled(true)
    local colours = {{r = 170, g = 60, b = 60}, {r = 60, g = 150, b = 70}, {r = 60, g = 90, b = 170},
                     {r = 160, g = 140, b = 50}}
    for i = 1, p.count do
        local page = axui.Layout:create()
        page:setContentSize({width = p.width, height = p.height})
        page:setBackGroundColorType(1)
        page:setBackGroundColor(colours[(i - 1) % #colours + 1])
        local label = axui.Text:create(string.format("page %d", i), layout.label.font, 32)
        label:setPosition(p.width / 2, p.height / 2)
        page:addChild(label)
        pages:addPage(page)
    end
    scene:addChild(pages)
    caption(scene, "pages: swipe", p.x + p.width / 2, p.y + p.height + 20)
end

function widgets.create()
    local scene = ax.Scene:create()
    if not assets.present(scene, {layout.label.font}) then
        return scene
    end
    addCheckBox(scene)
    addSliderAndBar(scene)
    addList(scene)
    addPages(scene)
    return scene
end

return widgets
