/*
 * Converts an armature node between its layout forms: XML attributes into a FlatBuffers table, and
 * that table into a live node. createNodeFromOptions drives the second half: the typed
 * applyOptions loads the configuration through ArmatureDataManager, creates the armature and sets
 * its animation, then NodeReader applies the common node options to the result. When no armature
 * can be made, a plain node takes its place and still receives those common options.
 */
#include "engine/studio/ArmatureNodeReader.h"

#include "engine/2d/Node.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureAnimation.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/DisplayFactory.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/NodeReader.h"
#include "engine/studio/XmlValues.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <string>

namespace axstudio
{

namespace
{

ArmatureNodeReader* armatureNodeReaderInstance = nullptr;

// The file name without folder and extension: after the later of '/' and '\\', up to the
// last '.' after that.
std::string_view armatureNodeBaseName(std::string_view path)
{
    // For "anim/hero.v2.json" the slash is at 4, the file is "hero.v2.json" and the last dot cuts
    // it to "hero.v2". The result is a view into the argument, so the path's text must outlive it.
    const size_t slash = path.find_last_of("/\\");
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = file.rfind('.');
    return dot == std::string_view::npos ? file : file.substr(0, dot);
}

// Layouts name the same configuration again and again, and the file system keeps every
// duplicate search path (each failed lookup walks them all): a folder already listed stays
// where it is.
void armatureNodeAddSearchFolder(const std::string& folder)
{
    ax::FileUtils* files = ax::FileUtils::getInstance();
    // Both spellings are compared, so "res/anim" is recognised when the list holds "res/anim/". An
    // empty folder gets no slash, as "/" would name the root instead.
    const std::string withSlash = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    const std::vector<std::string>& paths = files->getSearchPaths();
    if (std::find(paths.begin(), paths.end(), withSlash) != paths.end() ||
        std::find(paths.begin(), paths.end(), folder) != paths.end())
        return;
    files->addSearchPath(folder);
}

} // namespace

ArmatureNodeReader* ArmatureNodeReader::getInstance()
{
    if (armatureNodeReaderInstance == nullptr)
        armatureNodeReaderInstance = new ArmatureNodeReader();
    return armatureNodeReaderInstance;
}

void ArmatureNodeReader::destroyInstance()
{
    // Deleting null does nothing, so this may be called before the first getInstance or twice in a
    // row; a later getInstance creates a new reader.
    delete armatureNodeReaderInstance;
    armatureNodeReaderInstance = nullptr;
}

ax::Object* ArmatureNodeReader::createInstance()
{
    return getInstance();
}

// Writes the options table. The common options are built first by NodeReader from the same
// element, and their finished table is then referenced from this one.
flatbuffers::Offset<flatbuffers::Table>
ArmatureNodeReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                         flatbuffers::FlatBufferBuilder* builder)
{
    const auto nodeOptions = NodeReader::getInstance()->createOptionsFromXml(objectData, builder);

    // Unlike the table's defaults, a missing "IsLoop" or "IsAutoPlay" is false.
    bool isLoop = false;
    bool isAutoPlay = false;
    std::string currentAnimationName;
    std::string currentArmatureName;
    float timeScale = 1.0f;
    float armatureScale = 1.0f;
    // Names are matched exactly, case included, and attributes with other names are skipped. A
    // scale that is absent keeps 1.0.
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        const char* name = attribute.name();
        if (std::strcmp(name, "IsLoop") == 0)
            isLoop = xml::isTrue(attribute.value());
        else if (std::strcmp(name, "IsAutoPlay") == 0)
            isAutoPlay = xml::isTrue(attribute.value());
        else if (std::strcmp(name, "CurrentAnimationName") == 0)
            currentAnimationName = attribute.value();
        else if (std::strcmp(name, "CurrentArmatureName") == 0)
            currentArmatureName = attribute.value();
        else if (std::strcmp(name, "ArmatureScale") == 0)
            armatureScale = xml::toFloat(attribute.value());
        else if (std::strcmp(name, "TimeScale") == 0)
            timeScale = xml::toFloat(attribute.value());
    }
    std::string path;
    // With several "FileData" children the last one wins, and one without a "Path" sets the path
    // back to empty.
    for (const pugi::xml_node& child : objectData.children("FileData"))
    {
        const pugi::xml_attribute pathAttribute = child.attribute("Path");
        path = pathAttribute ? pathAttribute.value() : "";
    }

    // FlatBuffers cannot build a string or table while another table is open, so the strings and
    // the file reference have to be finished before the options table starts.
    const auto armatureName = builder->CreateString(currentArmatureName);
    const auto animationName = builder->CreateString(currentAnimationName);
    const auto pathText = builder->CreateString(path);
    const auto fileData = fbs::CreateArmatureFileReference(*builder, 0, pathText);
    const auto options = fbs::CreateArmatureNodeOptions(
        *builder, flatbuffers::Offset<fbs::NodeOptions>(nodeOptions.o), fileData, isLoop, isAutoPlay,
        animationName, armatureName, timeScale, armatureScale);
    // An offset is just a position in the buffer, so wrapping it as a generic table loses nothing;
    // createNodeFromOptions applies the concrete type again.
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void ArmatureNodeReader::applyOptions(ax::Node* /*node*/, const flatbuffers::Table* /*options*/)
{
    // The armature is made from its configuration: a given node has nothing to take.
}

// Each way out assigns the slot: the armature on success, a plain node otherwise. The pointer that
// was in the slot is overwritten without being released.
void ArmatureNodeReader::applyOptions(ax::Node*& node, const fbs::ArmatureNodeOptions* options)
{
    node = nullptr;
    const fbs::ArmatureFileReference* file = options ? options->fileData() : nullptr;
    const std::string path(file ? textOf(file->path()) : std::string_view());
    ax::FileUtils* files = ax::FileUtils::getInstance();
    if (!files->isFileExist(path))
    {
        node = ax::Node::create();
        return;
    }

    // The folder is added before the load, so it is already searched while the configuration is
    // being read.
    const std::string fullPath = files->fullPathForFilename(path);
    const size_t slash = fullPath.rfind('/');
    armatureNodeAddSearchFolder(slash == std::string::npos ? fullPath : fullPath.substr(0, slash));

    // The configuration is registered under the path as the table spells it, not under the full
    // path, so removeArmatureFileInfo needs that same spelling.
    ArmatureDataManager::getInstance()->addArmatureFileInfo(path);
    // A view into the local path, which lives until the function returns.
    const std::string_view name = armatureNodeBaseName(path);
    const fbs::NodeOptions* nodeOptions = options->nodeOptions();
    if (!DisplayFactory::chargeLoadArmature(name,
                                            nodeOptions ? textOf(nodeOptions->name()) : std::string_view()))
    {
        node = ax::Node::create();
        return;
    }
    Armature* armature = Armature::create(name);
    if (armature == nullptr || armature->getAnimation() == nullptr)
    {
        // A renamed file names no armature of its configuration.
        AXLOGW("{}ArmatureNodeReader: no armature \"{}\" in \"{}\"\n", name, path);
        node = ax::Node::create();
        return;
    }

    ArmatureAnimation* animation = armature->getAnimation();
    const std::string_view animationName = textOf(options->currentAnimationName());
    if (!options->isAutoPlay())
    {
        // The play call selects the animation and gotoAndPause then holds it at frame 0, so the
        // order cannot be swapped. The table's loop flag has no part in this branch.
        animation->play(animationName, -1, -1);
        animation->gotoAndPause(0);
    }
    else
    {
        // Here the table decides the looping: 1 repeats, 0 plays once.
        animation->play(animationName, -1, options->isLoop() ? 1 : 0);
    }
    node = armature;
}

ax::Node* ArmatureNodeReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    // A null table is replaced by an empty one, whose fields read as their defaults, so the code
    // below can use armatureOptions without checking it.
    const auto* armatureOptions =
        optionsAs<fbs::ArmatureNodeOptions>(options != nullptr ? options : emptyOptionsTable());
    ax::Node* node = nullptr;
    applyOptions(node, armatureOptions);
    // The common options can be applied only now, because the node did not exist before the call
    // above.
    if (node != nullptr && armatureOptions->nodeOptions() != nullptr)
        NodeReader::getInstance()->applyOptions(node, asTable(armatureOptions->nodeOptions()));
    return node;
}

bool ArmatureNodeReader::verifyOptions(flatbuffers::Verifier& verifier,
                                       const flatbuffers::Table* options) const
{
    // FlatBuffers accessors follow offsets without bounds checks, so a table from a file should
    // pass here before createNodeFromOptions reads it.
    return verifyTable<fbs::ArmatureNodeOptions>(verifier, options);
}

} // namespace axstudio
