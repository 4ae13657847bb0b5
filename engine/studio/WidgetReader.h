#pragma once

#include "engine/base/Color.h"
#include "engine/base/Geometry.h"
#include "engine/base/Object.h"
#include "engine/base/Vec2.h"
#include "engine/studio/NodeReaderProtocol.h"
#include "engine/studio/WidgetReaderProtocol.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace axstudio
{

namespace fbs
{
struct NodeOptions;
} // namespace fbs

// The reader of plain widgets (class "Widget") and the frame of every widget reader: the
// common widget options in the editor's XML, the layout file's options table, and the two
// forms of the earlier editor's UI files (JSON and its binary form).
//
// - One singleton per reader class, registered by name; readers are never released by the
//   loader, only by the studio's teardown.
// - The pending members carry the binary form's basic properties from `captureBasicProperties`
//   to `applyBasicProperties`. They belong to the reader's singleton, so size and percent
//   values of one widget carry over to the next one that lacks them, as the editor's files
//   expect; passes of one reader class are strictly one after another (main thread only).
// - Derived readers call the common steps through the WidgetReader singleton.
class WidgetReader : public ax::Object, public WidgetReaderProtocol, public NodeReaderProtocol
{
public:
    static WidgetReader* getInstance();
    static void destroyInstance();
    // The object factory's creator: the singleton.
    static ax::Object* createInstance();

    virtual void applyJsonColorOptions(ax::ui::Widget* widget, const ax::JsonValue& options);

    void applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options) override;
    void applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options) override;

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override;
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

    void applyLayoutComponentOptions(ax::Node* node, const fbs::NodeOptions* options);

    void captureBasicProperties(ax::ui::Widget* widget);
    void applyBasicProperties(ax::ui::Widget* widget);
    // One member of a binary pass: the common keys as `applyBinaryOptions` takes them, and the
    // colour keys that derived readers' passes add (into the pending colour, opacity and
    // anchor; flips at once). True when the member's name was one of them.
    bool applyCommonBinaryKey(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* member);
    bool applyColorBinaryKey(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* member);
    // The loop of a derived reader's binary pass, over the members of `options` in file order:
    // the common and colour keys are taken here, the cap-inset keys too when `insets` is given;
    // every other member goes to `own` with its name and value text.
    using BinaryMemberHandler =
        std::function<void(stExpAxonNode* member, const char* key, std::string_view value)>;
    void forEachOwnBinaryMember(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options,
                                ax::Rect* insets, const BinaryMemberHandler& own);
    // The image of a resource member through `load` (its path and type); nothing for a member
    // too short to be one.
    void loadBinaryResource(AxonLoader* loader, stExpAxonNode* member,
                            const std::function<void(const std::string& path, int type)>& load);
    // The cap insets of a scale-9 image: "capInsetsX", "capInsetsY", "capInsetsWidth" and
    // "capInsetsHeight" of a binary pass gathered into `insets` (true when the member was one of
    // them), and the same keys of a JSON object, the size 1 × 1 by default.
    bool gatherCapInsetsBinaryKey(AxonLoader* loader, stExpAxonNode* member, ax::Rect& insets);
    ax::Rect capInsetsFromJson(const ax::JsonValue& options);
    // The type of a resource node (its third child); -1 for a node too short to be one.
    int resourceTypeOf(AxonLoader* loader, stExpAxonNode* resource);

    // The path an image of the UI file loads from: type 0 beside the UI file, type 1 a sheet's
    // frame name, any other type none (empty).
    std::string resolveResourcePath(const ax::JsonValue& options, const char* key, int resourceType);
    // The same from a resource node: its first child's value is the path.
    std::string resolveResourcePath(AxonLoader* loader, stExpAxonNode* resource, int resourceType);

    // The binary form's values are texts: atoi; 1 and only 1 is true; the engine's atof.
    std::function<int(std::string_view)> textToInt;
    std::function<bool(std::string_view)> textToBool;
    std::function<float(std::string_view)> textToFloat;

    ax::Vec2 pendingSizePercent;
    ax::Vec2 pendingPositionPercent;
    float pendingWidth = 0.0f;
    float pendingHeight = 0.0f;
    ax::Color3B pendingColor{0, 0, 0};
    uint8_t pendingOpacity = 255;
    ax::Vec2 pendingPosition;
    bool pendingAdaptScreen = false;
    ax::Vec2 pendingAnchorPoint;

protected:
    WidgetReader();

    // The common step of a derived reader's applyOptions: the singleton's applyOptions with the
    // table's `nodeOptions`, an empty table where it has none.
    static void applyCommonOptions(ax::Node* node, const fbs::NodeOptions* common);
    // A derived reader's createNodeFromOptions: the widget its class's `create` makes, given the
    // table through the reader's own applyOptions; null when it cannot be made.
    template <class Created>
    ax::Node* createWithOptions(const flatbuffers::Table* options)
    {
        Created* created = Created::create();
        if (created != nullptr)
            applyOptions(created, options);
        return created;
    }
};

} // namespace axstudio
