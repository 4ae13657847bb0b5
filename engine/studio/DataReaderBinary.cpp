// The binary form of armature configurations: DataReaderHelper::decodeFromBinary.

#include "engine/base/Utils.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/DataReaderHelper.h"
#include "engine/studio/DataReaderRules.h"
#include "engine/studio/DecodeHold.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace axstudio
{
namespace
{

using Kind = DataReaderHelper::_DecodedRecord::Kind;

// The same number as rapidjson::kObjectType, which ComRender.cpp compares node types with.
constexpr int kBinaryObjectKind = 3;
// Colour objects apply from this version on; earlier files keep colour in member 0.
constexpr float kBinaryColorObjectVersion = 1.1f;
// Movement bones in files below this version have their frame skews unwrapped after reading; a
// file at exactly this version does not.
constexpr float kBinaryUnwrappedRotationVersion = 1.0f;
// A colour object holds alpha, red, green and blue in this order.
constexpr int kBinaryColorMembers = 4;

// The node tree of one file: every read goes through the loader that checked it.
struct BinaryArmatureReader
{
    // Held by reference: the loader belongs to decodeFromBinary and must outlive the reader and
    // the text pointers obtained through it.
    AxonLoader& loader;
    // Shared state of the decode. The methods are const but still write through this pointer:
    // decodeArmature sets dataFormatVersion, which the colour, frame and movement bone code then
    // reads. Members of the file are therefore decoded in order, and a value affects only what
    // comes after it.
    DataReaderHelper::_DataInfo* dataInfo;

    stExpAxonNode* children(stExpAxonNode& node) const { return node.getChildArray(&loader); }
    const char* name(const stExpAxonNode& node) const { return node.getName(&loader); }
    const char* value(const stExpAxonNode& node) const { return node.getValue(&loader); }
    // The whole key is compared, with case, so "x" does not match "kX".
    bool named(const stExpAxonNode& node, const char* key) const { return std::strcmp(name(node), key) == 0; }
    int intValue(const stExpAxonNode& node) const { return textToInt(value(node)); }
    float floatValue(const stExpAxonNode& node) const
    {
        return static_cast<float>(ax::utils::atof(value(node)));
    }
    // The tool writes its booleans as "1" and "0".
    bool boolValue(const stExpAxonNode& node) const { return std::strcmp(value(node), "1") == 0; }

    // Colour is switched on before the shape is checked. An object with, say, three members
    // instead of four still enables colour but leaves the four channels as they were.
    void readColor(stExpAxonNode& color, BaseData* node) const
    {
        node->colorEnabled = true;
        if (color.getType(&loader) != kBinaryObjectKind || color.getChildCount() != kBinaryColorMembers)
            return;
        stExpAxonNode* channels = children(color);
        node->a = intValue(channels[0]);
        node->r = intValue(channels[1]);
        node->g = intValue(channels[2]);
        node->b = intValue(channels[3]);
    }

    // A node member of bones and frames; false when the member is none of them.
    bool readNodeMember(stExpAxonNode& member, BaseData* node) const
    {
        // Positions are multiplied by the content scale while scales and skews are not: with a
        // scale of 0.5, an x of "40" is stored as 20. A "color" member in a file older than the
        // colour object version returns false, so the caller goes on to try its own keys.
        const char* key = name(member);
        if (std::strcmp(key, "x") == 0)
            node->x = floatValue(member) * dataInfo->contentScale;
        else if (std::strcmp(key, "y") == 0)
            node->y = floatValue(member) * dataInfo->contentScale;
        else if (std::strcmp(key, "z") == 0)
            node->zOrder = intValue(member);
        else if (std::strcmp(key, "kX") == 0)
            node->skewX = floatValue(member);
        else if (std::strcmp(key, "kY") == 0)
            node->skewY = floatValue(member);
        else if (std::strcmp(key, "cX") == 0)
            node->scaleX = floatValue(member);
        else if (std::strcmp(key, "cY") == 0)
            node->scaleY = floatValue(member);
        else if (std::strcmp(key, "color") == 0 && dataInfo->dataFormatVersion >= kBinaryColorObjectVersion)
            readColor(member, node);
        else
            return false;
        return true;
    }

    // Before colour objects, a node's colour is its member 0 when that has members.
    void readEarlyColor(stExpAxonNode& element, BaseData* node) const
    {
        // This is the reverse of the version test in readNodeMember, so a file's colour is taken
        // by one of the two ways and not by both. An element without members has no member 0 to
        // look at.
        if (dataInfo->dataFormatVersion >= kBinaryColorObjectVersion || element.getChildCount() == 0)
            return;
        stExpAxonNode& first = children(element)[0];
        if (first.getChildCount() > 0)
            readColor(first, node);
    }

    // Makes the display record for one element, choosing its class by the type number. The
    // element's layout is checked first, and null tells decodeBone to leave the display out. The
    // finished record leaves its hold through take, so the caller must put it in a hold of its
    // own.
    DisplayData* decodeDisplay(stExpAxonNode& element) const
    {
        // The type and the sprite's name and skin are read by position.
        if (element.getChildCount() < 3)
            return nullptr;
        stExpAxonNode* members = children(element);
        // The type is read from position 1, so the key there is checked to make sure that the
        // element has the expected layout.
        if (!named(members[1], "displayType"))
            return nullptr;
        const int displayType = intValue(members[1]);
        DisplayData* display = nullptr;
        switch (displayType)
        {
        case static_cast<int>(DisplayKind::Sprite):
        {
            // The hold owns the record while its fields are filled, so an exception during the
            // string copies does not leak it.
            DecodeHold<SpriteDisplayData> sprite(new SpriteDisplayData());
            sprite->displayName = value(members[0]);
            stExpAxonNode& skins = members[2];
            if (skins.getChildCount() > 0)
            {
                // Only the first skin is used; further ones are ignored.
                stExpAxonNode& skin = children(skins)[0];
                BaseData& transform = sprite->imageTransform;
                stExpAxonNode* skinMembers = children(skin);
                for (int i = 0; i < skin.getChildCount(); ++i)
                {
                    stExpAxonNode& member = skinMembers[i];
                    if (named(member, "x"))
                        transform.x = floatValue(member);
                    else if (named(member, "y"))
                        transform.y = floatValue(member);
                    else if (named(member, "cX"))
                        transform.scaleX = floatValue(member);
                    else if (named(member, "cY"))
                        transform.scaleY = floatValue(member);
                    else if (named(member, "kX"))
                        transform.skewX = floatValue(member);
                    else if (named(member, "kY"))
                        transform.skewY = floatValue(member);
                }
                // Scaling waits until the members have been read, so it is applied once, even when
                // a key is repeated.
                transform.x *= dataInfo->contentScale;
                transform.y *= dataInfo->contentScale;
            }
            display = sprite.take();
            break;
        }
        case static_cast<int>(DisplayKind::Armature):
        {
            DecodeHold<DisplayData> armature(new ArmatureDisplayData());
            armature->displayName = value(element);
            display = armature.take();
            break;
        }
        case static_cast<int>(DisplayKind::Particle):
        {
            DecodeHold<DisplayData> particle(new ParticleDisplayData());
            for (int i = 0; i < element.getChildCount(); ++i)
            {
                // The particle file's path is joined to the configuration's folder: a base of
                // "fx/" and a value of "fire.plist" give "fx/fire.plist". If the key is repeated,
                // the last one counts.
                if (named(members[i], "plist"))
                    particle->displayName = dataInfo->baseFilePath + value(members[i]);
            }
            display = particle.take();
            break;
        }
        default:
            // An unknown type still gives a record, a sprite display with default contents, rather
            // than null.
            display = new SpriteDisplayData();
            break;
        }
        // The number read is stored for every kind, including one the switch does not know.
        display->displayType = static_cast<DisplayKind>(displayType);
        return display;
    }

    // Builds a bone from its shared node members, its names and its displays. It does not return
    // null, so decodeArmature can add the result without a check.
    BoneData* decodeBone(stExpAxonNode& element) const
    {
        DecodeHold<BoneData> bone(new BoneData());
        readEarlyColor(element, bone.get());
        stExpAxonNode* members = children(element);
        for (int i = 0; i < element.getChildCount(); ++i)
        {
            stExpAxonNode& member = members[i];
            // The shared members are tried first; the bone's own keys are compared only when none
            // of those matched.
            if (readNodeMember(member, bone.get()))
                continue;
            if (named(member, "name"))
                bone->name = value(member);
            else if (named(member, "parent"))
                bone->parentName = value(member);
            else if (named(member, "display_data"))
            {
                stExpAxonNode* displays = children(member);
                for (int d = 0; d < member.getChildCount(); ++d)
                {
                    const DecodeHold<DisplayData> display(decodeDisplay(displays[d]));
                    // A display that could not be decoded is skipped, so the bone's list can be
                    // shorter than the one in the file.
                    if (display.get() != nullptr)
                        bone->addDisplayData(display.get());
                }
            }
        }
        return bone.take();
    }

    // Null for an element too short to hold the version, name and bones at their positions.
    ArmatureData* decodeArmature(stExpAxonNode& element) const
    {
        // Positions 1, 2 and 3 are read below, which takes at least four members; member 0 is not
        // used.
        if (element.getChildCount() < 4)
            return nullptr;
        stExpAxonNode* members = children(element);
        DecodeHold<ArmatureData> armature(new ArmatureData());
        armature->version = floatValue(members[1]);
        // Set before the bones are decoded, because their colour handling depends on it. It stays
        // in force for the animations that follow, so with several armatures in a file the last
        // version read applies to them.
        dataInfo->dataFormatVersion = armature->version;
        armature->name = value(members[2]);
        stExpAxonNode& bones = members[3];
        stExpAxonNode* boneElements = children(bones);
        for (int i = 0; i < bones.getChildCount(); ++i)
        {
            const DecodeHold<BoneData> bone(decodeBone(boneElements[i]));
            armature->addBoneData(bone.get());
        }
        return armature.take();
    }

    // Reads one key frame. Its time comes in one of two forms: files below combinedDataVersion
    // give a duration, from which decodeMovementBone works out the index, and later files give the
    // index directly.
    FrameData* decodeFrame(stExpAxonNode& element) const
    {
        DecodeHold<FrameData> frame(new FrameData());
        readEarlyColor(element, frame.get());
        const bool earlyVersion = dataInfo->dataFormatVersion < combinedDataVersion;
        stExpAxonNode* members = children(element);
        for (int i = 0; i < element.getChildCount(); ++i)
        {
            stExpAxonNode& member = members[i];
            // Position, scale, skew, order and colour are handled by the same code as for bones;
            // what remains is specific to frames.
            if (readNodeMember(member, frame.get()))
                continue;
            const char* key = name(member);
            if (std::strcmp(key, "twE") == 0)
                frame->tweenEasing = intValue(member);
            else if (std::strcmp(key, "dI") == 0)
                frame->displayIndex = intValue(member);
            else if (std::strcmp(key, "bd_src") == 0)
                frame->blendFunc.src = ax::utils::toBackendBlendFactor(intValue(member));
            else if (std::strcmp(key, "bd_dst") == 0)
                frame->blendFunc.dst = ax::utils::toBackendBlendFactor(intValue(member));
            else if (std::strcmp(key, "tweenFrame") == 0)
                frame->interpolated = boolValue(member);
            else if (std::strcmp(key, "evt") == 0)
                frame->eventName = value(member);
            else if (std::strcmp(key, "dr") == 0 && earlyVersion)
                frame->duration = intValue(member);
            else if (std::strcmp(key, "fi") == 0 && !earlyVersion)
                frame->frameIndex = intValue(member);
            else if (std::strcmp(key, "twEP") == 0 && member.getChildCount() > 0)
            {
                // At most 255 elements: a node's child count is one byte.
                const int count = member.getChildCount();
                // A repeated "twEP" would otherwise lose the array from the first one. On the
                // first pass the pointer may be null, which delete[] accepts.
                delete[] frame->easingParams;
                frame->easingParams = new float[count];
                // The count is stored together with the array, since nothing else tells a reader
                // of the frame how long it is.
                frame->easingParamCount = count;
                stExpAxonNode* params = children(member);
                for (int p = 0; p < count; ++p)
                    frame->easingParams[p] = floatValue(params[p]);
            }
        }
        return frame.take();
    }

    // Collects the frames of one bone in one movement, then adjusts the list as a whole for older
    // files. Two separate version limits are used: one for durations and the closing frame, one
    // for unwrapping.
    MovementBoneData* decodeMovementBone(stExpAxonNode& element) const
    {
        DecodeHold<MovementBoneData> movementBone(new MovementBoneData());
        const bool runningDurations = dataInfo->dataFormatVersion < combinedDataVersion;
        stExpAxonNode* members = children(element);
        for (int i = 0; i < element.getChildCount(); ++i)
        {
            stExpAxonNode& member = members[i];
            if (named(member, "name"))
                movementBone->name = value(member);
            else if (named(member, "dl"))
                movementBone->delay = floatValue(member);
            else if (named(member, "frame_data"))
            {
                stExpAxonNode* frames = children(member);
                for (int f = 0; f < member.getChildCount(); ++f)
                {
                    const DecodeHold<FrameData> frame(decodeFrame(frames[f]));
                    // Older files hold durations, so the index is taken from the running total
                    // before this frame is added to it. From a total of 0, durations 5, 3 and 4
                    // place the frames at totals 0, 5 and 8 and leave a bone duration of 12.
                    if (runningDurations)
                    {
                        frame->frameIndex = frameIndexAt(movementBone->duration);
                        movementBone->duration += static_cast<float>(frame->duration);
                    }
                    movementBone->addFrameData(frame.get());
                }
            }
        }
        // Both steps wait for the complete frame list. Unwrapping runs first, so it sees just the
        // frames that came from the file and not the appended closing frame.
        if (dataInfo->dataFormatVersion < kBinaryUnwrappedRotationVersion)
            unwrapFrameSkews(*movementBone);
        // Tied to the same flag as the running total: files that give frame indexes directly get
        // no closing frame.
        if (runningDurations)
            appendClosingFrame(*movementBone);
        return movementBone.take();
    }

    // Builds one movement with its timing values and the tracks of its bones. The finished
    // movement is handed to decodeAnimation, which keeps it under the animation.
    MovementData* decodeMovement(stExpAxonNode& element) const
    {
        DecodeHold<MovementData> movement(new MovementData());
        stExpAxonNode* members = children(element);
        for (int i = 0; i < element.getChildCount(); ++i)
        {
            stExpAxonNode& member = members[i];
            const char* key = name(member);
            // Keys have their own meaning at this level: "dr" is the movement's duration and is
            // read in every version, while a frame's "dr" counts only in older files. "twE" here
            // sets the movement's easing and not that of a frame.
            if (std::strcmp(key, "name") == 0)
                movement->name = value(member);
            else if (std::strcmp(key, "lp") == 0)
                movement->loop = boolValue(member);
            else if (std::strcmp(key, "drTW") == 0)
                movement->passFrames = intValue(member);
            else if (std::strcmp(key, "to") == 0)
                movement->transitionFrames = intValue(member);
            else if (std::strcmp(key, "dr") == 0)
                movement->duration = intValue(member);
            else if (std::strcmp(key, "sc") == 0)
                movement->scale = floatValue(member);
            else if (std::strcmp(key, "twE") == 0)
                movement->tweenEasing = intValue(member);
            else if (std::strcmp(key, "mov_bone_data") == 0)
            {
                stExpAxonNode* bones = children(member);
                for (int b = 0; b < member.getChildCount(); ++b)
                {
                    // The temporary hold covers the time between decoding and adding, so an
                    // exception while adding does not leak the track.
                    const DecodeHold<MovementBoneData> movementBone(decodeMovementBone(bones[b]));
                    movement->addMovementBoneData(movementBone.get());
                }
            }
        }
        return movement.take();
    }

    // Gathers the movements of one animation. Frames inside them are read with the version of the
    // armature decoded last, so the animation data has to follow the armature data in the file.
    AnimationData* decodeAnimation(stExpAxonNode& element) const
    {
        DecodeHold<AnimationData> animation(new AnimationData());
        stExpAxonNode* members = children(element);
        for (int i = 0; i < element.getChildCount(); ++i)
        {
            stExpAxonNode& member = members[i];
            if (named(member, "name"))
                animation->name = value(member);
            else if (named(member, "mov_data"))
            {
                stExpAxonNode* movements = children(member);
                for (int m = 0; m < member.getChildCount(); ++m)
                {
                    const DecodeHold<MovementData> movement(decodeMovement(movements[m]));
                    animation->addMovement(movement.get());
                }
            }
        }
        return animation.take();
    }

    void decodeContour(stExpAxonNode& element, ContourData* contour) const
    {
        stExpAxonNode* members = children(element);
        for (int i = 0; i < element.getChildCount(); ++i)
        {
            if (!named(members[i], "vertex"))
                continue;
            // The editor writes the polygon in the opposite winding; x and y are by position.
            stExpAxonNode& vertices = members[i];
            stExpAxonNode* vertexElements = children(vertices);
            // Counts down so that the winding is reversed: three vertices are visited as 2, 1, 0,
            // and a count of 0 skips the loop without the index being used.
            for (int v = vertices.getChildCount(); v-- > 0;)
            {
                stExpAxonNode& vertex = vertexElements[v];
                // A vertex without both coordinates is left out rather than filled with zeros.
                if (vertex.getChildCount() < 2)
                    continue;
                stExpAxonNode* xy = children(vertex);
                // Contour points are stored as read, without the content scale that bone and frame
                // positions get.
                contour->addVertex(ax::Vec2(floatValue(xy[0]), floatValue(xy[1])));
            }
            // Only the first "vertex" member is used.
            return;
        }
    }

    // Reads a texture's size, pivot and contours. None of these values is multiplied by the
    // content scale.
    TextureData* decodeTexture(stExpAxonNode& element) const
    {
        DecodeHold<TextureData> texture(new TextureData());
        stExpAxonNode* members = children(element);
        for (int i = 0; i < element.getChildCount(); ++i)
        {
            stExpAxonNode& member = members[i];
            const char* key = name(member);
            if (std::strcmp(key, "name") == 0)
                texture->name = value(member);
            else if (std::strcmp(key, "width") == 0)
                texture->width = floatValue(member);
            else if (std::strcmp(key, "height") == 0)
                texture->height = floatValue(member);
            else if (std::strcmp(key, "pX") == 0)
                texture->pivotX = floatValue(member);
            else if (std::strcmp(key, "pY") == 0)
                texture->pivotY = floatValue(member);
            else if (std::strcmp(key, "contour_data") == 0)
            {
                stExpAxonNode* contours = children(member);
                for (int c = 0; c < member.getChildCount(); ++c)
                {
                    const DecodeHold<ContourData> contour(new ContourData());
                    decodeContour(contours[c], contour.get());
                    // The contour is added even when no vertex was read, so the number of contours
                    // matches the number of elements in the file.
                    texture->addContourData(contour.get());
                }
            }
        }
        return texture.take();
    }

    // Goes through the file's list of sprite sheets and either queues them or adds them to the
    // manager, depending on how the load was started.
    void loadSpriteSheets(stExpAxonNode& root) const
    {
        // An asynchronous load uses the setting carried by its own request, so the manager's
        // current setting does not affect it.
        const bool autoLoad = dataInfo->asyncRequest != nullptr
                                  ? dataInfo->asyncRequest->autoLoadSpriteFile
                                  : ArmatureDataManager::getInstance()->isAutoLoadSpriteFile();
        if (!autoLoad)
            return;
        stExpAxonNode* members = children(root);
        for (int i = 0; i < root.getChildCount(); ++i)
        {
            if (!named(members[i], "config_file_path"))
                continue;
            stExpAxonNode& entries = members[i];
            stExpAxonNode* entryNodes = children(entries);
            for (int e = 0; e < entries.getChildCount(); ++e)
            {
                const std::string cut = cutSheetExtension(value(entryNodes[e]));
                // With a request the sheet is only noted here, without the base path, and nothing
                // is loaded. Otherwise it is added at once: a cut name of "hero0" with the base
                // "arm/" gives "arm/hero0.plist" and "arm/hero0.png".
                if (dataInfo->asyncRequest != nullptr)
                    dataInfo->configFileQueue.push_back(cut);
                else
                    ArmatureDataManager::getInstance()->addSpriteFrameFromFile(
                        dataInfo->baseFilePath + cut + ".plist", dataInfo->baseFilePath + cut + ".png",
                        dataInfo->filename);
            }
            // Only the first "config_file_path" member is followed.
            return;
        }
    }
};

} // namespace

// Walks the root's members once, in file order, and publishes each armature, animation and texture
// under its name as soon as it is decoded. Records published before a later element is skipped
// stay published.
void DataReaderHelper::decodeFromBinary(const char* content, size_t length, _DataInfo* dataInfo)
{
    // Attached here, on the thread that decodes; a damaged file is refused with its own log line.
    auto loader = std::make_unique<AxonLoader>();
    // Null content or a refused buffer ends the decode before anything is published or any field
    // of dataInfo is changed.
    if (content == nullptr || !loader->attachBuffer(content, length))
        return;
    stExpAxonNode* root = loader->getRootNode();
    if (root == nullptr || root->getType(loader.get()) != kBinaryObjectKind)
        return;
    // The reader only borrows the loader and dataInfo, so it must not be kept beyond this call.
    const BinaryArmatureReader reader{*loader, dataInfo};

    stExpAxonNode* members = reader.children(*root);
    for (int i = 0; i < root->getChildCount(); ++i)
    {
        stExpAxonNode& member = members[i];
        stExpAxonNode* elements = reader.children(member);
        // The scale is applied while positions are being read, so it affects just the members
        // after it. With "content_scale" placed behind "armature_data", the bones would be stored
        // with the earlier scale.
        if (reader.named(member, "content_scale"))
            dataInfo->contentScale = reader.floatValue(member);
        else if (reader.named(member, "armature_data"))
        {
            for (int e = 0; e < member.getChildCount(); ++e)
            {
                // This is the one decoder of the three that can return null, for an element with
                // fewer than four members; the remaining armatures are still read.
                DecodeHold<ArmatureData> armature(reader.decodeArmature(elements[e]));
                if (armature.get() == nullptr)
                    continue;
                // Copied in a separate statement because the order in which call arguments are
                // evaluated is not fixed: take could empty the hold before the name was read from
                // it. Animations and textures below follow the same pattern.
                const std::string name = armature->name;
                publishDecoded(dataInfo, Kind::Armature, name, armature.take());
            }
        }
        else if (reader.named(member, "animation_data"))
        {
            for (int e = 0; e < member.getChildCount(); ++e)
            {
                DecodeHold<AnimationData> animation(reader.decodeAnimation(elements[e]));
                const std::string name = animation->name;
                publishDecoded(dataInfo, Kind::Animation, name, animation.take());
            }
        }
        else if (reader.named(member, "texture_data"))
        {
            for (int e = 0; e < member.getChildCount(); ++e)
            {
                DecodeHold<TextureData> texture(reader.decodeTexture(elements[e]));
                const std::string name = texture->name;
                publishDecoded(dataInfo, Kind::Texture, name, texture.take());
            }
        }
    }
    // Runs after the member loop, so the records are already published when sheets are queued or
    // added, wherever the sheet list stands in the file.
    reader.loadSpriteSheets(*root);
}

} // namespace axstudio
