/*
 * Fills the object factory with pairs of a class name and a creator function.
 * registerStudioCreators adds the components and widgets from its own table, then calls
 * registerStudioReaders, which walks the table that studioReaderCreators exposes. Because the
 * readers have their own function, they can be registered without the rest. Both tables are
 * function-local statics, so their name pointers and the returned span stay valid for the whole
 * run.
 */
#include "engine/studio/StudioRegistrations.h"

#include "engine/studio/ArmatureNodeReader.h"
#include "engine/studio/BoneNodeReader.h"
#include "engine/studio/ButtonReader.h"
#include "engine/studio/CheckBoxReader.h"
#include "engine/studio/ComAttribute.h"
#include "engine/studio/ComAudio.h"
#include "engine/studio/ComController.h"
#include "engine/studio/ComExtensionData.h"
#include "engine/studio/ComRender.h"
#include "engine/studio/GameMapReader.h"
#include "engine/studio/GameNode3DReader.h"
#include "engine/studio/ImageViewReader.h"
#include "engine/studio/LayoutReader.h"
#include "engine/studio/Light3DReader.h"
#include "engine/studio/ListViewReader.h"
#include "engine/studio/LoadingBarReader.h"
#include "engine/studio/Node3DReader.h"
#include "engine/studio/NodeReader.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/PageViewReader.h"
#include "engine/studio/ParticleReader.h"
#include "engine/studio/RadioButtonGroupReader.h"
#include "engine/studio/RadioButtonReader.h"
#include "engine/studio/RichTextReader.h"
#include "engine/studio/ScrollViewReader.h"
#include "engine/studio/SingleNodeReader.h"
#include "engine/studio/SkeletonNodeReader.h"
#include "engine/studio/SliderReader.h"
#include "engine/studio/SpriteReader.h"
#include "engine/studio/TabControlReader.h"
#include "engine/studio/TextAtlasReader.h"
#include "engine/studio/TextBMFontReader.h"
#include "engine/studio/TextFieldExReader.h"
#include "engine/studio/TextFieldReader.h"
#include "engine/studio/TextReader.h"
#include "engine/studio/UserCameraReader.h"
#include "engine/studio/WidgetReader.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/PageView.h"
#include "engine/ui/RadioButton.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextAtlas.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/TextField.h"

namespace axstudio
{

// Each widget name in this table has a partner in the reader table with "Reader" added, such as
// "Slider" and "SliderReader". They are separate entries with separate creators: one yields the
// widget, the other the object that fills it from a layout. A new widget that is to be found under
// both names needs a row in both tables.
void registerStudioCreators()
{
    using ax::ObjectFactory;
    // Components and widgets, then the readers; later classes join their group in this order.
    static const std::pair<const char*, ObjectFactory::Instance> kCreators[] = {
        {"ComAudio", &ComAudio::createInstance},
        {"ComExtensionData", &ComExtensionData::createInstance},
        {"ComAttribute", &ComAttribute::createInstance},
        {"ComController", &ComController::createInstance},
        {"ComRender", &ComRender::createInstance},
        {"Button", &ax::ui::Button::createInstance},
        {"CheckBox", &ax::ui::CheckBox::createInstance},
        {"ImageView", &ax::ui::ImageView::createInstance},
        {"Layout", &ax::ui::Layout::createInstance},
        {"ListView", &ax::ui::ListView::createInstance},
        {"LoadingBar", &ax::ui::LoadingBar::createInstance},
        {"PageView", &ax::ui::PageView::createInstance},
        {"ScrollView", &ax::ui::ScrollView::createInstance},
        {"Slider", &ax::ui::Slider::createInstance},
        {"Text", &ax::ui::Text::createInstance},
        {"TextAtlas", &ax::ui::TextAtlas::createInstance},
        {"TextBMFont", &ax::ui::TextBMFont::createInstance},
        {"RadioButton", &ax::ui::RadioButton::createInstance},
        {"TextField", &ax::ui::TextField::createInstance},
    };
    // The temporary is built only for what its constructor does and is gone at the semicolon, so
    // the factory can't rely on the CreatorInfo object itself. The name is a string literal and
    // outlives it.
    for (const auto& [name, creator] : kCreators)
        ObjectFactory::CreatorInfo(name, creator);
    // Readers come last, through the same function that other callers use, so the two routes can't
    // drift apart.
    registerStudioReaders();
}

// Taking a creator's address constructs nothing; SpriteReader, for one, comes into being when its
// getter first runs. Each createInstance must return exactly ax::Object*, since a pointer to a
// function returning a derived pointer doesn't convert to the createFunction type. The tab item
// and tab header readers have no row because TabControlReader calls their singletons directly.
std::span<const StudioReaderCreator> studioReaderCreators()
{
    // The node readers in the loader's order, then the widget reader of the older layouts.
    static constexpr StudioReaderCreator kReaders[] = {
        {"NodeReader", &NodeReader::createInstance},
        {"SingleNodeReader", &SingleNodeReader::createInstance},
        {"SpriteReader", &SpriteReader::createInstance},
        {"ParticleReader", &ParticleReader::createInstance},
        {"GameMapReader", &GameMapReader::createInstance},
        {"ButtonReader", &ButtonReader::createInstance},
        {"CheckBoxReader", &CheckBoxReader::createInstance},
        {"ImageViewReader", &ImageViewReader::createInstance},
        {"TextBMFontReader", &TextBMFontReader::createInstance},
        {"TextReader", &TextReader::createInstance},
        {"TextFieldReader", &TextFieldReader::createInstance},
        {"TextAtlasReader", &TextAtlasReader::createInstance},
        {"LoadingBarReader", &LoadingBarReader::createInstance},
        {"SliderReader", &SliderReader::createInstance},
        {"LayoutReader", &LayoutReader::createInstance},
        {"ScrollViewReader", &ScrollViewReader::createInstance},
        {"PageViewReader", &PageViewReader::createInstance},
        {"ListViewReader", &ListViewReader::createInstance},
        {"ArmatureNodeReader", &ArmatureNodeReader::createInstance},
        {"Node3DReader", &Node3DReader::createInstance},
        {"UserCameraReader", &UserCameraReader::createInstance},
        {"GameNode3DReader", &GameNode3DReader::createInstance},
        {"Light3DReader", &Light3DReader::createInstance},
        {"TabControlReader", &TabControlReader::createInstance},
        {"BoneNodeReader", &BoneNodeReader::createInstance},
        {"SkeletonNodeReader", &SkeletonNodeReader::createInstance},
        {"RichTextReader", &RichTextReader::createInstance},
        {"RadioButtonReader", &RadioButtonReader::createInstance},
        {"RadioButtonGroupReader", &RadioButtonGroupReader::createInstance},
        {"TextFieldExReader", &TextFieldExReader::createInstance},
        {"WidgetReader", &WidgetReader::createInstance},
    };
    // The span takes its length, 31 here, from the array type, so adding a row needs no count to
    // be updated. The caller gets a view and owns nothing.
    return kReaders;
}

// Running this again offers the factory the same names with the same function pointers, because
// the table is constant. What gets registered is the getter and not an instance, so destroying a
// reader doesn't leave the factory with a dangling object: the next call through SpriteReader's
// entry, for example, builds a new one.
void registerStudioReaders()
{
    for (const StudioReaderCreator& reader : studioReaderCreators())
        ax::ObjectFactory::CreatorInfo(reader.name, reader.createFunction);
}

} // namespace axstudio
