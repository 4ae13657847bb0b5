#pragma once

#include "engine/base/Object.h"

#include <string>
#include <string_view>

namespace axstudio
{

// The reader of the earlier editor's UI files. For now it holds the folder of the UI file
// being read, which the widget readers put in front of that file's image and font names.
//
// - A process-wide singleton on the main thread, deleted by the studio's teardown.
class GUIReader : public ax::Object
{
public:
    static GUIReader* getInstance();
    static void destroyInstance();

    // The folder, up to and including its last '/'; empty for a file named without one.
    void setFilePath(std::string_view path) { _filePath = path; }
    const std::string& getFilePath() const { return _filePath; }

private:
    GUIReader() = default;

    std::string _filePath;
};

} // namespace axstudio
