/*
 * Joins a widget that draws a nine-slice background to an EditBoxImpl that holds the text and runs
 * the platform's editing. Initialisation creates the renderers and then the editor, loads the
 * textures and sets the size last. From then on text, font and input settings are passed straight
 * to the editor, while position, size, visibility and similar node changes go to the widget first
 * and to the editor second. Texture loads and size changes only mark the renderers dirty, and
 * adaptRenderers fits them later. Calls that need the editor check for it, because a box that was
 * not initialised has none.
 */
#include "engine/ui/EditBox.h"

#include "engine/base/AffineTransform.h"
#include "engine/base/Log.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/ui/EditBoxImpl.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Scale9Sprite.h"

#include <cfloat>
#include <cmath>

namespace ax
{
namespace ui
{

namespace
{

// Does nothing when no script engine is set, so a box can also be destroyed in a program without
// scripting.
void editBoxRemoveScriptHandler(int handler)
{
    if (ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine())
        engine->removeScriptHandler(handler);
}

} // namespace

// Returns null when the normal sprite is missing or the widget fails to initialise. The half-made
// box is deleted directly, as it has not yet been handed to the autorelease pool.
EditBox* EditBox::create(const Size& size, Scale9Sprite* normalSprite, Scale9Sprite* pressedSprite,
                         Scale9Sprite* disabledSprite)
{
    auto* box = new EditBox();
    if (box->initWithSizeAndBackgroundSprite(size, normalSprite, pressedSprite, disabledSprite))
    {
        box->autorelease();
        return box;
    }
    delete box;
    return nullptr;
}

EditBox* EditBox::create(const Size& size, std::string_view normalImage, std::string_view pressedImage,
                         std::string_view disabledImage, TextureResType texType)
{
    auto* box = new EditBox();
    if (box->initWithSizeAndTexture(size, normalImage, pressedImage, disabledImage, texType))
    {
        box->autorelease();
        return box;
    }
    delete box;
    return nullptr;
}

EditBox* EditBox::create(const Size& size, std::string_view normalImage, TextureResType texType)
{
    // The empty names leave the pressed and disabled textures marked as not loaded, so those
    // states fall back on the normal renderer.
    return create(size, normalImage, {}, {}, texType);
}

EditBox::EditBox() = default;

// Deletes the editor first, while the script handler is still registered, and then removes that
// handler from the script engine so it does not outlive the box.
EditBox::~EditBox()
{
    delete _editBoxImpl;
    _editBoxImpl = nullptr;
    unregisterScriptEditBoxHandler();
}

void EditBox::tabNextEditBox(EditBox* nextBox)
{
    _editBoxNext.reset(nextBox);
}

// Creates all three renderers together, which is why the press-state methods test only the normal
// one for null. They share z-order -2, which puts them behind content at higher orders, and the
// members are plain pointers to sprites that the protected child list keeps alive.
void EditBox::initRenderer()
{
    _normalRenderer = Scale9Sprite::create();
    _pressedRenderer = Scale9Sprite::create();
    _disabledRenderer = Scale9Sprite::create();
    _normalRenderer->setRenderingType(Scale9Sprite::RenderingType::NINE_SLICE);
    _pressedRenderer->setRenderingType(Scale9Sprite::RenderingType::NINE_SLICE);
    _disabledRenderer->setRenderingType(Scale9Sprite::RenderingType::NINE_SLICE);
    addProtectedChild(_normalRenderer, -2, -1);
    addProtectedChild(_pressedRenderer, -2, -1);
    addProtectedChild(_disabledRenderer, -2, -1);
}

// Shared first step of the init methods. The editor is created only after Widget::init succeeds,
// so any override that runs during that call finds _editBoxImpl null and must check it.
bool EditBox::initImpl(const Size& size)
{
    if (!Widget::init())
        return false;
    _editBoxImpl = createSystemEditBox(this);
    _editBoxImpl->initWithSize(size);
    _editBoxImpl->setInputMode(0);
    return true;
}

bool EditBox::initWithSizeAndBackgroundSprite(const Size& size, Scale9Sprite* normalSprite)
{
    return initWithSizeAndBackgroundSprite(size, normalSprite, nullptr, nullptr);
}

// Takes only the resource name and kind from each sprite and loads them into the box's own
// renderers. The sprites passed in are neither added as children nor retained here.
bool EditBox::initWithSizeAndBackgroundSprite(const Size& size, Scale9Sprite* normalSprite,
                                              Scale9Sprite* pressedSprite, Scale9Sprite* disabledSprite)
{
    // The normal background is what the box is drawn with: without one there is no box.
    if (!normalSprite)
    {
        AXLOGW("{}EditBox::initWithSizeAndBackgroundSprite: no normal sprite\n");
        return false;
    }
    // Follows the sprite check, so a box refused for lack of a normal sprite has created no
    // renderers or editor.
    if (!initImpl(size))
        return false;
    // A sprite's recorded kind: 0 a file, 1 a sprite frame.
    auto load = [this](Scale9Sprite* sprite, void (EditBox::*loader)(std::string_view, TextureResType))
    {
        // A null pressed or disabled sprite is skipped and its texture stays marked as not loaded.
        // Each sprite brings its own kind, so a normal background from a file can go with a
        // pressed one from a sprite frame.
        if (sprite)
            (this->*loader)(sprite->getResourceName(),
                            static_cast<TextureResType>(sprite->getResourceType()));
    };
    load(normalSprite, &EditBox::loadTextureNormal);
    load(pressedSprite, &EditBox::loadTexturePressed);
    load(disabledSprite, &EditBox::loadTextureDisabled);
    // Runs after the loads, because loading the normal texture may put that texture's size in
    // _customSize. It also gives the editor the requested size.
    setContentSize(size);
    setTouchEnabled(true);
    return true;
}

bool EditBox::initWithSizeAndTexture(const Size& size, std::string_view normalImage,
                                     std::string_view pressedImage, std::string_view disabledImage,
                                     TextureResType texType)
{
    if (!initImpl(size))
        return false;
    loadTextures(normalImage, pressedImage, disabledImage, texType);
    setContentSize(size);
    setTouchEnabled(true);
    return true;
}

bool EditBox::initWithSizeAndTexture(const Size& size, std::string_view normalImage, TextureResType texType)
{
    return initWithSizeAndTexture(size, normalImage, {}, {}, texType);
}

// A type other than LOCAL or PLIST leaves the renderer as it was.
void EditBox::loadTexture(Scale9Sprite* renderer, std::string_view name, TextureResType texType)
{
    if (!renderer)
        return;
    if (texType == TextureResType::LOCAL)
        renderer->initWithFile(name);
    else if (texType == TextureResType::PLIST)
        renderer->initWithSpriteFrameName(name);
}

void EditBox::loadTextures(std::string_view normal, std::string_view pressed, std::string_view disabled,
                           TextureResType texType)
{
    loadTextureNormal(normal, texType);
    loadTexturePressed(pressed, texType);
    loadTextureDisabled(disabled, texType);
}

// Records the name and type even when there is nothing to draw on yet. An empty name only clears
// the loaded flag: the renderer is not reinitialised and keeps what it showed before.
void EditBox::loadTextureNormal(std::string_view normal, TextureResType texType)
{
    _normalFileName = normal;
    _normalTexType = texType;
    _normalTextureLoaded = !normal.empty();
    // A box made without init has no renderers: it keeps the name for a later init.
    if (!_normalRenderer)
        return;
    if (_normalTextureLoaded)
        loadTexture(_normalRenderer, normal, texType);
    // Takes the texture's size only if the box does not ignore its custom size and both dimensions
    // are still zero. With a 64x32 texture, a custom size of 0x0 becomes 64x32, while 200x0 is
    // left alone because its width is set.
    if (!_ignoreSize && std::fabs(_customSize.width) < FLT_EPSILON &&
        std::fabs(_customSize.height) < FLT_EPSILON)
        _customSize = _normalRenderer->getContentSize();
    // This is the size that setCapInsetsNormalRenderer restricts its insets to.
    _normalTextureSize = _normalRenderer->getContentSize();
    updateChildrenDisplayedRGBA();
    _normalTextureAdaptDirty = true;
}

// Works like the normal load but never touches _customSize, so only the normal texture can give
// the box a default size.
void EditBox::loadTexturePressed(std::string_view pressed, TextureResType texType)
{
    _pressedFileName = pressed;
    _pressedTexType = texType;
    _pressedTextureLoaded = !pressed.empty();
    // A box made without init has no renderers: it keeps the name for a later init.
    if (!_pressedRenderer)
        return;
    if (_pressedTextureLoaded)
        loadTexture(_pressedRenderer, pressed, texType);
    _pressedTextureSize = _pressedRenderer->getContentSize();
    updateChildrenDisplayedRGBA();
    _pressedTextureAdaptDirty = true;
}

void EditBox::loadTextureDisabled(std::string_view disabled, TextureResType texType)
{
    _disabledFileName = disabled;
    _disabledTexType = texType;
    _disabledTextureLoaded = !disabled.empty();
    // A box made without init has no renderers: it keeps the name for a later init.
    if (!_disabledRenderer)
        return;
    if (_disabledTextureLoaded)
        loadTexture(_disabledRenderer, disabled, texType);
    _disabledTextureSize = _disabledRenderer->getContentSize();
    updateChildrenDisplayedRGBA();
    _disabledTextureAdaptDirty = true;
}

// Applies one rectangle to all three renderers, but each restricts it to its own texture size, so
// the stored insets can differ between states.
void EditBox::setCapInsets(const Rect& capInsets)
{
    setCapInsetsNormalRenderer(capInsets);
    setCapInsetsPressedRenderer(capInsets);
    setCapInsetsDisabledRenderer(capInsets);
}

// Call this after loading the texture: the insets are restricted to the size recorded by the last
// load, and a later load does not restrict them again. Without a renderer the value is only
// stored.
void EditBox::setCapInsetsNormalRenderer(const Rect& capInsets)
{
    _capInsetsNormal = Helper::restrictCapInsetRect(capInsets, _normalTextureSize);
    if (_normalRenderer)
        _normalRenderer->setCapInsets(_capInsetsNormal);
}

void EditBox::setCapInsetsPressedRenderer(const Rect& capInsets)
{
    _capInsetsPressed = Helper::restrictCapInsetRect(capInsets, _pressedTextureSize);
    if (_pressedRenderer)
        _pressedRenderer->setCapInsets(_capInsetsPressed);
}

void EditBox::setCapInsetsDisabledRenderer(const Rect& capInsets)
{
    _capInsetsDisabled = Helper::restrictCapInsetRect(capInsets, _disabledTextureSize);
    if (_disabledRenderer)
        _disabledRenderer->setCapInsets(_capInsetsDisabled);
}

// Only marks the renderers, so several size changes before the next adaptRenderers cost a single
// refit.
void EditBox::onSizeChanged()
{
    Widget::onSizeChanged();
    _normalTextureAdaptDirty = true;
    _pressedTextureAdaptDirty = true;
    _disabledTextureAdaptDirty = true;
}

// Stretches each dirty renderer to the content size and centres it; for a 200x40 box the centre is
// (100, 20). A renderer that does not exist yet keeps its flag set, so it is still fitted once it
// is there.
void EditBox::adaptRenderers()
{
    const Vec2 centre(_contentSize.width * 0.5f, _contentSize.height * 0.5f);
    auto adapt = [&](Scale9Sprite* renderer, bool& dirty)
    {
        if (!dirty || !renderer)
            return;
        renderer->setPreferredSize(_contentSize);
        renderer->setPosition(centre);
        dirty = false;
    };
    adapt(_normalRenderer, _normalTextureAdaptDirty);
    adapt(_pressedRenderer, _pressedTextureAdaptDirty);
    adapt(_disabledRenderer, _disabledTextureAdaptDirty);
}

void EditBox::onPressStateChangedToNormal()
{
    if (!_normalRenderer)
        return;
    _normalRenderer->setVisible(true);
    _pressedRenderer->setVisible(false);
    _disabledRenderer->setVisible(false);
    // Removes the grey that the disabled state may have put on the normal renderer.
    _normalRenderer->setState(Scale9Sprite::State::COLOR);
}

void EditBox::onPressStateChangedToPressed()
{
    if (!_normalRenderer)
        return;
    _normalRenderer->setState(Scale9Sprite::State::COLOR);
    // Without a pressed texture the normal background stays visible, so the box does not lose its
    // background while it is touched.
    _normalRenderer->setVisible(!_pressedTextureLoaded);
    _pressedRenderer->setVisible(true);
    _disabledRenderer->setVisible(false);
}

// Uses the disabled texture if one is loaded. Otherwise it switches the normal renderer to its
// grey state, which the normal and pressed handlers reset to COLOR.
void EditBox::onPressStateChangedToDisabled()
{
    if (!_normalRenderer)
        return;
    if (_disabledTextureLoaded)
    {
        _normalRenderer->setVisible(false);
        _disabledRenderer->setVisible(true);
    }
    else if (_normalTextureLoaded)
    {
        _normalRenderer->setState(Scale9Sprite::State::GRAYED);
    }
    _pressedRenderer->setVisible(false);
}

// The widget's own release handling, with whatever it reports, finishes before the editor opens.
void EditBox::releaseUpEvent()
{
    Widget::releaseUpEvent();
    if (_editBoxImpl)
        _editBoxImpl->openKeyboard();
}

void EditBox::registerScriptEditBoxHandler(int handler)
{
    unregisterScriptEditBoxHandler();
    _scriptEditBoxHandler = handler;
}

// Zero stands for no handler. Resetting to it makes a second call harmless, as when the destructor
// runs after an explicit unregister.
void EditBox::unregisterScriptEditBoxHandler()
{
    if (_scriptEditBoxHandler == 0)
        return;
    editBoxRemoveScriptHandler(_scriptEditBoxHandler);
    _scriptEditBoxHandler = 0;
}

// A null text is ignored and does not clear the editor.
void EditBox::setText(const char* text)
{
    if (text && _editBoxImpl)
        _editBoxImpl->setText(text);
}

// Never returns null, even if the editor does, so callers can use the result as a C string without
// a check.
const char* EditBox::getText() const
{
    if (!_editBoxImpl)
        return "";
    const char* text = _editBoxImpl->getText();
    return text ? text : "";
}

void EditBox::setFont(const char* fontName, int fontSize)
{
    if (fontName && _editBoxImpl)
        _editBoxImpl->setFont(fontName, fontSize);
}

// The editor takes name and size together, so the current size is read back and passed along:
// changing the name of a font at size 18 sends the new name with 18.
void EditBox::setFontName(const char* fontName)
{
    if (fontName && _editBoxImpl)
        _editBoxImpl->setFont(fontName, _editBoxImpl->getFontSize());
}

const char* EditBox::getFontName() const
{
    return _editBoxImpl ? _editBoxImpl->getFontName() : "";
}

void EditBox::setFontSize(int fontSize)
{
    if (_editBoxImpl)
        _editBoxImpl->setFont(_editBoxImpl->getFontName(), fontSize);
}

int EditBox::getFontSize() const
{
    // Here -1 means there is no editor to ask.
    return _editBoxImpl ? _editBoxImpl->getFontSize() : -1;
}

// A colour without alpha is taken as fully opaque, so (10, 20, 30) is sent on as (10, 20, 30,
// 255).
void EditBox::setFontColor(const Color3B& color)
{
    setFontColor(Color4B(color.r, color.g, color.b, 255));
}

void EditBox::setFontColor(const Color4B& color)
{
    if (_editBoxImpl)
        _editBoxImpl->setFontColor(color);
}

const Color4B& EditBox::getFontColor() const
{
    // Static because the method returns a reference; a plain local would be gone by the time the
    // caller read it.
    static const Color4B white(255, 255, 255, 255);
    return _editBoxImpl ? _editBoxImpl->getFontColor() : white;
}

void EditBox::setPlaceholderFont(const char* fontName, int fontSize)
{
    if (fontName && _editBoxImpl)
        _editBoxImpl->setPlaceholderFont(fontName, fontSize);
}

void EditBox::setPlaceholderFontName(const char* fontName)
{
    if (fontName && _editBoxImpl)
        _editBoxImpl->setPlaceholderFont(fontName, _editBoxImpl->getPlaceholderFontSize());
}

const char* EditBox::getPlaceholderFontName() const
{
    return _editBoxImpl ? _editBoxImpl->getPlaceholderFontName() : "";
}

// Mirrors setFontSize: the placeholder's current name is read back and sent with the new size.
void EditBox::setPlaceholderFontSize(int fontSize)
{
    if (_editBoxImpl)
        _editBoxImpl->setPlaceholderFont(_editBoxImpl->getPlaceholderFontName(), fontSize);
}

int EditBox::getPlaceholderFontSize() const
{
    return _editBoxImpl ? _editBoxImpl->getPlaceholderFontSize() : -1;
}

void EditBox::setPlaceholderFontColor(const Color3B& color)
{
    setPlaceholderFontColor(Color4B(color.r, color.g, color.b, 255));
}

void EditBox::setPlaceholderFontColor(const Color4B& color)
{
    if (_editBoxImpl)
        _editBoxImpl->setPlaceholderFontColor(color);
}

const Color4B& EditBox::getPlaceholderFontColor() const
{
    static const Color4B grey(166, 166, 166, 255);
    return _editBoxImpl ? _editBoxImpl->getPlaceholderFontColor() : grey;
}

void EditBox::setPlaceHolder(const char* text)
{
    if (text && _editBoxImpl)
        _editBoxImpl->setPlaceHolder(text);
}

const char* EditBox::getPlaceHolder() const
{
    return _editBoxImpl ? _editBoxImpl->getPlaceHolder() : "";
}

void EditBox::setInputMode(int inputMode)
{
    if (_editBoxImpl)
        _editBoxImpl->setInputMode(inputMode);
}

int EditBox::getInputMode() const
{
    // A box without an editor answers 6, not the 0 that initImpl sets on a new editor.
    return _editBoxImpl ? _editBoxImpl->getInputMode() : 6;
}

void EditBox::setInputFlag(int inputFlag)
{
    if (_editBoxImpl)
        _editBoxImpl->setInputFlag(inputFlag);
}

int EditBox::getInputFlag() const
{
    return _editBoxImpl ? _editBoxImpl->getInputFlag() : 5;
}

void EditBox::setReturnType(int returnType)
{
    if (_editBoxImpl)
        _editBoxImpl->setReturnType(returnType);
}

int EditBox::getReturnType() const
{
    return _editBoxImpl ? _editBoxImpl->getReturnType() : 0;
}

void EditBox::setMaxLength(int maxLength)
{
    if (_editBoxImpl)
        _editBoxImpl->setMaxLength(maxLength);
}

int EditBox::getMaxLength() const
{
    return _editBoxImpl ? _editBoxImpl->getMaxLength() : -1;
}

void EditBox::setTextHorizontalAlignment(int alignment)
{
    if (_editBoxImpl)
        _editBoxImpl->setTextHorizontalAlignment(alignment);
}

int EditBox::getTextHorizontalAlignment() const
{
    return _editBoxImpl ? _editBoxImpl->getTextHorizontalAlignment() : 0;
}

void EditBox::setTextVerticalAlignment(int alignment)
{
    if (_editBoxImpl)
        _editBoxImpl->setTextVerticalAlignment(alignment);
}

int EditBox::getTextVerticalAlignment() const
{
    return _editBoxImpl ? _editBoxImpl->getTextVerticalAlignment() : 0;
}

// Can be const because it changes the editor behind the pointer and no member of the box.
void EditBox::openKeyboard() const
{
    if (_editBoxImpl)
        _editBoxImpl->openKeyboard();
}

void EditBox::closeKeyboard() const
{
    if (_editBoxImpl)
        _editBoxImpl->closeKeyboard();
}

void EditBox::setGlobalZOrder(float globalZOrder)
{
    Widget::setGlobalZOrder(globalZOrder);
    if (_editBoxImpl)
        _editBoxImpl->setGlobalZOrder(globalZOrder);
}

void EditBox::setPosition(const Vec2& pos)
{
    Widget::setPosition(pos);
    if (_editBoxImpl)
        _editBoxImpl->setPosition(pos);
}

void EditBox::setAnchorPoint(const Vec2& anchorPoint)
{
    Widget::setAnchorPoint(anchorPoint);
    if (_editBoxImpl)
        _editBoxImpl->setAnchorPoint(anchorPoint);
}

// Also reached from the init methods, where it brings the widget and the editor to the same size.
// Setting the size on only one of them would let the background and the text area drift apart.
void EditBox::setContentSize(const Size& size)
{
    Widget::setContentSize(size);
    if (_editBoxImpl)
        _editBoxImpl->setContentSize(size);
}

void EditBox::setVisible(bool visible)
{
    Widget::setVisible(visible);
    if (_editBoxImpl)
        _editBoxImpl->setVisible(visible);
}

void EditBox::onEnter()
{
    Widget::onEnter();
    if (_editBoxImpl)
        _editBoxImpl->onEnter();
}

// Closes the keyboard so that editing does not go on for a box that has left the running scene.
void EditBox::onExit()
{
    Widget::onExit();
    if (_editBoxImpl)
        _editBoxImpl->closeKeyboard();
}

void EditBox::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    Widget::draw(renderer, transform, flags);
    // The editor receives only the lowest flag bit as a yes or no: flags of 5 give true, flags of
    // 4 give false.
    if (_editBoxImpl)
        _editBoxImpl->draw(renderer, transform, (flags & 1u) != 0);
}

// Finds how far the box must move to clear the keyboard and has the editor animate it. For an
// unrotated 200x40 box at world position (100, 50), the tracked rectangle starts at y = 46; a
// keyboard reaching from 0 to 300 beneath it gives 300 - 46 = 254.
void EditBox::keyboardWillShow(IMEKeyboardInfo& info)
{
    Rect tracked =
        RectApplyTransform(Rect(0, 0, _contentSize.width, _contentSize.height), getNodeToWorldTransform());
    // Lowers the rectangle by 4 units, so a keyboard that ends just below the box already counts.
    // With the box at 50 and the keyboard's top at 47, they overlap and the height is 1.
    tracked.origin.y -= 4.0f;
    const Rect& end = info.end;
    // Touching borders count as overlap on both axes.
    const bool overlaps = !(tracked.getMaxX() < end.getMinX() || end.getMaxX() < tracked.getMinX() ||
                            tracked.getMaxY() < end.getMinY() || end.getMaxY() < tracked.getMinY());
    // Without overlap nothing moves and _adjustHeight keeps its earlier value.
    if (!overlaps)
        return;
    _adjustHeight = (end.origin.y + end.size.height) - tracked.origin.y;
    if (_editBoxImpl)
        _editBoxImpl->doAnimationWhenKeyboardMove(info.duration, _adjustHeight);
}

// Passes on the negated height stored by keyboardWillShow, so 254 becomes -254. It is zero while
// no keyboard has yet overlapped the box.
void EditBox::keyboardWillHide(IMEKeyboardInfo& info)
{
    if (_editBoxImpl)
        _editBoxImpl->doAnimationWhenKeyboardMove(info.duration, -_adjustHeight);
}

} // namespace ui
} // namespace ax
