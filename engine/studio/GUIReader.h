#pragma once

#include "engine/base/Object.h"

#include "engine/base/JsonReader.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ax::ui
{
class Widget;
} // namespace ax::ui

namespace axstudio
{

// The reader of the earlier editor's UI files, JSON text or its binary form: it picks the
// properties reader by the file's version, returns the root widget and hands the file's
// "animation" section to the UI action manager. It also holds the folder of the UI file being
// read, which the widget readers put in front of that file's image and font names, and the
// custom widget classes that scripts declare.
//
// - A process-wide singleton on the main thread, deleted by the studio's teardown. Its
//   constructor registers the thirteen widget readers and widgets with the object factory.
// - The roots come autoreleased; a file that cannot be read or parsed gives null and one log
//   line naming it.
// - Widget trees nest at most `kMaxWidgetDepth` levels; deeper children are left out.
class GUIReader : public ax::Object
{
public:
    // Far above what the editor writes; keeps a forged file from exhausting the stack.
    static constexpr int kMaxWidgetDepth = 128;

    // Applies a custom class's parsed "customProperty" to a widget of that class.
    using CustomOptionParser = std::function<void(ax::Object* receiver, std::string_view className,
                                                  ax::Object* widget, const ax::JsonValue& options)>;

    static GUIReader* getInstance();
    static void destroyInstance();

    ~GUIReader() override;

    // The folder, up to and including its last '/'; empty for a file named without one.
    void setFilePath(std::string_view path) { _filePath = path; }
    const std::string& getFilePath() const { return _filePath; }

    // 0 for texts shorter than 7; parts past the last dot repeat the last one.
    int getVersionInteger(std::string_view text) const;

    ax::ui::Widget* widgetFromJsonFile(std::string_view fileName);
    ax::ui::Widget* widgetFromBinaryFile(std::string_view fileName);

    // Entries of one custom class name; each replaces an earlier one. The receiver is retained.
    void setCustomReader(std::string_view className, ax::Object* receiver);
    void setCustomOptionParser(std::string_view className, CustomOptionParser parser);
    // Null when the class has none.
    ax::Object* getCustomReader(std::string_view className) const;
    const CustomOptionParser* getCustomOptionParser(std::string_view className) const;

private:
    GUIReader();

    std::string _filePath;
    struct Custom;
    std::unique_ptr<Custom> _custom;
};

} // namespace axstudio
