#pragma once

#include <optional>
#include <string>

namespace axstudio
{

struct ComponentSource;

// The members every studio component reads from its scene-file entry, in either form.
struct ComponentEntry
{
    bool binary = false;
    std::string className;
    std::optional<std::string> name;
    std::optional<std::string> path;
    std::optional<std::string> plistFile;
    int resourceType = -1;

    // The class name and the file data are required: without either, or without a source,
    // nothing is read. `fileDataPosition` is the file data's member position in the binary form.
    static std::optional<ComponentEntry> read(const ComponentSource* source, int fileDataPosition);

    // The member at `position` of a binary entry as text, when the entry has it.
    static std::optional<std::string> binaryText(const ComponentSource& source, int position);

    // The name read, else the class name.
    const std::string& componentName() const { return name ? *name : className; }
};

} // namespace axstudio
