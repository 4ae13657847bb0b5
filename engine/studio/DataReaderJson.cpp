// The JSON form of armature configurations: DataReaderHelper::decodeFromJson.

#include "engine/base/FileUtils.h"
#include "engine/base/JsonReader.h"
#include "engine/base/Log.h"
#include "engine/base/Utils.h"
#include "engine/base/Value.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/DataReaderHelper.h"
#include "engine/studio/DataReaderRules.h"
#include "engine/studio/DecodeHold.h"
#include "engine/studio/DictionaryHelper.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstring>

namespace axstudio
{
namespace
{

using JsonValue = ax::JsonValue;
using Kind = DataReaderHelper::_DecodedRecord::Kind;

// Colour objects apply from this version on; earlier files keep colour in element 0.
constexpr float kColorObjectVersion = 1.1f;
// Rotations of earlier files were written without unwrapping.
constexpr float kUnwrappedRotationVersion = 1.0f;

// Typed member reads with defaults. A member that is absent, null or of another kind than
// asked gives the default, so damaged files never reach RapidJSON's kind asserts. Floats and
// booleans are the JSON-era getters'; ints and texts differ from them where they are kept here.
float jsonArmatureFloat(const JsonValue& root, const char* key, float def)
{
    return DictionaryHelper::getInstance()->getFloatValue(root, key, def);
}

// The same contract as the float read: the default stands in for a member that gives no boolean.
bool jsonArmatureBool(const JsonValue& root, const char* key, bool def)
{
    return DictionaryHelper::getInstance()->getBoolValue(root, key, def);
}

// Finds a member that is present and not null. RapidJSON's FindMember may be called on objects
// alone, so a root of another kind, such as a number sitting in a bone list, is turned away first.
// The pointer leads into the document and is good only while that lives.
const JsonValue* jsonArmatureMember(const JsonValue& root, const char* key)
{
    if (!root.IsObject())
        return nullptr;
    auto it = root.FindMember(key);
    if (it == root.MemberEnd() || it->value.IsNull())
        return nullptr;
    return &it->value;
}

// Out of the int range the default, where the JSON-era getter holds the range's end.
int jsonArmatureInt(const JsonValue& root, const char* key, int def)
{
    const JsonValue* v = jsonArmatureMember(root, key);
    if (v == nullptr || !v->IsNumber())
        return def;
    // A number stored as an int needs no conversion; larger and fractional ones go through double
    // below.
    if (v->IsInt())
        return v->GetInt();
    // The cast truncates toward zero: 3.7 gives 3 and -3.7 gives -3, while 3000000000 gives the
    // default. The upper bound is exclusive because 2147483647.5 still truncates into range, and
    // the negated test sends a NaN to the default as well.
    const double d = v->GetDouble();
    // Out of int range, the conversion would be undefined.
    if (!(d >= -2147483648.0 && d < 2147483648.0))
        return def;
    return static_cast<int>(d);
}

// The member's text, or the fallback when it is not a text; texts may hold NUL bytes.
std::string jsonArmatureString(const JsonValue& root, const char* key, const std::string& def)
{
    const JsonValue* v = jsonArmatureMember(root, key);
    if (v == nullptr || !v->IsString())
        return def;
    return std::string(v->GetString(), v->GetStringLength());
}

// The array member, or an empty one.
const JsonValue& jsonArmatureArray(const JsonValue& root, const char* key)
{
    // Static because callers loop over the returned reference after this function has ended.
    static const JsonValue emptyArray(rapidjson::kArrayType);
    const JsonValue& v = DictionaryHelper::getInstance()->getSubDictionary(root, key);
    return v.IsArray() ? v : emptyArray;
}

// Fills the fields that bones and frames share. contentScale and dataFormatVersion must already be
// set in dataInfo: the first scales x and y (an x of 10 at scale 0.5 gives 5), the second decides
// where colour is looked for. Skews and scales are taken as written.
void readJsonNode(const JsonValue& json, BaseData* node, const DataReaderHelper::_DataInfo* dataInfo)
{
    node->x = jsonArmatureFloat(json, "x", 0) * dataInfo->contentScale;
    node->y = jsonArmatureFloat(json, "y", 0) * dataInfo->contentScale;
    node->zOrder = jsonArmatureInt(json, "z", 0);
    node->skewX = jsonArmatureFloat(json, "kX", 0);
    node->skewY = jsonArmatureFloat(json, "kY", 0);
    node->scaleX = jsonArmatureFloat(json, "cX", 1);
    node->scaleY = jsonArmatureFloat(json, "cY", 1);

    const JsonValue* colorDic = nullptr;
    if (dataInfo->dataFormatVersion >= kColorObjectVersion)
    {
        if (DictionaryHelper::getInstance()->checkObjectExist(json, "color"))
            colorDic = &DictionaryHelper::getInstance()->getSubDictionary(json, "color");
    }
    else if (json.IsArray() && !json.Empty())
    {
        colorDic = &json[0];
    }
    // Without a colour object the channels and colorEnabled stay as constructed. With one, a
    // channel it lacks counts as 255, so an object holding just "a" changes the opacity and leaves
    // full colour.
    if (colorDic != nullptr)
    {
        node->a = jsonArmatureInt(*colorDic, "a", 255);
        node->r = jsonArmatureInt(*colorDic, "r", 255);
        node->g = jsonArmatureInt(*colorDic, "g", 255);
        node->b = jsonArmatureInt(*colorDic, "b", 255);
        node->colorEnabled = true;
    }
}

// Builds the display class chosen by "displayType"; a missing number counts as 0. The new object
// is returned bare, so the caller has to put it in a hold or pass it on at once.
DisplayData* decodeJsonDisplay(const JsonValue& json, const DataReaderHelper::_DataInfo* dataInfo)
{
    const int displayType = jsonArmatureInt(json, "displayType", 0);
    DisplayData* displayData = nullptr;
    switch (displayType)
    {
    case static_cast<int>(DisplayKind::Sprite):
    {
        auto* sprite = new SpriteDisplayData();
        sprite->displayName = jsonArmatureString(json, "name", sprite->displayName);
        const JsonValue& skins = jsonArmatureArray(json, "skin_data");
        // Just the first skin is read. Without one, imageTransform keeps its constructed values,
        // which need not equal the defaults used here for a skin with missing members.
        if (!skins.Empty())
        {
            const JsonValue& skin = skins[0];
            BaseData& transform = sprite->imageTransform;
            transform.x = jsonArmatureFloat(skin, "x", 0) * dataInfo->contentScale;
            transform.y = jsonArmatureFloat(skin, "y", 0) * dataInfo->contentScale;
            transform.scaleX = jsonArmatureFloat(skin, "cX", 1);
            transform.scaleY = jsonArmatureFloat(skin, "cY", 1);
            transform.skewX = jsonArmatureFloat(skin, "kX", 1);
            transform.skewY = jsonArmatureFloat(skin, "kY", 1);
        }
        displayData = sprite;
        break;
    }
    case static_cast<int>(DisplayKind::Armature):
        displayData = new ArmatureDisplayData();
        displayData->displayName = jsonArmatureString(json, "name", displayData->displayName);
        break;
    case static_cast<int>(DisplayKind::Particle):
        displayData = new ParticleDisplayData();
        // The plist is named relative to the base path: with base "arm/", "fire.plist" becomes
        // "arm/fire.plist". When the member is missing or no text, displayName is left alone
        // rather than set to the bare base path.
        if (const JsonValue* plist = jsonArmatureMember(json, "plist"); plist != nullptr && plist->IsString())
            displayData->displayName =
                dataInfo->baseFilePath + std::string(plist->GetString(), plist->GetStringLength());
        break;
    // An unknown number still gets an object, so the write after the switch has something to write
    // to.
    default:
        displayData = new SpriteDisplayData();
        break;
    }
    displayData->displayType = static_cast<DisplayKind>(displayType);
    return displayData;
}

// Reads a bone with its displays in file order. The "dI" of a frame is a display index, so
// dropping or reordering entries here would make frames show the wrong display.
BoneData* decodeJsonBone(const JsonValue& json, const DataReaderHelper::_DataInfo* dataInfo)
{
    // The hold owns the new object while its parts are read; take() ends that and hands the object
    // to the caller.
    DecodeHold<BoneData> boneData(new BoneData());
    readJsonNode(json, boneData.get(), dataInfo);
    boneData->name = jsonArmatureString(json, "name", boneData->name);
    boneData->parentName = jsonArmatureString(json, "parent", boneData->parentName);
    for (const JsonValue& display : jsonArmatureArray(json, "display_data").GetArray())
    {
        const DecodeHold<DisplayData> displayData(decodeJsonDisplay(display, dataInfo));
        boneData->addDisplayData(displayData.get());
    }
    return boneData.take();
}

// Reads an armature and, as a side effect, sets the format version in dataInfo that the bone,
// frame and movement readers branch on.
ArmatureData* decodeJsonArmature(const JsonValue& json, DataReaderHelper::_DataInfo* dataInfo)
{
    DecodeHold<ArmatureData> armatureData(new ArmatureData());
    armatureData->name = jsonArmatureString(json, "name", armatureData->name);
    armatureData->version = jsonArmatureFloat(json, "version", 0.1f);
    // Must come before the bone loop, since readJsonNode picks the colour form by it. The value
    // outlives this call: animations are decoded under the version of the last armature in the
    // file.
    dataInfo->dataFormatVersion = armatureData->version;
    for (const JsonValue& bone : jsonArmatureArray(json, "bone_data").GetArray())
    {
        const DecodeHold<BoneData> boneData(decodeJsonBone(bone, dataInfo));
        armatureData->addBoneData(boneData.get());
    }
    return armatureData.take();
}

// Reads one key frame. Depending on the version the frame carries either its length or its index;
// in the first case decodeJsonMovementBone works out the index from the lengths before it.
FrameData* decodeJsonFrame(const JsonValue& json, const DataReaderHelper::_DataInfo* dataInfo)
{
    DecodeHold<FrameData> frameData(new FrameData());
    readJsonNode(json, frameData.get(), dataInfo);
    frameData->tweenEasing = jsonArmatureInt(json, "twE", 0);
    frameData->displayIndex = jsonArmatureInt(json, "dI", 0);
    frameData->blendFunc.src = ax::utils::toBackendBlendFactor(jsonArmatureInt(json, "bd_src", 1));
    frameData->blendFunc.dst = ax::utils::toBackendBlendFactor(jsonArmatureInt(json, "bd_dst", 771));
    frameData->interpolated = jsonArmatureBool(json, "tweenFrame", true);
    frameData->eventName = jsonArmatureString(json, "evt", frameData->eventName);
    // Older files give a length in "dr", and frameIndex is left for the caller to fill. From
    // combinedDataVersion on the index stands in the file as "fi", and duration keeps its
    // constructed value.
    if (dataInfo->dataFormatVersion < combinedDataVersion)
        frameData->duration = jsonArmatureInt(json, "dr", 1);
    else
        frameData->frameIndex = jsonArmatureInt(json, "fi", 0);

    // The array's own size bounds the allocation.
    const JsonValue& params = jsonArmatureArray(json, "twEP");
    // An empty or missing list leaves easingParams and easingParamCount as constructed, so no
    // zero-length array is allocated.
    if (!params.Empty())
    {
        const rapidjson::SizeType count = params.Size();
        frameData->easingParamCount = static_cast<int32_t>(count);
        // new float[] leaves its elements unset, so the loop must write each slot. An element that
        // is no number becomes 0 instead of being skipped, which keeps the later ones in place:
        // [0.5, "a", 2] gives 0.5, 0, 2.
        frameData->easingParams = new float[count];
        // Read from the array in hand: a lookup by name per element costs the frame's members.
        for (rapidjson::SizeType i = 0; i < count; ++i)
            frameData->easingParams[i] =
                params[i].IsNumber() ? static_cast<float>(params[i].GetDouble()) : 0.0f;
    }
    return frameData.take();
}

// Reads one bone's track in a movement. For older files it turns frame lengths into start indices:
// lengths 5, 3 and 4 give indices 0, 5 and 8, a bone duration of 12 and a closing frame at 12.
MovementBoneData* decodeJsonMovementBone(const JsonValue& json, const DataReaderHelper::_DataInfo* dataInfo)
{
    DecodeHold<MovementBoneData> movementBoneData(new MovementBoneData());
    movementBoneData->delay = jsonArmatureFloat(json, "dl", 0);
    movementBoneData->name = jsonArmatureString(json, "name", movementBoneData->name);

    const bool runningDurations = dataInfo->dataFormatVersion < combinedDataVersion;
    for (const JsonValue& frame : jsonArmatureArray(json, "frame_data").GetArray())
    {
        const DecodeHold<FrameData> frameData(decodeJsonFrame(frame, dataInfo));
        if (runningDurations)
        {
            // The index is taken before the length is added, because a frame starts where the ones
            // before it end.
            frameData->frameIndex = frameIndexAt(movementBoneData->duration);
            movementBoneData->duration += static_cast<float>(frameData->duration);
        }
        movementBoneData->addFrameData(frameData.get());
    }

    // Needs the whole list, as each frame is compared with the one after it. The last frame is
    // never changed by this, so the closing copy below carries the skews it had in the file.
    if (dataInfo->dataFormatVersion < kUnwrappedRotationVersion)
        unwrapFrameSkews(*movementBoneData.get());
    // With indices from the file nothing was summed, so the bone's duration is as constructed and
    // would be no valid place for a closing frame.
    if (runningDurations)
        appendClosingFrame(*movementBoneData.get());
    return movementBoneData.take();
}

// Reads one movement and its bone tracks; the frame readers below it depend on the version left in
// dataInfo by the armatures.
MovementData* decodeJsonMovement(const JsonValue& json, const DataReaderHelper::_DataInfo* dataInfo)
{
    DecodeHold<MovementData> movementData(new MovementData());
    movementData->loop = jsonArmatureBool(json, "lp", true);
    movementData->passFrames = jsonArmatureInt(json, "drTW", 0);
    movementData->transitionFrames = jsonArmatureInt(json, "to", 0);
    movementData->duration = jsonArmatureInt(json, "dr", 0);
    // "sc" counts only in a movement that also has "dr"; otherwise the scale is 1 whatever "sc"
    // says.
    movementData->scale = DictionaryHelper::getInstance()->checkObjectExist(json, "dr")
                              ? jsonArmatureFloat(json, "sc", 1)
                              : 1.0f;
    movementData->tweenEasing = jsonArmatureInt(json, "twE", 0);
    movementData->name = jsonArmatureString(json, "name", movementData->name);
    for (const JsonValue& bone : jsonArmatureArray(json, "mov_bone_data").GetArray())
    {
        const DecodeHold<MovementBoneData> movementBoneData(decodeJsonMovementBone(bone, dataInfo));
        movementData->addMovementBoneData(movementBoneData.get());
    }
    return movementData.take();
}

// Reads a texture's size, pivot and contours. Unlike the XML reader it takes the pivot as written,
// without dividing by the size, and contentScale is not applied to any of it.
TextureData* decodeJsonTexture(const JsonValue& json)
{
    DecodeHold<TextureData> textureData(new TextureData());
    textureData->name = jsonArmatureString(json, "name", textureData->name);
    textureData->width = jsonArmatureFloat(json, "width", 0);
    textureData->height = jsonArmatureFloat(json, "height", 0);
    textureData->pivotX = jsonArmatureFloat(json, "pX", 0);
    textureData->pivotY = jsonArmatureFloat(json, "pY", 0);
    for (const JsonValue& contour : jsonArmatureArray(json, "contour_data").GetArray())
    {
        const DecodeHold<ContourData> contourData(new ContourData());
        const JsonValue& vertices = jsonArmatureArray(contour, "vertex");
        // The editor writes the polygon in the opposite winding.
        for (rapidjson::SizeType i = vertices.Size(); i-- > 0;)
        {
            // The loop test has already lowered i, so the first pass reads the last vertex and the
            // final pass reads vertex 0. The index is unsigned, so a test of i >= 0 would never
            // end.
            const JsonValue& vertex = vertices[i];
            contourData->addVertex(
                ax::Vec2(jsonArmatureFloat(vertex, "x", 0), jsonArmatureFloat(vertex, "y", 0)));
        }
        textureData->addContourData(contourData.get());
    }
    return textureData.take();
}

// Handles the sprite sheets the configuration names. For an asynchronous request it merely queues
// their names; otherwise it loads them here and now.
void loadJsonSpriteSheets(const JsonValue& root, DataReaderHelper::_DataInfo* dataInfo)
{
    // A request carries its own setting, so the manager's is consulted only when there is no
    // request.
    const bool autoLoad = dataInfo->asyncRequest != nullptr
                              ? dataInfo->asyncRequest->autoLoadSpriteFile
                              : ArmatureDataManager::getInstance()->isAutoLoadSpriteFile();
    if (!autoLoad)
        return;
    for (const JsonValue& entry : jsonArmatureArray(root, "config_file_path").GetArray())
    {
        if (!entry.IsString())
            continue;
        const std::string cut =
            cutSheetExtension(std::string_view(entry.GetString(), entry.GetStringLength()));
        if (dataInfo->asyncRequest != nullptr)
        {
            // The queued name has neither base path nor extension; whoever empties the queue must
            // add both.
            dataInfo->configFileQueue.push_back(cut);
            continue;
        }
        // An entry "hero.plist" or "hero.png" is cut to "hero", and both file names are built from
        // that. The pair is skipped unless both files exist.
        const std::string plist = dataInfo->baseFilePath + cut + ".plist";
        const std::string png = dataInfo->baseFilePath + cut + ".png";
        ax::FileUtils* files = ax::FileUtils::getInstance();
        if (!files->isFileExist(plist) || !files->isFileExist(png))
            continue;
        // A particle system's plist is not a sprite sheet.
        const ax::ValueMap dict = files->getValueMapFromFile(plist);
        if (dict.find("particleLifespan") == dict.end())
            ArmatureDataManager::getInstance()->addSpriteFrameFromFile(plist, png, dataInfo->filename);
    }
}

} // namespace

// Decodes a whole file and publishes each record as soon as it is complete. The order matters: the
// content scale first, then armatures, which set the version, then the animations that are read by
// it.
void DataReaderHelper::decodeFromJson(const char* content, size_t length, _DataInfo* dataInfo)
{
    // A UTF-8 byte order mark is stepped over before parsing, as it is no part of the JSON text.
    // The length test comes before memcmp so that a shorter buffer is not read past its end.
    if (content != nullptr && length >= 3 && std::memcmp(content, "\xEF\xBB\xBF", 3) == 0)
    {
        content += 3;
        length -= 3;
    }
    ax::JsonDocument json;
    const ax::JsonReadResult read = ax::readJson(
        json, std::string_view(content != nullptr ? content : "", content != nullptr ? length : 0));
    if (!read.ok())
        AXLOGW("{}DataReaderHelper::decodeFromJson: \"{}\" is not read: {}\n", dataInfo->filename,
               read.reason());
    // After a failed read, or with a root such as a bare array, an empty object takes over. The
    // member reads below then give defaults, the loops run zero times and nothing is published.
    if (!json.IsObject())
        json.SetObject();

    dataInfo->contentScale = jsonArmatureFloat(json, "content_scale", 1);

    for (const JsonValue& armature : jsonArmatureArray(json, "armature_data").GetArray())
    {
        ArmatureData* armatureData = decodeJsonArmature(armature, dataInfo);
        publishDecoded(dataInfo, Kind::Armature, armatureData->name, armatureData);
    }
    for (const JsonValue& animation : jsonArmatureArray(json, "animation_data").GetArray())
    {
        DecodeHold<AnimationData> animationData(new AnimationData());
        animationData->name = jsonArmatureString(animation, "name", animationData->name);
        for (const JsonValue& movement : jsonArmatureArray(animation, "mov_data").GetArray())
        {
            const DecodeHold<MovementData> movementData(decodeJsonMovement(movement, dataInfo));
            animationData->addMovement(movementData.get());
        }
        // The name is copied before take(). C++ does not fix the order in which arguments are
        // evaluated, so reading it through the hold in the same call could happen after the hold
        // was emptied.
        const std::string name = animationData->name;
        publishDecoded(dataInfo, Kind::Animation, name, animationData.take());
    }
    for (const JsonValue& texture : jsonArmatureArray(json, "texture_data").GetArray())
    {
        TextureData* textureData = decodeJsonTexture(texture);
        publishDecoded(dataInfo, Kind::Texture, textureData->name, textureData);
    }
    loadJsonSpriteSheets(json, dataInfo);
}

} // namespace axstudio
