// The XML form of armature configurations: DataReaderHelper::decodeFromXml.

#include "engine/base/Log.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/DataReaderHelper.h"
#include "engine/studio/DataReaderRules.h"
#include "engine/studio/DecodeHold.h"
#include "engine/studio/TransformHelp.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace axstudio
{
namespace
{

using Kind = DataReaderHelper::_DecodedRecord::Kind;
// Each bone's parent name by bone name, for the bones that have one.
using XmlBoneParents = std::unordered_map<std::string, std::string>;

// The tool writes angles in degrees.
constexpr float kXmlDegreesToRadians = 0.017453292f;
// Files from this version on carry the engine's own position and pivot attributes.
constexpr float kXmlAxonAttributesVersion = 2.0f;

// Tells which attribute names to read. xmlFormatVersion must be set from the root element before
// any frame or texture is decoded.
bool xmlAxonAttributes(const DataReaderHelper::_DataInfo* dataInfo)
{
    return dataInfo->xmlFormatVersion >= kXmlAxonAttributesVersion;
}

// The tool's easing text: empty keeps the default, "NaN" is linear, its 2 is the engine's 3.
void readXmlEasing(const pugi::xml_node& element, int32_t& easing)
{
    // A missing attribute reads as an empty text in pugixml, so it keeps the default too.
    const char* text = element.attribute("twE").as_string();
    if (text[0] == 0)
        return;
    if (std::strcmp(text, "NaN") == 0)
    {
        easing = 0;
        return;
    }
    // "2" gives 3 and "5" stays 5; a text without a leading number gives 0, the same as "NaN".
    const int value = textToInt(text);
    easing = value == 2 ? 3 : value;
}

// Sets the frame's blend factors from "bd". A frame without the attribute keeps its constructed
// factors, while an unlisted or unreadable number gets the pair of the default case.
void readXmlBlend(const pugi::xml_node& element, FrameData* frame)
{
    const pugi::xml_attribute blend = element.attribute("bd");
    if (!blend)
        return;
    using ax::backend::BlendFactor;
    switch (blend.as_int())
    {
    case 3:
        frame->blendFunc = {BlendFactor::DST_COLOR, BlendFactor::ONE_MINUS_SRC_ALPHA};
        break;
    case 5:
        frame->blendFunc = {BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_COLOR};
        break;
    case 8:
        frame->blendFunc = {BlendFactor::SRC_ALPHA, BlendFactor::ONE};
        break;
    default:
        frame->blendFunc = {BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_ALPHA};
        break;
    }
}

// A percentage and an offset per channel, as the tool writes its colour transform.
void readXmlColorTransform(const pugi::xml_node& transform, FrameData* frame)
{
    // With a multiplier of 50 and an offset of 20 a channel comes to about 147.5 and is stored as
    // 147. The clamp guards the int range alone, so values below 0 or above 255 pass through.
    const auto channel = [&transform](const char* offset, const char* multiplier)
    {
        const double value =
            transform.attribute(multiplier).as_int(0) * 2.55 + transform.attribute(offset).as_int(100);
        // A damaged file's percentage may pass the int range; the conversion would be undefined.
        return static_cast<int32_t>(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
    };
    frame->a = channel("a", "aM");
    frame->r = channel("r", "rM");
    frame->g = channel("g", "gM");
    frame->b = channel("b", "bM");
    // Set just when the element exists; a frame without a colorTransform keeps its constructed
    // colour state.
    frame->colorEnabled = true;
}

// Reads one key frame and, given a parent frame, re-expresses it relative to that parent.
// Attributes that are absent leave the constructed value in place, hence the test before each
// assignment. An empty parentFrame node means there is no parent.
FrameData* decodeXmlFrame(const pugi::xml_node& element, const pugi::xml_node& parentFrame,
                          const DataReaderHelper::_DataInfo* dataInfo)
{
    DecodeHold<FrameData> frame(new FrameData());
    if (const pugi::xml_attribute a = element.attribute("mov"))
        frame->movementName = a.as_string();
    if (const pugi::xml_attribute a = element.attribute("sd"))
        frame->soundName = a.as_string();
    if (const pugi::xml_attribute a = element.attribute("sdE"))
        frame->soundEffectName = a.as_string();
    if (const pugi::xml_attribute a = element.attribute("tweenFrame"))
        frame->interpolated = a.as_bool();

    // Position names are picked once and used for the parent frame further down too, so both
    // positions are in the same coordinates.
    const bool axon = xmlAxonAttributes(dataInfo);
    const char* xName = axon ? "axon_x" : "x";
    const char* yName = axon ? "axon_y" : "y";
    if (const pugi::xml_attribute a = element.attribute(xName))
        frame->x = a.as_float();
    if (const pugi::xml_attribute a = element.attribute(yName))
        frame->y = a.as_float();
    if (const pugi::xml_attribute a = element.attribute("cX"))
        frame->scaleX = a.as_float();
    if (const pugi::xml_attribute a = element.attribute("cY"))
        frame->scaleY = a.as_float();
    // Skews are kept in radians, the unit unwrapFrameSkews compares in: 90 in the file becomes
    // about 1.571.
    if (const pugi::xml_attribute a = element.attribute("kX"))
        frame->skewX = a.as_float() * kXmlDegreesToRadians;
    if (const pugi::xml_attribute a = element.attribute("kY"))
        frame->skewY = a.as_float() * kXmlDegreesToRadians;
    if (const pugi::xml_attribute a = element.attribute("dr"))
        frame->duration = a.as_int();
    if (const pugi::xml_attribute a = element.attribute("dI"))
        frame->displayIndex = a.as_int();
    if (const pugi::xml_attribute a = element.attribute("z"))
        frame->zOrder = a.as_int();
    if (const pugi::xml_attribute a = element.attribute("twR"))
        frame->extraTurns = a.as_float();
    readXmlBlend(element, frame.get());
    readXmlEasing(element, frame->tweenEasing);
    if (const pugi::xml_node transform = element.child("colorTransform"))
        readXmlColorTransform(transform, frame.get());

    // Must come after the frame's own position, skews and scales have been read, because the
    // transform works on those values.
    if (parentFrame)
    {
        // The tool's y axis points down: the parent's y and its y skew change sign.
        BaseData reference;
        if (const pugi::xml_attribute a = parentFrame.attribute(xName))
            reference.x = a.as_float();
        if (const pugi::xml_attribute a = parentFrame.attribute(yName))
            reference.y = a.as_float();
        reference.y = -reference.y;
        // Position and skews are all that is filled in; the parent's scale is not read, so
        // reference keeps its constructed scale.
        reference.skewX = parentFrame.attribute("kX").as_float() * kXmlDegreesToRadians;
        reference.skewY = -parentFrame.attribute("kY").as_float() * kXmlDegreesToRadians;
        TransformHelp::transformFromParent(*frame, reference);
    }
    return frame.take();
}

// Reads one bone's track. It sums the frame lengths into start indices and walks the parent's
// frames alongside, so that each frame is handed the parent frame active at its start. An empty
// parentFrames leaves the frames as they were written.
MovementBoneData* decodeXmlMovementBone(const pugi::xml_node& element,
                                        const std::vector<pugi::xml_node>& parentFrames,
                                        const DataReaderHelper::_DataInfo* dataInfo)
{
    DecodeHold<MovementBoneData> movementBone(new MovementBoneData());
    if (const pugi::xml_attribute a = element.attribute("sc"))
        movementBone->scale = a.as_float();
    if (const pugi::xml_attribute a = element.attribute("dl"))
    {
        // A positive delay is stored less one, so 0.25 becomes -0.75; zero and negative delays
        // stay as they are.
        const float delay = a.as_float();
        movementBone->delay = delay > 0 ? delay - 1 : delay;
    }
    if (const pugi::xml_attribute a = element.attribute("name"))
        movementBone->name = a.as_string();

    // 64 bits, so that durations summed from a damaged file cannot overflow; an index past the
    // int range holds at its end.
    int64_t total = 0;
    // The parent cursor moves forward only and is kept between frames, so both lists are walked
    // once. With parent lengths 10, 5, 10 and child lengths 12, 8, the first child frame starts at
    // 0 and gets parent frame 0; the second starts at 12 and gets parent frame 1, which covers 10
    // up to 15.
    int64_t parentStart = 0;
    int64_t parentDuration = 0;
    size_t nextParent = 0;
    pugi::xml_node parentFrame;
    for (pugi::xml_node f = element.child("f"); f; f = f.next_sibling("f"))
    {
        // The parent frame that covers this frame's start.
        while (nextParent < parentFrames.size() &&
               (!parentFrame || total < parentStart || total >= parentStart + parentDuration))
        {
            // When the parent's list runs out, the last frame taken stays in use for the rest of
            // the child's frames.
            parentFrame = parentFrames[nextParent++];
            // Adds the length of the frame just left, so it has to run before the new length is
            // read. On the first pass that length is 0 and the start stays 0. A parent frame
            // without "dr" keeps the length of the one before it.
            parentStart += parentDuration;
            if (const pugi::xml_attribute dr = parentFrame.attribute("dr"))
                parentDuration = dr.as_int();
        }
        const DecodeHold<FrameData> frame(decodeXmlFrame(f, parentFrame, dataInfo));
        // The index is this frame's start, so it is written before the frame's own length is added
        // to the total.
        frame->frameIndex = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
        total += frame->duration;
        // Kept up to date in each pass; after the last frame it holds the full length, which is
        // where appendClosingFrame puts its copy.
        movementBone->duration = static_cast<float>(total);
        movementBone->addFrameData(frame.get());
    }
    // Done for every XML version, whereas the JSON reader does it for older files alone. It
    // follows the parent transform, so it is the final skews that are compared.
    unwrapFrameSkews(*movementBone);
    appendClosingFrame(*movementBone);
    return movementBone.take();
}

// Reads one movement. For each bone it looks up the parent's name in parents, finds that parent's
// frames within this same movement and passes both on to decodeXmlMovementBone. A null parents
// means that no bone is re-expressed.
MovementData* decodeXmlMovement(const pugi::xml_node& element, const XmlBoneParents* parents,
                                const DataReaderHelper::_DataInfo* dataInfo)
{
    DecodeHold<MovementData> movement(new MovementData());
    if (const pugi::xml_attribute a = element.attribute("name"))
        movement->name = a.as_string();
    if (const pugi::xml_attribute a = element.attribute("dr"))
        movement->duration = a.as_int();
    if (const pugi::xml_attribute a = element.attribute("to"))
        movement->transitionFrames = a.as_int();
    if (const pugi::xml_attribute a = element.attribute("drTW"))
        movement->passFrames = a.as_int();
    if (const pugi::xml_attribute a = element.attribute("lp"))
        movement->loop = a.as_bool();
    readXmlEasing(element, movement->tweenEasing);

    // The frames of each parent's first element, gathered once: a movement of many bones would
    // otherwise search its elements and their frames once per child bone.
    std::unordered_map<std::string_view, std::vector<pugi::xml_node>> parentFramesByName;
    // Gathering waits for the first bone that has a parent, so a movement without such bones pays
    // nothing. The map's keys are views into the document's text, which decodeFromXml keeps alive
    // throughout.
    bool parentFramesGathered = false;
    // Stands in for bones without a parent, so the pointer to the frames is never null. It is
    // declared outside the loop because that pointer refers to it.
    const std::vector<pugi::xml_node> noParentFrames;
    pugi::xml_node boneElement = element.child("b");
    while (boneElement)
    {
        const char* name = boneElement.attribute("name").as_string();
        // The first element of a name wins; later ones with the same name are not decoded.
        if (movement->getMovementBoneData(name) != nullptr)
        {
            // As the tool's readers do: the element after a duplicate is taken whatever its name.
            boneElement = boneElement.next_sibling();
            // Comments and text between elements are passed over. The element found goes through
            // the same loop, so it is checked for a duplicate name in turn.
            while (boneElement && boneElement.type() != pugi::node_element)
                boneElement = boneElement.next_sibling();
            continue;
        }
        const std::vector<pugi::xml_node>* parentFrames = &noParentFrames;
        const std::string* parentName = nullptr;
        if (parents != nullptr)
        {
            const auto parent = parents->find(name);
            if (parent != parents->end())
                parentName = &parent->second;
        }
        if (parentName != nullptr)
        {
            if (!parentFramesGathered)
            {
                parentFramesGathered = true;
                for (pugi::xml_node b = element.child("b"); b; b = b.next_sibling("b"))
                {
                    // try_emplace leaves an existing entry alone. Frames of a repeated name are
                    // therefore not added to those of the first element, in line with the
                    // duplicate rule above.
                    const auto [entry, added] =
                        parentFramesByName.try_emplace(std::string_view(b.attribute("name").as_string()));
                    if (!added)
                        continue;
                    for (pugi::xml_node f = b.child("f"); f; f = f.next_sibling("f"))
                        entry->second.push_back(f);
                }
            }
            // A parent that is known from the armature may have no element in this movement; its
            // child's frames then stay as written. The pointer taken here holds, as the map is not
            // changed once gathered.
            const auto frames = parentFramesByName.find(*parentName);
            if (frames != parentFramesByName.end())
                parentFrames = &frames->second;
        }
        const DecodeHold<MovementBoneData> movementBone(
            decodeXmlMovementBone(boneElement, *parentFrames, dataInfo));
        movement->addMovementBoneData(movementBone.get());
        // After a normal element the search goes on by name, unlike the step after a duplicate.
        boneElement = boneElement.next_sibling("b");
    }
    return movement.take();
}

// Reads an armature's bones and their displays in file order. It needs no dataInfo, since nothing
// in it depends on the format version.
ArmatureData* decodeXmlArmature(const pugi::xml_node& element)
{
    DecodeHold<ArmatureData> armature(new ArmatureData());
    if (const pugi::xml_attribute a = element.attribute("name"))
        armature->name = a.as_string();
    for (pugi::xml_node b = element.child("b"); b; b = b.next_sibling("b"))
    {
        const DecodeHold<BoneData> bone(new BoneData());
        bone->name = b.attribute("name").as_string();
        if (const pugi::xml_attribute a = b.attribute("parent"))
            bone->parentName = a.as_string();
        if (const pugi::xml_attribute a = b.attribute("z"))
            bone->zOrder = a.as_int();
        for (pugi::xml_node d = b.child("d"); d; d = d.next_sibling("d"))
        {
            // The attribute has to be present and not zero to make an armature display; without it
            // the display is a sprite.
            const pugi::xml_attribute isArmature = d.attribute("isArmature");
            // The casts give both branches one type, which the conditional operator requires:
            // neither of the two pointer types converts to the other.
            const DecodeHold<DisplayData> display(isArmature && isArmature.as_int() != 0
                                                      ? static_cast<DisplayData*>(new ArmatureDisplayData())
                                                      : static_cast<DisplayData*>(new SpriteDisplayData()));
            if (const pugi::xml_attribute a = d.attribute("name"))
                display->displayName = a.as_string();
            bone->addDisplayData(display.get());
        }
        armature->addBoneData(bone.get());
    }
    return armature.take();
}

// Reads a sub-texture and turns its pivot from pixels into a share of the size. A px of 20 in a
// width of 80 gives 0.25; a py of 30 in a height of 40 gives (40 - 30) / 40 = 0.25, measured from
// the opposite edge because the y direction is turned round.
TextureData* decodeXmlTexture(const pugi::xml_node& element, const DataReaderHelper::_DataInfo* dataInfo)
{
    DecodeHold<TextureData> texture(new TextureData());
    if (const pugi::xml_attribute a = element.attribute("name"))
        texture->name = a.as_string();
    const bool axon = xmlAxonAttributes(dataInfo);
    const float px = element.attribute(axon ? "axon_pX" : "pX").as_float();
    const float py = element.attribute(axon ? "axon_pY" : "pY").as_float();
    const float width = element.attribute("width").as_float();
    const float height = element.attribute("height").as_float();
    texture->width = width;
    texture->height = height;
    // A sub-texture without a size keeps the centre rather than a pivot of NaN.
    if (width != 0)
        texture->pivotX = px / width;
    if (height != 0)
        texture->pivotY = (height - py) / height;
    for (pugi::xml_node con = element.child("con"); con; con = con.next_sibling("con"))
    {
        const DecodeHold<ContourData> contour(new ContourData());
        // Vertices keep their file order here, with y negated to match the turned axis. Mirroring
        // one axis reverses the polygon's winding by itself.
        for (pugi::xml_node vt = con.child("con_vt"); vt; vt = vt.next_sibling("con_vt"))
            contour->addVertex(ax::Vec2(vt.attribute("x").as_float(), -vt.attribute("y").as_float()));
        texture->addContourData(contour.get());
    }
    return texture.take();
}

// Root bones are left out, so a failed lookup in the result means that the bone has no parent to
// be re-expressed against.
XmlBoneParents xmlBoneParentsOf(const ArmatureData& armature)
{
    XmlBoneParents parents;
    for (const auto& entry : armature.bones)
        if (!entry.second->parentName.empty())
            parents.emplace(entry.first, entry.second->parentName);
    return parents;
}

// The bone parents an animation's movements are re-expressed against: those of this file's
// armature of the name first (on the worker it is not published yet), then a copy of the data
// manager's, taken once per name. The worker touches no reference count of the manager's data:
// the main thread changes those without a lock.
class XmlParentsLookup
{
public:
    // Overwrites an earlier entry, so of two armatures with one name in a file the later one
    // counts.
    void addFileArmature(const ArmatureData& armature)
    {
        _parents.insert_or_assign(armature.name, std::optional<XmlBoneParents>(xmlBoneParentsOf(armature)));
    }

    // Returns null when neither the file nor the manager knows the armature. The pointer leads
    // into _parents: an unordered_map does not move its elements when it grows, but a later
    // addFileArmature of the same name would replace what it points to.
    const XmlBoneParents* find(const std::string& name)
    {
        auto it = _parents.find(name);
        if (it == _parents.end())
        {
            // Left empty when the manager has no such armature. The empty value is stored as well,
            // so each unknown name is asked for once.
            std::optional<XmlBoneParents> loaded;
            XmlBoneParents copied;
            if (ArmatureDataManager::getInstance()->copyBoneParentsLocked(name, copied))
                loaded = std::move(copied);
            it = _parents.emplace(name, std::move(loaded)).first;
        }
        return it->second ? &*it->second : nullptr;
    }

private:
    // An empty optional means asked for and not found; a missing key means not asked for yet.
    std::unordered_map<std::string, std::optional<XmlBoneParents>> _parents;
};

} // namespace

// Decodes a whole file and publishes its records one by one. The version is read first because
// frames and textures depend on it, and the armatures come before the animations, which need their
// bone parents.
void DataReaderHelper::decodeFromXml(const char* content, size_t length, _DataInfo* dataInfo)
{
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(content != nullptr ? content : "", content != nullptr ? length : 0);
    if (!parsed)
    {
        AXLOGW("{}DataReaderHelper::decodeFromXml: can't parse \"{}\" ({} at byte {})\n", dataInfo->filename,
               parsed.description(), parsed.offset);
        // Nothing is published from a text that fails to parse, even if its beginning was well
        // formed. Empty or null content ends here too, since pugixml reports a document without an
        // element as an error.
        return;
    }
    // The first node need not be an element, so others are skipped. If no element is found, root
    // is a null node: its attributes read as empty and the loops below do nothing.
    pugi::xml_node root = document.first_child();
    while (root && root.type() != pugi::node_element)
        root = root.next_sibling();
    dataInfo->xmlFormatVersion = root.attribute("version").as_float();

    XmlParentsLookup parents;
    for (pugi::xml_node a = root.child("armatures").child("armature"); a; a = a.next_sibling("armature"))
    {
        DecodeHold<ArmatureData> armature(decodeXmlArmature(a));
        // Must run while the hold still has the armature, before take() hands it to
        // publishDecoded.
        parents.addFileArmature(*armature);
        const std::string name = armature->name;
        publishDecoded(dataInfo, Kind::Armature, name, armature.take());
    }
    for (pugi::xml_node a = root.child("animations").child("animation"); a; a = a.next_sibling("animation"))
    {
        DecodeHold<AnimationData> animation(new AnimationData());
        if (const pugi::xml_attribute name = a.attribute("name"))
            animation->name = name.as_string();
        // Animations and armatures are matched by name, so an animation uses the bone parents of
        // the armature it shares its name with. The name has to be read before this lookup.
        const XmlBoneParents* boneParents = parents.find(animation->name);
        for (pugi::xml_node mov = a.child("mov"); mov; mov = mov.next_sibling("mov"))
        {
            const DecodeHold<MovementData> movement(decodeXmlMovement(mov, boneParents, dataInfo));
            animation->addMovement(movement.get());
        }
        const std::string name = animation->name;
        publishDecoded(dataInfo, Kind::Animation, name, animation.take());
    }
    for (pugi::xml_node t = root.child("TextureAtlas").child("SubTexture"); t;
         t = t.next_sibling("SubTexture"))
    {
        DecodeHold<TextureData> texture(decodeXmlTexture(t, dataInfo));
        // As with the other records, the name is copied out before take() empties the hold.
        const std::string name = texture->name;
        publishDecoded(dataInfo, Kind::Texture, name, texture.take());
    }
}

} // namespace axstudio
