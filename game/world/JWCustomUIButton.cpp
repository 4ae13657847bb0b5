/*
 * Builds a button from its element's items: three state images, geometry, an outlined title, a
 * grey look and a link. Everything is set in Apply, which the view calls after SetData and after
 * the button has been attached. A click travels from the listener to reportLink and on to the
 * view's link callback.
 */
#include "game/world/JWCustomUIButton.h"

#include "engine/2d/Sprite.h"
#include "engine/fonts/Label.h"
#include "engine/renderer/backend/Program.h"

namespace
{

constexpr const char* kJWCustomUIButtonImage = "official/res/public/62034284.png";

} // namespace

JWCustomUIButton* JWCustomUIButton::create()
{
    auto* control = new JWCustomUIButton();
    if (!control->Button::init())
    {
        delete control;
        return nullptr;
    }
    control->autorelease();
    return control;
}

bool JWCustomUIButton::Apply()
{
    if (!loaded)
        return false;
    // The size then comes from "width" and "height" in applyGeometry and not from the loaded
    // images.
    ignoreContentAdaptWithSize(false);
    auto image = [this](const char* key)
    {
        const std::string file = has(key) ? item(key).asString() : std::string();
        // A missing key and an empty file name are treated alike: both show the default image.
        return file.empty() ? std::string(kJWCustomUIButtonImage) : file;
    };
    loadTextureNormal(image("nimg"), TextureResType::LOCAL);
    loadTexturePressed(image("pimg"), TextureResType::LOCAL);
    loadTextureDisabled(image("dimg"), TextureResType::LOCAL);
    applyGeometry();
    if (has("text"))
    {
        ax::Label* title =
            ax::Label::createWithTTF(item("text").asString(), "official/res/fonts/droidSans.ttf", 18,
                                     ax::Size(0, 0), ax::TextHAlignment::LEFT, ax::TextVAlignment::TOP);
        if (title)
        {
            title->enableOutline(ax::Color4B(0, 0, 0, 255), 1);
            setTitleLabel(title);
        }
    }
    // The renderer is touched after the textures are loaded; one that is not a Sprite keeps its
    // look. The grey flag and the shader program are set as a pair, for grey and for normal alike.
    if (has("grey"))
        if (auto* sprite = dynamic_cast<ax::Sprite*>(getVirtualRenderer()))
        {
            const bool grey = item("grey").asInt() > 0;
            sprite->setGray(grey);
            sprite->setProgramState(grey ? ax::backend::ProgramType::GRAY_LUMA
                                         : ax::backend::ProgramType::POSITION_TEXTURE_COLOR);
        }
    if (has("link"))
        AddLinkEvent();
    return true;
}

void JWCustomUIButton::AddLinkEvent()
{
    // The button stores this listener itself, so the captured pointer lives as long as the
    // listener does.
    addClickEventListener([this](ax::Object*) { reportLink(); });
}
