// RichText's formatting: elements into renderers, line breaking, and line placement.
#include "engine/ui/RichText.h"

#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/GLView.h"
#include "engine/base/Log.h"
#include "engine/base/StringUtils.h"
#include "engine/fonts/BitmapDC.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/FontDefinition.h"
#include "engine/fonts/Label.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/ui/RichElement.h"
#include "engine/ui/UrlTouchListenerComponent.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace ax
{
namespace ui
{

namespace
{
// A letter or digit of one byte in the C locale; everything else separates words, so each
// multi-byte character (CJK) is a word of its own.
bool richLayoutIsSeparator(const std::string& character)
{
    if (character.size() != 1)
        return true;
    const char c = character[0];
    return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
}

bool richLayoutIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool richLayoutIsSpaceCharacter(const std::string& character)
{
    return !character.empty() && richLayoutIsSpace(character[0]);
}

// The characters a pass works on: the rest of a piece, without copying it for every line.
using RichLayoutChars = std::span<const std::string>;

// The bytes of the first count characters.
std::string richLayoutPrefix(RichLayoutChars chars, int count)
{
    const size_t end = std::min(static_cast<size_t>(std::max(count, 0)), chars.size());
    size_t bytes = 0;
    for (size_t i = 0; i < end; ++i)
        bytes += chars[i].size();
    std::string text;
    text.reserve(bytes);
    for (size_t i = 0; i < end; ++i)
        text += chars[i];
    return text;
}

float richLayoutWidth(Label* label, RichLayoutChars chars, int count)
{
    label->setString(richLayoutPrefix(chars, count));
    return label->getContentSize().width;
}

int richLayoutNextWordPos(RichLayoutChars chars, int idx)
{
    const int count = static_cast<int>(chars.size());
    if (idx + 1 >= count)
        return count;
    for (int i = std::max(idx + 1, 0); i < count; ++i)
        if (richLayoutIsSeparator(chars[static_cast<size_t>(i)]))
            return i;
    return count;
}

int richLayoutPrevWordPos(RichLayoutChars chars, int idx)
{
    if (idx <= 0)
        return -1;
    const int last = std::min(idx - 2, static_cast<int>(chars.size()) - 1);
    for (int i = last; i >= 0; --i)
        if (richLayoutIsSeparator(chars[static_cast<size_t>(i)]))
            return i + 1;
    return -1;
}

// The splits search from the estimate in steps that grow twofold, then halve the last step:
// a prefix is never narrower than a shorter one, so they find what a walk of one character or
// one word at a time finds, with a number of layouts logarithmic in the distance. A walk cost
// a layout of the line per character: a line of 20,000 combining marks took seconds.
int richLayoutSplitForChar(Label* label, RichLayoutChars chars, int estimatedIdx,
                           float originalLeftSpaceWidth, float newlineWidth, size_t* layouts = nullptr)
{
    const bool startingNewLine = newlineWidth == originalLeftSpaceWidth;
    const int count = static_cast<int>(chars.size());
    int index = std::clamp(estimatedIdx, 0, count);
    const auto widthOf = [&](int length)
    {
        if (layouts)
            ++*layouts;
        return richLayoutWidth(label, chars, length);
    };

    const float width = widthOf(index);
    if (width > originalLeftSpaceWidth)
    {
        // The longest shorter prefix that fits, or -1.
        int over = index;
        int fit = -1;
        for (int step = 1; over > 0 && fit < 0; step = std::min(step, count) * 2)
        {
            const int shorter = std::max(over - step, 0);
            if (widthOf(shorter) <= originalLeftSpaceWidth)
                fit = shorter;
            else
                over = shorter;
        }
        while (fit >= 0 && over - fit > 1)
        {
            const int middle = fit + (over - fit) / 2;
            if (widthOf(middle) <= originalLeftSpaceWidth)
                fit = middle;
            else
                over = middle;
        }
        index = fit;
    }
    else if (width < originalLeftSpaceWidth)
    {
        // The first longer prefix that does not stay short of the line: kept when it fills the
        // line exactly, else the one before it; all the rest when none does.
        int below = index;
        int reached = -1;
        float reachedWidth = 0.0f;
        for (int step = 1; below < count && reached < 0; step = std::min(step, count) * 2)
        {
            const int longer = static_cast<int>(std::min<int64_t>(int64_t{below} + step, count));
            const float longerWidth = widthOf(longer);
            if (longerWidth > originalLeftSpaceWidth || longerWidth == originalLeftSpaceWidth)
            {
                reached = longer;
                reachedWidth = longerWidth;
            }
            else
                below = longer;
        }
        while (reached >= 0 && reached - below > 1)
        {
            const int middle = below + (reached - below) / 2;
            const float middleWidth = widthOf(middle);
            if (middleWidth > originalLeftSpaceWidth || middleWidth == originalLeftSpaceWidth)
            {
                reached = middle;
                reachedWidth = middleWidth;
            }
            else
                below = middle;
        }
        index = reached < 0 ? count : (reachedWidth == originalLeftSpaceWidth ? reached : below);
    }
    if (index > 0)
        return index;
    // At least one character on a line of its own, so that every pass makes progress.
    return startingNewLine ? 1 : 0;
}

// The word starts after (or before) a position, found as far as a search asks for them.
class RichLayoutWordStarts
{
public:
    RichLayoutWordStarts(RichLayoutChars chars, int from, bool forward)
        : _chars(chars), _from(from), _forward(forward)
    {
    }

    // The n-th start (from 0), or none past the last.
    std::optional<int> at(size_t n)
    {
        while (_starts.size() <= n && !_ended)
        {
            const int last = _starts.empty() ? _from : _starts.back();
            const int next =
                _forward ? richLayoutNextWordPos(_chars, last) : richLayoutPrevWordPos(_chars, last);
            if (next < 0)
                _ended = true;
            else
            {
                _starts.push_back(next);
                _ended = _forward && next == static_cast<int>(_chars.size());
            }
        }
        return n < _starts.size() ? std::optional<int>(_starts[n]) : std::nullopt;
    }

    size_t known() const { return _starts.size(); }

private:
    RichLayoutChars _chars;
    int _from;
    bool _forward;
    bool _ended = false;
    std::vector<int> _starts;
};

// The first of the starts for which stops holds, searched from the nearest; the number of
// starts when it holds for none.
template <class Stops>
size_t richLayoutFirstStart(RichLayoutWordStarts& starts, Stops stops)
{
    size_t passed = 0; // starts before this one do not stop
    size_t stopped = 0;
    bool found = false;
    for (size_t step = 1; !found; step *= 2)
    {
        const size_t candidate = passed + step - 1;
        std::optional<int> start = starts.at(candidate);
        if (!start)
        {
            // Past the last start: try the last one.
            if (starts.known() <= passed)
                return starts.known();
            const size_t last = starts.known() - 1;
            if (!stops(*starts.at(last)))
                return starts.known();
            stopped = last;
            found = true;
        }
        else if (stops(*start))
        {
            stopped = candidate;
            found = true;
        }
        else
            passed = candidate + 1;
    }
    while (stopped > passed)
    {
        const size_t middle = passed + (stopped - passed) / 2;
        if (stops(*starts.at(middle)))
            stopped = middle;
        else
            passed = middle + 1;
    }
    return stopped;
}

int richLayoutSplitForWord(Label* label, RichLayoutChars chars, int estimatedIdx,
                           float originalLeftSpaceWidth, float newlineWidth, size_t* layouts = nullptr)
{
    const bool startingNewLine = newlineWidth == originalLeftSpaceWidth;
    const int count = static_cast<int>(chars.size());
    // A word longer than the line breaks at characters, as labels do; on a line begun
    // already it moves to the next line first.
    const auto longWord = [&]
    {
        return startingNewLine ? richLayoutSplitForChar(label, chars, estimatedIdx, originalLeftSpaceWidth,
                                                        newlineWidth, layouts)
                               : 0;
    };
    if (std::none_of(chars.begin(), chars.end(), richLayoutIsSeparator))
        return longWord();
    const auto widthOf = [&](int length)
    {
        if (layouts)
            ++*layouts;
        return richLayoutWidth(label, chars, length);
    };

    int position = richLayoutNextWordPos(chars, std::clamp(estimatedIdx, 0, count));
    const float width = widthOf(position);
    if (width > originalLeftSpaceWidth)
    {
        // The nearest earlier word start that fits.
        RichLayoutWordStarts starts(chars, position, false);
        const size_t fit =
            richLayoutFirstStart(starts, [&](int start) { return widthOf(start) <= originalLeftSpaceWidth; });
        if (fit < starts.known())
            return *starts.at(fit);
        // Even the first word does not fit. Only its trailing white space past the edge keeps
        // it whole, as before; a word that is itself wider breaks at characters.
        if (starts.known() > 0)
            position = *starts.at(starts.known() - 1);
        int word = position;
        while (word > 0 && richLayoutIsSpaceCharacter(chars[static_cast<size_t>(word - 1)]))
            --word;
        if (word > 0 && word < position && widthOf(word) <= originalLeftSpaceWidth)
            return startingNewLine ? position : 0;
        return longWord();
    }
    if (width < originalLeftSpaceWidth)
    {
        // The nearest later word start that does not stay short of the line: kept when it
        // fills the line exactly, else the one before it; all the rest when none does.
        RichLayoutWordStarts starts(chars, position, true);
        const size_t reached = richLayoutFirstStart(starts, [&](int start)
                                                    { return !(widthOf(start) < originalLeftSpaceWidth); });
        if (reached >= starts.known())
            return count;
        // The search's last measure need not be of the start it found: measure that again.
        const float longer = widthOf(*starts.at(reached));
        if (longer > originalLeftSpaceWidth)
            return reached == 0 ? position : *starts.at(reached - 1);
        return *starts.at(reached);
    }
    return position;
}

// The one code point of a well-formed character, or 0.
char32_t richLayoutCodePoint(const std::string& character)
{
    const auto* p = reinterpret_cast<const unsigned char*>(character.data());
    switch (character.size())
    {
    case 1:
        return p[0];
    case 2:
        return (char32_t{p[0] & 0x1Fu} << 6) | (p[1] & 0x3Fu);
    case 3:
        return (char32_t{p[0] & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
    case 4:
        return (char32_t{p[0] & 0x07u} << 18) | (char32_t{p[1] & 0x3Fu} << 12) |
               (char32_t{p[2] & 0x3Fu} << 6) | (p[3] & 0x3Fu);
    default:
        return 0;
    }
}

// Chinese line-break rules on a split: a closing mark never starts the next line and an
// opening mark never ends this one; the character before (the word, per word) moves to the
// next line with it. A line that would keep nothing keeps the split when it is a new line
// (a line one character wide still breaks), and moves to the next line otherwise.
int richLayoutKeepMarks(RichLayoutChars chars, int kept, bool perWord, bool startingNewLine)
{
    const int count = static_cast<int>(chars.size());
    if (kept <= 0 || kept >= count)
        return kept;
    const auto forbidden = [&](int k)
    {
        return StringUtils::isLineStartForbidden(richLayoutCodePoint(chars[static_cast<size_t>(k)])) ||
               StringUtils::isLineEndForbidden(richLayoutCodePoint(chars[static_cast<size_t>(k - 1)]));
    };
    int k = kept;
    while (k > 0 && forbidden(k))
    {
        --k;
        if (perWord)
            while (k > 0 && !richLayoutIsSeparator(chars[static_cast<size_t>(k - 1)]) &&
                   !richLayoutIsSeparator(chars[static_cast<size_t>(k)]))
                --k;
    }
    if (k > 0)
        return k;
    return startingNewLine ? kept : 0;
}

// The split a pass estimates for a rest of count characters and the given width: a share of
// the characters as the free width is of the rest's width, or by font size where the label of
// the rest measured nothing. It only grows or only shrinks with the width.
int richLayoutEstimate(float left, double width, float fontSize, int count)
{
    const double estimate =
        width > 0.0 ? static_cast<double>(left) / width * count : static_cast<double>(left) / fontSize;
    // A negative free width, a zero font size or a NaN keep nothing by estimate.
    return !(estimate > 0.0) ? 0 : (estimate >= count ? count : static_cast<int>(estimate));
}

// The widths of the rests of one piece, read off one label of the whole piece, so that a pass
// need not lay out all the remaining text again to estimate its split. A TrueType width is
// known only to within an error bound; a system-font width is a sum of whole-pixel advances,
// exact up to the scaling to the view. A pass uses a width only when every width inside the
// bound gives the same estimate and the same "does not fit" answer as the label of the rest
// would, and lays that label out otherwise.
class RichLayoutRestWidths
{
public:
    // Reads the label, which holds exactly the piece, before anything changes its text.
    void read(Label* label, RichLayoutChars chars)
    {
        _pens.clear();
        _pixelPens.clear();
        if (!label)
            return;
        if (label->getLabelType() == LabelType::STRING_TEXTURE)
            readSystemFont(label, chars);
        else if (label->getLabelType() == LabelType::TTF && label->getFontAtlas())
            readTrueType(label, chars);
    }

    // Checks the label of the rest from first that a pass laid out after all: the view's
    // scaling of system-font widths counts only once a label that was not refused agrees.
    void check(Label* label, size_t first)
    {
        if (_pixelPens.empty() || _scaleChecked || !label || first >= _pixelPens.size() - 1)
            return;
        const std::optional<double> predicted = systemFontWidth(_pixelPens.back() - _pixelPens[first]);
        if (predicted && *predicted == 0.0)
            return;
        if (!predicted || !systemFontAgrees(label->getContentSize().width, *predicted))
        {
            _pixelPens.clear();
            return;
        }
        _scaleChecked = true;
    }

    // The estimate of a pass over the rest from first to the end, when the widths prove it
    // equal to the one the label of the rest gives and that rest does not fit in left.
    std::optional<int> provenEstimate(size_t first, float left, float fontSize) const
    {
        if (!std::isfinite(left))
            return std::nullopt;
        if (!_pixelPens.empty())
            return provenSystemFontEstimate(first, left, fontSize);
        return provenTrueTypeEstimate(first, left);
    }

private:
    void readTrueType(Label* label, RichLayoutChars chars)
    {
        const size_t count = chars.size();
        const float visible = label->getContentSize().width;
        const float internal = label->Node::getContentSize().width;
        const auto& letters = label->getLettersInfo();
        if (!(internal > 0.0f) || !std::isfinite(visible) || !(visible > 0.0f) ||
            label->getStringLength() != static_cast<int>(count) || letters.size() < count)
            return;
        Director* director = Director::getInstance();
        const double csf = director ? director->getContentScaleFactor() : 1.0;
        const double fontScale = label->getBMFontScale();
        if (!(csf > 0.0) || !std::isfinite(csf) || !std::isfinite(fontScale))
            return;
        const auto& definitions = label->getFontAtlas()->getLetterDefinitions();

        // The pen position before each character, in the label's own units: a letter's cell
        // starts at its bearing after the pen; characters without a cell take no room.
        std::vector<double> pens(count + 1, static_cast<double>(internal));
        double largest = static_cast<double>(internal);
        std::u32string decoded;
        // Whole advances and bearings at scale 1 add up without rounding in the label's floats.
        const float kerning = label->getAdditionalKerning();
        bool whole = fontScale == 1.0 && csf == 1.0 && std::trunc(kerning) == kerning;
        for (size_t i = count; i-- > 0;)
        {
            const std::string& character = chars[i];
            // Back space and carriage return change the advances around them.
            if (character == "\b" || character == "\r")
                return;
            decoded.clear();
            if (!StringUtils::UTF8ToUTF32(character, decoded) || decoded.size() != 1 ||
                decoded[0] != letters[i].utf32Char)
                return;
            const char32_t key = decoded[0] == 0x00A0 ? U' ' : decoded[0];
            const auto definition = definitions.find(key);
            if (definition == definitions.end() || !definition->second.valid)
            {
                pens[i] = pens[i + 1];
                continue;
            }
            whole = whole && std::trunc(definition->second.xAdvance) == definition->second.xAdvance &&
                    std::trunc(definition->second.offsetX) == definition->second.offsetX;
            const double bearing = fontScale * static_cast<double>(definition->second.offsetX) / csf;
            pens[i] = static_cast<double>(letters[i].positionX) - bearing;
            largest =
                std::max({largest, std::abs(pens[i]), std::abs(static_cast<double>(letters[i].positionX))});
        }
        if (!std::isfinite(largest))
            return;
        _pens = std::move(pens);
        _scale = static_cast<double>(visible) / static_cast<double>(internal);
        _largest = largest * std::max(csf, 1.0);
        _exact = whole && 2.0 * _largest < 16777216.0;
    }

    std::optional<int> provenTrueTypeEstimate(size_t first, float left) const
    {
        if (_pens.empty() || first >= _pens.size() - 1)
            return std::nullopt;
        const size_t count = _pens.size() - 1 - first;
        const double width = (_pens.back() - _pens[first]) * _scale;
        // Each float addition of the label's pen, in the whole piece and in the label of the
        // rest alike, is off by at most half a unit in the last place of the largest pen;
        // the divisions and this arithmetic add a few more. Twice that, and a thousandth.
        // Whole advances make those additions exact, leaving the scaling to the view.
        constexpr double kUnit = 1.0 / 16777216.0;
        const double additions = _exact ? 0.0 : 2.0 * static_cast<double>(count);
        const double bound = 2.0 * ((additions + 16.0) * _largest * kUnit * _scale + 1e-3);
        const double low = width - bound;
        const double high = width + bound;
        if (!(low > 0.0) || !(std::ceil(low) > std::ceil(static_cast<double>(left))))
            return std::nullopt;
        // Both widths are positive: the font size plays no part.
        const int atLow = richLayoutEstimate(left, low, 1.0f, static_cast<int>(count));
        if (atLow != richLayoutEstimate(left, high, 1.0f, static_cast<int>(count)))
            return std::nullopt;
        return atLow;
    }

    // A system-font label of one line is as wide as the sum of its characters' whole-pixel
    // advances: the rasteriser neither kerns nor shapes, and each character is measured here
    // alone, once, the way the label measures its text. The label measures 0 where that
    // bitmap or texture would be too large. A carriage return (a new line), an ill-formed
    // character, a shrinking or boxed label, or a label whose width disagrees with the sum
    // leave the piece to the full label.
    void readSystemFont(Label* label, RichLayoutChars chars)
    {
        const size_t count = chars.size();
        const FontDefinition definition = label->getFontDefinition();
        if (count == 0 || definition.fontDimensions.width != 0.0f ||
            definition.fontDimensions.height != 0.0f || definition.overflow == 2 ||
            label->getStringLength() != static_cast<int>(count))
            return;
        Director* director = Director::getInstance();
        auto* driver = backend::DriverBase::getInstance();
        if (!director || !driver)
            return;
        const float csf = director->getContentScaleFactor();
        const GLView* view = director->getGLView();
        const float zoom = view ? view->getScaleSizeZoom() : 1.0f;
        const double pixelSize = static_cast<double>(definition.fontSize) * csf;
        if (!(csf > 0.0f) || !std::isfinite(csf) || !(zoom > 0.0f) || !std::isfinite(zoom) ||
            !(std::fabs(pixelSize) <= static_cast<double>(BitmapDC::kMaxFontSize)))
            return;
        const int fontSize = static_cast<int>(pixelSize);
        BitmapDC& dc = BitmapDC::getInstance();
        // The stock font standing in for a missing one logs on every drawing: left as it is.
        if (!dc.setFont(definition.fontName, fontSize, false))
            return;

        std::unordered_map<std::string, int> advances;
        std::vector<int64_t> pens(count + 1, 0);
        int lineHeight = 0;
        std::u32string decoded;
        for (size_t i = 0; i < count; ++i)
        {
            const std::string& character = chars[i];
            auto found = advances.find(character);
            if (found == advances.end())
            {
                decoded.clear();
                if (character == "\r" || !StringUtils::UTF8ToUTF32(character, decoded) || decoded.size() != 1)
                    return;
                // As drawn: an ampersand is doubled so that it shows instead of marking a prefix.
                std::u16string wide;
                if (!StringUtils::UTF8ToUTF16(character, wide))
                    return;
                if (wide == u"&")
                    wide = u"&&";
                const BitmapDCSize size =
                    dc.sizeWithText(wide, 0, definition.fontName, fontSize, 0, 0, definition.enableWrap, 0);
                if (size.width < 0 || size.height <= 0 || (lineHeight != 0 && size.height != lineHeight))
                    return;
                lineHeight = size.height;
                found = advances.emplace(character, size.width).first;
            }
            pens[i + 1] = pens[i] + found->second;
        }
        _pixelPens = std::move(pens);
        _lineHeight = lineHeight;
        _maxTextureSize = driver->getMaxTextureSize();
        _pixelScale = static_cast<double>(zoom) / static_cast<double>(csf);

        // The label of the piece checks the model: 0 for both, or the same width, which also
        // checks the scaling; a refused label leaves that to the first label of a rest that
        // is not refused.
        const float visible = label->getContentSize().width;
        const std::optional<double> predicted = systemFontWidth(_pixelPens.back());
        _scaleChecked = predicted && *predicted != 0.0;
        if (!predicted || (*predicted == 0.0 ? visible != 0.0f : !systemFontAgrees(visible, *predicted)))
            _pixelPens.clear();
    }

    static bool systemFontAgrees(float visible, double predicted)
    {
        return std::fabs(static_cast<double>(visible) - predicted) <= systemFontBound(predicted);
    }

    // The width the label of a rest of the given pixel width measures: 0 where its bitmap or
    // its texture is refused; none where no bitmap is made at all.
    std::optional<double> systemFontWidth(int64_t pixels) const
    {
        if (pixels <= 0 || _lineHeight <= 0)
            return std::nullopt;
        const int64_t height = _lineHeight;
        if (pixels > BitmapDC::kMaxBitmapSide || height > BitmapDC::kMaxBitmapSide ||
            pixels * height > BitmapDC::kMaxBitmapPixels || pixels > _maxTextureSize ||
            height > _maxTextureSize)
            return 0.0;
        return static_cast<double>(pixels) * _pixelScale;
    }

    // The view's scaling rounds a few times in floats; a millionth covers them.
    static double systemFontBound(double width) { return width * 1e-6 + 1e-3; }

    std::optional<int> provenSystemFontEstimate(size_t first, float left, float fontSize) const
    {
        if (first >= _pixelPens.size() - 1)
            return std::nullopt;
        const int count = static_cast<int>(_pixelPens.size() - 1 - first);
        const std::optional<double> width = systemFontWidth(_pixelPens.back() - _pixelPens[first]);
        if (!width)
            return std::nullopt;
        // A refused label measures 0 and so never fits.
        if (*width == 0.0)
            return richLayoutEstimate(left, 0.0, fontSize, count);
        if (!_scaleChecked)
            return std::nullopt;
        const double low = *width - systemFontBound(*width);
        const double high = *width + systemFontBound(*width);
        if (!(low > 0.0) || !(std::ceil(low) > std::ceil(static_cast<double>(left))))
            return std::nullopt;
        const int atLow = richLayoutEstimate(left, low, fontSize, count);
        if (atLow != richLayoutEstimate(left, high, fontSize, count))
            return std::nullopt;
        return atLow;
    }

    std::vector<double> _pens;
    double _scale = 1.0;
    double _largest = 0.0;
    bool _exact = false;

    // The pixel pen before each character of a system-font piece; empty for a TrueType one.
    std::vector<int64_t> _pixelPens;
    int _lineHeight = 0;
    int64_t _maxTextureSize = 0;
    double _pixelScale = 1.0;
    bool _scaleChecked = false;
};

// What the texts of one formatting may make in textures, in pixels of glyph cells: a cell
// is the font size squared. A TrueType glyph is drawn once into its atlas whatever the number
// of times it shows; each system-font character is drawn into its line's own texture. The
// sizes come from mark-up and scripts: 16 spans of a huge size must not take gigabytes.
class RichLayoutTextureBudget
{
public:
    // About 128 MiB of RGBA textures; 100,000 characters at 16 points take a fifth of it.
    static constexpr double kMaxPixels = 8192.0 * 4096.0;

    // Counts the text's cells; false, with one line for the first refusal of a formatting,
    // when they would pass the budget.
    bool take(const RichElementText& text, bool ttf)
    {
        const double size = std::fabs(static_cast<double>(text.getFontSize()));
        // Sizes that are no number or infinite are refused by the label itself.
        if (!std::isfinite(size) || size == 0.0)
            return true;
        // Each outline size and the glow's distance field make an atlas of their own, and an
        // outline widens every cell by its size on each side, up to the largest a label takes
        // (a larger one is drawn without outline).
        const uint32_t flags = text.getFlags();
        const bool glow = ttf && (flags & RichElementText::GLOW_FLAG) != 0;
        const double outline = ttf && !glow && (flags & RichElementText::OUTLINE_FLAG) != 0
                                   ? std::max(text.getOutlineSize(), 0)
                                   : 0.0;
        const double widening =
            2.0 * std::min(outline, static_cast<double>(FontAtlasCache::MaxOutlinePixels));
        const double cell = (size + widening) * (size + widening);
        double cells = 0.0;
        const std::string& bytes = text.getText();
        Glyphs* glyphs = nullptr;
        if (ttf)
        {
            std::string key = text.getFontName();
            key.push_back('\0');
            key += std::to_string(size);
            key.push_back('\0');
            key += glow ? "glow" : std::to_string(outline);
            glyphs = &_glyphs[key];
        }
        for (size_t i = 0; i < bytes.size();)
        {
            // One character: a byte and the continuation bytes after it.
            uint32_t code = static_cast<unsigned char>(bytes[i]);
            size_t next = i + 1;
            while (next < bytes.size() && next - i < 4 &&
                   (static_cast<unsigned char>(bytes[next]) & 0xC0) == 0x80)
                code = (code << 8) | static_cast<unsigned char>(bytes[next++]);
            i = next;
            if (!glyphs)
                cells += 1.0;
            else if (code < 128 ? !glyphs->ascii.test(code) : !glyphs->others.contains(code))
            {
                if (code < 128)
                    glyphs->ascii.set(code);
                else
                    glyphs->others.insert(code);
                cells += 1.0;
            }
        }
        if (_pixels + cells * cell <= kMaxPixels)
        {
            _pixels += cells * cell;
            return true;
        }
        if (!_logged)
        {
            _logged = true;
            AXLOGW("{}RichText::formatText: the text \"{}\" at size {} passes the texture budget of {} "
                   "pixels; it is left out\n",
                   bytes.substr(0, 32), text.getFontSize(), kMaxPixels);
        }
        return false;
    }

private:
    struct Glyphs
    {
        std::bitset<128> ascii;
        std::unordered_set<uint32_t> others;
    };
    std::unordered_map<std::string, Glyphs> _glyphs;
    double _pixels = 0.0;
    bool _logged = false;
};

Vec2 richLayoutAnchor(int verticalAlignment)
{
    switch (static_cast<RichText::VerticalAlignment>(verticalAlignment))
    {
    case RichText::VerticalAlignment::TOP:
        return Vec2(0.0f, 1.0f);
    case RichText::VerticalAlignment::CENTER:
        return Vec2(0.0f, 0.5f);
    default:
        return Vec2(0.0f, 0.0f);
    }
}

float richLayoutY(int verticalAlignment, float y, float height)
{
    switch (static_cast<RichText::VerticalAlignment>(verticalAlignment))
    {
    case RichText::VerticalAlignment::TOP:
        return y + height;
    case RichText::VerticalAlignment::CENTER:
        return y + height * 0.5f;
    default:
        return y;
    }
}

// The lines of a text the way a line reader takes them: no piece for an empty text and none
// after a final line feed.
std::vector<std::string_view> richLayoutPieces(std::string_view text)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start < text.size())
    {
        const size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos)
        {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, feed - start));
        start = feed + 1;
    }
    return pieces;
}
} // namespace

void RichText::adaptRenderers()
{
    formatText(false);
}

float RichText::lineWidth() const
{
    // A NaN width would never compare equal to the free width of a fresh line, and the
    // split searches would then keep nothing on every line for ever.
    return std::isnan(_customSize.width) ? 0.0f : _customSize.width;
}

void RichText::releaseLineRenderers()
{
    std::vector<std::vector<Node*>> lines;
    lines.swap(_elementRenders);
    for (auto& line : lines)
        for (Node* node : line)
            node->release();
}

void RichText::formatText(bool force)
{
    _formatTextDirty = _formatTextDirty || force;
    if (!_formatTextDirty)
        return;

    removeAllProtectedChildren();
    releaseLineRenderers();
    _lineHeights.clear();
    _lastTextLabel = nullptr;
    _lastTextMaker = nullptr;
    _restLayouts = 0;
    _splitLayouts = 0;
    addNewLine();

    RichLayoutTextureBudget budget;
    for (RichElement* element : _richElements)
    {
        switch (element->getType())
        {
        case RichElement::Type::TEXT:
        {
            auto* text = static_cast<RichElementText*>(element);
            if (!budget.take(*text, FileUtils::getInstance()->isFileExist(text->getFontName())))
                break;
            if (!_ignoreSize)
            {
                handleTextRenderer(text->getText(), text->getFontName(), text->getFontSize(),
                                   text->getColor(), text->getOpacity(), text->getFlags(), text->getUrl(),
                                   text->getOutlineColor(), text->getOutlineSize(), text->getShadowColor(),
                                   text->getShadowOffset(), text->getShadowBlurRadius(), text->getGlowColor(),
                                   text->getId());
                break;
            }
            Label* label = makeTextLabel(
                text->getText(), FileUtils::getInstance()->isFileExist(text->getFontName()),
                text->getFontName(), text->getFontSize(), text->getColor(), text->getFlags(), text->getUrl(),
                text->getOutlineColor(), text->getOutlineSize(), text->getShadowColor(),
                text->getShadowOffset(), text->getShadowBlurRadius(), text->getGlowColor());
            if (!label)
                break;
            label->setName(text->getId());
            label->setOpacity(text->getOpacity());
            pushToContainer(label);
            break;
        }
        case RichElement::Type::IMAGE:
        {
            auto* image = static_cast<RichElementImage*>(element);
            if (!_ignoreSize)
            {
                handleImageRenderer(image->getFilePath(), image->getTextureType(), image->getColor(),
                                    image->getOpacity(), image->getWidth(), image->getHeight(),
                                    image->getUrl(), image->getScaleX(), image->getScaleY(), image->getId());
                break;
            }
            Sprite* sprite = image->getTextureType() == Widget::TextureResType::LOCAL
                                 ? Sprite::create(image->getFilePath())
                                 : Sprite::createWithSpriteFrameName(image->getFilePath());
            if (!sprite)
                break;
            if (image->getWidth() != -1 || image->getHeight() != -1)
            {
                const Size size = sprite->getContentSize();
                const float scaleX = image->getWidth() != -1 ? static_cast<float>(image->getWidth()) /
                                                                   size.width * image->getScaleX()
                                                             : image->getScaleX();
                const float scaleY = image->getHeight() != -1 ? static_cast<float>(image->getHeight()) /
                                                                    size.height * image->getScaleY()
                                                              : image->getScaleY();
                sprite->setScaleX(scaleX);
                sprite->setScaleY(scaleY);
                sprite->setContentSize(Size(size.width * scaleX, size.height * scaleY));
                addUrlComponent(sprite, image->getUrl());
                sprite->setColor(image->getColor());
                sprite->setName(image->getId());
            }
            sprite->setOpacity(image->getOpacity());
            pushToContainer(sprite);
            break;
        }
        case RichElement::Type::CUSTOM:
        {
            auto* custom = static_cast<RichElementCustomNode*>(element);
            Node* node = custom->getCustomNode();
            if (!node)
            {
                AXLOGW("{}RichText::formatText: custom element without a node skipped\n");
                break;
            }
            if (!_ignoreSize)
            {
                handleCustomRenderer(node, custom->getId());
                break;
            }
            node->setColor(custom->getColor());
            node->setOpacity(custom->getOpacity());
            pushToContainer(node);
            break;
        }
        case RichElement::Type::NEWLINE:
            addNewLine(static_cast<RichElementNewLine*>(element)->getQuantity());
            break;
        }
    }

    formatRenderers();
    _formatTextDirty = false;
}

Label* RichText::makeTextLabel(std::string_view text, bool ttf, std::string_view fontName, float fontSize,
                               const Color3B& color, uint32_t flags, std::string_view url,
                               const Color3B& outlineColor, int outlineSize, const Color3B& shadowColor,
                               const Vec2& shadowOffset, int shadowBlurRadius, const Color3B& glowColor)
{
    Label* label = ttf ? Label::createWithTTF(text, fontName, fontSize, Size(), TextHAlignment::LEFT,
                                              TextVAlignment::TOP)
                       : Label::createWithSystemFont(text, fontName, fontSize, Size(), TextHAlignment::LEFT,
                                                     TextVAlignment::TOP);
    if (!label)
        return nullptr;
    if (flags & RichElementText::ITALICS_FLAG)
        label->enableItalics();
    if (flags & RichElementText::BOLD_FLAG)
        label->enableBold();
    if (flags & RichElementText::UNDERLINE_FLAG)
        label->enableUnderline();
    if (flags & RichElementText::STRIKETHROUGH_FLAG)
        label->enableStrikethrough();
    if (flags & RichElementText::URL_FLAG)
        addUrlComponent(label, url);
    if (flags & RichElementText::OUTLINE_FLAG)
        label->enableOutline(Color4B(outlineColor.r, outlineColor.g, outlineColor.b, 255), outlineSize);
    if (flags & RichElementText::SHADOW_FLAG)
        label->enableShadow(Color4B(shadowColor.r, shadowColor.g, shadowColor.b, 255), Size(shadowOffset),
                            shadowBlurRadius);
    if (flags & RichElementText::GLOW_FLAG)
        label->enableGlow(Color4B(glowColor.r, glowColor.g, glowColor.b, 255));
    label->setTextColor(Color4B(color.r, color.g, color.b, 255));
    return label;
}

void RichText::addUrlComponent(Node* renderer, std::string_view url)
{
    auto* component = UrlTouchListenerComponent::create(renderer, url,
                                                        [this](std::string_view target) { openUrl(target); });
    if (component)
        renderer->addComponent(component);
}

void RichText::addNewLine(int quantity)
{
    // The count comes from elements that scripts make; each line costs memory at once.
    static constexpr int kMaxLineBreaks = 4096;
    if (quantity > kMaxLineBreaks)
    {
        AXLOGW("{}RichText::addNewLine: {} line breaks cut to {}\n", quantity, kMaxLineBreaks);
        quantity = kMaxLineBreaks;
    }
    const int lines = std::max(quantity, 1);
    for (int i = 0; i < lines; ++i)
    {
        _leftSpaceWidth = lineWidth();
        _elementRenders.emplace_back();
        _lineHeights.push_back(0.0f);
    }
}

void RichText::pushToContainer(Node* renderer)
{
    if (_elementRenders.empty())
        return;
    renderer->retain();
    _elementRenders.back().push_back(renderer);
}

Label* RichText::carryMarkedTail(const std::string& next, bool perWord)
{
    if (_elementRenders.empty() || _elementRenders.back().empty() || !_lastTextLabel || !_lastTextMaker ||
        _elementRenders.back().back() != _lastTextLabel)
        return nullptr;
    auto* last = static_cast<Label*>(_lastTextLabel);
    // Most breaks are allowed: read the last character alone before splitting the text.
    const std::string& whole = last->getString();
    size_t lastStart = whole.size();
    while (lastStart > 0 && (static_cast<unsigned char>(whole[lastStart - 1]) & 0xC0) == 0x80)
        --lastStart;
    if (lastStart > 0)
        --lastStart;
    const std::string lastCharacter = whole.substr(lastStart);
    if (lastCharacter.empty() || richLayoutIsSpaceCharacter(lastCharacter) ||
        richLayoutIsSpaceCharacter(next) ||
        !(StringUtils::isLineStartForbidden(richLayoutCodePoint(next)) ||
          StringUtils::isLineEndForbidden(richLayoutCodePoint(lastCharacter))))
        return nullptr;
    const StringUtils::StringUTF8 text(whole);
    const RichLayoutChars chars(text.getString());
    const int count = static_cast<int>(chars.size());
    // A break at white space is a break the rules allow.
    if (count == 0 || richLayoutIsSpaceCharacter(chars.back()) || richLayoutIsSpaceCharacter(next))
        return nullptr;
    const auto forbidden = [&](int k)
    {
        const std::string& after = k < count ? chars[static_cast<size_t>(k)] : next;
        return StringUtils::isLineStartForbidden(richLayoutCodePoint(after)) ||
               StringUtils::isLineEndForbidden(richLayoutCodePoint(chars[static_cast<size_t>(k - 1)]));
    };
    int k = count;
    while (k > 0 && forbidden(k))
    {
        --k;
        if (perWord)
            while (k > 0 && !richLayoutIsSeparator(chars[static_cast<size_t>(k - 1)]) &&
                   !richLayoutIsSeparator(chars[static_cast<size_t>(k)]))
                --k;
    }
    if (k == count)
        return nullptr;
    std::vector<Node*>& line = _elementRenders.back();
    if (k == 0)
    {
        // The whole label goes, as long as the line keeps something before it.
        if (line.size() < 2)
            return nullptr;
        line.pop_back();
        _lastTextLabel = nullptr;
        last->autorelease(); // the line's reference, given to the caller's next line
        return last;
    }
    Label* tail = _lastTextMaker(richLayoutPrefix(chars.subspan(static_cast<size_t>(k)), count - k));
    if (!tail)
        return nullptr;
    tail->setName(last->getName());
    last->setString(richLayoutPrefix(chars, k));
    return tail;
}

void RichText::handleTextRenderer(std::string_view text, std::string_view fontName, float fontSize,
                                  const Color3B& color, uint8_t opacity, uint32_t flags, std::string_view url,
                                  const Color3B& outlineColor, int outlineSize, const Color3B& shadowColor,
                                  const Vec2& shadowOffset, int shadowBlurRadius, const Color3B& glowColor,
                                  std::string_view id)
{
    const bool ttf = FileUtils::getInstance()->isFileExist(fontName);
    const int wrapMode = getWrapMode();
    bool named = false;
    const auto maker = [this, ttf, font = std::string(fontName), fontSize, color, opacity, flags,
                        link = std::string(url), outlineColor, outlineSize, shadowColor, shadowOffset,
                        shadowBlurRadius, glowColor](std::string_view part) -> Label*
    {
        Label* label = makeTextLabel(part, ttf, font, fontSize, color, flags, link, outlineColor, outlineSize,
                                     shadowColor, shadowOffset, shadowBlurRadius, glowColor);
        if (label)
            label->setOpacity(opacity);
        return label;
    };
    bool makerSet = false;
    const auto placed = [&](Label* label)
    {
        pushToContainer(label);
        _lastTextLabel = label;
        if (!makerSet)
        {
            _lastTextMaker = maker;
            makerSet = true;
        }
    };
    // Characters a closing mark took from the line before, placed first on the next line.
    Label* carried = nullptr;

    const std::vector<std::string_view> pieces = richLayoutPieces(text);
    for (size_t pieceIndex = 0; pieceIndex < pieces.size(); ++pieceIndex)
    {
        if (pieceIndex > 0)
        {
            addNewLine();
            _lineHeights.back() = fontSize;
        }
        if (pieces[pieceIndex].empty())
            continue;

        StringUtils::StringUTF8 piece(pieces[pieceIndex]);
        if (piece.length() == 0)
        {
            // Ill-formed text (a message cut at a byte limit) draws its valid part, with
            // U+FFFD for each bad sequence, as labels do.
            std::u32string decoded;
            const size_t replaced = StringUtils::UTF8ToUTF32Replacing(pieces[pieceIndex], decoded);
            std::string valid;
            if (replaced != 0 && StringUtils::UTF32ToUTF8(decoded, valid))
            {
                AXLOGW("{}RichText: text element '{}' of {} bytes has {} ill-formed UTF-8 sequence(s); each "
                       "is drawn as U+FFFD\n",
                       id, pieces[pieceIndex].size(), replaced);
                piece.replace(valid);
            }
        }
        RichLayoutChars remaining(piece.getString());
        RichLayoutRestWidths restWidths;
        int previousKept = 0;
        for (bool firstPass = true; !remaining.empty(); firstPass = false)
        {
            if (!firstPass)
            {
                addNewLine();
                _lineHeights.back() = fontSize;
                if (carried)
                {
                    placed(carried);
                    _leftSpaceWidth -= carried->getContentSize().width;
                    carried = nullptr;
                }
            }
            const int count = static_cast<int>(remaining.size());
            const size_t first = static_cast<size_t>(remaining.data() - piece.getString().data());
            // The split searches set the label's text before they measure it.
            const std::optional<int> proven =
                firstPass ? std::nullopt : restWidths.provenEstimate(first, _leftSpaceWidth, fontSize);
            // Without a proven estimate, a pass measures a prefix that overflows the line,
            // growing it twofold from twice the last line, and all the rest only when no shorter
            // prefix overflows: its cost follows the line it makes. The first pass measures the
            // whole piece, which the widths of the rests are read off.
            int probe = proven ? 0 : firstPass ? count : std::min(count, std::max(2 * previousKept, 8));
            Label* label = makeTextLabel(richLayoutPrefix(remaining, probe), ttf, fontName, fontSize, color,
                                         flags, url, outlineColor, outlineSize, shadowColor, shadowOffset,
                                         shadowBlurRadius, glowColor);
            if (!label)
                break;
            label->setOpacity(opacity);
            if (!named && !id.empty())
            {
                label->setName(id);
                named = true;
            }

            int estimated = 0;
            if (proven)
                estimated = *proven;
            else
            {
                float width = label->getContentSize().width;
                while (probe < count && !(std::ceil(width) > std::ceil(_leftSpaceWidth)))
                {
                    probe = probe > count / 2 ? count : 2 * probe;
                    label->setString(richLayoutPrefix(remaining, probe));
                    width = label->getContentSize().width;
                }
                if (probe == count)
                {
                    ++_restLayouts;
                    if (firstPass)
                        restWidths.read(label, remaining);
                    else
                        restWidths.check(label, first);
                    if (width > 0.0f && std::ceil(width) <= std::ceil(_leftSpaceWidth))
                    {
                        _leftSpaceWidth -= width;
                        placed(label);
                        break;
                    }
                }
                estimated = richLayoutEstimate(_leftSpaceWidth, width, fontSize, probe);
            }
            const int split = wrapMode == WRAP_PER_WORD
                                  ? richLayoutSplitForWord(label, remaining, estimated, _leftSpaceWidth,
                                                           lineWidth(), &_splitLayouts)
                                  : richLayoutSplitForChar(label, remaining, estimated, _leftSpaceWidth,
                                                           lineWidth(), &_splitLayouts);
            const int kept = richLayoutKeepMarks(remaining, split, wrapMode == WRAP_PER_WORD,
                                                 lineWidth() == _leftSpaceWidth);
            if (kept > 0)
            {
                // A label that held much more than its line (the whole piece) would keep memory
                // sized to that: the line gets a label of its own text.
                Label* line = label;
                if (probe > 2 * kept + 8)
                {
                    line = makeTextLabel(richLayoutPrefix(remaining, kept), ttf, fontName, fontSize, color,
                                         flags, url, outlineColor, outlineSize, shadowColor, shadowOffset,
                                         shadowBlurRadius, glowColor);
                    if (!line)
                        break;
                    line->setOpacity(opacity);
                    line->setName(label->getName());
                }
                else
                    line->setString(richLayoutPrefix(remaining, kept));
                placed(line);
            }
            else if (lineWidth() != _leftSpaceWidth)
            {
                // Nothing of this piece fits on the line begun: where the rules forbid the
                // break before it, the last characters of the line come along.
                carried = carryMarkedTail(remaining.front(), wrapMode == WRAP_PER_WORD);
            }
            previousKept = std::max(kept, 1);

            // Leading white space of the next line is dropped, unless only white space is left.
            size_t skip = static_cast<size_t>(std::max(kept, 0));
            while (skip < remaining.size() && richLayoutIsSpaceCharacter(remaining[skip]))
                ++skip;
            if (skip >= remaining.size())
                skip = static_cast<size_t>(std::max(kept, 0));
            remaining = remaining.subspan(std::min(skip, remaining.size()));
        }
    }
    if (!text.empty() && text.back() == '\n')
    {
        addNewLine();
        _lineHeights.back() = fontSize;
    }
}

int RichText::findSplitPositionForChar(Label* label, const StringUtils::StringUTF8& text, int estimatedIdx,
                                       float originalLeftSpaceWidth, float newlineWidth)
{
    return richLayoutSplitForChar(label, text.getString(), estimatedIdx, originalLeftSpaceWidth,
                                  newlineWidth);
}

int RichText::findSplitPositionForWord(Label* label, const StringUtils::StringUTF8& text, int estimatedIdx,
                                       float originalLeftSpaceWidth, float newlineWidth)
{
    return richLayoutSplitForWord(label, text.getString(), estimatedIdx, originalLeftSpaceWidth,
                                  newlineWidth);
}

int RichText::getNextWordPos(const StringUtils::StringUTF8& text, int idx)
{
    return richLayoutNextWordPos(text.getString(), idx);
}

int RichText::getPrevWordPos(const StringUtils::StringUTF8& text, int idx)
{
    return richLayoutPrevWordPos(text.getString(), idx);
}

void RichText::handleImageRenderer(std::string_view filePath, Widget::TextureResType textureType,
                                   const Color3B& /*color*/, uint8_t /*opacity*/, int width, int height,
                                   std::string_view url, float scaleX, float scaleY, std::string_view id)
{
    Sprite* sprite = textureType == Widget::TextureResType::LOCAL
                         ? Sprite::create(filePath)
                         : Sprite::createWithSpriteFrameName(filePath);
    if (!sprite)
        return;
    const Size size = sprite->getContentSize();
    if (width != -1)
        sprite->setScaleX(static_cast<float>(width) / size.width);
    if (height != -1)
        sprite->setScaleY(static_cast<float>(height) / size.height);
    sprite->setName(id);
    sprite->setScaleX(sprite->getScaleX() * scaleX);
    sprite->setScaleY(sprite->getScaleY() * scaleY);
    // The scaled size becomes the content size at scale 1, so lines measure what is drawn.
    sprite->setContentSize(Size(size.width * sprite->getScaleX(), size.height * sprite->getScaleY()));
    sprite->setScale(1.0f, 1.0f);
    handleCustomRenderer(sprite, "");
    addUrlComponent(sprite, url);
}

void RichText::handleCustomRenderer(Node* renderer, std::string_view id)
{
    const float width = renderer->getContentSize().width;
    if (!id.empty())
        renderer->setName(id);
    _leftSpaceWidth -= width;
    if (_leftSpaceWidth < 0.0f)
    {
        addNewLine();
        pushToContainer(renderer);
        _leftSpaceWidth -= width;
    }
    else
        pushToContainer(renderer);
}

// ---- Line placement -------------------------------------------------------------------

void RichText::formatRenderers()
{
    const float verticalSpace = defaultFloat(KEY_VERTICAL_SPACE, 0.0f);
    const float fontSize = defaultFloat(KEY_FONT_SIZE, 12.0f);
    const int verticalAlignment = getVerticalAlignment();
    const Vec2 anchor = richLayoutAnchor(verticalAlignment);
    _allNodesWidth = 0.0f;

    if (!_ignoreSize)
    {
        std::vector<float> heights(_elementRenders.size(), 0.0f);
        float totalHeight = 0.0f;
        for (size_t i = 0; i < _elementRenders.size(); ++i)
        {
            float height = 0.0f;
            for (Node* node : _elementRenders[i])
                height = std::max(height, node->getContentSize().height);
            if (_elementRenders[i].empty())
                height = _lineHeights[i] != 0.0f ? _lineHeights[i] : fontSize;
            heights[i] = height;
            totalHeight += height;
        }
        if (!_elementRenders.empty())
            totalHeight += verticalSpace * static_cast<float>(_elementRenders.size() - 1);
        _customSize.height = totalHeight;

        float y = totalHeight;
        for (size_t i = 0; i < _elementRenders.size(); ++i)
        {
            const float height = heights[i];
            y -= height;
            if (i > 0)
                y -= verticalSpace;
            float x = 0.0f;
            for (Node* node : _elementRenders[i])
            {
                node->setAnchorPoint(anchor);
                node->setPosition(x, richLayoutY(verticalAlignment, y, height));
                addProtectedChild(node, 1);
                x += node->getContentSize().width;
            }
            if (x > _allNodesWidth)
                _allNodesWidth = x;
            doHorizontalAlignment(_elementRenders[i], x);
        }
    }
    else
    {
        float totalWidth = 0.0f;
        float y = 0.0f;
        std::vector<float> lineWidths;
        lineWidths.reserve(_elementRenders.size());
        for (auto& line : _elementRenders)
        {
            float x = 0.0f;
            float lineHeight = 0.0f;
            for (Node* node : line)
            {
                const Size size = node->getContentSize();
                node->setAnchorPoint(anchor);
                node->setPosition(x, richLayoutY(verticalAlignment, y, size.height));
                addProtectedChild(node, 1);
                totalWidth += size.width;
                x += size.width;
                lineHeight = std::max(lineHeight, size.height);
            }
            y -= lineHeight;
            lineWidths.push_back(x);
        }
        setContentSize(Size(totalWidth, -y));
        for (size_t i = 0; i < _elementRenders.size(); ++i)
            doHorizontalAlignment(_elementRenders[i], lineWidths[i]);
    }

    const bool wrapping = !_ignoreSize;
    releaseLineRenderers();
    _lineHeights.clear();
    _lastTextLabel = nullptr;
    _lastTextMaker = nullptr;

    if (wrapping)
        setContentSize(_customSize);
    else
        setContentSize(getVirtualRendererSize());
    updateContentSizeWithTextureSize(getContentSize());
}

void RichText::doHorizontalAlignment(const std::vector<Node*>& row, float rowWidth)
{
    const int alignment = getHorizontalAlignment();
    if (alignment == static_cast<int>(HorizontalAlignment::LEFT))
        return;
    const float delta = stripTrailingWhitespace(row);
    float offset = getContentSize().width - (rowWidth + delta);
    if (alignment == static_cast<int>(HorizontalAlignment::CENTER))
        offset /= 2.0f;
    else if (alignment != static_cast<int>(HorizontalAlignment::RIGHT))
        offset = 0.0f;
    for (Node* node : row)
        node->setPositionX(node->getPositionX() + offset);
}

float RichText::stripTrailingWhitespace(const std::vector<Node*>& row)
{
    if (row.empty())
        return 0.0f;
    auto* label = dynamic_cast<Label*>(row.back());
    if (!label)
        return 0.0f;
    const float width = label->getContentSize().width;
    const std::string& text = label->getString();
    size_t end = text.size();
    while (end > 0 && richLayoutIsSpace(text[end - 1]))
        --end;
    if (end == text.size())
        return 0.0f;
    const std::string stripped = text.substr(0, end);
    label->setString(stripped);
    return label->getContentSize().width - width;
}

} // namespace ui
} // namespace ax
