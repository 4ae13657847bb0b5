#pragma once

#include "engine/base/Object.h"

#include "engine/base/JsonReader.h"

#include <string>
#include <string_view>

namespace ax::ui
{
class Widget;
} // namespace ax::ui

namespace axstudio
{

class AxonLoader;
class WidgetReaderProtocol;
struct stExpAxonNode;

// The properties reader of one older UI file: builds the widget tree of the file's document and
// hands its "animation" section to the UI action manager. `GUIReader` makes one per file,
// chosen by the file's version, calls it once and lets it go.
//
// - The file path (the UI file's folder) goes in front of the document's sheet names.
// - A tree without a root widget keeps no size fix and finds no widgets for its actions;
//   children of a class that gives no widget are skipped; levels past
//   `GUIReader::kMaxWidgetDepth` are left out with one log line naming the file.
class WidgetPropertiesReader : public ax::Object
{
public:
    ~WidgetPropertiesReader() override = default;

    virtual ax::ui::Widget* widgetFromDocument(const ax::JsonValue& document, std::string_view filePath,
                                               std::string_view fileName);
    virtual ax::ui::Widget* widgetFromJsonObject(const ax::JsonValue& object) = 0;
    virtual void forwardJsonOptions(WidgetReaderProtocol* reader, ax::ui::Widget* widget,
                                    const ax::JsonValue& options) = 0;
    virtual void applyCustomWidgetOptions(std::string_view className, ax::ui::Widget* widget,
                                          const ax::JsonValue& options) = 0;
    virtual ax::ui::Widget* widgetFromBinaryDocument(AxonLoader* loader, stExpAxonNode* root,
                                                     std::string_view fileName) = 0;
    virtual ax::ui::Widget* widgetFromBinaryObject(AxonLoader* loader, stExpAxonNode* node) = 0;
    virtual void forwardBinaryOptions(WidgetReaderProtocol* reader, ax::ui::Widget* widget,
                                      AxonLoader* loader, stExpAxonNode* options) = 0;

    // The editor's older class names under the widget class names.
    static std::string_view mapLegacyClassName(std::string_view className);
    // Through the object factory; null unless it gives a widget.
    static ax::ui::Widget* createWidgetByClassName(std::string_view className);
    static std::string readerNameForClass(std::string_view className);
    // By the widget's most specific class; empty for no widget.
    static std::string readerNameForWidget(ax::ui::Widget* widget);
    // Null unless the factory's object of that name is a widget reader.
    static WidgetReaderProtocol* widgetReaderNamed(std::string_view readerName);
    // Page views take pages, list views items; children of other non-layout parents move by the
    // parent's anchor first.
    static void attachChild(ax::ui::Widget* parent, ax::ui::Widget* child);
    // A widget object's "classname"; empty when it has none.
    static std::string_view classNameOf(const ax::JsonValue& object);

    const std::string& getFilePath() const { return _filePath; }

protected:
    // Counts one widget level down; false (logged once) when the next level may not be read.
    bool childrenAllowed();
    void logDesignSize(float width, float height) const;
    // A root of size (0, 0) takes the design size.
    static void fitRootToDesignSize(ax::ui::Widget* root, float width, float height);

    std::string _filePath;
    std::string _fileName;
    // Levels of the widget being read: the root is 1.
    int _depth = 0;

private:
    bool _depthLogged = false;
};

// Keeps a reader's level count for one widget.
class WidgetLevel
{
public:
    explicit WidgetLevel(int& depth) : _depth(depth) { ++_depth; }
    ~WidgetLevel() { --_depth; }
    WidgetLevel(const WidgetLevel&) = delete;
    WidgetLevel& operator=(const WidgetLevel&) = delete;

private:
    int& _depth;
};

} // namespace axstudio
