/*
 * Turns a BMFont description into character, kerning, padding and page data, and shares each
 * parsed result through a cache keyed by file name. create looks in the cache, otherwise builds an
 * object and lets parseText load the file; that method reads text line by line or passes data
 * starting with "BMF" to parseBinary. Both forms fill the same members, and a non-null character
 * set is the sign of success. Neither parser clears the dictionaries first, so an object is meant
 * to be parsed once.
 */
#include "engine/fonts/BMFontConfiguration.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <charconv>
#include <cstring>
#include <unordered_map>

namespace ax
{

namespace
{

using ConfigurationCache = std::unordered_map<std::string, BMFontConfiguration*>;

// Returned by reference so that create can fill the pointer and purgeCache can empty it. It is
// null until the first successful parse.
std::unique_ptr<ConfigurationCache>& configurationCache()
{
    static std::unique_ptr<ConfigurationCache> cache;
    return cache;
}

// The number written right after `key`, searched from `from`; on success `from` moves past
// the key, so the next key is searched after this one.
template <typename T>
bool bmfontNumberAfter(std::string_view line, std::string_view key, size_t& from, T& out)
{
    // A key is found only at or behind "from", so a line must hold its keys in the order they are
    // asked for. A failed search leaves "from" alone, and the keys after it can still be found.
    size_t p = line.find(key, from);
    if (p == std::string_view::npos)
        return false;
    p += key.size();
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t'))
        ++p;
    // std::from_chars accepts a minus for signed types but no leading plus.
    if (p < line.size() && line[p] == '+')
        ++p;
    T value{};
    // Bounded by the end of the line, so no NUL is needed. It stops at the first character that
    // does not fit, such as a space or a carriage return.
    auto [end, ec] = std::from_chars(line.data() + p, line.data() + line.size(), value);
    if (ec != std::errc())
        return false;
    // Written only on success, which lets callers pass a member directly and keep its old value
    // otherwise.
    out = value;
    from = p;
    return true;
}

// Goes through a long, so a number outside int16_t is cut to its low 16 bits instead of being
// refused: 65535 becomes -1.
bool bmfontInt16After(std::string_view line, std::string_view key, size_t& from, int16_t& out)
{
    long value = 0;
    if (!bmfontNumberAfter(line, key, from, value))
        return false;
    out = static_cast<int16_t>(value);
    return true;
}

// Low byte first: 0x34 0x12 gives 0x1234. Reading single bytes needs no alignment; the caller must
// have checked that they exist.
uint16_t readU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t readU32(const uint8_t* p)
{
    // Widened before the shift, since a byte of 0x80 or more moved up 24 bits would overflow int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The same 16 bits taken as signed, so 0xFFFE becomes -2.
int16_t readS16(const uint8_t* p)
{
    return static_cast<int16_t>(readU16(p));
}

} // namespace

// The caller gets a borrowed pointer and must retain it to keep it beyond a purge.
BMFontConfiguration* BMFontConfiguration::create(std::string_view fntFile)
{
    auto& cache = configurationCache();
    const std::string key(fntFile);
    if (cache)
    {
        auto it = cache->find(key);
        if (it != cache->end())
            return it->second;
    }

    auto* configuration = new BMFontConfiguration();
    if (!configuration->parseText(fntFile))
    {
        // A failed parse is not cached, so the next request reads the file again.
        configuration->release();
        return nullptr;
    }
    configuration->autorelease();
    if (!cache)
        cache = std::make_unique<ConfigurationCache>();
    // The cache's own reference, apart from the one that autorelease gives up later.
    configuration->retain();
    auto [it, inserted] = cache->emplace(key, configuration);
    if (!inserted)
    {
        // emplace leaves an existing entry as it is. The cache then trades its reference to the
        // old object for the new one, keeping one reference per entry.
        it->second->release();
        it->second = configuration;
    }
    return configuration;
}

void BMFontConfiguration::purgeCache()
{
    auto& cache = configurationCache();
    if (!cache)
        return;
    // Emptied before anything is released, so code run by a release finds no cache instead of a
    // map that is being walked.
    std::unique_ptr<ConfigurationCache> old = std::move(cache);
    for (auto& entry : *old)
        entry.second->release();
}

BMFontConfiguration::BMFontConfiguration() = default;
BMFontConfiguration::~BMFontConfiguration() = default;

// The page name is taken relative to the font file. If that file's full path cannot be found, the
// name as passed serves as the base.
std::string BMFontConfiguration::pagePath(std::string_view pageFile, std::string_view fntFile) const
{
    FileUtils* files = FileUtils::getInstance();
    std::string fullPath = files->fullPathForFilename(fntFile);
    return files->fullPathFromRelativeFile(pageFile, fullPath.empty() ? std::string(fntFile) : fullPath);
}

std::set<unsigned int>* BMFontConfiguration::parseText(std::string_view fntFile)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string content = files->getStringFromFile(fntFile);
    if (content.empty())
    {
        // A label over a font file that is not there would otherwise fail without a word.
        if (!files->isFileExist(fntFile))
            AXLOGW("{}BMFontConfiguration: can't find the font file \"{}\"\n", fntFile);
        return nullptr;
    }
    // content is local to this call, so the parsers must copy whatever they keep, as they do with
    // the page name.
    if (content.size() > 2 && content.compare(0, 3, "BMF") == 0)
        return parseBinary(reinterpret_cast<const uint8_t*>(content.data()), content.size(), fntFile);
    if (content[0] == '\0')
    {
        AXLOGW("{}axon: Error parsing FNTfile {}\n", fntFile);
        return nullptr;
    }

    // Must exist before the first line is parsed, because a char line inserts into it.
    _characterSet = std::make_unique<std::set<unsigned int>>();
    const std::string_view text(content);
    size_t start = 0;
    // Only text that a line feed ends is read.
    for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start))
    {
        parseTextLine(text.substr(start, end - start), fntFile);
        start = end + 1;
    }
    // Still owned by this object. Text without one recognised line gives an empty set, which
    // counts as success.
    return _characterSet.get();
}

void BMFontConfiguration::parseTextLine(std::string_view line, std::string_view fntFile)
{
    // substr clamps to the line, so a line shorter than the prefix simply compares unequal.
    auto startsWith = [line](std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; };

    if (startsWith("info face"))
    {
        size_t from = 0;
        bmfontNumberAfter(line, "size=", from, _fontSize);
        // Searched from the start of the line, so it is found even when "size=" is missing.
        size_t p = line.find("padding=");
        if (p != std::string_view::npos)
        {
            // Collected first, so an incomplete list leaves _padding untouched. For
            // "padding=1,2,3,4", "at" rests on each number just read and the next comma leads to
            // the following one; the order is top, right, bottom, left.
            int values[4];
            size_t at = p;
            bool ok = bmfontNumberAfter(line, "padding=", at, values[0]);
            for (int i = 1; ok && i < 4; ++i)
                ok = bmfontNumberAfter(line, ",", at, values[i]);
            if (ok)
            {
                _padding.top = values[0];
                _padding.right = values[1];
                _padding.bottom = values[2];
                _padding.left = values[3];
            }
        }
    }
    else if (startsWith("common lineHeight"))
    {
        size_t from = 0;
        bmfontNumberAfter(line, "lineHeight=", from, _commonLineHeight);
    }
    else if (startsWith("page id"))
    {
        size_t p = line.find("file=");
        if (p == std::string_view::npos)
            return;
        p += 5;
        // The opening quote may be missing, but without a closing one the old name stays.
        if (p < line.size() && line[p] == '"')
            ++p;
        const size_t end = line.find('"', p);
        if (end == std::string_view::npos)
            return;
        _atlasName = pagePath(line.substr(p, end - p), fntFile);
    }
    else if (startsWith("chars c"))
    {
    }
    else if (startsWith("char"))
    {
        size_t from = 0;
        unsigned int code = 0;
        // A character without a readable code is dropped. A negative id fails too, as the target
        // is unsigned.
        if (!bmfontNumberAfter(line, "id=", from, code))
            return;
        // A repeated code reuses its entry: keys present overwrite, absent ones keep the earlier
        // values.
        BMFontDef& def = _fontDefDictionary[code];
        def.charId = code;
        bmfontNumberAfter(line, "x=", from, def.rect.origin.x);
        bmfontNumberAfter(line, "y=", from, def.rect.origin.y);
        bmfontNumberAfter(line, "width=", from, def.rect.size.width);
        bmfontNumberAfter(line, "height=", from, def.rect.size.height);
        bmfontInt16After(line, "xoffset=", from, def.xOffset);
        bmfontInt16After(line, "yoffset=", from, def.yOffset);
        bmfontInt16After(line, "xadvance=", from, def.xAdvance);
        _characterSet->insert(code);
    }
    else if (startsWith("kerning first"))
    {
        size_t from = 0;
        unsigned int first = 0;
        unsigned int second = 0;
        int amount = 0;
        // Stored only when all three numbers are read; a later line for the same pair replaces the
        // amount.
        if (bmfontNumberAfter(line, "first=", from, first) &&
            bmfontNumberAfter(line, "second=", from, second) &&
            bmfontNumberAfter(line, "amount=", from, amount))
            _kerningDictionary[kerningKey(first, second)] = amount;
    }
}

std::set<unsigned int>* BMFontConfiguration::parseBinary(const uint8_t* data, size_t size,
                                                         std::string_view fntFile)
{
    // Resetting the set makes getCharacterSet null as well. Members filled by earlier blocks
    // remain, so the object should be discarded, as create does.
    auto damaged = [&](std::string_view what) -> std::set<unsigned int>*
    {
        AXLOGW("{}BMFontConfiguration: damaged binary font file \"{}\": {}\n", fntFile, what);
        _characterSet.reset();
        return nullptr;
    };
    if (!data || size < 4)
        return damaged("no version byte after the signature");

    _characterSet = std::make_unique<std::set<unsigned int>>();
    // Skips the three signature bytes and the version byte, whose value is not examined.
    size_t pos = 4;
    while (pos < size)
    {
        // pos is below size here, so the subtraction cannot wrap. A header is one type byte and a
        // four-byte length.
        if (size - pos < 5)
            return damaged("a block header is cut short");
        const uint8_t type = data[pos];
        const uint32_t length = readU32(data + pos + 1);
        pos += 5;
        // Compared with the bytes left rather than by adding to pos, so a huge length cannot
        // overflow. Past this point the whole block is readable.
        if (length > size - pos)
            return damaged("a block runs past the end of the data");
        const uint8_t* block = data + pos;

        switch (type)
        {
        case 1:
            // block[10] is the last byte read below.
            if (length < 11)
                return damaged("the info block is shorter than 11 bytes");
            _fontSize = readU16(block);
            _padding.top = block[7];
            _padding.right = block[8];
            _padding.bottom = block[9];
            _padding.left = block[10];
            break;
        case 2:
            if (length < 2)
                return damaged("the common block is shorter than 2 bytes");
            _commonLineHeight = readU16(block);
            break;
        case 3:
        {
            // The search stays within the block, and an empty block fails here too. Only the first
            // name is used.
            const void* zero = std::memchr(block, 0, length);
            if (!zero)
                return damaged("the pages block lacks its terminating zero");
            const size_t nameLength = static_cast<const uint8_t*>(zero) - block;
            _atlasName =
                pagePath(std::string_view(reinterpret_cast<const char*>(block), nameLength), fntFile);
            break;
        }
        case 4:
            // Records are 20 bytes; a remainder is ignored, so a length of 45 gives two
            // characters.
            for (uint32_t i = 0; i < length / 20; ++i)
            {
                const uint8_t* record = block + static_cast<size_t>(i) * 20;
                const unsigned int code = readU32(record);
                BMFontDef& def = _fontDefDictionary[code];
                def.charId = code;
                def.rect =
                    Rect(readU16(record + 4), readU16(record + 6), readU16(record + 8), readU16(record + 10));
                def.xOffset = readS16(record + 12);
                def.yOffset = readS16(record + 14);
                def.xAdvance = readS16(record + 16);
                _characterSet->insert(code);
            }
            break;
        case 5:
            // Each 10-byte record holds two four-byte codes and a signed amount.
            for (uint32_t i = 0; i < length / 10; ++i)
            {
                const uint8_t* record = block + static_cast<size_t>(i) * 10;
                _kerningDictionary[kerningKey(readU32(record), readU32(record + 4))] = readS16(record + 8);
            }
            break;
        // Blocks of other types are stepped over by their length.
        default:
            break;
        }
        pos += length;
    }
    return _characterSet.get();
}

} // namespace ax
