#pragma once

#include "engine/base/Geometry.h"
#include "engine/base/Object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ax
{

// One character of a BMFont file: its rectangle in the page image (pixels) and metrics.
struct BMFontDef
{
    unsigned int charId = 0;
    Rect rect;
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    int16_t xAdvance = 0;
};

struct BMFontPadding
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A parsed BMFont description file (".fnt", text or binary form).
//
// - create returns the configuration cached for that file name (exactly as passed), parsing
//   it on the first request; null when the file is empty, unreadable or damaged.
// - Lines of any length are read whole; a recognised line without one of its keys leaves
//   that field as it was. Every binary block is checked against the data: a block that runs
//   past the end or is too short for its fields makes the whole file null, with one warning.
// - The cache holds one reference to each configuration until purgeCache; fonts hold their
//   own. Main thread only.
class BMFontConfiguration : public Object
{
public:
    static BMFontConfiguration* create(std::string_view fntFile);
    // Releases every cached configuration and deletes the cache.
    static void purgeCache();

    BMFontConfiguration();
    ~BMFontConfiguration() override;

    // Both return the set of character codes met, or null.
    virtual std::set<unsigned int>* parseText(std::string_view fntFile);
    virtual std::set<unsigned int>* parseBinary(const uint8_t* data, size_t size, std::string_view fntFile);

    const std::unordered_map<unsigned int, BMFontDef>& getFontDefDictionary() const
    {
        return _fontDefDictionary;
    }
    const std::unordered_map<uint64_t, int>& getKerningDictionary() const { return _kerningDictionary; }
    std::set<unsigned int>* getCharacterSet() const { return _characterSet.get(); }
    int getCommonLineHeight() const { return _commonLineHeight; }
    const BMFontPadding& getPadding() const { return _padding; }
    const std::string& getAtlasName() const { return _atlasName; }
    int getFontSize() const { return _fontSize; }

    static uint64_t kerningKey(unsigned int first, unsigned int second)
    {
        return (static_cast<uint64_t>(first) << 32) | second;
    }

private:
    void parseTextLine(std::string_view line, std::string_view fntFile);
    std::string pagePath(std::string_view pageFile, std::string_view fntFile) const;

    std::unordered_map<unsigned int, BMFontDef> _fontDefDictionary;
    int _commonLineHeight = 0;
    BMFontPadding _padding;
    std::string _atlasName;
    std::unordered_map<uint64_t, int> _kerningDictionary;
    std::unique_ptr<std::set<unsigned int>> _characterSet;
    int _fontSize = 0;
};

} // namespace ax
