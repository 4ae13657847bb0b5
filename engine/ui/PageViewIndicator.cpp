/*
 * Draws a centred line of dots and marks one of them by hiding it and putting a highlight sprite
 * in its place. reset matches the number of dots to the page count and lays them out; indicate
 * then moves the highlight to the dot of a given index. Colour, opacity, scale and texture
 * settings are stored as well as applied to the present dots, so that dots made by a later reset
 * look the same.
 */
#include "engine/ui/PageViewIndicator.h"

#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Log.h"
#include "engine/base/Utils.h"

namespace ax
{
namespace ui
{

namespace
{

// 32 x 32 anti-aliased white disc on a transparent background.
const char* const kPageViewIndicatorCircleImage =
    "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAvklEQVR42u2X3Q2AIAyEHYERGIVRHIUNGI1RGOHEBIkxEEWB64OX9ElT"
    "vvQH2gXA0mg6molmL2bStyZ/LYfuh3jcy6d/"
    "dQ8AFc3hvVzy8QpgD2nAd4XkqwlgRX+tTwFGHF6FKIV9tEwNQHXK+ZOaUCUAh3lyVwCN+dJnAEsAsGcATwDwBwAj/DkNs1qv2pKs/"
    "Oc6+AFEANCLkN6G9ItIxFVMf4zoz7GIgYQ+kokYSkWM5SIWExGrmYjldPh6vgHcB+Xv6tzWAgAAAABJRU5ErkJggg==";

} // namespace

PageViewIndicator* PageViewIndicator::create()
{
    auto* indicator = new PageViewIndicator();
    if (indicator->init())
    {
        indicator->autorelease();
        return indicator;
    }
    delete indicator;
    return nullptr;
}

PageViewIndicator::PageViewIndicator() = default;

PageViewIndicator::~PageViewIndicator()
{
    // Gives back the reference that reset took for each dot; the one held by the protected
    // children is separate.
    for (Sprite* node : _indexNodes)
        node->release();
    _indexNodes.clear();
}

bool PageViewIndicator::init()
{
    _currentIndexNode = utils::cachedSpriteFromBase64(kPageViewIndicatorCircleImage, "/__circleImage");
    // The highlight has to exist for the object to be usable, since the setters, indicate and
    // reset dereference it unchecked. Failing here makes create return null.
    if (!_currentIndexNode)
    {
        AXLOGW("{}PageViewIndicator::init: the built-in circle image could not be decoded\n");
        return false;
    }
    _currentIndexNode->setVisible(false);
    addProtectedChild(_currentIndexNode, 1);
    return true;
}

// An index without a dot, such as -1 or one past the last dot, leaves the highlight where it is.
void PageViewIndicator::indicate(ssize_t index)
{
    if (index < 0 || index >= static_cast<ssize_t>(_indexNodes.size()))
        return;
    Sprite* node = _indexNodes[static_cast<size_t>(index)];
    if (_currentOverlappingIndexNode == node)
        return;
    // The dot hidden by the previous call must reappear before the pointer to it is replaced, or
    // it would stay invisible.
    if (_currentOverlappingIndexNode)
        _currentOverlappingIndexNode->setVisible(true);
    _currentOverlappingIndexNode = node;
    node->setVisible(false);
    _currentIndexNode->setPosition(node->getPosition());
}

Sprite* PageViewIndicator::makeIndexNode() const
{
    // The stored texture type counts only after setIndexNodesTexture has cleared this flag. The
    // result may be null, and the caller must retain the sprite to keep its own reference.
    if (_useDefaultTexture)
    {
        Sprite* node = utils::spriteFromBase64(kPageViewIndicatorCircleImage);
        if (!node)
            AXLOGW(
                "{}PageViewIndicator::reset: the built-in circle image could not be decoded; dot skipped\n");
        return node;
    }
    if (_indexNodesTexType == Widget::TextureResType::LOCAL)
    {
        Sprite* node = Sprite::create(_indexNodesTextureFile);
        if (!node)
            AXLOGW("{}PageViewIndicator::reset: can't make a dot from \"{}\"; dot skipped\n",
                   _indexNodesTextureFile);
        return node;
    }
    if (_indexNodesTexType == Widget::TextureResType::PLIST)
    {
        Sprite* node = Sprite::createWithSpriteFrameName(_indexNodesTextureFile);
        if (!node)
            AXLOGW("{}PageViewIndicator::reset: no sprite frame \"{}\"; dot skipped\n",
                   _indexNodesTextureFile);
        return node;
    }
    // Any other texture type makes the default dots.
    Sprite* node = utils::spriteFromBase64(kPageViewIndicatorCircleImage);
    if (!node)
        AXLOGW("{}PageViewIndicator::reset: the built-in circle image could not be decoded; dot skipped\n");
    return node;
}

void PageViewIndicator::reset(ssize_t numberOfTotalPages)
{
    while (static_cast<ssize_t>(_indexNodes.size()) < numberOfTotalPages)
    {
        if (_currentOverlappingIndexNode)
        {
            _currentOverlappingIndexNode->setVisible(true);
            // Forgetting the covered dot makes the next indicate place the highlight afresh. With
            // the old pointer kept, it would return early for the same dot although rearrange has
            // since moved it.
            _currentOverlappingIndexNode = nullptr;
        }
        Sprite* node = makeIndexNode();
        // Without this exit the loop would never end, because the number of dots no longer grows.
        // There are then fewer dots than pages until a later reset tries again.
        if (!node)
            break;
        node->setColor(_indexNodesColor);
        node->setScale(_indexNodesScale);
        node->setOpacity(_indexNodesOpacity);
        addProtectedChild(node);
        _indexNodes.push_back(node);
        // The vector's own reference, balanced by the release in the loop below or in the
        // destructor.
        node->retain();
    }
    // The test for an empty vector ends the loop when the page count is negative, which thus acts
    // like zero.
    while (static_cast<ssize_t>(_indexNodes.size()) > numberOfTotalPages && !_indexNodes.empty())
    {
        // The dot about to go may be the covered one, so the pointer is cleared before it could
        // dangle.
        if (_currentOverlappingIndexNode)
        {
            _currentOverlappingIndexNode->setVisible(true);
            _currentOverlappingIndexNode = nullptr;
        }
        // Dots look alike, so taking the first is as good as any; the rest move down one index.
        Sprite* node = _indexNodes.front();
        removeProtectedChild(node, true);
        node->release();
        _indexNodes.erase(_indexNodes.begin());
    }
    rearrange();
    _currentIndexNode->setVisible(!_indexNodes.empty());
}

void PageViewIndicator::rearrange()
{
    if (_indexNodes.empty())
        return;
    const bool horizontal = _direction == ScrollView::Direction::Horizontal;
    const Size s = _indexNodes.front()->getContentSize();
    const float size = horizontal ? s.width : s.height;
    const float n = static_cast<float>(_indexNodes.size());
    // Centres the line on the node's origin, using the first dot's size for all. Three dots of
    // width 32 with spacing 23 span 2 * 23 + 3 * 32 = 142, so the first centre is at 16 - 71 = -55
    // and the others follow in steps of 55, at 0 and 55.
    const float x0 = size / 2 - ((n - 1) * _spaceBetweenIndexNodes + n * size) / 2;
    for (size_t i = 0; i < _indexNodes.size(); ++i)
    {
        const float along = x0 + static_cast<float>(i) * (size + _spaceBetweenIndexNodes);
        // The sign is flipped for a column, so the first dot is at the top: 55, 0, -55 in the same
        // example. Directions other than horizontal count as a column.
        _indexNodes[i]->setPosition(horizontal ? Vec2(along, s.height / 2) : Vec2(s.width / 2, -along));
    }
}

void PageViewIndicator::setDirection(ScrollView::Direction direction)
{
    _direction = direction;
    rearrange();
}

void PageViewIndicator::setSpaceBetweenIndexNodes(float space)
{
    if (_spaceBetweenIndexNodes == space)
        return;
    _spaceBetweenIndexNodes = space;
    rearrange();
}

void PageViewIndicator::setSelectedIndexColor(const Color3B& color)
{
    _currentIndexNode->setColor(color);
}

const Color3B& PageViewIndicator::getSelectedIndexColor() const
{
    return _currentIndexNode->getColor();
}

void PageViewIndicator::setSelectedIndexOpacity(uint8_t opacity)
{
    _currentIndexNode->setOpacity(opacity);
}

uint8_t PageViewIndicator::getSelectedIndexOpacity() const
{
    return _currentIndexNode->getOpacity();
}

void PageViewIndicator::setIndexNodesColor(const Color3B& color)
{
    _indexNodesColor = color;
    for (Sprite* node : _indexNodes)
        node->setColor(color);
}

void PageViewIndicator::setIndexNodesOpacity(uint8_t opacity)
{
    _indexNodesOpacity = opacity;
    for (Sprite* node : _indexNodes)
        node->setOpacity(opacity);
}

void PageViewIndicator::setIndexNodesScale(float scale)
{
    if (_indexNodesScale == scale)
        return;
    _indexNodesScale = scale;
    _currentIndexNode->setScale(scale);
    for (Sprite* node : _indexNodes)
        node->setScale(scale);
    rearrange();
}

void PageViewIndicator::setIndexNodesTexture(std::string_view texName, Widget::TextureResType texType)
{
    // Nothing in this class sets the flag back, so from here on the default dots return only
    // through a texture type other than LOCAL and PLIST. Such a type leaves the existing sprites
    // unchanged.
    _useDefaultTexture = false;
    _indexNodesTextureFile = std::string(texName);
    _indexNodesTexType = texType;
    if (texType == Widget::TextureResType::LOCAL)
    {
        _currentIndexNode->setTexture(texName);
        for (Sprite* node : _indexNodes)
            node->setTexture(texName);
    }
    else if (texType == Widget::TextureResType::PLIST)
    {
        _currentIndexNode->setSpriteFrame(texName);
        for (Sprite* node : _indexNodes)
            node->setSpriteFrame(texName);
    }
    // The new image may differ in size, which changes the dots' positions.
    rearrange();
}

} // namespace ui
} // namespace ax
