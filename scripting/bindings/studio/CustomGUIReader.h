#pragma once

#include "engine/base/Object.h"

#include "engine/base/JsonReader.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace axstudio
{

// A widget reader whose work two Lua functions do: one makes the widget object of a custom
// class, the other applies the custom properties a UI file stores for such a widget.
//
// - Scripts make one per class name (axs.CustomGUIReader:create). The reader registers a
//   creator for the name with the object factory, which keeps the first creator of a name,
//   and becomes the UI reader's custom reader and option parser for it, which a later reader
//   of the name replaces.
// - Those registrations hold the reader: it lives as long as the factory or the UI reader
//   refers to it, and its destructor releases both handler ids.
// - Main thread only. Both functions are reached only while the Lua engine exists.
class CustomGUIReader : public ax::Object
{
public:
    // Deeper "customProperty" values are not handed to the script (one log line).
    static constexpr int kMaxPropertyDepth = 256;

    // A reader registered for the class name; not autoreleased: the registrations hold it.
    static CustomGUIReader* create(std::string_view className, int createFunc, int setPropsFunc);

    ~CustomGUIReader() override;

    void init(std::string_view className, int createFunc, int setPropsFunc);

    // What the create function returned when it is an engine object ("ax.Object" or a
    // subtype), else null with one log line.
    ax::Object* createInstance();

    // Hands (class name, widget as "ax.Object", the options as compact JSON text) to the
    // set-properties function; nothing when its id is 0.
    void setCustomProps(std::string_view className, ax::Object* widget, const ax::JsonValue& options);

    const std::string& getClassName() const { return _className; }

private:
    CustomGUIReader() = default;

    std::string _className;
    int32_t _createFunc = 0;
    int32_t _setPropsFunc = 0;
};

} // namespace axstudio
