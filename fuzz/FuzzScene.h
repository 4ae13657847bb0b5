#pragma once

// For the targets whose inputs build node trees (the loaders, rich text): a walk over the
// built tree, and a picture for the inputs to name.
#include "engine/2d/Node.h"
#include "engine/2d/ProtectedNode.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Scheduler.h"
#include "engine/fonts/Label.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

namespace vorn::fuzz
{

// Every node's name, tag, position and size are read, which makes labels lay out their text
// (they do so lazily), and the walk goes into protected children (a button's title, a rich
// text's runs) as well. Visits at most `budget` nodes, depth-first; returns the number visited.
inline size_t walkNodeTree(ax::Node* node, size_t budget, float& sink)
{
    if (node == nullptr || budget == 0)
        return 0;
    size_t visited = 1;
    const ax::Size& size = node->getContentSize();
    sink += static_cast<float>(node->getName().size() + static_cast<size_t>(node->getTag() & 0xff)) +
            node->getPositionX() + node->getPositionY() + size.width + size.height;
    if (auto* label = dynamic_cast<ax::Label*>(node))
        sink += static_cast<float>(label->getString().size() + label->getStringNumLines());
    for (ax::Node* child : node->getChildren())
    {
        if (visited >= budget)
            return visited;
        visited += walkNodeTree(child, budget - visited, sink);
    }
    if (auto* protectedNode = dynamic_cast<ax::ProtectedNode*>(node))
    {
        for (ax::Node* child : protectedNode->getProtectedChildren())
        {
            if (visited >= budget)
                return visited;
            visited += walkNodeTree(child, budget - visited, sink);
        }
    }
    return visited;
}

// Copies a 32 x 32 picture of the icon theme (the one the tests use) into the folder as
// "img.png", once per folder, so that inputs naming it reach a texture; without the theme
// there is none, and those inputs only miss their file.
inline void providePicture(const std::string& folder)
{
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::filesystem::copy_file("/usr/share/icons/Adwaita/32x32/devices/drive-harddisk.png",
                               folder + "img.png", std::filesystem::copy_options::skip_existing, ignored);
}

// Once per process: the picture in the scratch folder, and that folder first among the search
// paths, so that the names inputs give are found there.
inline void searchScratchFolderFirst(const std::string& scratch)
{
    static const bool searched = [&scratch]
    {
        providePicture(scratch);
        ax::FileUtils::getInstance()->addSearchPath(scratch, true);
        return true;
    }();
    (void)searched;
}

// Three frames of the scheduler, so that the tree's actions run, then the walk; the root
// leaves the stage and is released.
inline void runFramesAndWalk(ax::Node* root, float& sink)
{
    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    for (int frame = 0; frame < 3; ++frame)
        scheduler->update(0.25f);
    walkNodeTree(root, 4096, sink);
    root->onExit();
    root->release();
}

} // namespace vorn::fuzz
