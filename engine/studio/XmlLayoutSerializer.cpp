#include "engine/studio/XmlLayoutSerializer.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/studio/ButtonReader.h"
#include "engine/studio/CheckBoxReader.h"
#include "engine/studio/ComAudioReader.h"
#include "engine/studio/GameMapReader.h"
#include "engine/studio/ImageViewReader.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/LayoutReader.h"
#include "engine/studio/ListViewReader.h"
#include "engine/studio/LoadingBarReader.h"
#include "engine/studio/NodeReader.h"
#include "engine/studio/NodeReaderProtocol.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/PageViewReader.h"
#include "engine/studio/ParticleReader.h"
#include "engine/studio/ProjectNodeReader.h"
#include "engine/studio/ReaderConventions.h"
#include "engine/studio/ScrollViewReader.h"
#include "engine/studio/SingleNodeReader.h"
#include "engine/studio/SliderReader.h"
#include "engine/studio/SpriteReader.h"
#include "engine/studio/TextAtlasReader.h"
#include "engine/studio/TextBMFontReader.h"
#include "engine/studio/TextFieldExReader.h"
#include "engine/studio/TextFieldReader.h"
#include "engine/studio/TextReader.h"
#include "engine/studio/XmlValues.h"

#include <pugixml.hpp>

#include <cstring>

namespace axstudio
{

namespace
{

const char* xmlLayoutSerializerFirstAttribute(const pugi::xml_node& element, const char* name)
{
    for (const pugi::xml_attribute& attribute : element.attributes())
    {
        if (std::strcmp(attribute.name(), name) == 0)
            return attribute.value();
    }
    return nullptr;
}

pugi::xml_node xmlLayoutSerializerFirstChildElement(const pugi::xml_node& element)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    {
        if (child.type() == pugi::node_element)
            return child;
    }
    return pugi::xml_node();
}

pugi::xml_node xmlLayoutSerializerNextSiblingElement(const pugi::xml_node& element)
{
    for (pugi::xml_node sibling = element.next_sibling(); sibling; sibling = sibling.next_sibling())
    {
        if (sibling.type() == pugi::node_element)
            return sibling;
    }
    return pugi::xml_node();
}

int32_t xmlLayoutSerializerInt(const pugi::xml_node& element, const char* name, int32_t fallback)
{
    const char* value = xmlLayoutSerializerFirstAttribute(element, name);
    return value ? xml::toInt(value) : fallback;
}

float xmlLayoutSerializerFloat(const pugi::xml_node& element, const char* name, float fallback)
{
    const char* value = xmlLayoutSerializerFirstAttribute(element, name);
    return value ? xml::toFloat(value) : fallback;
}

// An absent flag keeps the field's default, so that the builder leaves it out.
bool xmlLayoutSerializerBool(const pugi::xml_node& element, const char* name, bool fallback)
{
    const char* value = xmlLayoutSerializerFirstAttribute(element, name);
    return value ? xml::isTrue(value) : fallback;
}

std::string xmlLayoutSerializerText(const pugi::xml_node& element, const char* name)
{
    const char* value = xmlLayoutSerializerFirstAttribute(element, name);
    return value ? value : "";
}

int32_t xmlLayoutSerializerInnerActionType(const pugi::xml_node& frame)
{
    const char* type = xmlLayoutSerializerFirstAttribute(frame, "InnerActionType");
    if (type == nullptr)
        return 0;
    if (std::strcmp(type, "NoLoopAction") == 0)
        return 1;
    if (std::strcmp(type, "SingleFrame") == 0)
        return 2;
    return 0;
}

} // namespace

XmlLayoutSerializer::XmlLayoutSerializer()
{
    ax::ObjectFactory::CreatorInfo("NodeReader", &NodeReader::createInstance);
    ax::ObjectFactory::CreatorInfo("SingleNodeReader", &SingleNodeReader::createInstance);
    ax::ObjectFactory::CreatorInfo("SpriteReader", &SpriteReader::createInstance);
    ax::ObjectFactory::CreatorInfo("ParticleReader", &ParticleReader::createInstance);
    ax::ObjectFactory::CreatorInfo("GameMapReader", &GameMapReader::createInstance);
    ax::ObjectFactory::CreatorInfo("ButtonReader", &ButtonReader::createInstance);
    ax::ObjectFactory::CreatorInfo("CheckBoxReader", &CheckBoxReader::createInstance);
    ax::ObjectFactory::CreatorInfo("ImageViewReader", &ImageViewReader::createInstance);
    ax::ObjectFactory::CreatorInfo("TextBMFontReader", &TextBMFontReader::createInstance);
    ax::ObjectFactory::CreatorInfo("TextReader", &TextReader::createInstance);
    ax::ObjectFactory::CreatorInfo("TextFieldReader", &TextFieldReader::createInstance);
    ax::ObjectFactory::CreatorInfo("TextAtlasReader", &TextAtlasReader::createInstance);
    ax::ObjectFactory::CreatorInfo("LoadingBarReader", &LoadingBarReader::createInstance);
    ax::ObjectFactory::CreatorInfo("SliderReader", &SliderReader::createInstance);
    ax::ObjectFactory::CreatorInfo("LayoutReader", &LayoutReader::createInstance);
    ax::ObjectFactory::CreatorInfo("ScrollViewReader", &ScrollViewReader::createInstance);
    ax::ObjectFactory::CreatorInfo("PageViewReader", &PageViewReader::createInstance);
    ax::ObjectFactory::CreatorInfo("ListViewReader", &ListViewReader::createInstance);
    ax::ObjectFactory::CreatorInfo("TextFieldExReader", &TextFieldExReader::createInstance);
}

XmlLayoutSerializer* XmlLayoutSerializer::getInstance()
{
    // Never destroyed: readers may reach it up to the process's end.
    static XmlLayoutSerializer* instance = new XmlLayoutSerializer();
    return instance;
}

flatbuffers::Offset<fbs::NodeTree> XmlLayoutSerializer::buildNodeTree(const pugi::xml_node& objectData,
                                                                      std::string_view classType)
{
    return buildTree(objectData, classType, false, 0);
}

flatbuffers::Offset<fbs::NodeTree>
XmlLayoutSerializer::buildNodeTreeForSimulator(const pugi::xml_node& objectData, std::string_view classType)
{
    return buildTree(objectData, classType, true, 0);
}

void XmlLayoutSerializer::releaseBuilder()
{
    if (_builder)
        _builder->Clear();
    _builder.reset();
}

flatbuffers::FlatBufferBuilder* XmlLayoutSerializer::createBuilderForTest()
{
    return createBuilder();
}

flatbuffers::FlatBufferBuilder* XmlLayoutSerializer::createBuilder()
{
    // Names made in an earlier builder mean nothing in this one.
    releaseBuilder();
    _builder = std::make_unique<flatbuffers::FlatBufferBuilder>(1024);
    _builder->ForceDefaults(false);
    _builder->DedupVtables(true);
    _plistFiles.clear();
    _pngFiles.clear();
    return _builder.get();
}

flatbuffers::FlatBufferBuilder* XmlLayoutSerializer::buildLayoutFromXmlFile(std::string_view fileName)
{
    ax::FileUtils* files = ax::FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(fileName);
    const std::string text = fullPath.empty() ? std::string() : files->getStringFromFile(fullPath);
    pugi::xml_document document;
    if (!text.empty())
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);

    // Down to the first child or on to the next sibling, never back up: the inner "Content"
    // sits on the first-child line of the editor's files.
    for (pugi::xml_node element = xmlLayoutSerializerFirstChildElement(document.document_element()); element;)
    {
        if (std::strcmp(element.name(), "PropertyGroup") == 0)
        {
            if (const char* version = xmlLayoutSerializerFirstAttribute(element, "Version"))
                _layoutVersion = version;
        }
        else if (std::strcmp(element.name(), "Content") == 0 && !element.first_attribute())
        {
            flatbuffers::FlatBufferBuilder* builder = createBuilder();
            flatbuffers::Offset<fbs::NodeAction> action;
            flatbuffers::Offset<fbs::NodeTree> nodeTree;
            std::vector<flatbuffers::Offset<fbs::AnimationInfo>> animations;
            bool hasAnimationList = false;
            for (const pugi::xml_node& part : element.children())
            {
                if (part.type() != pugi::node_element)
                    continue;
                if (std::strcmp(part.name(), "Animation") == 0)
                {
                    action = buildNodeAction(part);
                }
                else if (std::strcmp(part.name(), "ObjectData") == 0)
                {
                    const char* ctype = xmlLayoutSerializerFirstAttribute(part, "ctype");
                    std::string classType = ctype ? ctype : "NodeObjectData";
                    if (classType == "GameNodeObjectData" || classType == "GameLayerObjectData")
                        classType = "NodeObjectData";
                    nodeTree = buildNodeTreeForSimulator(part, classType);
                }
                else if (std::strcmp(part.name(), "AnimationList") == 0)
                {
                    hasAnimationList = true;
                    for (const pugi::xml_node& info : part.children())
                    {
                        if (info.type() == pugi::node_element)
                            animations.push_back(buildAnimationInfo(info));
                    }
                }
            }
            const auto version = builder->CreateString(_layoutVersion);
            const auto plists = builder->CreateVector(_plistFiles);
            const auto pngs = builder->CreateVector(_pngFiles);
            const auto animationList =
                hasAnimationList
                    ? builder->CreateVector(animations)
                    : flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbs::AnimationInfo>>>();
            builder->Finish(
                fbs::CreateLayoutFileRoot(*builder, version, plists, pngs, nodeTree, action, animationList));
            _plistFiles.clear();
            _pngFiles.clear();
            return builder;
        }
        const pugi::xml_node child = xmlLayoutSerializerFirstChildElement(element);
        element = child ? child : xmlLayoutSerializerNextSiblingElement(element);
    }
    AXLOGW("{}XmlLayoutSerializer::buildLayoutFromXmlFile: \"{}\" holds no content element to convert\n",
           fileName);
    return nullptr;
}

flatbuffers::Offset<fbs::NodeAction> XmlLayoutSerializer::buildNodeAction(const pugi::xml_node& animation)
{
    flatbuffers::FlatBufferBuilder* builder = _builder.get();
    const int32_t duration = xmlLayoutSerializerInt(animation, "Duration", 0);
    const float speed = xmlLayoutSerializerFloat(animation, "Speed", 0.0f);
    const std::string current = xmlLayoutSerializerText(animation, "ActivedAnimationName");
    std::vector<flatbuffers::Offset<fbs::TimelineRecord>> timelines;
    for (const pugi::xml_node& timeline : animation.children())
    {
        if (timeline.type() == pugi::node_element)
            timelines.push_back(buildTimeline(timeline));
    }
    const auto timelineVector = builder->CreateVector(timelines);
    const auto currentText = builder->CreateString(current);
    return fbs::CreateNodeAction(*builder, duration, speed, timelineVector, currentText);
}

flatbuffers::Offset<fbs::AnimationInfo> XmlLayoutSerializer::buildAnimationInfo(const pugi::xml_node& element)
{
    flatbuffers::FlatBufferBuilder* builder = _builder.get();
    const auto name = builder->CreateString(xmlLayoutSerializerText(element, "Name"));
    return fbs::CreateAnimationInfo(*builder, name, xmlLayoutSerializerInt(element, "StartIndex", 0),
                                    xmlLayoutSerializerInt(element, "EndIndex", 0));
}

flatbuffers::Offset<fbs::TimelineRecord> XmlLayoutSerializer::buildTimeline(const pugi::xml_node& timeline)
{
    flatbuffers::FlatBufferBuilder* builder = _builder.get();
    const int32_t actionTag = xmlLayoutSerializerInt(timeline, "ActionTag", 0);
    const std::string property = xmlLayoutSerializerText(timeline, "Property");
    std::vector<flatbuffers::Offset<fbs::FrameRecord>> frames;
    for (const pugi::xml_node& frame : timeline.children())
    {
        if (frame.type() != pugi::node_element)
            continue;
        const auto record = buildFrame(property, frame);
        if (!record.IsNull())
            frames.push_back(record);
    }
    const auto propertyText = builder->CreateString(property);
    const auto frameVector = builder->CreateVector(frames);
    return fbs::CreateTimelineRecord(*builder, propertyText, actionTag, frameVector);
}

flatbuffers::Offset<fbs::EasingRecord> XmlLayoutSerializer::buildEasing(const pugi::xml_node& frame)
{
    // Whatever the first child element is, it is read as the easing element.
    const pugi::xml_node easing = xmlLayoutSerializerFirstChildElement(frame);
    if (!easing)
        return 0;
    flatbuffers::FlatBufferBuilder* builder = _builder.get();
    flatbuffers::Offset<flatbuffers::Vector<const fbs::FloatPair*>> pointVector;
    if (const pugi::xml_node pointList = xmlLayoutSerializerFirstChildElement(easing))
    {
        std::vector<fbs::FloatPair> points;
        for (const pugi::xml_node& point : pointList.children())
        {
            if (point.type() == pugi::node_element)
                points.emplace_back(xmlLayoutSerializerFloat(point, "X", 0.0f),
                                    xmlLayoutSerializerFloat(point, "Y", 0.0f));
        }
        pointVector = builder->CreateVectorOfStructs(points);
    }
    return fbs::CreateEasingRecord(*builder, xmlLayoutSerializerInt(easing, "Type", -1), pointVector);
}

flatbuffers::Offset<fbs::FrameRecord> XmlLayoutSerializer::buildFrame(std::string_view property,
                                                                      const pugi::xml_node& frame)
{
    flatbuffers::FlatBufferBuilder* builder = _builder.get();
    const int32_t frameIndex = xmlLayoutSerializerInt(frame, "FrameIndex", 0);
    const bool tween = xmlLayoutSerializerBool(frame, "Tween", true);
    auto pairOf = [&frame]
    {
        return fbs::FloatPair(xmlLayoutSerializerFloat(frame, "X", 0.0f),
                              xmlLayoutSerializerFloat(frame, "Y", 0.0f));
    };

    // Every part of a frame is made before its table starts: a builder builds one table at a time.
    if (property == "VisibleForFrame")
    {
        const auto easing = buildEasing(frame);
        const auto table = fbs::CreateBoolFrameRecord(*builder, frameIndex, tween,
                                                      xmlLayoutSerializerBool(frame, "Value", true), easing);
        return fbs::CreateFrameRecord(*builder, 0, 0, 0, 0, 0, 0, table);
    }
    if (property == "Position")
    {
        const auto easing = buildEasing(frame);
        const fbs::FloatPair position = pairOf();
        const auto table = fbs::CreatePointFrameRecord(*builder, frameIndex, tween, &position, easing);
        return fbs::CreateFrameRecord(*builder, table);
    }
    if (property == "Scale" || property == "RotationSkew" || property == "AnchorPoint")
    {
        const auto easing = buildEasing(frame);
        const fbs::FloatPair scale = pairOf();
        const auto table = fbs::CreateScaleFrameRecord(*builder, frameIndex, tween, &scale, easing);
        return fbs::CreateFrameRecord(*builder, 0, table);
    }
    if (property == "CColor")
    {
        fbs::ArgbColor color(255, 255, 255, 255);
        for (const pugi::xml_node& child : frame.children())
        {
            if (child.type() == pugi::node_element)
                color = argbColorFromXml(child, color);
        }
        // Only the colour is keyed; the alpha of a frame has its own track.
        color = fbs::ArgbColor(255, color.r(), color.g(), color.b());
        const auto easing = buildEasing(frame);
        const auto table = fbs::CreateColorFrameRecord(*builder, frameIndex, tween, &color, easing);
        return fbs::CreateFrameRecord(*builder, 0, 0, table);
    }
    if (property == "FileData")
    {
        std::string path;
        std::string plistFile;
        int32_t resourceType = 0;
        for (const pugi::xml_node& child : frame.children())
        {
            if (child.type() != pugi::node_element)
                continue;
            for (const pugi::xml_attribute& attribute : child.attributes())
            {
                if (std::strcmp(attribute.name(), "Path") == 0)
                    path = attribute.value();
                else if (std::strcmp(attribute.name(), "Plist") == 0)
                    plistFile = attribute.value();
                else if (std::strcmp(attribute.name(), "Type") == 0)
                    resourceType = resourceTypeFromXml(attribute.value());
            }
            if (resourceType == 1)
                _plistFiles.push_back(builder->CreateString(plistFile));
        }
        const auto pathText = builder->CreateString(path);
        const auto plistText = builder->CreateString(plistFile);
        const auto texture = fbs::CreateFileReference(*builder, pathText, plistText, resourceType);
        const auto easing = buildEasing(frame);
        const auto table = fbs::CreateTextureFrameRecord(*builder, frameIndex, tween, texture, easing);
        return fbs::CreateFrameRecord(*builder, 0, 0, 0, table);
    }
    if (property == "FrameEvent")
    {
        const auto value = builder->CreateString(xmlLayoutSerializerText(frame, "Value"));
        const auto easing = buildEasing(frame);
        const auto table = fbs::CreateEventFrameRecord(*builder, frameIndex, tween, value, easing);
        return fbs::CreateFrameRecord(*builder, 0, 0, 0, 0, table);
    }
    if (property == "Alpha" || property == "ZOrder")
    {
        const auto easing = buildEasing(frame);
        const auto table = fbs::CreateIntFrameRecord(*builder, frameIndex, tween,
                                                     xmlLayoutSerializerInt(frame, "Value", 0), easing);
        return fbs::CreateFrameRecord(*builder, 0, 0, 0, 0, 0, table);
    }
    if (property == "ActionValue")
    {
        // The editor writes the attribute so.
        const auto current = builder->CreateString(xmlLayoutSerializerText(frame, "CurrentAniamtionName"));
        const auto easing = buildEasing(frame);
        const auto table = fbs::CreateInnerActionFrameRecord(
            *builder, frameIndex, tween, xmlLayoutSerializerInnerActionType(frame), current,
            xmlLayoutSerializerInt(frame, "SingleFrameIndex", 0), easing);
        return fbs::CreateFrameRecord(*builder, 0, 0, 0, 0, 0, 0, 0, table);
    }
    if (property == "BlendFunc")
    {
        const fbs::BlendFuncRecord blend(xmlLayoutSerializerInt(frame, "Src", 1),
                                         xmlLayoutSerializerInt(frame, "Dst", 771));
        const auto table = fbs::CreateBlendFrameRecord(*builder, frameIndex, tween, &blend);
        return fbs::CreateFrameRecord(*builder, 0, 0, 0, 0, 0, 0, 0, 0, table);
    }
    return 0;
}

flatbuffers::Offset<fbs::NodeTree> XmlLayoutSerializer::buildTree(const pugi::xml_node& objectData,
                                                                  std::string_view classType,
                                                                  bool forSimulator, int depth)
{
    flatbuffers::FlatBufferBuilder* builder = _builder.get();
    const std::string_view className = classType.substr(0, classType.find("ObjectData"));
    if (builder == nullptr)
    {
        AXLOGW("{}XmlLayoutSerializer::buildNodeTree: no build is open for \"{}\"\n", className);
        return 0;
    }

    flatbuffers::Offset<flatbuffers::Table> options;
    bool hasReader = true;
    if (className == "ProjectNode")
    {
        options = forSimulator ? createProjectNodeOptionsForSimulator(objectData)
                               : ProjectNodeReader::getInstance()->createOptionsFromXml(objectData, builder);
    }
    else if (className == "SimpleAudio")
    {
        options = ComAudioReader::getInstance()->createOptionsFromXml(objectData, builder);
    }
    else
    {
        const std::string readerName = std::string(className) + "Reader";
        auto* reader =
            dynamic_cast<NodeReaderProtocol*>(ax::ObjectFactory::getInstance()->createByName(readerName));
        hasReader = reader != nullptr;
        if (reader != nullptr)
            options = reader->createOptionsFromXml(objectData, builder);
    }

    std::vector<flatbuffers::Offset<fbs::NodeTree>> children;
    const pugi::xml_node childrenElement = objectData.child("Children");
    if (childrenElement && depth >= kMaxNodeDepth)
    {
        AXLOGW(
            "{}XmlLayoutSerializer::buildNodeTree: the children of \"{}\" are dropped: nested deeper than {} "
            "levels\n",
            className, kMaxNodeDepth);
    }
    else
    {
        for (const pugi::xml_node& child : childrenElement.children())
        {
            if (child.type() != pugi::node_element)
                continue;
            const char* ctype = xmlLayoutSerializerFirstAttribute(child, "ctype");
            children.push_back(buildTree(child, ctype ? ctype : "NodeObjectData", forSimulator, depth + 1));
        }
    }

    const char* customClassName = xmlLayoutSerializerFirstAttribute(objectData, "CustomClassName");
    const auto classNameText = builder->CreateString(className.data(), className.size());
    const auto childrenVector = builder->CreateVector(children);
    flatbuffers::Offset<fbs::NodeTreeOptions> optionsTable;
    if (hasReader)
        optionsTable =
            fbs::CreateNodeTreeOptions(*builder, flatbuffers::Offset<fbs::ReaderOptions>(options.o));
    const auto customClassNameText = builder->CreateString(customClassName ? customClassName : "");
    return fbs::CreateNodeTree(*builder, classNameText, childrenVector, optionsTable, customClassNameText);
}

flatbuffers::Offset<flatbuffers::Table>
XmlLayoutSerializer::createProjectNodeOptionsForSimulator(const pugi::xml_node& objectData)
{
    flatbuffers::FlatBufferBuilder* builder = _builder.get();
    const auto nodeOptions = NodeReader::getInstance()->createOptionsFromXml(objectData, builder);
    const char* speed = xmlLayoutSerializerFirstAttribute(objectData, "InnerActionSpeed");
    const float innerActionSpeed = speed ? xml::toFloat(speed) : 1.0f;
    // The simulator opens the editor's own file: its name stays as it is.
    std::string fileName;
    for (const pugi::xml_node& child : objectData.children())
    {
        if (child.type() != pugi::node_element || std::strcmp(child.name(), "FileData") != 0)
            continue;
        for (const pugi::xml_attribute& attribute : child.attributes())
        {
            if (std::strcmp(attribute.name(), "Path") == 0)
                fileName = attribute.value();
        }
    }
    const auto options =
        fbs::CreateProjectNodeOptions(*builder, flatbuffers::Offset<fbs::NodeOptions>(nodeOptions.o),
                                      builder->CreateString(fileName), innerActionSpeed);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

} // namespace axstudio
