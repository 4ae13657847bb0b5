/*
 * Builds a tab's header out of five sprites and a title label and reports its selection to the
 * owning tab control. The create functions hide the front cross and set the anchor once init has
 * made the renderers. A touch release arrives in releaseUpEvent, which selects the header and
 * hands the change to dispatchSelectionEvent. Changes to the title's text or font go to the label
 * and then through refreshTitleSize, which resets the node's size and centres the title. The font
 * type kept beside the label decides where a font size or name is written and read.
 */
#include "engine/ui/TabHeader.h"

#include "engine/2d/Sprite.h"
#include "engine/base/FileUtils.h"
#include "engine/fonts/Label.h"
#include "engine/ui/TabControl.h"

#include <algorithm>
#include <cctype>

namespace ax
{
namespace ui
{

TabHeader* TabHeader::create()
{
    auto* header = new TabHeader();
    if (header->init())
    {
        // The sprites exist only after a successful init, so this cannot move ahead of it. The
        // anchor (0.5, 0) is the middle of the bottom edge.
        header->_frontCrossRenderer->setVisible(false);
        header->_anchorPoint = Vec2(0.5f, 0.0f);
        // The autorelease pool later drops the creating reference, so a caller that keeps the
        // header must retain it or add it to a parent.
        header->autorelease();
        return header;
    }
    delete header;
    return nullptr;
}

TabHeader* TabHeader::create(std::string_view titleStr, std::string_view backGround, std::string_view cross,
                             TextureResType texType)
{
    auto* header = new TabHeader();
    if (header->init(backGround, "", cross, "", "", texType))
    {
        header->_frontCrossRenderer->setVisible(false);
        header->_anchorPoint = Vec2(0.5f, 0.0f);
        header->setTitleText(titleStr);
        header->autorelease();
        return header;
    }
    delete header;
    return nullptr;
}

TabHeader* TabHeader::create(std::string_view titleStr, std::string_view backGround,
                             std::string_view backGroundSelected, std::string_view cross,
                             std::string_view backGroundDisabled, std::string_view frontCrossDisabled,
                             TextureResType texType)
{
    auto* header = new TabHeader();
    if (header->init(backGround, backGroundSelected, cross, backGroundDisabled, frontCrossDisabled, texType))
    {
        header->_frontCrossRenderer->setVisible(false);
        header->_anchorPoint = Vec2(0.5f, 0.0f);
        header->setTitleText(titleStr);
        header->autorelease();
        return header;
    }
    delete header;
    return nullptr;
}

TabHeader::TabHeader() = default;

TabHeader::~TabHeader()
{
    _tabLabelRender = nullptr;
    _tabView = nullptr;
    _tabSelectedEvent = nullptr;
}

void TabHeader::initRenderer()
{
    _backGroundBoxRenderer = Sprite::create();
    _backGroundSelectedBoxRenderer = Sprite::create();
    _frontCrossRenderer = Sprite::create();
    _backGroundBoxDisabledRenderer = Sprite::create();
    _frontCrossDisabledRenderer = Sprite::create();
    _tabLabelRender = Label::create();
    // The five sprites share z-order -2 and the title has -1, which draws the title above them
    // whichever sprites are visible.
    addProtectedChild(_backGroundBoxRenderer, -2, -1);
    addProtectedChild(_backGroundSelectedBoxRenderer, -2, -1);
    addProtectedChild(_frontCrossRenderer, -2, -1);
    addProtectedChild(_backGroundBoxDisabledRenderer, -2, -1);
    addProtectedChild(_frontCrossDisabledRenderer, -2, -1);
    addProtectedChild(_tabLabelRender, -1, -1);
}

void TabHeader::onSizeChanged()
{
    AbstractCheckButton::onSizeChanged();
    // A content size of 100 x 40 puts the title at (50, 20).
    _tabLabelRender->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

void TabHeader::refreshTitleSize()
{
    // Names the ProtectedNode setter explicitly and then calls onSizeChanged by hand, which also
    // recentres the title.
    ProtectedNode::setContentSize(_customSize);
    onSizeChanged();
}

int TabHeader::getIndexInTabControl() const
{
    return _tabView ? _tabView->indexOfTabHeader(this) : -1;
}

void TabHeader::setTitleText(std::string_view text)
{
    // An unchanged title skips the size refresh below.
    if (text == _tabLabelRender->getString())
        return;
    _tabLabelRender->setString(text);
    refreshTitleSize();
    _tabLabelRender->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

std::string TabHeader::getTitleText() const
{
    return _tabLabelRender ? _tabLabelRender->getString() : std::string();
}

void TabHeader::setTitleColor(const Color4B& color)
{
    _tabLabelRender->setTextColor(color);
}

Color4B TabHeader::getTitleColor() const
{
    return _tabLabelRender ? _tabLabelRender->getTextColor() : Color4B(255, 255, 255, 255);
}

void TabHeader::setTitleFontSize(float size)
{
    // Stored before the branch, so a bitmap font (type 2), which returns below with its label
    // untouched, still leaves the size ready for a later setTitleFontName.
    _tabLabelFontSize = size;
    if (_fontType == 0)
    {
        _tabLabelRender->setSystemFontSize(size);
    }
    else if (_fontType == 1)
    {
        TTFConfig config = _tabLabelRender->getTTFConfig();
        config.fontSize = size;
        _tabLabelRender->setTTFConfig(config);
    }
    else
    {
        return;
    }
    refreshTitleSize();
}

void TabHeader::setTitleFontName(std::string_view fontName)
{
    if (FileUtils::getInstance()->isFileExist(fontName))
    {
        std::string lower(fontName);
        // Lower-casing lets "Title.FNT" match as well. The unsigned char parameter matters because
        // tolower is undefined for negative values other than EOF.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.find(".fnt") != std::string::npos)
        {
            _tabLabelRender->setBMFontFilePath(fontName, 0.0f);
            _fontType = 2;
        }
        else
        {
            TTFConfig config = _tabLabelRender->getTTFConfig();
            config.fontFilePath = fontName;
            config.fontSize = _tabLabelFontSize;
            _tabLabelRender->setTTFConfig(config);
            _fontType = 1;
        }
    }
    else
    {
        _tabLabelRender->setSystemFontName(fontName);
        // Reads the previous font type, so it must run before _fontType becomes 0 below.
        if (_fontType == 1)
            _tabLabelRender->requestSystemFontRefresh();
        _tabLabelRender->setSystemFontSize(_tabLabelFontSize);
        _fontType = 0;
    }
    refreshTitleSize();
}

std::string TabHeader::getTitleFontName() const
{
    if (!_tabLabelRender)
        return std::string();
    switch (_fontType)
    {
    case 0:
        return _tabLabelRender->getSystemFontName();
    case 1:
        return _tabLabelRender->getTTFConfig().fontFilePath;
    case 2:
        return _tabLabelRender->getBMFontFilePath();
    default:
        return std::string();
    }
}

void TabHeader::releaseUpEvent()
{
    // Holds a reference across the callbacks: one of them may drop the last outside reference, and
    // members are still read afterwards.
    retain();
    AbstractCheckButton::releaseUpEvent();
    if (!_isSelected)
    {
        // The selection is applied before it is reported, so listeners meet a header that is
        // already selected.
        setSelected(true);
        dispatchSelectionEvent(true);
    }
    release();
}

void TabHeader::dispatchSelectionEvent(bool selected)
{
    // Without an owner neither callback runs, not even the general one.
    if (!_tabView)
        return;
    const EventType type = selected ? EventType::SELECTED : EventType::UNSELECTED;
    retain();
    const int index = _tabView->indexOfTabHeader(this);
    // The control's function hears first and only for a header the control knows; an index of -1
    // skips it but not the general callback.
    if (_tabSelectedEvent && index >= 0)
        _tabSelectedEvent(index, type);
    if (_ccEventCallback)
        _ccEventCallback(this, static_cast<int>(type));
    release();
}

void TabHeader::copySpecialProperties(Widget* model)
{
    auto* source = dynamic_cast<TabHeader*>(model);
    if (!source)
        return;
    AbstractCheckButton::copySpecialProperties(model);
    // The owner is not copied, so copying does not make the clone a member of the source's
    // control.
    _fontType = source->_fontType;
    _tabLabelFontSize = source->_tabLabelFontSize;
    _tabSelectedEvent = source->_tabSelectedEvent;
}

} // namespace ui
} // namespace ax
