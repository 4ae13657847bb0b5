#pragma once

#include "engine/2d/Component.h"
#include "engine/base/Value.h"

#include <memory>
#include <string>
#include <string_view>

#include "engine/base/JsonReader.h"

namespace axstudio
{

// A bag of typed values of a scene's game object: values set at run time, over the members of
// the JSON attribute file that `parse` read.
//
// - A getter answers the run-time value of its key first, then the file's member of that name,
//   then the caller's default.
// - The file's document lives as long as the component; a later `parse` replaces it, and one
//   that fails leaves it empty.
class ComAttribute : public ax::Component
{
public:
    static constexpr const char* kComponentName = "AXComAttribute";

    static ComAttribute* create();
    // The object factory's creator.
    static ax::Object* createInstance();

    ComAttribute();
    ~ComAttribute() override;

    bool serialize(void* data) override;

    void setInt(std::string_view key, int value);
    void setFloat(std::string_view key, float value);
    void setBool(std::string_view key, bool value);
    void setString(std::string_view key, std::string_view value);

    int getInt(std::string_view key, int def = 0) const;
    float getFloat(std::string_view key, float def = 0.0f) const;
    bool getBool(std::string_view key, bool def = false) const;
    std::string getString(std::string_view key, std::string_view def = "") const;

    // Reads the JSON file through the file utilities; true when its text parsed.
    bool parse(std::string_view jsonFile);

private:
    const ax::Value* runtimeValue(std::string_view key) const;
    const ax::JsonValue* fileMember(std::string_view key) const;

    ax::ValueMap _dict;
    std::unique_ptr<ax::JsonDocument> _doc;
};

} // namespace axstudio
