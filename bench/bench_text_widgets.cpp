// Widgets of layout files through the studio loader, against the same widgets made and
// configured directly through the setters the readers call, in the same run.
//
// The layouts are made by flatc from JSON the benchmark writes. The first: a root node holding
// 300 buttons, each holding one text. A button has a normal image from a file, a title in a
// TrueType font with an outline, and the common options; a text has a font file, an area, an
// alignment and a glyph colour. The second: 300 check boxes, each holding a text field that
// holds an atlas text. The images' textures and the font's atlas are loaded before the run, so
// both sides measure building and configuring the widgets. Run under xvfb-run.
#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Data.h"
#include "engine/base/Director.h"
#include "engine/fonts/Label.h"
#include "engine/renderer/TextureCache.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/ComExtensionData.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/LayoutComponent.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextAtlas.h"
#include "engine/ui/TextField.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{

// The count of the root's direct children in both layouts. Each child carries one nested widget in
// the first layout and two in the second, so an iteration builds 600 or 900 widgets, and the
// counters multiply this constant accordingly.
constexpr int kBenchButtons = 300;
constexpr const char* kBenchFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The buttons' image, 32x32 (Debian package adwaita-icon-theme, as the font is fonts-dejavu-core).
const std::string& benchButtonImage()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // for callers that hold it across their loops.
    static const std::string image = "/usr/share/icons/Adwaita/32x32/devices/drive-harddisk.png";
    return image;
}

// The value of a widget's "nodeOptions" key. For i = 7 and prefix "button" it names the widget
// button7 and gives it tag and action tag 7; position, size, colour and anchor are the same for
// every widget. benchCommonStep repeats these values by hand, so a change here needs the same
// change there, or the two sides build different widgets.
std::string benchCommonOptions(int i, const char* prefix)
{
    return "{\"name\": \"" + std::string(prefix) + std::to_string(i) +
           "\", \"actionTag\": " + std::to_string(i) + ", \"tag\": " + std::to_string(i) +
           ", \"position\": {\"x\": 10, \"y\": 20}, \"scale\": {\"x\": 1, \"y\": 1}, \"anchorPoint\": "
           "{\"x\": 0.5, "
           "\"y\": 0.5}, \"color\": {\"a\": 255, \"r\": 200, \"g\": 100, \"b\": 50}, \"size\": {\"x\": 120, "
           "\"y\": 40}, \"touchEnabled\": true, \"layoutComponent\": {\"horizontalEdge\": \"LeftEdge\"}}";
}

// A layout file that flatc makes from `json` by the fixture `schema`, in a temp folder.
ax::Data benchFlatcLayout(const std::string& schema, const std::string& json)
{
    // mkdtemp writes the unique name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/bench-text-widgets-XXXXXX";
    // Without a layout there is nothing to measure, so a failure here or in flatc ends the whole
    // program instead of skipping one benchmark.
    if (mkdtemp(folder) == nullptr)
        std::abort();
    const std::string dir = std::string(folder) + "/";
    // Each stream is a temporary that ends with its statement, which flushes and closes the file.
    // flatc, started below, therefore reads complete files.
    std::ofstream(dir + "tree.fbs") << schema;
    std::ofstream(dir + "layout.json") << json;
    // The schema folder is a macro that must expand to a string literal, since it is joined to its
    // neighbours at compile time. The -I option lets the fixture's include of LayoutFile.fbs
    // resolve. flatc names its output after the JSON file, hence layout.bin below.
    const std::string command = "flatc -b --no-warnings -I " VORN_STUDIO_SCHEMA_DIR " -o " + dir + " " + dir +
                                "tree.fbs " + dir + "layout.json";
    // A non-zero status covers both a schema or JSON error and a flatc that is not installed.
    if (std::system(command.c_str()) != 0)
        std::abort();
    std::ifstream in(dir + "layout.bin", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The folder can go now because the whole output is already in memory.
    std::system(("rm -rf " + dir).c_str());
    ax::Data made;
    // The string ends with this function, so the returned data needs bytes of its own.
    made.copy(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<ssize_t>(bytes.size()));
    return made;
}

// The flatc-made layout, made once.
const ax::Data& benchLayout()
{
    // The library may call a benchmark function several times while it settles on an iteration
    // count. The static keeps flatc from running again on each of those calls.
    static const ax::Data data = []
    {
        // Each depth of the tree has its own pair of tables, because the type of "data" differs by
        // widget: Tree0 is the root node, Tree1 a button, Tree2 a text. Tree2 names itself as its
        // child type since no deeper level exists. The JSON below must nest its widgets in exactly
        // this order, or flatc would check their options against the wrong table.
        const std::string schema = "include \"LayoutFile.fbs\";\nnamespace fixture;\n"
                                   "table Options0 { data: axstudio.fbs.NodeOptions (id: 0); }\n"
                                   "table Options1 { data: axstudio.fbs.ButtonOptions (id: 0); }\n"
                                   "table Options2 { data: axstudio.fbs.TextOptions (id: 0); }\n"
                                   "table Tree0 { classname: string (id: 0); children: [Tree1] (id: "
                                   "1); options: Options0 (id: 2); "
                                   "customClassName: string (id: 3); }\n"
                                   "table Tree1 { classname: string (id: 0); children: [Tree2] (id: "
                                   "1); options: Options1 (id: 2); "
                                   "customClassName: string (id: 3); }\n"
                                   "table Tree2 { classname: string (id: 0); children: [Tree2] (id: "
                                   "1); options: Options2 (id: 2); "
                                   "customClassName: string (id: 3); }\n"
                                   "table Root { version: string (id: 0); textures: [string] (id: "
                                   "1); texturePngs: [string] (id: 2); "
                                   "nodeTree: Tree0 (id: 3); }\nroot_type Root;\n";
        std::string json =
            "{\"version\": \"10.0.3000.0\", \"nodeTree\": {\"classname\": \"Node\", \"options\": "
            "{\"data\": {\"name\": \"root\"}}, \"children\": [";
        // JSON allows no trailing comma, so the separator goes before each button except the
        // first. The run of brackets that ends an entry closes the text's data, options and
        // object, then the button's child list and the button itself.
        for (int i = 0; i < kBenchButtons; ++i)
        {
            json +=
                std::string(i > 0 ? ", " : "") +
                "{\"classname\": \"Button\", \"options\": {\"data\": {\"nodeOptions\": " +
                benchCommonOptions(i, "button") + ", \"normalData\": {\"path\": \"" + benchButtonImage() +
                "\"}, \"text\": \"Button " + std::to_string(i) + "\", \"fontName\": \"Sans\", " +
                "\"fontResource\": {\"path\": \"" + kBenchFont +
                "\"}, \"fontSize\": 16, \"textColor\": {\"a\": 255, \"r\": 255, \"g\": 255, \"b\": 0}, "
                "\"outlineEnabled\": true, \"outlineColor\": {\"a\": 255, \"r\": 0, \"g\": 0, \"b\": 0}}}, "
                "\"children\": [{\"classname\": \"Text\", \"options\": {\"data\": {\"nodeOptions\": " +
                benchCommonOptions(i, "text") + ", \"text\": \"Label " + std::to_string(i) +
                "\", \"fontResource\": {\"path\": \"" + kBenchFont +
                "\"}, \"fontSize\": 14, \"areaWidth\": 100, \"areaHeight\": 30, \"hAlignment\": 1, "
                "\"isCustomSize\": true}}}]}";
        }
        // Closes the root's child list, the root node and the file object, in that order.
        json += "]}}";
        return benchFlatcLayout(schema, json);
    }();
    return data;
}

// The window, the image's texture and the font's atlas, before any run.
bool benchPrepare(benchmark::State& state)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display: run under xvfb-run");
        return false;
    }
    // Needs the GL context checked above, as it creates a texture.
    ax::Director::getInstance()->getTextureCache()->addImage(benchButtonImage());
    // A font atlas belongs to one size, so there is one label for the titles' 16 and one for the
    // texts' 14. The string holds every character that "Button 299" or "Label 299" can need. Both
    // labels are made outside the pools of the iterations, so those pools do not release them.
    ax::Label* warm = ax::Label::createWithTTF("Button 0123456789 Label", kBenchFont, 16);
    ax::Label* warmText = ax::Label::createWithTTF("Button 0123456789 Label", kBenchFont, 14);
    if (warm == nullptr || warmText == nullptr)
    {
        state.SkipWithError("the font did not load");
        return false;
    }
    return true;
}

// Reports seconds per widget: the rate flag divides the widget total by the elapsed time and the
// invert flag takes the reciprocal. For example, 10 iterations of 600 widgets in 0.06 s are
// 100,000 widgets per second, shown as 0.00001 s. Call it after the loop, when the iteration count
// is final. The root node is not counted.
void setWidgetCounter(benchmark::State& state, int widgets = kBenchButtons * 2)
{
    state.counters["s_per_widget"] =
        benchmark::Counter(static_cast<double>(state.iterations() * widgets),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The loader's side: the layout built from its data, 300 widgets under the root.
void benchLoadLayout(benchmark::State& state, const ax::Data& data, int widgets)
{
    for (auto _ : state)
    {
        // Releases the iteration's autoreleased tree when the body ends, so trees do not pile up
        // over the run. The teardown falls inside the timed region; the direct benchmarks use the
        // same pool, which keeps the comparison even.
        ax::AutoreleasePool pool("bench_text_widgets");
        ax::Node* root = ax::CSLoader::createNode(data);
        // Only direct children are counted, so 300 is right for both layouts, whatever is nested
        // below them. The check catches a layout that loads only in part, which would otherwise
        // look fast.
        if (root == nullptr || root->getChildrenCount() != static_cast<size_t>(kBenchButtons))
        {
            state.SkipWithError("the layout did not load");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        benchmark::DoNotOptimize(root);
    }
    setWidgetCounter(state, widgets);
}

void BM_Loader(benchmark::State& state)
{
    // Fetched before the timed loop, so the flatc run and the file reading are not measured.
    const ax::Data& data = benchLayout();
    if (benchPrepare(state))
        benchLoadLayout(state, data, kBenchButtons * 2);
}

// The common widget step as the readers run it, with the benchmark's values.
void benchCommonStep(ax::ui::Widget* widget, int i, const char* prefix)
{
    // Several setters here run twice, or set a value that a new widget may already have, and some,
    // such as visibility, z order, flipping and the callback names, have no key in the JSON. They
    // are part of the work being compared: dropping one makes the direct side cheaper and shifts
    // the ratio.
    widget->setCascadeColorEnabled(false);
    widget->setCascadeOpacityEnabled(false);
    widget->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
    widget->setUnifySizeEnabled(true);
    widget->ignoreContentAdaptWithSize(false);
    widget->setUnifySizeEnabled(false);
    widget->setLayoutComponentEnabled(true);
    // Has to be off before the size is set: a widget that adapts to its content takes its size
    // from that content instead of the 120 x 40 given.
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(ax::Size(120, 40));
    widget->setTag(i);
    widget->setActionTag(i);
    // The action tag is stored twice, on the node and in this component.
    if (auto* extension = axstudio::ComExtensionData::create())
    {
        extension->setActionTag(i);
        widget->addComponent(extension);
    }
    widget->setTouchEnabled(true);
    widget->setName(prefix + std::to_string(i));
    widget->setPosition(ax::Vec2(10, 20));
    widget->setScaleX(1.0f);
    widget->setScaleY(1.0f);
    widget->setVisible(true);
    widget->setLocalZOrder(0);
    widget->setColor(ax::Color3B(200, 100, 50));
    widget->setOpacity(255);
    widget->setAnchorPoint(ax::Vec2(0.5f, 0.5f));
    widget->setFlippedX(false);
    widget->setFlippedY(false);
    widget->setCallbackType("");
    widget->setCallbackName("");
    // The direct form of the JSON's "LeftEdge".
    ax::ui::LayoutComponent* layout = ax::ui::LayoutComponent::bindLayoutComponent(widget);
    layout->setHorizontalEdge(ax::ui::LayoutComponent::HorizontalEdge::Left);
}

void BM_Direct(benchmark::State& state)
{
    if (!benchPrepare(state))
        return;
    const std::string& image = benchButtonImage();
    for (auto _ : state)
    {
        // Same scope as in benchLoadLayout: the tree is built and released within one iteration.
        ax::AutoreleasePool pool("bench_text_widgets");
        ax::Node* root = ax::Node::create();
        root->setName("root");
        for (int i = 0; i < kBenchButtons; ++i)
        {
            ax::ui::Button* button = ax::ui::Button::create();
            button->setScale9Enabled(false);
            button->loadTextureNormal(image, ax::ui::Widget::TextureResType::LOCAL);
            button->setTitleText("Button " + std::to_string(i));
            button->setTitleColor(ax::Color3B(255, 255, 0));
            // The JSON gives both a font name and a font file, so both are applied; the file comes
            // second and is the one that stays.
            button->setTitleFontName("Sans");
            button->setTitleFontName(kBenchFont);
            button->setTitleFontSize(16.0f);
            button->setBright(true);
            button->setEnabled(true);
            // Comes after the font file, since an outline needs a TrueType label.
            button->getTitleRenderer()->enableOutline(ax::Color4B(0, 0, 0, 255), 1);
            benchCommonStep(button, i, "button");
            button->setContentSize(ax::Size(120, 40));
            button->setBright(true);

            ax::ui::Text* text = ax::ui::Text::create();
            text->setTouchScaleChangeEnabled(false);
            text->setFontSize(14.0f);
            // The text area of 100 x 30 is separate from the widget's size of 120 x 40, which is
            // set last.
            text->setTextAreaSize(ax::Size(100, 30));
            text->setFontName(kBenchFont);
            text->setTextHorizontalAlignment(ax::TextHAlignment::CENTER);
            text->setTextVerticalAlignment(ax::TextVAlignment::TOP);
            text->setString("Label " + std::to_string(i));
            // The common step sets the node colour to (200, 100, 50). For a text that colour
            // belongs to the glyphs, so the node's earlier colour is saved, put back afterwards,
            // and the value goes to setTextColor instead.
            const ax::Color3B nodeColor = text->getColor();
            benchCommonStep(text, i, "text");
            text->setColor(nodeColor);
            text->setTextColor(ax::Color4B(200, 100, 50, 255));
            text->setUnifySizeEnabled(false);
            text->ignoreContentAdaptWithSize(false);
            text->setContentSize(ax::Size(120, 40));
            // Gives the same nesting as the JSON: root, button, text.
            button->addChild(text);
            root->addChild(button);
        }
        benchmark::DoNotOptimize(root);
    }
    setWidgetCounter(state);
}

BENCHMARK(BM_Loader)->Name("createNode_300_buttons_300_texts/loader")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Direct)->Name("createNode_300_buttons_300_texts/baseline")->Unit(benchmark::kMillisecond);

// The second layout's widgets: a check box has its five images from files, a text field a
// TrueType font file, a limit and the stored size, an atlas text a character map of 8 x 32
// cells from a 32 x 32 image.
const std::string kBenchCheckImages[] = {"/usr/share/icons/Adwaita/32x32/devices/drive-harddisk.png",
                                         "/usr/share/icons/Adwaita/32x32/places/folder.png",
                                         "/usr/share/icons/Adwaita/32x32/devices/printer.png",
                                         "/usr/share/icons/Adwaita/32x32/devices/computer.png",
                                         "/usr/share/icons/Adwaita/32x32/devices/media-optical.png"};
// Parallel to kBenchCheckImages: key k goes with image k, so "frontCrossData" at index 2 gets the
// printer image. BM_CheckDirect passes the same indexes to its five load calls, so reordering
// either array affects all three places.
const char* const kBenchCheckKeys[] = {"backGroundBoxData", "backGroundBoxSelectedData", "frontCrossData",
                                       "backGroundBoxDisabledData", "frontCrossDisabledData"};
// A reference to an element of the array above, which must stay defined first in this file.
const std::string& kBenchCharMap = kBenchCheckImages[2];

const ax::Data& benchCheckLayout()
{
    static const ax::Data data = []
    {
        std::string schema = "include \"LayoutFile.fbs\";\nnamespace fixture;\n";
        // The index is the depth in the tree: root node, check box, text field, atlas text.
        const char* const tables[] = {"NodeOptions", "CheckBoxOptions", "TextFieldOptions",
                                      "TextAtlasOptions"};
        // Writes one options table and one tree table per depth. Level 1 gives Options1 with
        // CheckBoxOptions and a Tree1 whose children are Tree2; level 3, the deepest, names Tree3
        // itself as its child type.
        for (int level = 0; level < 4; ++level)
        {
            const std::string n = std::to_string(level);
            schema += "table Options" + n + " { data: axstudio.fbs." + tables[level] + " (id: 0); }\n";
            schema += "table Tree" + n + " { classname: string (id: 0); children: [Tree" +
                      std::to_string(level < 3 ? level + 1 : 3) + "] (id: 1); options: Options" + n +
                      " (id: 2); customClassName: string (id: 3); }\n";
        }
        schema +=
            "table Root { version: string (id: 0); textures: [string] (id: 1); texturePngs: [string] (id: "
            "2); nodeTree: Tree0 (id: 3); }\nroot_type Root;\n";
        std::string json =
            "{\"version\": \"10.0.3000.0\", \"nodeTree\": {\"classname\": \"Node\", \"options\": "
            "{\"data\": {\"name\": \"root\"}}, \"children\": [";
        for (int i = 0; i < kBenchButtons; ++i)
        {
            std::string images;
            // Each piece starts with a comma because the images follow the node options inside the
            // same object.
            for (int k = 0; k < 5; ++k)
                images += std::string(", \"") + kBenchCheckKeys[k] + "\": {\"path\": \"" +
                          kBenchCheckImages[k] + "\"}";
            json +=
                std::string(i > 0 ? ", " : "") +
                "{\"classname\": \"CheckBox\", \"options\": {\"data\": {\"nodeOptions\": " +
                benchCommonOptions(i, "check") + images +
                "}}, \"children\": [{\"classname\": \"TextField\", \"options\": {\"data\": "
                "{\"nodeOptions\": " +
                benchCommonOptions(i, "field") + ", \"fontResource\": {\"path\": \"" + kBenchFont +
                "\"}, \"fontName\": \"Sans\", \"fontSize\": 14, \"text\": \"Field " + std::to_string(i) +
                "\", \"placeHolder\": \"name\", \"maxLengthEnabled\": true, \"maxLength\": 12}}, "
                "\"children\": [{\"classname\": \"TextAtlas\", \"options\": {\"data\": {\"nodeOptions\": " +
                benchCommonOptions(i, "atlas") + ", \"charMapFileData\": {\"path\": \"" + kBenchCharMap +
                "\"}, \"stringValue\": \"" + std::to_string(i % 4) +
                "0123\", \"startCharMap\": \"0\", \"itemWidth\": 8, \"itemHeight\": 32}}}]}]}";
        }
        json += "]}}";
        return benchFlatcLayout(schema, json);
    }();
    return data;
}

bool benchPrepareCheck(benchmark::State& state)
{
    // Goes first because the textures loaded below need the GL context it checks for.
    if (!benchPrepare(state))
        return false;
    for (const std::string& image : kBenchCheckImages)
        ax::Director::getInstance()->getTextureCache()->addImage(image);
    // Covers the characters of "Field 299" and of the placeholder, at the text field's size of 14.
    if (ax::Label::createWithTTF("Field 0123456789 name", kBenchFont, 14) == nullptr)
    {
        state.SkipWithError("the font did not load");
        return false;
    }
    return true;
}

void BM_CheckLoader(benchmark::State& state)
{
    const ax::Data& data = benchCheckLayout();
    if (benchPrepareCheck(state))
        benchLoadLayout(state, data, kBenchButtons * 3);
}

void BM_CheckDirect(benchmark::State& state)
{
    if (!benchPrepareCheck(state))
        return;
    for (auto _ : state)
    {
        ax::AutoreleasePool pool("bench_text_widgets");
        ax::Node* root = ax::Node::create();
        root->setName("root");
        for (int i = 0; i < kBenchButtons; ++i)
        {
            ax::ui::CheckBox* box = ax::ui::CheckBox::create();
            box->loadTextureBackGround(kBenchCheckImages[0]);
            box->loadTextureBackGroundSelected(kBenchCheckImages[1]);
            box->loadTextureFrontCross(kBenchCheckImages[2]);
            box->loadTextureBackGroundDisabled(kBenchCheckImages[3]);
            box->loadTextureFrontCrossDisabled(kBenchCheckImages[4]);
            // These three have no key in the check box's JSON; the direct side sets them
            // explicitly.
            box->setSelected(true);
            box->setBright(true);
            box->setEnabled(true);
            benchCommonStep(box, i, "check");

            ax::ui::TextField* field = ax::ui::TextField::create();
            field->setPlaceHolder("name");
            field->setString("Field " + std::to_string(i));
            field->setFontSize(14);
            field->setFontName("Sans");
            field->setMaxLengthEnabled(true);
            // The longest text, "Field 299", has 9 characters, so the limit of 12 is exercised
            // without cutting anything.
            field->setMaxLength(12);
            field->setPasswordEnabled(false);
            field->setFontName(kBenchFont);
            benchCommonStep(field, i, "field");
            field->setUnifySizeEnabled(false);
            field->ignoreContentAdaptWithSize(false);
            // The cast relies on the text field's renderer being a label, which getVirtualRenderer
            // returns only as a node.
            static_cast<ax::Label*>(field->getVirtualRenderer())->setLineBreakWithoutSpace(true);
            field->setContentSize(ax::Size(120, 40));

            ax::ui::TextAtlas* atlas = ax::ui::TextAtlas::create();
            // An image 32 wide with cells 8 wide has four glyphs, the digits 0 to 3 counted from
            // the start character. Taking i % 4 keeps the varying first digit in that range: i = 5
            // gives "10123".
            atlas->setProperty(std::to_string(i % 4) + "0123", kBenchCharMap, 8, 32, "0");
            benchCommonStep(atlas, i, "atlas");
            // Reverses the setting of the common step, so the atlas text takes its size from its
            // glyphs and not the stored 120 x 40.
            atlas->ignoreContentAdaptWithSize(true);

            field->addChild(atlas);
            box->addChild(field);
            root->addChild(box);
        }
        benchmark::DoNotOptimize(root);
    }
    setWidgetCounter(state, kBenchButtons * 3);
}

// The names count 300 of each widget kind, while s_per_widget divides by all 900.
BENCHMARK(BM_CheckLoader)
    ->Name("createNode_300_check_boxes_text_fields_atlas_texts/loader")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckDirect)
    ->Name("createNode_300_check_boxes_text_fields_atlas_texts/baseline")
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
