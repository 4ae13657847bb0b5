/*
 * Arranges child widgets by layout type, draws an optional background, clips its content and moves
 * keyboard focus among its children. Changes to children, type or size only set dirty flags; visit
 * then adapts the renderers, runs the layout manager and draws, plainly or through a stencil or
 * scissor group whose callbacks run later in the renderer. The clipping rectangle is cached in
 * world space and cut by the nearest clipping ancestor. A focus search passes between nested
 * layouts through the one-shot flag _isFocusPassing, which tells the receiving layout to pick a
 * child or pass the search to its parent.
 */
#include "engine/ui/Layout.h"

#include "engine/2d/DrawNode.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/LayerGradient.h"
#include "engine/2d/StencilStateManager.h"
#include "engine/base/Director.h"
#include "engine/base/GLView.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/ui/LayoutManager.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/Scale9Sprite.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ax
{
namespace ui
{

namespace
{

constexpr float kLayoutScissorEpsilon = 1.1920929e-7f;

bool layoutRectsDiffer(const Rect& a, const Rect& b)
{
    // One component that differs by the epsilon or more is enough, and the scissor callbacks then
    // update the view.
    return std::fabs(a.origin.x - b.origin.x) >= kLayoutScissorEpsilon ||
           std::fabs(a.origin.y - b.origin.y) >= kLayoutScissorEpsilon ||
           std::fabs(a.size.width - b.size.width) >= kLayoutScissorEpsilon ||
           std::fabs(a.size.height - b.size.height) >= kLayoutScissorEpsilon;
}

bool layoutIsVertical(Layout::Type type)
{
    return type == Layout::Type::VERTICAL || type == Layout::Type::CENTER_VERTICAL;
}

bool layoutIsHorizontal(Layout::Type type)
{
    return type == Layout::Type::HORIZONTAL || type == Layout::Type::CENTER_HORIZONTAL;
}

// Gives -1 for a node that is not in the list. The focus steps rely on this: the next step then
// starts at index 0, and the previous step treats it as the start of the list.
int layoutIndexOf(const std::vector<Node*>& children, const Node* node)
{
    auto found = std::find(children.begin(), children.end(), node);
    return found == children.end() ? -1 : static_cast<int>(found - children.begin());
}

} // namespace

// ---- Creation ------------------------------------------------------------------------------------

Layout* Layout::create()
{
    auto* layout = new Layout();
    if (layout->init())
    {
        layout->autorelease();
        return layout;
    }
    delete layout;
    return nullptr;
}

Object* Layout::createInstance()
{
    return create();
}

Layout::Layout()
{
    _isLayout = true;
}

Layout::~Layout()
{
    // Balances the retain in setClippingEnabled; the stencil is in no child list, so nothing else
    // here drops that reference.
    if (_clippingStencil)
        _clippingStencil->release();
    _stencilStateManager.reset();
}

bool Layout::init()
{
    if (!Widget::init())
        return false;
    // A layout keeps its own content size, which starts at zero.
    ignoreContentAdaptWithSize(false);
    setContentSize(Size());
    setAnchorPoint(Vec2(0.0f, 0.0f));
    // The default search for the child that receives focus. findProperSearchingFunctor replaces it
    // according to the direction and the position of the focused widget.
    onPassFocusToChild = [this](FocusDirection direction, Widget* base)
    { return findNearestChildWidgetIndex(direction, base); };
    return true;
}

std::string Layout::getDescription() const
{
    return "Layout";
}

Widget* Layout::createCloneInstance()
{
    return Layout::create();
}

void Layout::copyClonedWidgetChildren(Widget* model)
{
    Widget::copyClonedWidgetChildren(model);
}

void Layout::copySpecialProperties(Widget* widget)
{
    auto* layout = dynamic_cast<Layout*>(widget);
    if (!layout)
        return;
    // Slicing is copied before the image, so that setBackGroundImage already chooses the preferred
    // size that fits the mode. An empty file name changes nothing there.
    setBackGroundImageScale9Enabled(layout->_backGroundScale9Enabled);
    setBackGroundImage(layout->_backGroundImageFileName, layout->_bgImageTexType);
    setBackGroundImageCapInsets(layout->_backGroundImageCapInsets);
    // The type creates the renderer from the colours stored so far; the setters below then update
    // both the fields and that renderer.
    setBackGroundColorType(layout->_colorType);
    setBackGroundColor(layout->_cColor);
    setBackGroundColor(layout->_gStartColor, layout->_gEndColor);
    setBackGroundColorOpacity(layout->_cOpacity);
    setBackGroundColorVector(layout->_alongVector);
    setLayoutType(layout->_layoutType);
    setClippingEnabled(layout->_clippingEnabled);
    setClippingType(layout->_clippingType);
    _loopFocus = layout->_loopFocus;
    _passFocusToChild = layout->_passFocusToChild;
    _isInterceptTouch = layout->_isInterceptTouch;
}

// ---- Children --------------------------------------------------------------------------------------

void Layout::addChild(Node* child)
{
    // A null child goes to the base class as it is, because its z-order and tag cannot be read.
    if (!child)
    {
        Widget::addChild(child);
        return;
    }
    addChild(child, child->getLocalZOrder(), child->getTag());
}

void Layout::addChild(Node* child, int localZOrder)
{
    if (!child)
    {
        Widget::addChild(child, localZOrder);
        return;
    }
    addChild(child, localZOrder, child->getTag());
}

void Layout::addChild(Node* child, int localZOrder, int tag)
{
    // The child gets a parameter that suits the layout type before it joins the list, so the next
    // layout run finds one of the right kind.
    if (auto* widget = dynamic_cast<Widget*>(child))
        supplyTheLayoutParameterLackToChild(widget);
    // Children share the layout's global z-order, the same value under which the clipping group
    // and its callbacks are queued.
    if (child)
        child->setGlobalZOrder(_globalZOrder);
    Widget::addChild(child, localZOrder, tag);
    _doLayoutDirty = true;
}

void Layout::addChild(Node* child, int localZOrder, std::string_view name)
{
    if (auto* widget = dynamic_cast<Widget*>(child))
        supplyTheLayoutParameterLackToChild(widget);
    if (child)
        child->setGlobalZOrder(_globalZOrder);
    Widget::addChild(child, localZOrder, name);
    _doLayoutDirty = true;
}

void Layout::removeChild(Node* child, bool cleanup)
{
    Widget::removeChild(child, cleanup);
    // The remaining children may have to close the gap, so the next visit arranges them again.
    _doLayoutDirty = true;
}

void Layout::removeAllChildren()
{
    removeAllChildrenWithCleanup(true);
}

void Layout::removeAllChildrenWithCleanup(bool cleanup)
{
    Widget::removeAllChildrenWithCleanup(cleanup);
    _doLayoutDirty = true;
}

// Replaces a parameter only when it is missing or of the wrong kind, so a fitting one keeps its
// margins. The types that fall to the default leave the child as it is.
void Layout::supplyTheLayoutParameterLackToChild(Widget* child)
{
    if (!child)
        return;
    switch (_layoutType)
    {
    case Type::VERTICAL:
    case Type::HORIZONTAL:
    case Type::CENTER_VERTICAL:
    case Type::CENTER_HORIZONTAL:
        if (!dynamic_cast<LinearLayoutParameter*>(child->getLayoutParameter()))
            child->setLayoutParameter(LinearLayoutParameter::create());
        break;
    case Type::RELATIVE:
        if (!dynamic_cast<RelativeLayoutParameter*>(child->getLayoutParameter()))
            child->setLayoutParameter(RelativeLayoutParameter::create());
        break;
    default:
        break;
    }
}

void Layout::setLayoutType(Type type)
{
    _layoutType = type;
    // Existing children are converted too. Going from vertical to horizontal keeps their linear
    // parameters, while going to relative replaces them.
    for (Node* child : _children)
    {
        if (auto* widget = dynamic_cast<Widget*>(child))
            supplyTheLayoutParameterLackToChild(widget);
    }
    _doLayoutDirty = true;
}

void Layout::setGlobalZOrder(float globalZOrder)
{
    Widget::setGlobalZOrder(globalZOrder);
    // The stencil is not a child, so the loop below does not reach it.
    if (_clippingStencil)
        _clippingStencil->setGlobalZOrder(globalZOrder);
    for (Node* child : _children)
        child->setGlobalZOrder(globalZOrder);
}

void Layout::setCameraMask(unsigned short mask, bool applyChildren)
{
    Widget::setCameraMask(mask, applyChildren);
    // Forwarded by hand, since the base class does not know the stencil.
    if (_clippingStencil)
        _clippingStencil->setCameraMask(mask, applyChildren);
}

// ---- Lifecycle ------------------------------------------------------------------------------------

void Layout::onEnter()
{
    Widget::onEnter();
    // The stencil is outside the child lists, so its enter and exit calls are made here and in
    // onExit.
    if (_clippingStencil)
        _clippingStencil->onEnter();
    // The layout may have a new parent or position by now, so the cached world rectangle and the
    // arrangement are both redone.
    _clippingRectDirty = true;
    _doLayoutDirty = true;
}

void Layout::onExit()
{
    Widget::onExit();
    if (_clippingStencil)
        _clippingStencil->onExit();
}

void Layout::onSizeChanged()
{
    Widget::onSizeChanged();
    // The stencil is a drawn rectangle and does not follow the content size by itself.
    setStencilClippingSize(_contentSize);
    _doLayoutDirty = true;
    _clippingRectDirty = true;
    if (_backGroundImage)
    {
        // The image stays centred: a 200x100 layout puts it at (100, 50). A sliced image fills the
        // layout, a plain one keeps its texture size.
        _backGroundImage->setPosition(_contentSize.width / 2.0f, _contentSize.height / 2.0f);
        _backGroundImage->setPreferredSize(_backGroundScale9Enabled ? _contentSize
                                                                    : _backGroundImageTextureSize);
    }
    if (_colorRender)
        _colorRender->setContentSize(_contentSize);
    if (_gradientRender)
        _gradientRender->setContentSize(_contentSize);
}

// ---- Layout run ---------------------------------------------------------------------------------------

void Layout::forceDoLayout()
{
    // doLayout returns at once on a clean layout, so the request comes first.
    requestDoLayout();
    doLayout();
}

LayoutManager* Layout::createLayoutManager()
{
    switch (_layoutType)
    {
    case Type::VERTICAL:
        return LinearVerticalLayoutManager::create();
    case Type::HORIZONTAL:
        return LinearHorizontalLayoutManager::create();
    case Type::RELATIVE:
        return RelativeLayoutManager::create();
    case Type::CENTER_VERTICAL:
        return LinearCenterVerticalLayoutManager::create();
    case Type::CENTER_HORIZONTAL:
        return LinearCenterHorizontalLayoutManager::create();
    default:
        // No manager means that the children stay where they were placed.
        return nullptr;
    }
}

// Runs at most once per change: with a clear flag it returns before any sorting.
void Layout::doLayout()
{
    if (!_doLayoutDirty)
        return;
    // Sorted first, so the manager meets the children in their z-order.
    sortAllChildren();
    if (LayoutManager* executant = createLayoutManager())
        executant->doLayout(this);
    // Cleared last, so a flag that is set again while the manager moves the children does not
    // cause another run at the next visit.
    _doLayoutDirty = false;
}

// ---- Visit -------------------------------------------------------------------------------------------

void Layout::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // A hidden layout returns before the pending work, and its dirty flags wait until it is
    // visible again.
    if (!_visible)
        return;
    // The cached rectangle is in world space, so moving or resizing the layout makes it stale.
    if ((parentFlags & FLAGS_TRANSFORM_DIRTY) || _transformUpdated || _contentSizeDirty)
        _clippingRectDirty = true;
    adaptRenderers();
    // Must come before the children are visited; otherwise they would be drawn at their old
    // positions for this frame.
    doLayout();
    if (!_clippingEnabled)
    {
        ProtectedNode::visit(renderer, parentTransform, parentFlags);
        return;
    }
    switch (_clippingType)
    {
    case ClippingType::STENCIL:
        stencilClippingVisit(renderer, parentTransform, parentFlags);
        break;
    case ClippingType::SCISSOR:
        scissorClippingVisit(renderer, parentTransform, parentFlags);
        break;
    default:
        break;
    }
}

// Queues the commands in the order the stencil needs: prepare the buffer, draw the shape, switch
// to content drawing, draw the content, restore. Moving a step would draw content unclipped or let
// the stencil state reach later nodes.
void Layout::stencilClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // Brings _modelViewTransform up to date before it is loaded below and passed to the stencil
    // and the children.
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    Director* director = _director ? _director : Director::getInstance();
    director->pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    director->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    // The group keeps the stencil steps and the content in one render queue, so commands of nodes
    // outside the layout do not fall between them.
    GroupCommand* group = renderer->getNextGroupCommand();
    group->init(_globalZOrder);
    renderer->addCommand(group);
    renderer->pushGroup(group->getRenderQueueID());

    _stencilStateManager->onBeforeVisit(_globalZOrder);
    if (_clippingStencil)
        _clippingStencil->visit(renderer, _modelViewTransform, flags);
    // The steps hold the layout, and with it the manager, until the renderer has run them.
    renderer->addCallbackCommand(
        [self = RefPtr<Layout>(this)]() { self->_stencilStateManager->setupContentDraw(); }, _globalZOrder);

    // The loops below stop at the first z-order that is not negative, which works only on sorted
    // lists.
    sortAllChildren();
    sortAllProtectedChildren();
    size_t i = 0;
    size_t j = 0;
    // Drawing goes: negative children, negative protected children, the layout itself, the other
    // protected children, the other children. A background at -2 or -1 thus covers a child at z -1
    // but lies under one at z 0. The indices i and j carry over between the loops, so no node is
    // visited twice.
    for (; i < _children.size() && _children[i]->getLocalZOrder() < 0; ++i)
        _children[i]->visit(renderer, _modelViewTransform, flags);
    for (; j < _protectedChildren.size() && _protectedChildren[j]->getLocalZOrder() < 0; ++j)
        _protectedChildren[j]->visit(renderer, _modelViewTransform, flags);
    draw(renderer, _modelViewTransform, flags);
    for (; j < _protectedChildren.size(); ++j)
        _protectedChildren[j]->visit(renderer, _modelViewTransform, flags);
    for (; i < _children.size(); ++i)
        _children[i]->visit(renderer, _modelViewTransform, flags);
    renderer->addCallbackCommand(
        [self = RefPtr<Layout>(this)]() { self->_stencilStateManager->popStencilLayer(); }, _globalZOrder);

    // Undoes pushGroup and pushMatrix; a missing pop would send the commands of later nodes into
    // this group or leave this layout's matrix on the stack.
    renderer->popGroup();
    director->popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
}

void Layout::scissorClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // Wider than the test in visit: any dirty bit from the parent outdates the rectangle here.
    if (parentFlags & FLAGS_DIRTY_MASK)
        _clippingRectDirty = true;
    Director* director = _director ? _director : Director::getInstance();
    director->pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    director->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    GroupCommand* group = renderer->getNextGroupCommand();
    group->init(_globalZOrder);
    renderer->addCommand(group);
    renderer->pushGroup(group->getRenderQueueID());

    // The steps run when the renderer reaches them: they hold the layout until then, so a
    // layout dropped later in the same frame is still there to restore the scissor state.
    renderer->addCallbackCommand([self = RefPtr<Layout>(this)]() { self->onBeforeVisitScissor(); },
                                 _globalZOrder);
    ProtectedNode::visit(renderer, parentTransform, parentFlags);
    renderer->addCallbackCommand([self = RefPtr<Layout>(this)]() { self->onAfterVisitScissor(); },
                                 _globalZOrder);

    renderer->popGroup();
    director->popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
}

// Runs inside the renderer, not during visit. It saves the scissor state it finds, so that nested
// scissor layouts can each put back what their parent had set.
void Layout::onBeforeVisitScissor()
{
    Director* director = _director ? _director : Director::getInstance();
    GLView* view = director->getGLView();
    Renderer* renderer = director->getRenderer();
    if (!view || !renderer)
        return;
    _scissorOldState = view->isScissorEnabled();
    if (!_scissorOldState)
        renderer->setScissorTest(true);
    const Rect clippingRect = getClippingRect();
    // Read before the new rectangle is set, because setScissorInPoints replaces it in the view.
    _clippingOldRect = view->getScissorRect();
    if (layoutRectsDiffer(_clippingOldRect, clippingRect))
        view->setScissorInPoints(clippingRect.origin.x, clippingRect.origin.y, clippingRect.size.width,
                                 clippingRect.size.height);
}

void Layout::onAfterVisitScissor()
{
    Director* director = _director ? _director : Director::getInstance();
    GLView* view = director->getGLView();
    Renderer* renderer = director->getRenderer();
    if (!view || !renderer)
        return;
    // With scissoring on before, an enclosing clip is active and gets its rectangle back.
    // Otherwise this layout turned the test on and turns it off again.
    if (_scissorOldState)
    {
        // When the two rectangles match, onBeforeVisitScissor left the view unchanged and there is
        // nothing to restore.
        if (layoutRectsDiffer(_clippingOldRect, _clippingRect))
            view->setScissorInPoints(_clippingOldRect.origin.x, _clippingOldRect.origin.y,
                                     _clippingOldRect.size.width, _clippingOldRect.size.height);
    }
    else
    {
        renderer->setScissorTest(false);
    }
}

// ---- Clipping ------------------------------------------------------------------------------------------

void Layout::setClippingEnabled(bool enabled)
{
    // Enabling twice would replace the stencil pointer and lose the reference retained for the
    // first one.
    if (enabled == _clippingEnabled)
        return;
    _clippingEnabled = enabled;
    // Scissor clipping needs no objects; the flag alone is enough.
    if (_clippingType != ClippingType::STENCIL)
        return;
    if (enabled)
    {
        // Made once and kept when clipping is turned off, so a callback that is already queued
        // still finds it.
        if (!_stencilStateManager)
            _stencilStateManager = std::make_unique<StencilStateManager>();
        _clippingStencil = DrawNode::create();
        _clippingStencil->setGlobalZOrder(_globalZOrder);
        // A layout that is already running has had its onEnter, so the new stencil is entered
        // here.
        if (_running)
            _clippingStencil->onEnter();
        // Keeps the stencil alive beyond the autorelease pool, as it has no parent to hold it. The
        // release is below or in the destructor.
        _clippingStencil->retain();
        // Must follow the changes to flag and pointer, since setStencilClippingSize does nothing
        // until both are set.
        setStencilClippingSize(_contentSize);
    }
    else if (_clippingStencil)
    {
        if (_running)
            _clippingStencil->onExit();
        _clippingStencil->release();
        _clippingStencil = nullptr;
    }
}

void Layout::setClippingType(ClippingType type)
{
    if (type == _clippingType)
        return;
    const bool clippingEnabled = _clippingEnabled;
    // Clipping is turned off under the old type, so that a stencil is freed, and turned on again
    // under the new one. From STENCIL to SCISSOR this releases the draw node and then sets only
    // the flag.
    setClippingEnabled(false);
    _clippingType = type;
    setClippingEnabled(clippingEnabled);
}

void Layout::setStencilClippingSize(const Size& size)
{
    if (!_clippingEnabled || _clippingType != ClippingType::STENCIL || !_clippingStencil)
        return;
    // Cleared first, because an earlier, larger rectangle would otherwise remain in the stencil
    // when the layout shrinks.
    _clippingStencil->clear();
    _clippingStencil->drawSolidRect(Vec2(), Vec2(size.width, size.height), Color4B(0, 255, 0, 255), 0.0f,
                                    Color4B(0, 0, 0, 0));
}

Layout* Layout::getClippingParentLayout()
{
    // Looks past plain nodes, widgets and layouts that do not clip, up to the nearest one that
    // does.
    for (Node* parent = getParent(); parent; parent = parent->getParent())
    {
        auto* layout = dynamic_cast<Layout*>(parent);
        if (layout && layout->isClippingEnabled())
            return layout;
    }
    return nullptr;
}

const Rect& Layout::getClippingRect()
{
    if (!_clippingRectDirty)
        return _clippingRect;
    const Vec2 a = convertToWorldSpace(Vec2(0.0f, 0.0f));
    const Vec2 b = convertToWorldSpace(Vec2(_contentSize.width, _contentSize.height));
    // Minimum and absolute difference keep the size from going negative when a negative scale
    // swaps the two corners.
    const Rect own(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    _clippingParent = getClippingParentLayout();
    if (_clippingParent)
    {
        // The parent's rectangle is already cut by its own clipping ancestors, so one step covers
        // the whole chain.
        const Rect parentRect = _clippingParent->getClippingRect();
        const float x = std::max(own.origin.x, parentRect.origin.x);
        const float y = std::max(own.origin.y, parentRect.origin.y);
        const float right = std::min(own.getMaxX(), parentRect.getMaxX());
        const float top = std::min(own.getMaxY(), parentRect.getMaxY());
        // Own (0, 0, 100, 100) with parent (50, 20, 100, 50) gives right 100 and top 70, thus (50,
        // 20, 50, 50). Rectangles that do not meet would give negative sides, which become zero.
        _clippingRect = Rect(x, y, std::max(0.0f, right - x), std::max(0.0f, top - y));
    }
    else
    {
        _clippingRect = own;
    }
    _clippingRectDirty = false;
    return _clippingRect;
}

// ---- Background image ----------------------------------------------------------------------------------

void Layout::addBackGroundImage()
{
    _backGroundImage = Scale9Sprite::create();
    if (!_backGroundImage)
        return;
    _backGroundImage->setRenderingType(Scale9Sprite::RenderingType::SINGLE_QUAD);
    // Depth -1 puts the image above a background colour at -2.
    addProtectedChild(_backGroundImage, -1, -1);
    _backGroundImage->setPosition(_contentSize.width / 2.0f, _contentSize.height / 2.0f);
}

void Layout::setBackGroundImage(std::string_view fileName, TextureResType texType)
{
    // An empty name keeps the current image; removeBackGroundImage is the way to drop it.
    if (fileName.empty())
        return;
    if (!_backGroundImage)
    {
        addBackGroundImage();
        if (!_backGroundImage)
            return;
        // addBackGroundImage starts with a single quad, so a slicing flag set earlier is applied
        // here.
        _backGroundImage->setRenderingType(_backGroundScale9Enabled
                                               ? Scale9Sprite::RenderingType::NINE_SLICE
                                               : Scale9Sprite::RenderingType::SINGLE_QUAD);
    }
    _backGroundImageFileName = fileName;
    _bgImageTexType = texType;
    switch (texType)
    {
    case TextureResType::LOCAL:
        _backGroundImage->initWithFile(fileName);
        break;
    case TextureResType::PLIST:
        _backGroundImage->initWithSpriteFrameName(fileName);
        break;
    default:
        break;
    }
    // Taken before setPreferredSize stretches the sprite, so that turning slicing off can return
    // to the natural size.
    _backGroundImageTextureSize = _backGroundImage->getContentSize();
    _backGroundImage->setPosition(_contentSize.width / 2.0f, _contentSize.height / 2.0f);
    _backGroundImage->setPreferredSize(_backGroundScale9Enabled ? _contentSize : _backGroundImageTextureSize);
    // Colour and opacity may have been set before there was an image, so the stored values are
    // applied now.
    _backGroundImage->setColor(_backGroundImageColor);
    _backGroundImage->setOpacity(_backGroundImageOpacity);
}

void Layout::setBackGroundImageScale9Enabled(bool enabled)
{
    if (_backGroundScale9Enabled == enabled)
        return;
    _backGroundScale9Enabled = enabled;
    if (!_backGroundImage)
    {
        // Without an image an empty sprite is made. The next call fills it if a file name is known
        // and returns at once if not.
        addBackGroundImage();
        setBackGroundImage(_backGroundImageFileName, _bgImageTexType);
        if (!_backGroundImage)
            return;
    }
    _backGroundImage->setRenderingType(enabled ? Scale9Sprite::RenderingType::NINE_SLICE
                                               : Scale9Sprite::RenderingType::SINGLE_QUAD);
    _backGroundImage->setPreferredSize(enabled ? _contentSize : _backGroundImageTextureSize);
    // Insets set while the image was plain were only stored; this passes them on once slicing is
    // enabled.
    setBackGroundImageCapInsets(_backGroundImageCapInsets);
}

void Layout::setBackGroundImageCapInsets(const Rect& capInsets)
{
    _backGroundImageCapInsets = capInsets;
    if (_backGroundScale9Enabled && _backGroundImage)
        _backGroundImage->setCapInsets(capInsets);
}

void Layout::setBackGroundImageColor(const Color3B& color)
{
    _backGroundImageColor = color;
    if (_backGroundImage)
        _backGroundImage->setColor(color);
}

void Layout::setBackGroundImageOpacity(uint8_t opacity)
{
    _backGroundImageOpacity = opacity;
    if (_backGroundImage)
        _backGroundImage->setOpacity(opacity);
}

void Layout::removeBackGroundImage()
{
    if (!_backGroundImage)
        return;
    removeProtectedChild(_backGroundImage, true);
    // Removal may destroy the sprite, so the pointer is cleared. The slicing flag, colour and
    // opacity stay and apply to the next image.
    _backGroundImage = nullptr;
    _backGroundImageFileName.clear();
    _backGroundImageTextureSize = Size();
}

ResourceData Layout::getRenderFile() const
{
    ResourceData data;
    data.type = static_cast<int>(_bgImageTexType);
    data.file = _backGroundImageFileName;
    return data;
}

// ---- Background colour -----------------------------------------------------------------------------------

void Layout::setBackGroundColorType(BackGroundColorType type)
{
    if (_colorType == type)
        return;
    // The old renderer goes before the new one is made, so at most one of the two colour renderers
    // exists.
    if (_colorRender)
        removeProtectedChild(_colorRender, true);
    _colorRender = nullptr;
    if (_gradientRender)
        removeProtectedChild(_gradientRender, true);
    _gradientRender = nullptr;
    _colorType = type;
    if (type == BackGroundColorType::SOLID)
    {
        // Size, opacity and colour come from the stored fields, so the setters may be called
        // before the type is chosen.
        _colorRender = LayerColor::create();
        _colorRender->setContentSize(_contentSize);
        _colorRender->setOpacity(_cOpacity);
        _colorRender->setColor(_cColor);
        // Depth -2 keeps the colour behind a background image at -1.
        addProtectedChild(_colorRender, -2, -1);
    }
    else if (type == BackGroundColorType::GRADIENT)
    {
        _gradientRender = LayerGradient::create();
        _gradientRender->setContentSize(_contentSize);
        _gradientRender->setOpacity(_cOpacity);
        _gradientRender->setStartColor(_gStartColor);
        _gradientRender->setEndColor(_gEndColor);
        _gradientRender->setVector(_alongVector);
        addProtectedChild(_gradientRender, -2, -1);
    }
}

void Layout::setBackGroundColor(const Color3B& color)
{
    // Stored even without a renderer, for a later switch to the solid type.
    _cColor = color;
    if (_colorRender)
        _colorRender->setColor(color);
}

void Layout::setBackGroundColor(const Color3B& startColor, const Color3B& endColor)
{
    _gStartColor = startColor;
    _gEndColor = endColor;
    if (_gradientRender)
    {
        _gradientRender->setStartColor(startColor);
        _gradientRender->setEndColor(endColor);
    }
}

void Layout::setBackGroundColorOpacity(uint8_t opacity)
{
    // One opacity serves both colour types, so it survives a switch between them.
    _cOpacity = opacity;
    if (_colorType == BackGroundColorType::SOLID && _colorRender)
        _colorRender->setOpacity(opacity);
    else if (_colorType == BackGroundColorType::GRADIENT && _gradientRender)
        _gradientRender->setOpacity(opacity);
}

void Layout::setBackGroundColorVector(const Vec2& vector)
{
    _alongVector = vector;
    if (_gradientRender)
        _gradientRender->setVector(vector);
}

// ---- Focus
// ---------------------------------------------------------------------------------------------------

Widget* Layout::findNextFocusedWidget(FocusDirection direction, Widget* current)
{
    // This branch is for a layout that is focused itself or has just been handed the search. The
    // branch below is for a step away from one of its children.
    if (_isFocusPassing || isFocused())
    {
        auto* parent = dynamic_cast<Layout*>(getParent());
        // The flag counts for one search; left set, it would send the next step from a child into
        // this branch.
        _isFocusPassing = false;
        if (_passFocusToChild)
        {
            Widget* w = passFocusToChild(direction, current);
            // Getting a layout back means that no leaf widget took the focus. The parent then goes
            // on from this layout, while a layout without a layout parent returns the result as it
            // is.
            if (dynamic_cast<Layout*>(w) && parent)
            {
                parent->_isFocusPassing = true;
                return parent->findNextFocusedWidget(direction, this);
            }
            return w;
        }
        if (!parent)
            return this;
        // The layout does not pass focus down, so the parent is asked in its place, with this
        // layout as the current widget.
        parent->_isFocusPassing = true;
        return parent->findNextFocusedWidget(direction, this);
    }
    // Current is either the focused child or a nested layout handing the search up.
    if (current && (current->isFocused() || dynamic_cast<Layout*>(current)))
    {
        // Along the axis, focus steps between children; across it, the search leaves the layout
        // through edgeRule. In a column, DOWN goes to the next child and RIGHT leaves.
        if (layoutIsVertical(_layoutType))
        {
            switch (direction)
            {
            case FocusDirection::UP:
                return getPreviousFocusedWidget(direction, current);
            case FocusDirection::DOWN:
                return getNextFocusedWidget(direction, current);
            case FocusDirection::LEFT:
            case FocusDirection::RIGHT:
                return edgeRule(direction, current);
            default:
                return current;
            }
        }
        if (layoutIsHorizontal(_layoutType))
        {
            switch (direction)
            {
            case FocusDirection::LEFT:
                return getPreviousFocusedWidget(direction, current);
            case FocusDirection::RIGHT:
                return getNextFocusedWidget(direction, current);
            case FocusDirection::UP:
            case FocusDirection::DOWN:
                return edgeRule(direction, current);
            default:
                return current;
            }
        }
        // A layout that is neither a row nor a column has no order to step through, so the focus
        // stays.
        return current;
    }
    return current;
}

Widget* Layout::edgeRule(FocusDirection direction, Widget* current)
{
    // Nothing lies further in this direction, so focus moves on only if an ancestor loops along
    // it. In a column that is the last child of a row, RIGHT keeps the focus unless the row loops.
    if (isLastWidgetInContainer(this, direction))
    {
        if (isWidgetAncestorSupportLoopFocus(current, direction))
            return Widget::findNextFocusedWidgetFromHere(direction, this);
        return current;
    }
    return Widget::findNextFocusedWidgetFromHere(direction, this);
}

// Searches from the index to the end, then from the start up to the index, so a plain node at the
// index is stepped over. With a widget at 0 and plain nodes at 1 and 2, index 1 gives the widget
// at 0. Null means that there is no widget at all.
Widget* Layout::getChildWidgetByIndex(int index) const
{
    const int size = static_cast<int>(_children.size());
    if (index < 0)
        index = 0;
    for (int i = index; i < size; ++i)
    {
        if (auto* widget = dynamic_cast<Widget*>(_children[static_cast<size_t>(i)]))
            return widget;
    }
    // The minimum keeps an index beyond the end from reading outside the list.
    for (int i = 0; i < std::min(index, size); ++i)
    {
        if (auto* widget = dynamic_cast<Widget*>(_children[static_cast<size_t>(i)]))
            return widget;
    }
    return nullptr;
}

// Looks at direct children only; a nested layout counts by its own focus setting, not by what it
// holds.
bool Layout::checkFocusEnabledChild() const
{
    for (Node* child : _children)
    {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget && widget->isFocusEnabled())
            return true;
    }
    return false;
}

Widget* Layout::continueSearchFrom(FocusDirection direction, Widget* candidate, Widget* current, bool forward)
{
    // Children that are not focus-enabled are stepped over; a child list of only such widgets
    // (or one whose wrap-around leads back) ends the walk where it started instead of
    // recursing without end.
    const size_t limit = _children.size() + 1;
    for (size_t step = 0; step < limit; ++step)
    {
        // No widget could be found to try, so the focus stays where it is.
        if (!candidate)
            return current;
        if (candidate->isFocusEnabled())
        {
            if (auto* layout = dynamic_cast<Layout*>(candidate))
            {
                // The nested layout gets the flag, so that it takes the receiving branch of
                // findNextFocusedWidget and chooses a child of its own.
                layout->_isFocusPassing = true;
                return layout->findNextFocusedWidget(direction, layout);
            }
            dispatchFocusEvent(current, candidate);
            return candidate;
        }
        const int index = layoutIndexOf(_children, candidate);
        if (forward)
        {
            // The end of the list is left to getNextFocusedWidget, which decides between looping,
            // staying and leaving the layout.
            if (index + 1 >= static_cast<int>(_children.size()))
                return getNextFocusedWidget(direction, candidate);
            candidate = getChildWidgetByIndex(index + 1);
        }
        else
        {
            // The same hand-over at the start of the list, to getPreviousFocusedWidget.
            if (index < 1)
                return getPreviousFocusedWidget(direction, candidate);
            candidate = getChildWidgetByIndex(index - 1);
        }
    }
    return current;
}

Widget* Layout::getNextFocusedWidget(FocusDirection direction, Widget* current)
{
    const int next = layoutIndexOf(_children, current) + 1;
    if (next < static_cast<int>(_children.size()))
        return continueSearchFrom(direction, getChildWidgetByIndex(next), current, true);
    // A looping layout keeps the focus inside and starts over at its first child.
    if (_loopFocus)
    {
        if (checkFocusEnabledChild())
            return continueSearchFrom(direction, getChildWidgetByIndex(0), current, true);
        // No child can take focus, so nothing changes: a layout is returned as it is, and for any
        // other widget the one that holds the focus.
        return dynamic_cast<Layout*>(current) ? current : _focusedWidget;
    }
    // At the outer edge the focus stays unless some ancestor loops. In the other cases the search
    // goes on from this layout.
    if (isLastWidgetInContainer(current, direction))
    {
        if (!isWidgetAncestorSupportLoopFocus(this, direction))
            return dynamic_cast<Layout*>(current) ? current : _focusedWidget;
    }
    return Widget::findNextFocusedWidgetFromHere(direction, this);
}

Widget* Layout::getPreviousFocusedWidget(FocusDirection direction, Widget* current)
{
    const int index = layoutIndexOf(_children, current);
    // The first child (index 0) and a widget that is not in the list (-1) both count as the start.
    if (index >= 1)
        return continueSearchFrom(direction, getChildWidgetByIndex(index - 1), current, false);
    if (_loopFocus)
    {
        // Looping backward starts from the end: with three children, a step back from index 0
        // tries index 2.
        if (checkFocusEnabledChild())
            return continueSearchFrom(
                direction, getChildWidgetByIndex(static_cast<int>(_children.size()) - 1), current, false);
        return dynamic_cast<Layout*>(current) ? current : _focusedWidget;
    }
    if (isLastWidgetInContainer(current, direction))
    {
        if (!isWidgetAncestorSupportLoopFocus(this, direction))
            return dynamic_cast<Layout*>(current) ? current : _focusedWidget;
    }
    return Widget::findNextFocusedWidgetFromHere(direction, this);
}

// Walks up while the widget is at the end of each row or column that runs along the direction.
// Ancestors that run across it do not matter: for RIGHT, a column is passed over and its own place
// in the row above decides. The top of the layout chain gives true.
bool Layout::isLastWidgetInContainer(Widget* widget, FocusDirection direction) const
{
    for (Widget* w = widget; w;)
    {
        auto* parent = dynamic_cast<Layout*>(w->getParent());
        if (!parent)
            return true;
        const auto& children = parent->getChildren();
        const int index = layoutIndexOf(children, w);
        const int last = static_cast<int>(children.size()) - 1;
        const Type type = parent->getLayoutType();
        if (layoutIsHorizontal(type))
        {
            if (direction == FocusDirection::LEFT && index != 0)
                return false;
            if (direction == FocusDirection::RIGHT && index != last)
                return false;
        }
        else if (layoutIsVertical(type))
        {
            if (direction == FocusDirection::UP && index != 0)
                return false;
            if (direction == FocusDirection::DOWN && index != last)
                return false;
        }
        else
        {
            // Other layout types have no last child, so the search is allowed to go on.
            return false;
        }
        w = parent;
    }
    return true;
}

bool Layout::isWidgetAncestorSupportLoopFocus(Widget* widget, FocusDirection direction) const
{
    for (Widget* w = widget; w;)
    {
        auto* parent = dynamic_cast<Layout*>(w->getParent());
        if (!parent)
            return false;
        // An ancestor that loops along the other axis is passed over, so a looping column does not
        // hold back a LEFT or RIGHT search for a looping row above it.
        if (parent->isLoopFocus())
        {
            const Type type = parent->getLayoutType();
            if (layoutIsHorizontal(type))
            {
                if (direction == FocusDirection::LEFT || direction == FocusDirection::RIGHT)
                    return true;
            }
            else if (layoutIsVertical(type))
            {
                if (direction == FocusDirection::UP || direction == FocusDirection::DOWN)
                    return true;
            }
            else
            {
                return false;
            }
        }
        w = parent;
    }
    return false;
}

// Goes depth-first in child order and opens nested layouts. It does not ask whether the widget is
// focus-enabled, as the result serves as a point of reference.
Widget* Layout::findFirstNonLayoutWidget()
{
    for (Node* child : _children)
    {
        if (auto* layout = dynamic_cast<Layout*>(child))
        {
            if (Widget* found = layout->findFirstNonLayoutWidget())
                return found;
        }
        else if (auto* widget = dynamic_cast<Widget*>(child))
        {
            return widget;
        }
    }
    return nullptr;
}

Size Layout::getLayoutAccumulatedSize() const
{
    Size layoutSize;
    int widgetCount = 0;
    for (Node* child : _children)
    {
        if (auto* layout = dynamic_cast<Layout*>(child))
        {
            layoutSize = layoutSize + layout->getLayoutAccumulatedSize();
        }
        else if (auto* widget = dynamic_cast<Widget*>(child))
        {
            ++widgetCount;
            Margin margin;
            if (LayoutParameter* parameter = widget->getLayoutParameter())
                margin = parameter->getMargin();
            // Half of the margins is added: 10 on the left and 10 on the right widen the sum by
            // 10.
            layoutSize = layoutSize + widget->getContentSize() +
                         Size(margin.right + margin.left, margin.top + margin.bottom) * 0.5f;
        }
    }
    // Without a plain widget there is no count to divide by, and the sum stays as it is.
    if (widgetCount > 0)
    {
        const float n = static_cast<float>(widgetCount);
        // The expression equals height / n, which turns the sum across the axis into an average.
        // Widgets of 40x20 and 60x30 in a row add up to 100x50 and give 100x25.
        if (layoutIsHorizontal(_layoutType))
            layoutSize.height = layoutSize.height - layoutSize.height / n * (n - 1.0f);
        if (layoutIsVertical(_layoutType))
            layoutSize.width = layoutSize.width - layoutSize.width / n * (n - 1.0f);
    }
    return layoutSize;
}

Vec2 Layout::getWorldCenterPoint(Widget* widget) const
{
    auto* layout = dynamic_cast<Layout*>(widget);
    // A layout is measured by its contents, so its centre follows the children and not its own
    // content size.
    const Size size = layout ? layout->getLayoutAccumulatedSize() : widget->getContentSize();
    return widget->convertToWorldSpace(Vec2(size.width / 2.0f, size.height / 2.0f));
}

float Layout::calculateNearestDistance(Widget* baseWidget)
{
    // Stays at the largest float when no child is focusable, so such a layout loses to one with a
    // real distance.
    float distance = std::numeric_limits<float>::max();
    const Vec2 basePosition = getWorldCenterPoint(baseWidget);
    for (Node* child : _children)
    {
        float length;
        if (auto* layout = dynamic_cast<Layout*>(child))
        {
            length = layout->calculateNearestDistance(baseWidget);
        }
        else
        {
            auto* widget = dynamic_cast<Widget*>(child);
            if (!widget || !widget->isFocusEnabled())
                continue;
            length = (getWorldCenterPoint(widget) - basePosition).length();
        }
        // The fraction is dropped, so 10.2 and 10.9 both count as 10.
        length = std::trunc(length);
        if (length < distance)
            distance = length;
    }
    return distance;
}

float Layout::calculateFarthestDistance(Widget* baseWidget)
{
    // Starts at the lowest float, so even a distance of 0 replaces it, and a layout without
    // focusable widgets does not win the search for the farthest.
    float distance = -std::numeric_limits<float>::max();
    const Vec2 basePosition = getWorldCenterPoint(baseWidget);
    for (Node* child : _children)
    {
        float length;
        if (auto* layout = dynamic_cast<Layout*>(child))
        {
            length = layout->calculateFarthestDistance(baseWidget);
        }
        else
        {
            auto* widget = dynamic_cast<Widget*>(child);
            if (!widget || !widget->isFocusEnabled())
                continue;
            length = (getWorldCenterPoint(widget) - basePosition).length();
        }
        length = std::trunc(length);
        if (length > distance)
            distance = length;
    }
    return distance;
}

int Layout::findChildWidgetIndex(FocusDirection direction, Widget* baseWidget, bool nearest)
{
    // There is no outside point to measure from, so the first focus-enabled child is taken, or
    // index 0 if there is none.
    if (!baseWidget || baseWidget == this)
    {
        int index = 0;
        for (Node* child : _children)
        {
            auto* widget = dynamic_cast<Widget*>(child);
            if (widget && widget->isFocusEnabled())
                return index;
            ++index;
        }
        return 0;
    }
    if (direction != FocusDirection::LEFT && direction != FocusDirection::RIGHT &&
        direction != FocusDirection::UP && direction != FocusDirection::DOWN)
        return 0;
    const Vec2 basePosition = getWorldCenterPoint(baseWidget);
    float best = nearest ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    int found = 0;
    int index = 0;
    for (Node* child : _children)
    {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget && widget->isFocusEnabled())
        {
            float length;
            if (auto* layout = dynamic_cast<Layout*>(widget))
                length = nearest ? layout->calculateNearestDistance(baseWidget)
                                 : layout->calculateFarthestDistance(baseWidget);
            else
                length = (getWorldCenterPoint(widget) - basePosition).length();
            // The comparison is strict, so the first of equal children wins. For distances 30, 10,
            // 10 the nearest is index 1 and the farthest index 0.
            if (nearest ? length < best : length > best)
            {
                found = index;
                best = length;
            }
        }
        // Plain and unfocusable nodes are counted too, because the result is an index into the
        // whole child list.
        ++index;
    }
    return found;
}

int Layout::findNearestChildWidgetIndex(FocusDirection direction, Widget* baseWidget)
{
    return findChildWidgetIndex(direction, baseWidget, true);
}

int Layout::findFarthestChildWidgetIndex(FocusDirection direction, Widget* baseWidget)
{
    return findChildWidgetIndex(direction, baseWidget, false);
}

// Chooses between nearest and farthest child by comparing the focused widget with the first
// non-layout widget here. Without either of them the search chosen earlier stays in place.
void Layout::findProperSearchingFunctor(FocusDirection direction, Widget* baseWidget)
{
    if (!baseWidget)
        return;
    Widget* first = findFirstNonLayoutWidget();
    if (!first)
        return;
    const Vec2 previous = getWorldCenterPoint(baseWidget);
    const Vec2 widgetPosition = getWorldCenterPoint(first);
    bool nearest = true;
    switch (direction)
    {
    case FocusDirection::LEFT:
        // Moving LEFT from x 300 to a first widget at x 100 is a normal approach, so the nearest
        // child is right. From x 50 the focus is wrapping around, and the farthest child is where
        // it should land.
        nearest = previous.x > widgetPosition.x;
        break;
    case FocusDirection::RIGHT:
        nearest = !(previous.x > widgetPosition.x);
        break;
    case FocusDirection::DOWN:
        nearest = previous.y > widgetPosition.y;
        break;
    case FocusDirection::UP:
        nearest = previous.y < widgetPosition.y;
        break;
    // Other directions keep the current search.
    default:
        return;
    }
    if (nearest)
        onPassFocusToChild = [this](FocusDirection d, Widget* base)
        { return findNearestChildWidgetIndex(d, base); };
    else
        onPassFocusToChild = [this](FocusDirection d, Widget* base)
        { return findFarthestChildWidgetIndex(d, base); };
}

Widget* Layout::passFocusToChild(FocusDirection direction, Widget* current)
{
    // Returning the layout itself tells findNextFocusedWidget that no child took the focus.
    if (!checkFocusEnabledChild())
        return this;
    Widget* previousWidget = _focusedWidget;
    // With nothing but layouts to measure from, the layout counts as having no child to take
    // the focus.
    if (previousWidget && !findFirstNonLayoutWidget())
        return this;
    // Runs before the call below, because it may replace the function that is called there.
    findProperSearchingFunctor(direction, previousWidget);
    const int index = onPassFocusToChild ? onPassFocusToChild(direction, previousWidget) : 0;
    // The index may point at a plain node; getChildWidgetByIndex then moves on to a widget.
    Widget* widget = getChildWidgetByIndex(index);
    if (!widget)
        return this;
    if (auto* layout = dynamic_cast<Layout*>(widget))
    {
        // A nested layout repeats the choice among its own children, and the focus event is sent
        // at the level where a plain widget is reached.
        layout->_isFocusPassing = true;
        return layout->findNextFocusedWidget(direction, layout);
    }
    dispatchFocusEvent(current, widget);
    return widget;
}

} // namespace ui
} // namespace ax
