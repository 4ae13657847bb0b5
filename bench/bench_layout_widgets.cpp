// A layout file of a list view holding 300 panels, each with an image view, a loading bar and
// a slider, through the studio loader, against the same widgets created and configured
// through the same setters by hand.
//
// The layout is made by flatc from JSON written here. flatc gives each tree level one options
// table, so the image view holds the loading bar and the bar the slider: the same widgets,
// one level deeper each. The textures are ImageMagick images loaded into the texture cache
// before the run (the readers check that the files exist).
#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Data.h"
#include "engine/base/Director.h"
#include "engine/renderer/TextureCache.h"
#include "engine/studio/CSLoader.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/Slider.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{

// Both benchmarks build this many panels and report it as their items counter, so loader and
// hand-built trees stay the same size.
constexpr int kItems = 300;

// Owns the temporary folder and the three images in it. The constructor aborts the program if the
// folder or an image can't be made, so whoever holds an instance can rely on the paths. The
// destructor deletes the folder with everything written there later, including the schema and the
// layout.
struct BenchWidgetsFiles
{
    BenchWidgetsFiles()
    {
        char folder[] = "/tmp/bench-layout-widgets-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            std::abort();
        // The trailing slash lets file names be appended directly to dir.
        dir = std::string(folder) + "/";
        image = dir + "image.png";
        bar = dir + "bar.png";
        ball = dir + "ball.png";
        // The commands are chained with &&, so a failure of any one gives a nonzero status and
        // reaches the abort below.
        const std::string command = "convert -size 32x32 xc:red " + image +
                                    " && convert -size 100x8 xc:blue " + bar +
                                    " && convert -size 12x12 xc:lime " + ball;
        if (std::system(command.c_str()) != 0)
            std::abort();
    }
    ~BenchWidgetsFiles() { std::system(("rm -rf " + dir).c_str()); }

    std::string dir;
    std::string image;
    std::string bar;
    std::string ball;
};

// Makes the files on the first call and removes them when the program exits normally. Nothing is
// created until a benchmark has found a display.
const BenchWidgetsFiles& benchWidgetsFiles()
{
    static const BenchWidgetsFiles files;
    return files;
}

// Returns the nodeOptions object that every widget in the JSON carries. The name is inserted
// without escaping, so it must hold no quotes or backslashes. Scale, anchor, colour and alpha are
// the same values that benchWidgetsCommonSteps sets by hand; a change in one place has to be made
// in the other, or the two benchmarks no longer build equal widgets.
std::string benchWidgetsCommon(const std::string& name, int x, int y, int width, int height)
{
    return "{\"name\": \"" + name + "\", \"position\": {\"x\": " + std::to_string(x) +
           ", \"y\": " + std::to_string(y) + "}, \"size\": {\"x\": " + std::to_string(width) +
           ", \"y\": " + std::to_string(height) +
           "}, \"scale\": {\"x\": 1, \"y\": 1}, \"anchorPoint\": {\"x\": 0, \"y\": 0}, \"color\": {\"a\": "
           "255, "
           "\"r\": 255, \"g\": 255, \"b\": 255}, \"layoutComponent\": {}}";
}

// Builds the binary layout once: it writes a schema and a JSON file, has flatc turn them into
// layout.bin and reads that back. BM_Loader calls it before its loop, so none of this is timed.
const ax::Data& benchWidgetsLayout()
{
    static const ax::Data data = []
    {
        const BenchWidgetsFiles& files = benchWidgetsFiles();
        // The position in this array is the tree level: 0 is the list, 1 a panel, 2 the image
        // view, 3 the loading bar and 4 the slider. The nesting of the JSON below has to follow
        // the same order.
        std::string tables[] = {"axstudio.fbs.ListViewOptions", "axstudio.fbs.LayoutOptions",
                                "axstudio.fbs.ImageViewOptions", "axstudio.fbs.LoadingBarOptions",
                                "axstudio.fbs.SliderOptions"};
        std::string schema = "include \"LayoutFile.fbs\";\nnamespace fixture;\n";
        // Writes an OptionsN and a TreeN table for each level. Tree0 holds Options0 and children
        // of type Tree1, and so on down to Tree4, which names itself as child type because no
        // deeper level exists; the sliders have no children. The ids fix the field slots, and as
        // they are the same in every TreeN, a reader finds classname, children and options in the
        // same place at each level.
        for (int i = 0; i < 5; ++i)
        {
            const std::string n = std::to_string(i);
            const std::string next = std::to_string(i < 4 ? i + 1 : i);
            schema += "table Options" + n + " { data: " + tables[i] + " (id: 0); }\n";
            schema += "table Tree" + n + " { classname: string (id: 0); children: [Tree" + next +
                      "] (id: 1); options: Options" + n + " (id: 2); customClassName: string (id: 3); }\n";
        }
        schema +=
            "table Root { version: string (id: 0); textures: [string] (id: 1); texturePngs: [string] (id: "
            "2); nodeTree: Tree0 (id: 3); }\nroot_type Root;\n";

        // Opens the list node and leaves its children array open for the panels; the closing "]}}"
        // after the loop ends the array, the node tree and the root.
        std::string json =
            "{\"version\": \"10.0.3000.0\", \"nodeTree\": {\"classname\": \"ListView\", "
            "\"options\": {\"data\": {\"nodeOptions\": " +
            benchWidgetsCommon("list", 0, 0, 400, 600) +
            ", \"directionType\": \"Vertical\", \"horizontalType\": \"Align_HorizontalCenter\", "
            "\"itemMargin\": 4, \"bounceEnabled\": true}}, \"children\": [";
        // Each pass appends one complete panel, with a comma before all but the first. Its tail
        // "}}}]}]}]}" closes the slider's data, options and node, then the children array and node
        // of the bar, the image and the panel. The percentages run from 0 to 100 and start over:
        // panel 100 gets 100, panel 101 gets 0.
        for (int i = 0; i < kItems; ++i)
        {
            const std::string n = std::to_string(i);
            json +=
                std::string(i > 0 ? ", " : "") +
                "{\"classname\": \"Layout\", \"options\": {\"data\": {\"nodeOptions\": " +
                benchWidgetsCommon("panel" + n, 0, 0, 400, 40) +
                ", \"colorType\": 1, \"bgColor\": {\"a\": 255, \"r\": 40, \"g\": 40, \"b\": 40}, "
                "\"bgColorOpacity\": 200}}, \"children\": [{\"classname\": \"ImageView\", \"options\": "
                "{\"data\": {\"nodeOptions\": " +
                benchWidgetsCommon("image" + n, 4, 4, 32, 32) + ", \"fileNameData\": {\"path\": \"" +
                files.image +
                "\"}}}, \"children\": [{\"classname\": \"LoadingBar\", \"options\": {\"data\": "
                "{\"nodeOptions\": " +
                benchWidgetsCommon("bar" + n, 40, 4, 100, 8) + ", \"textureData\": {\"path\": \"" +
                files.bar + "\"}, \"percent\": " + std::to_string(i % 101) +
                "}}, \"children\": [{\"classname\": \"Slider\", \"options\": {\"data\": {\"nodeOptions\": " +
                benchWidgetsCommon("slider" + n, 40, 20, 100, 8) + ", \"barFileNameData\": {\"path\": \"" +
                files.bar + "\"}, \"progressBarData\": {\"path\": \"" + files.bar +
                "\"}, \"ballNormalData\": {\"path\": \"" + files.ball +
                "\"}, \"percent\": " + std::to_string(i % 101) + "}}}]}]}]}";
        }
        json += "]}}";
        // Both streams are temporaries that close at the end of their statement, so the files are
        // complete on disk before flatc reads them.
        std::ofstream(files.dir + "tree.fbs") << schema;
        std::ofstream(files.dir + "layout.json") << json;
        // The schema directory is a macro that must expand to a string literal, because it is
        // joined with the literals around it. The -I option lets flatc find the included
        // LayoutFile.fbs there.
        const std::string command = "flatc -b --no-warnings -I " VORN_STUDIO_SCHEMA_DIR " -o " + files.dir +
                                    " " + files.dir + "tree.fbs " + files.dir + "layout.json";
        if (std::system(command.c_str()) != 0)
            std::abort();
        // Read in binary mode into a string, which may hold zero bytes; the copy below therefore
        // passes the size explicitly.
        std::ifstream in(files.dir + "layout.bin", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ax::Data made;
        made.copy(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<ssize_t>(bytes.size()));
        return made;
    }();
    return data;
}

// Shared setup, run before either timed loop. On false the state is already marked as skipped and
// the caller must return at once.
bool benchWidgetsReady(benchmark::State& state)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display: run under xvfb-run");
        return false;
    }
    const BenchWidgetsFiles& files = benchWidgetsFiles();
    ax::TextureCache* cache = ax::Director::getInstance()->getTextureCache();
    // With the images in the cache beforehand, the first iteration doesn't pay for decoding them.
    for (const std::string* path : {&files.image, &files.bar, &files.ball})
        cache->addImage(*path);
    return true;
}

void BM_Loader(benchmark::State& state)
{
    if (!benchWidgetsReady(state))
        return;
    const ax::Data& data = benchWidgetsLayout();
    for (auto _ : state)
    {
        // A pool for each iteration takes the autoreleased widgets and frees them when it goes out
        // of scope. Tearing the tree down is thus timed too, here and in BM_Direct alike, and
        // memory doesn't grow with the iteration count.
        ax::AutoreleasePool pool("bench_layout_widgets");
        ax::Node* root = ax::CSLoader::createNode(data);
        if (root == nullptr)
        {
            state.SkipWithError("the layout did not load");
            break;
        }
        benchmark::DoNotOptimize(root);
    }
    state.counters["items"] = kItems;
}
BENCHMARK(BM_Loader)->Name("list_300_panels/loader")->Unit(benchmark::kMillisecond);

// The common steps a reader runs on every widget, through the same setters.
void benchWidgetsCommonSteps(ax::ui::Widget* widget, const char* name, float x, float y, float width,
                             float height)
{
    widget->setCascadeColorEnabled(false);
    widget->setCascadeOpacityEnabled(false);
    widget->setAnchorPoint(ax::Vec2(0, 0));
    // Has to come before setContentSize: a widget that still ignores the given size would take the
    // size of its own content instead.
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(ax::Size(width, height));
    widget->setName(name);
    widget->setPosition(ax::Vec2(x, y));
    widget->setScaleX(1);
    widget->setScaleY(1);
    widget->setColor(ax::Color3B(255, 255, 255));
    widget->setOpacity(255);
}

void BM_Direct(benchmark::State& state)
{
    if (!benchWidgetsReady(state))
        return;
    const BenchWidgetsFiles& files = benchWidgetsFiles();
    for (auto _ : state)
    {
        ax::AutoreleasePool pool("bench_layout_widgets");
        ax::ui::ListView* list = ax::ui::ListView::create();
        // These settings mirror the list options in the JSON: bounce on, vertical, centred
        // horizontally, margin 4.
        list->setBounceEnabled(true);
        list->setDirection(ax::ui::ScrollView::Direction::Vertical);
        list->setGravity(ax::ui::ListView::Gravity::CenterHorizontal);
        list->setItemsMargin(4);
        benchWidgetsCommonSteps(list, "list", 0, 0, 400, 600);
        for (int i = 0; i < kItems; ++i)
        {
            const std::string n = std::to_string(i);
            ax::ui::Layout* panel = ax::ui::Layout::create();
            // The counterpart of colorType 1, bgColor 40, 40, 40 and bgColorOpacity 200 in the
            // JSON.
            panel->setBackGroundColorType(ax::ui::Layout::BackGroundColorType::SOLID);
            panel->setBackGroundColor(ax::Color3B(40, 40, 40));
            panel->setBackGroundColorOpacity(200);
            benchWidgetsCommonSteps(panel, ("panel" + n).c_str(), 0, 0, 400, 40);

            ax::ui::ImageView* image = ax::ui::ImageView::create();
            image->loadTexture(files.image);
            benchWidgetsCommonSteps(image, ("image" + n).c_str(), 4, 4, 32, 32);

            ax::ui::LoadingBar* bar = ax::ui::LoadingBar::create();
            bar->loadTexture(files.bar);
            // The same i % 101 as in the JSON, so panel i shows the same progress in both trees.
            bar->setPercent(static_cast<float>(i % 101));
            benchWidgetsCommonSteps(bar, ("bar" + n).c_str(), 40, 4, 100, 8);

            ax::ui::Slider* slider = ax::ui::Slider::create();
            slider->loadBarTexture(files.bar);
            slider->loadSlidBallTextureNormal(files.ball);
            slider->loadProgressBarTexture(files.bar);
            benchWidgetsCommonSteps(slider, ("slider" + n).c_str(), 40, 20, 100, 8);
            slider->setPercent(i % 101);

            // Nests slider in bar, bar in image and image in panel, the chain the JSON describes.
            // Attaching them as siblings would give a flatter tree than the loader builds.
            bar->addChild(slider);
            image->addChild(bar);
            panel->addChild(image);
            list->pushBackCustomItem(panel);
        }
        benchmark::DoNotOptimize(list);
    }
    state.counters["items"] = kItems;
}
BENCHMARK(BM_Direct)->Name("list_300_panels/baseline")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
