/*
 * Turns a label's text into placed letters: it breaks the text into lines, aligns them, shrinks
 * the font when asked to, and writes one quad per visible letter into the batch of its atlas page.
 * The setters mostly record a value and set _contentDirty, and the work waits for the next content
 * update. alignText then drives the steps in a fixed order: wrap, alignment offsets, shrink,
 * quads, letter sprites. They hand results on through _lettersInfo, _linesWidth, _linesOffsetX and
 * _letterOffsetY, so none of them can run before the one that fills its input. Pen positions are
 * in pixels while stored positions and widths are in points, the content scale factor lying
 * between them.
 */
#include "engine/fonts/Label.h"

#include "engine/fonts/LabelInternal.h"

#include "engine/2d/Camera.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteBatchNode.h"
#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/StringUtils.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/FontFNT.h"
#include "engine/fonts/LabelLetter.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/ProgramStateRegistry.h"
#include "engine/renderer/backend/Texture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>

namespace ax
{

using namespace labelinternal;

// ---- Layout settings ------------------------------------------------------------------

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    if (hAlignment == _hAlignment && vAlignment == _vAlignment)
        return;
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;
    _contentDirty = true;
}

void Label::setMaxLineWidth(float maxLineWidth)
{
    // A fixed label width is itself the wrap limit, set by setDimensions, so a separate maximum is
    // ignored while there is one.
    if (_labelWidth != 0.0f)
        return;
    const float width = maxLineWidth * _viewScale;
    if (width == _maxLineWidth)
        return;
    _maxLineWidth = width;
    _contentDirty = true;
}

void Label::setLineBreakWithoutSpace(bool breakWithoutSpace)
{
    if (breakWithoutSpace == _lineBreakWithoutSpaces)
        return;
    _lineBreakWithoutSpaces = breakWithoutSpace;
    _contentDirty = true;
}

void Label::setLineHeight(float height)
{
    if (height == _lineHeight)
        return;
    _lineHeight = height;
    _contentDirty = true;
}

float Label::getLineHeight() const
{
    // The result is scaled, so it can differ from the value given to setLineHeight: 40 at a
    // _bmfontScale of 0.5 comes back as 20. A label shown as one text sprite has no line height
    // and gives 0.
    return _textSprite ? 0.0f : _lineHeight * _bmfontScale;
}

void Label::setLineSpacing(float height)
{
    if (height == _lineSpacing)
        return;
    _lineSpacing = height;
    _contentDirty = true;
}

void Label::setAdditionalKerning(float space)
{
    if (_currentLabelType == LabelType::STRING_TEXTURE)
    {
        AXLOGW("{}Label::setAdditionalKerning not supported on LabelType::STRING_TEXTURE\n");
        return;
    }
    if (space == _additionalKerning)
        return;
    _additionalKerning = space;
    _contentDirty = true;
}

void Label::enableWrap(bool enable)
{
    // RESIZE_HEIGHT depends on wrapping, which setOverflow turns on, so the setting cannot be
    // changed in that mode.
    if (enable == _enableWrap || _overflow == Overflow::RESIZE_HEIGHT)
        return;
    _enableWrap = enable;
    // A font shrunk for the old wrapping goes back to its original size, so that the next layout
    // judges the fit afresh.
    restoreFontSize();
    _contentDirty = true;
}

void Label::setDimensions(float width, float height)
{
    // In RESIZE_HEIGHT mode the height is forced to 0, which the layout reads as "take the height
    // of the text".
    const float h = _overflow == Overflow::RESIZE_HEIGHT ? 0.0f : height;
    if (h == _labelHeight && width == _labelWidth)
        return;
    _labelWidth = width;
    _labelHeight = h;
    _labelDimensions = Size(width, h);
    _maxLineWidth = width;
    _contentDirty = true;

    // Shrinking only goes downwards, so it has to start again from the original size. Without
    // this, a label made larger would keep the small font chosen for its old box.
    if (_overflow == Overflow::SHRINK && _originalFontSize > 0.0f)
    {
        switch (_currentLabelType)
        {
        case LabelType::TTF:
            _fontConfig.fontSize = _originalFontSize;
            applyTTFConfig();
            break;
        case LabelType::BMFONT:
            reloadBMFont(_originalFontSize);
            break;
        case LabelType::STRING_TEXTURE:
            setSystemFontSize(_originalFontSize);
            break;
        default:
            break;
        }
    }
}

void Label::setOverflow(Overflow overflow)
{
    // A CHARMAP label has no font size that applyFontSize could lower, so SHRINK is refused and
    // the present mode stays.
    if (overflow == _overflow || (_currentLabelType == LabelType::CHARMAP && overflow == Overflow::SHRINK))
        return;
    if (overflow == Overflow::RESIZE_HEIGHT)
    {
        // _overflow still holds the old mode here, so setDimensions would not drop the height by
        // itself: the 0 is passed explicitly.
        setDimensions(_labelDimensions.width, 0.0f);
        if (!_enableWrap)
        {
            _enableWrap = true;
            restoreFontSize();
            _contentDirty = true;
        }
    }
    _overflow = overflow;
    restoreFontSize();
    _contentDirty = true;
}

// ---- Layout ---------------------------------------------------------------------------

void Label::updateFontScale()
{
    // _bmfontScale maps the sizes stored in the atlas to the wanted size. A bitmap font of
    // original size 32 shown at 24 with a content scale of 2 gets 2 * 24 / 32 = 1.5. A
    // distance-field font is scaled from its face size instead. In other cases, and when the
    // divisor is 0, it stays 1.
    const float csf = labelContentScale(_director);
    _bmfontScale = 1.0f;
    if (_currentLabelType == LabelType::BMFONT && _fontAtlas)
    {
        if (auto* font = dynamic_cast<FontFNT*>(_fontAtlas->getFont()))
        {
            const int original = font->getOriginalFontSize();
            if (original != 0)
                _bmfontScale = csf * _bmFontSize / static_cast<float>(original);
        }
    }
    else if (_currentLabelType == LabelType::TTF && _fontConfig.distanceFieldEnabled)
    {
        const int d = labelSaturatingInt(static_cast<float>(_fontConfig.faceSize) * csf);
        if (d > 0)
            _bmfontScale = csf * _fontConfig.fontSize / static_cast<float>(d);
    }
}

// Fills the definition even when it returns false, so a caller that ignores the result gets a
// blank letter and not old data. Although const, it may add an entry to the atlas, so iterators
// into the definitions must not be kept across a call.
bool Label::getDefinition(char32_t c, FontLetterDefinition& definition) const
{
    // The no-break space is looked up as a plain space and so shares its metrics.
    const char32_t key = c == 0x00A0 ? U' ' : c;
    const auto& definitions = _fontAtlas->getLetterDefinitions();
    const auto it = definitions.find(key);
    if (it == definitions.end())
    {
        // The atlas records a blank, not valid definition for a character it lacks.
        definition = FontLetterDefinition();
        _fontAtlas->addLetterDefinition(key, definition);
        return false;
    }
    definition = it->second;
    return definition.valid;
}

int Label::getFirstCharLength(const std::u32string&, int, int) const
{
    // Makes one character a token. The signature matches getFirstWordLength, so either can be
    // given to multilineTextWrap.
    return 1;
}

// Measures the token at startIndex, up to a line break, a space, a CJK character, a letter absent
// from the font or the line's end. "Hi you" is taken as tokens of 2, 1 and 3 characters.
int Label::getFirstWordLength(const std::u32string& text, int startIndex, int textLength) const
{
    const float csf = labelContentScale(_director);
    int count = 0;
    int x = 0;
    for (int index = startIndex; index < textLength; ++index)
    {
        const char32_t c = text[static_cast<size_t>(index)];
        if (c == U'\n')
            break;
        // Full-width marks part words as CJK characters do, as in the system font and rich text.
        const bool fullWidthMark =
            c >= 0xFF00 && c <= 0xFFEF &&
            (StringUtils::isLineStartForbidden(c) || StringUtils::isLineEndForbidden(c));
        if (!StringUtils::isUnicodeNonBreaking(c) &&
            (StringUtils::isUnicodeSpace(c) || StringUtils::isCJKUnicode(c) || fullWidthMark))
            break;
        FontLetterDefinition def;
        if (!getDefinition(c, def))
            break;
        // A word wider than a line is cut here. Its rest becomes the next token, which the layout
        // can put on a new line.
        if (_maxLineWidth > 0.0f &&
            (_bmfontScale * def.offsetX + static_cast<float>(x)) / csf + _bmfontScale * def.width >
                _maxLineWidth)
            break;
        ++count;
        x += static_cast<int>(static_cast<float>(def.xAdvance) * _bmfontScale + _additionalKerning);
    }
    // A token that stops at its first character still counts as 1. That is how a space or a CJK
    // character becomes its own token, and it keeps the caller's loop moving.
    if (count == 0 && textLength != 0)
        return 1;
    return count;
}

// Places the text token by token and fills _lettersInfo, _linesWidth, the number of lines and the
// content size. It appends to _linesWidth, so the caller has to clear that first, as alignText and
// shrinkToContentSize do. A token that passes the right edge is given up halfway and laid out
// again on the next line.
bool Label::multilineTextWrap(int (Label::*nextTokenLength)(const std::u32string&, int, int) const)
{
    const int textLength = static_cast<int>(_utf32Text.length());
    _lengthOfString = textLength;
    const float csf = labelContentScale(_director);
    int lineIndex = 0;
    float nextTokenX = 0.0f;
    float nextTokenY = 0.0f;
    float lineRight = 0.0f;
    float trailingSpace = 0.0f;
    float highestY = 0.0f;
    float lowestY = 0.0f;
    // Off for one letter after a backspace character: that letter is placed without moving the
    // pen, so the following one is drawn over it.
    bool advanceOn = true;

    updateFontScale();
    // The step is in pixels like the pen. Line spacing is kept in points, hence its factor.
    const float stepY = _bmfontScale * _lineHeight + csf * _lineSpacing;
    // The array grows but never shrinks here, so entries past _lengthOfString can belong to an
    // earlier, longer text. Readers have to stop at _lengthOfString.
    if (_lettersInfo.size() < static_cast<size_t>(textLength))
        _lettersInfo.resize(static_cast<size_t>(textLength));

    // Chinese line-break rules: closing marks after a token go with it, and an opening mark
    // at its end takes the next token along, so a break before the glued token moves the
    // character before a closing mark to the next line. A glued token wider than a line
    // falls back to the plain one: a line one character wide still breaks.
    // The letters measured for the last glued token, [windowStart, windowEnd) with the pen
    // windowX past them: all fit on a line from windowStart, so they fit from any later
    // start too. A token that follows a glue that did not fit measures only what is new, and
    // resumes the chain of opening marks where the last one stopped: a run of marks costs its
    // length, not its length times a line.
    int windowStart = 0;
    int windowEnd = 0;
    float windowX = 0.0f;
    // The points of the last chain that fit, in order: a chain from one of them follows it.
    std::deque<int> chainPoints;
    // The last run of closing marks measured.
    int runFrom = 0;
    int runEnd = 0;
    // Gives false for characters that take no room, the same ones that fits skips, so the window
    // loses exactly what was added for a letter.
    const auto advanceOf = [&](int k, float& advance)
    {
        const char32_t c = _utf32Text[static_cast<size_t>(k)];
        FontLetterDefinition def;
        if (c == U'\n' || c == U'\r' || c == U'\b' || !getDefinition(c, def))
            return false;
        advance = static_cast<float>(def.xAdvance) * _bmfontScale + _additionalKerning;
        return true;
    };
    // Returns the length of the token with the marks glued to it, or the plain length when the
    // glue does not fit. A token of one character followed by one closing mark gives 2, so a break
    // moves both to the next line.
    auto gluedTokenLength = [&](int start, int plain)
    {
        // Without wrapping there is no break to guard against, and the measuring would be wasted.
        if (!_enableWrap || _maxLineWidth <= 0.0f)
            return plain;
        const auto closingAt = [&](int k)
        { return k < textLength && StringUtils::isLineStartForbidden(_utf32Text[static_cast<size_t>(k)]); };
        // glued is the index just past the token, not a length; the length is taken at the end by
        // subtracting start.
        int glued = start + plain;
        // Most work is avoided here: a token neither followed by a closing mark nor ending in an
        // opening one stays as it is.
        if (!closingAt(glued) && !(glued < textLength && StringUtils::isLineEndForbidden(
                                                             _utf32Text[static_cast<size_t>(glued - 1)])))
            return plain;
        // The window moves to this start; a letter of negative advance leaving it would push
        // the ones kept right, so the window then starts again.
        if (start < windowStart || start > windowEnd)
        {
            windowStart = windowEnd = start;
            windowX = 0.0f;
        }
        for (float advance = 0.0f; windowStart < start; ++windowStart)
            if (advanceOf(windowStart, advance))
            {
                if (advance < 0.0f)
                {
                    windowStart = windowEnd = start;
                    windowX = 0.0f;
                    break;
                }
                // The pen is kept relative to the window's start. With three letters of advance 10
                // in the window windowX is 30, and after the first one leaves it is 20.
                windowX -= advance;
            }
        // Measured as it grows: it stops at the first letter past the line.
        const auto fits = [&](int until)
        {
            for (; windowEnd < until; ++windowEnd)
            {
                const char32_t c = _utf32Text[static_cast<size_t>(windowEnd)];
                FontLetterDefinition def;
                if (c == U'\n' || c == U'\r' || c == U'\b' || !getDefinition(c, def))
                    continue;
                // On failure windowEnd stays at the letter that did not fit, unmeasured, so a
                // later call with more room can go on from that letter.
                if ((_bmfontScale * def.offsetX + windowX) / csf + _bmfontScale * def.width > _maxLineWidth)
                    return false;
                windowX += static_cast<float>(def.xAdvance) * _bmfontScale + _additionalKerning;
            }
            return true;
        };
        // Closing marks after the token go with it, all or none.
        const auto takeClosing = [&]
        {
            if (!closingAt(glued))
                return true;
            // The end of a run of closing marks is the same from every position inside it, so the
            // run is walked once and its end reused.
            if (glued < runFrom || glued >= runEnd)
            {
                runFrom = runEnd = glued;
                while (closingAt(runEnd))
                    ++runEnd;
            }
            if (!fits(runEnd))
                return false;
            glued = runEnd;
            return true;
        };
        // A token that alone does not fit is left plain; the main loop deals with words wider than
        // a line.
        if (!fits(glued) || !takeClosing())
            return plain;
        // From a point of the last chain the chain is the same: what of it fit from further
        // left fits from here.
        while (!chainPoints.empty() && chainPoints.front() < glued)
            chainPoints.pop_front();
        // Skips what was already measured. With points 4, 6 and 9 and glued at 6, the loop above
        // drops 4 and this jumps to 9.
        if (!chainPoints.empty() && chainPoints.front() == glued)
            glued = chainPoints.back();
        else
            chainPoints.clear();
        while (glued < textLength &&
               StringUtils::isLineEndForbidden(_utf32Text[static_cast<size_t>(glued - 1)]))
        {
            const char32_t next = _utf32Text[static_cast<size_t>(glued)];
            // An opening mark before a line break or a space has nothing to hold on to, so the
            // chain ends there.
            if (next == U'\n' || StringUtils::isUnicodeSpace(next))
                break;
            if (chainPoints.empty() || chainPoints.back() < glued)
                chainPoints.push_back(glued);
            // At least one character is added, so the loop always ends, and the index never passes
            // the text.
            glued = std::min(glued + std::max((this->*nextTokenLength)(_utf32Text, glued, textLength), 1),
                             textLength);
            if (!fits(glued) || !takeClosing())
                return plain;
        }
        return glued - start;
    };

    // Such an entry must still be written: the array is reused, and an old valid letter at this
    // index would otherwise be drawn.
    auto recordInvalid = [this](int index, char32_t c)
    {
        LetterInfo& info = _lettersInfo[static_cast<size_t>(index)];
        info.utf32Char = c;
        info.valid = false;
    };

    for (int index = 0; index < textLength;)
    {
        const char32_t character = _utf32Text[static_cast<size_t>(index)];
        if (character == U'\n')
        {
            // A line break in the text closes the line at its full right edge. The character gets
            // an entry of its own, so indexes in _lettersInfo keep matching those in the text.
            _linesWidth.push_back(lineRight);
            ++lineIndex;
            lineRight = 0.0f;
            nextTokenX = 0.0f;
            nextTokenY -= stepY;
            recordInvalid(index, character);
            ++index;
            continue;
        }

        const int tokenLength =
            gluedTokenLength(index, (this->*nextTokenLength)(_utf32Text, index, textLength));
        // These copies belong to the token being tried and are stored back only once the whole
        // token is placed. spaceAtStart keeps the space before the token, since trailingSpace
        // changes while its letters are placed.
        float x = nextTokenX;
        float right = lineRight;
        float high = highestY;
        float low = lowestY;
        const float spaceAtStart = trailingSpace;
        bool broke = false;

        for (int k = 0; k < tokenLength; ++k)
        {
            const int i = index + k;
            const char32_t c = _utf32Text[static_cast<size_t>(i)];
            if (c == U'\r')
            {
                recordInvalid(i, c);
                continue;
            }
            if (c == U'\b')
            {
                advanceOn = false;
                recordInvalid(i, c);
                continue;
            }
            FontLetterDefinition def;
            if (!getDefinition(c, def))
            {
                // Not in the font: no cell, no advance.
                recordInvalid(i, c);
                // alignText turns the reports on for its own wrap only, so the repeated layouts of
                // a shrink do not log the same letters again.
                if (!_reportMissing)
                    continue;
                if (_fontAtlas->isLetterLeftOut(c))
                {
                    // The glyph is there but too large for a page: its real cause, once per label.
                    if (_reportedLeftOut.find(c) == std::u32string::npos)
                    {
                        _reportedLeftOut.push_back(c);
                        AXLOGW("{}Label: U+{:04X} of font '{}' is not drawn: its glyph is larger than the "
                               "{}x{} atlas page\n",
                               static_cast<uint32_t>(c), _fontAtlas->getFontName(),
                               _fontAtlas->getPageWidth(), _fontAtlas->getPageHeight());
                    }
                }
                else
                {
                    AXLOGW(
                        "{}LabelTextFormatter error: can't find letter definition in font file for letter: "
                        "0x{:x}\n",
                        static_cast<uint32_t>(c));
                }
                continue;
            }
            // A no-break space is laid out with the space's metrics; only its own
            // definition would draw it.
            bool drawn = def.valid && c != U' ';
            if (c == 0x00A0)
            {
                const auto& definitions = _fontAtlas->getLetterDefinitions();
                const auto own = definitions.find(c);
                drawn = own != definitions.end() && own->second.valid;
            }

            // The pen and the letter's offset are in pixels, the stored position in points: a pen
            // at 30 with an offset of 2, a scale of 1 and a content scale of 2 gives 16.
            const float letterX = (_bmfontScale * def.offsetX + x) / csf;
            // nextTokenX > 0 keeps the first token of a line from breaking. Without it a token
            // wider than the line would move down for ever. Spaces may hang over the edge, so they
            // do not cause a break either.
            if (_enableWrap && _maxLineWidth > 0.0f && nextTokenX > 0.0f &&
                _maxLineWidth < letterX + _bmfontScale * def.width && !StringUtils::isUnicodeSpace(c) &&
                advanceOn)
            {
                // Spaces before the break do not count in the line's width: a right edge of 30
                // after a space of 10 is stored as 20, which keeps centred and right-aligned lines
                // in place.
                _linesWidth.push_back(lineRight - spaceAtStart);
                ++lineIndex;
                lineRight = 0.0f;
                trailingSpace = 0.0f;
                nextTokenX = 0.0f;
                nextTokenY -= stepY;
                broke = true;
                break;
            }

            // Lines go down from 0, so the values are mostly negative until _letterOffsetY is
            // added when the quads are made.
            const float letterY = (nextTokenY - def.offsetY * _bmfontScale) / csf;
            LetterInfo& info = _lettersInfo[static_cast<size_t>(i)];
            info.utf32Char = c;
            info.valid = drawn;
            info.positionX = letterX;
            info.positionY = letterY;
            // -1 stands for "no quad yet". updateQuads sets the real index, and getLetter gives no
            // sprite while it is negative.
            info.atlasIndex = -1;
            info.lineIndex = lineIndex;

            if (advanceOn)
            {
                float kerning = 0.0f;
                // The last character has no partner to its right; the test also keeps the entry
                // index inside the text for both font kinds.
                if (_horizontalKernings && i < textLength - 1)
                {
                    // Bitmap fonts keep the pair starting at a letter in that letter's entry;
                    // FreeType fonts keep it in the entry of the letter after.
                    const int entry = _currentLabelType == LabelType::BMFONT ? i : i + 1;
                    kerning =
                        static_cast<float>(_horizontalKernings[static_cast<size_t>(entry)]) * _bmfontScale;
                }
                const float advance =
                    static_cast<float>(def.xAdvance) * _bmfontScale + _additionalKerning + kerning;
                x += advance;
                right = x / csf;
                // Adds up the spaces at the end of the line so far; the next letter that is not a
                // space sets it back to 0.
                if (StringUtils::isUnicodeSpace(c))
                    trailingSpace += advance / csf;
                else
                    trailingSpace = 0.0f;
            }
            advanceOn = true;
            high = std::max(high, letterY);
            low = std::min(low, letterY - def.height * _bmfontScale);
        }
        // index has not moved, so the same token is measured and placed again from the start of
        // the new line, overwriting the entries written above.
        if (broke)
            continue;

        highestY = std::max(highestY, high);
        lowestY = std::min(lowestY, low);
        index += tokenLength;
        nextTokenX = x;
        lineRight = right;
    }

    float longest = 0.0f;
    // A text of one line keeps its trailing spaces in its width. In a text of several lines the
    // last line drops them.
    if (_linesWidth.empty())
    {
        _linesWidth.push_back(lineRight);
        longest = lineRight;
    }
    else
    {
        _linesWidth.push_back(lineRight - trailingSpace);
        for (float width : _linesWidth)
            longest = std::max(longest, width);
    }

    _numberOfLines = lineIndex + 1;
    // The spacing counts between lines only. Three lines of height 40 at scale 1 and content scale
    // 2, with a spacing of 5, need 60 + 10 = 70.
    _textDesiredHeight = static_cast<float>(_numberOfLines) * _lineHeight * _bmfontScale / csf;
    if (_numberOfLines > 1)
        _textDesiredHeight += static_cast<float>(lineIndex) * _lineSpacing;

    // A fixed dimension wins over the measured one, each side on its own.
    Size contentSize(_labelWidth > 0.0f ? _labelWidth : longest,
                     _labelHeight > 0.0f ? _labelHeight : _textDesiredHeight);
    Node::setContentSize(contentSize);

    // These are the limits at which updateQuads cuts letters off. They are widened for glyphs that
    // rise above the first line or hang below the last: a text height of 70 with a lowest point of
    // -75 moves the bottom limit to -5.
    _tailoredTopY = contentSize.height;
    if (highestY > 0.0f)
        _tailoredTopY += highestY;
    _tailoredBottomY = 0.0f;
    if (lowestY < -_textDesiredHeight)
        _tailoredBottomY = _textDesiredHeight + lowestY;
    return true;
}

void Label::computeAlignmentOffset()
{
    // Runs after the wrap, as it reads the widths, the number of lines and the content size found
    // there.
    _linesOffsetX.clear();
    const float width = _contentSize.width;
    const float height = _contentSize.height;
    switch (_hAlignment)
    {
    case TextHAlignment::LEFT:
        _linesOffsetX.assign(static_cast<size_t>(std::max(_numberOfLines, 0)), 0.0f);
        break;
    case TextHAlignment::CENTER:
        // A line of 60 in a width of 100 starts at 20. A line wider than the label gets a negative
        // offset and hangs out on both sides equally.
        for (float lineWidth : _linesWidth)
            _linesOffsetX.push_back((width - lineWidth) * 0.5f);
        break;
    case TextHAlignment::RIGHT:
        for (float lineWidth : _linesWidth)
            _linesOffsetX.push_back(width - lineWidth);
        break;
    }
    // Every line has an offset, whatever the alignment.
    if (_linesOffsetX.size() < static_cast<size_t>(std::max(_numberOfLines, 0)))
        _linesOffsetX.resize(static_cast<size_t>(_numberOfLines), 0.0f);

    switch (_vAlignment)
    {
    // _letterOffsetY is the height at which the text's top lies. For a label of height 100 and a
    // text of 60, TOP gives 100, CENTER 80 and BOTTOM 60.
    case TextVAlignment::TOP:
        _letterOffsetY = height;
        break;
    case TextVAlignment::CENTER:
        _letterOffsetY = (height + _textDesiredHeight) * 0.5f;
        break;
    case TextVAlignment::BOTTOM:
        _letterOffsetY = _textDesiredHeight;
        break;
    }
}

int Label::computeStringNumLines() const
{
    if (_utf32Text.empty())
        return 0;
    // A system-font label holds the lines its rasteriser drew, wrapped lines too.
    if (_currentLabelType == LabelType::STRING_TEXTURE && _textSprite)
        return _numberOfLines;
    int lines = 1;
    // The last character is not looked at, so a line break at the very end adds no line: "a\nb\n"
    // counts as 2.
    for (size_t i = 0; i + 1 < _utf32Text.length(); ++i)
        if (_utf32Text[i] == U'\n')
            ++lines;
    return lines;
}

bool Label::isVerticalClamp() const
{
    // Without a fixed height the content size equals the text height, so this is true only for a
    // label with a height of its own.
    return _textDesiredHeight > _contentSize.height;
}

bool Label::isHorizontalClamp() const
{
    if (_labelWidth <= 0.0f)
        return false;
    for (int i = 0; i < _lengthOfString && i < static_cast<int>(_lettersInfo.size()); ++i)
    {
        const LetterInfo& info = _lettersInfo[static_cast<size_t>(i)];
        if (!info.valid)
            continue;
        FontLetterDefinition def;
        getDefinition(info.utf32Char, def);
        // A letter counts as outside once its middle passes the right edge. In a width of 100 at
        // scale 1, a letter 20 wide at 85 has its middle at 95 and is inside; at 92 it is outside.
        const float px = def.width * 0.5f * _bmfontScale + info.positionX;
        const size_t line = static_cast<size_t>(info.lineIndex);
        const float lineWidth = line < _linesWidth.size() ? _linesWidth[line] : 0.0f;
        if (px > _contentSize.width && (!_enableWrap || lineWidth > _contentSize.width))
            return true;
    }
    return false;
}

// Looks for the first font size, going down in steps of 1, at which the clamp test is false. The
// trial layouts use scaled metrics, and the real font is loaded once, at the end. It needs an
// atlas and a layout already made, since the test reads the results of that layout.
void Label::shrinkToContentSize(bool (Label::*clamp)() const)
{
    const float fontSize = getRenderingFontSize();
    // The atlas's definitions: the search lays out scaled copies, the atlas keeps the real ones.
    auto& definitions =
        const_cast<std::unordered_map<char32_t, FontLetterDefinition>&>(_fontAtlas->getLetterDefinitions());
    const std::unordered_map<char32_t, FontLetterDefinition> saved = definitions;
    const float baseLineHeight = _lineHeight;
    int i = 0;
    bool shrunk = false;
    while ((this->*clamp)())
    {
        ++i;
        shrunk = true;
        const float newSize = fontSize - static_cast<float>(i);
        if (newSize <= 0.0f)
        {
            // The search ends at the last size above 0: a font of size 0 draws nothing.
            --i;
            break;
        }
        const float scale = newSize / fontSize;
        // Each round scales the original metrics, not those of the round before, or the factors
        // would multiply. From size 30, the third round uses 27 / 30 = 0.9.
        definitions = saved;
        _fontAtlas->scaleFontLetterDefinition(scale);
        setLineHeight(baseLineHeight * scale);
        // The results of the previous trial have to go, above all the line widths, to which the
        // wrap appends.
        _lengthOfString = 0;
        _textDesiredHeight = 0.0f;
        _linesWidth.clear();
        if (_maxLineWidth > 0.0f && !_lineBreakWithoutSpaces)
            wrapByWord();
        else
            wrapByChar();
        computeAlignmentOffset();
    }
    setLineHeight(baseLineHeight);
    // This must come before applyFontSize: that call lays the text out with real metrics and may
    // replace the atlas to which this reference belongs.
    definitions = saved;

    if (shrunk && i > 0 && fontSize - static_cast<float>(i) >= 0.0f)
        applyFontSize(fontSize - static_cast<float>(i));
}

void Label::applyFontSize(float fontSize)
{
    switch (_currentLabelType)
    {
    case LabelType::TTF:
    {
        TTFConfig config = _fontConfig;
        config.fontSize = fontSize;
        _fontConfig = config;
        applyTTFConfig();
        updateContent();
        break;
    }
    case LabelType::BMFONT:
        // A size of 0 would make _bmfontScale 0, so a tiny size is loaded instead and the content
        // update is left out.
        if (std::fabs(fontSize) < kLabelFloatEpsilon)
        {
            reloadBMFont(0.1f);
            return;
        }
        reloadBMFont(fontSize);
        updateContent();
        break;
    case LabelType::STRING_TEXTURE:
        setSystemFontSize(fontSize);
        updateContent();
        break;
    case LabelType::CHARMAP:
        // There is no size to change for this type, so the content is merely laid out again.
        updateContent();
        break;
    }
}

void Label::restoreFontSize()
{
    // Shrinking works in whole steps, so a difference below 1 is not taken for a shrunk font. An
    // original size of 30 rendered at 27 is restored.
    if (_originalFontSize - getRenderingFontSize() >= 1.0f)
        applyFontSize(_originalFontSize);
}

bool Label::alignText()
{
    // With nothing to lay out the label takes no room, and this counts as success.
    if (!_fontAtlas || _utf32Text.empty())
    {
        Node::setContentSize(Size());
        return true;
    }
    bool result = true;
    // Comes before the pages are counted, so that a page added for new letters gets its batch node
    // in the loop below.
    _fontAtlas->prepareLetterDefinitions(_utf32Text);

    const int pageCount = static_cast<int>(_fontAtlas->getTextures().size());
    // Starts at the number of batches already held, so an existing page keeps its batch and only
    // new pages get one.
    for (int page = static_cast<int>(_batchNodes.size()); page < pageCount; ++page)
    {
        Texture2D* texture = _fontAtlas->getTexture(page);
        SpriteBatchNode* batch = texture ? SpriteBatchNode::createWithTexture(texture) : nullptr;
        if (!batch)
            continue;
        _isOpacityModifyRGB = batch->getTexture() && batch->getTexture()->hasPremultipliedAlpha();
        _blendFunc = batch->getBlendFunc();
        batch->setAnchorPoint(Vec2(0.0f, 1.0f));
        batch->setPosition(0.0f, 0.0f);
        _batchNodes.push_back(batch);
        // The batch is not added as a child here, so the label takes a reference of its own to
        // keep it alive.
        batch->retain();
    }
    if (_batchNodes.empty())
        return true;
    if (_batchNodes.size() == 1)
        _batchNodes[0]->reserveCapacity(
            static_cast<int32_t>(std::min<size_t>(_utf32Text.length(), INT32_MAX)));
    _reusedLetter->setBatchNode(_batchNodes[0]);

    _lengthOfString = 0;
    _textDesiredHeight = 0.0f;
    _linesWidth.clear();
    _reportMissing = true;
    if (_maxLineWidth > 0.0f && !_lineBreakWithoutSpaces)
        wrapByWord();
    else
        wrapByChar();
    _reportMissing = false;
    computeAlignmentOffset();

    if (_overflow == Overflow::SHRINK)
    {
        float fontSize = 0.0f;
        switch (_currentLabelType)
        {
        case LabelType::BMFONT:
            fontSize = _bmFontSize;
            break;
        case LabelType::TTF:
            fontSize = _fontConfig.fontSize;
            break;
        case LabelType::STRING_TEXTURE:
            fontSize = _systemFontSize;
            break;
        case LabelType::CHARMAP:
            fontSize = _textSprite ? 0.0f : _bmfontScale * _lineHeight;
            break;
        }
        // Height is checked before any quad is made. Width is checked later, by updateQuads,
        // because it depends on the place of each letter.
        if (fontSize > 0.0f && isVerticalClamp())
            shrinkToContentSize(&Label::isVerticalClamp);
    }

    // The shrink above may have replaced the atlas and laid the text out again.
    if (!_fontAtlas || _batchNodes.empty())
        return result;

    if (!updateQuads())
    {
        // updateQuads stopped partway at a letter beyond the edge. The sprites and colours are not
        // updated from these incomplete quads; the shrink starts a new layout when it finds a
        // smaller size.
        if (_overflow == Overflow::SHRINK)
            shrinkToContentSize(&Label::isHorizontalClamp);
        return false;
    }
    updateLabelLetters();
    updateColor();
    return result;
}

// Writes the quads of the laid-out letters into the batches. It returns false when a letter passes
// the side of a SHRINK label and a smaller font could help; the quads are then incomplete.
bool Label::updateQuads()
{
    // New quads are appended and numbered by the atlas's quad count, so the old ones have to go
    // first.
    for (SpriteBatchNode* batch : _batchNodes)
        if (batch->getTextureAtlas())
            batch->getTextureAtlas()->removeAllQuads();

    for (int i = 0; i < _lengthOfString && i < static_cast<int>(_lettersInfo.size()); ++i)
    {
        LetterInfo& info = _lettersInfo[static_cast<size_t>(i)];
        if (!info.valid)
            continue;
        FontLetterDefinition def;
        getDefinition(info.utf32Char, def);
        const size_t line = static_cast<size_t>(info.lineIndex);
        const float lineOffset = line < _linesOffsetX.size() ? _linesOffsetX[line] : 0.0f;
        const float lineWidth = line < _linesWidth.size() ? _linesWidth[line] : 0.0f;

        Rect rect(def.U, def.V, def.width, def.height);
        float py = info.positionY + _letterOffsetY;
        if (_labelHeight > 0.0f)
        {
            if (py > _tailoredTopY)
            {
                // Cuts the part above the limit from the texture area and moves the letter down to
                // match. With py at 105 and a limit of 100, the top 5 go and the letter starts at
                // 100.
                const float cut = py - _tailoredTopY;
                rect.origin.y += cut;
                rect.size.height -= cut;
                py -= cut;
            }
            // The same at the bottom: a letter 20 high at py 8 with a limit of 0 and scale 1 keeps
            // a height of 8. One that starts below the limit gets 0 and is left out.
            if (_tailoredBottomY > py - _bmfontScale * def.height)
                rect.size.height = py < _tailoredBottomY ? 0.0f : py - _tailoredBottomY;
        }
        if (_labelWidth > 0.0f)
        {
            const float px = def.width * 0.5f * _bmfontScale + info.positionX + lineOffset;
            const bool outside = px > _contentSize.width || px < 0.0f;
            // With wrapping on, a letter outside matters only if its line is wider than the label.
            // The overflow mode then decides; in modes other than CLAMP and SHRINK the letter is
            // drawn outside.
            if (outside && (!_enableWrap || lineWidth > _contentSize.width))
            {
                if (_overflow == Overflow::CLAMP)
                    rect.size.width = 0.0f;
                else if (_overflow == Overflow::SHRINK)
                {
                    // Asks for a smaller font only if the letter is narrower than the label. A
                    // wider one is dropped instead.
                    if (def.width < _contentSize.width)
                        return false;
                    rect.size.width = 0.0f;
                }
            }
        }

        if (rect.size.height > 0.0f && rect.size.width > 0.0f && def.pageIndex >= 0 &&
            static_cast<size_t>(def.pageIndex) < _batchNodes.size())
        {
            SpriteBatchNode* batch = _batchNodes[static_cast<size_t>(def.pageIndex)];
            TextureAtlas* textureAtlas = batch->getTextureAtlas();
            _reusedLetter->setTextureRect(rect, def.rotated, rect.size);
            _reusedLetter->setPosition(lineOffset + info.positionX, py);
            // The count before the insertion is the index of the new quad. It is kept so that a
            // letter sprite can later refer to this quad.
            info.atlasIndex = textureAtlas->getTotalQuads();
            const bool scaled = _currentLabelType == LabelType::TTF || _currentLabelType == LabelType::BMFONT;
            _reusedLetter->setScale(scaled ? _bmfontScale : 1.0f);
            batch->insertQuadFromSprite(_reusedLetter, info.atlasIndex);
        }
    }
    return true;
}

// ---- Letters --------------------------------------------------------------------------

void Label::setLetterPosition(LabelLetter* letter, const LetterInfo& info, const FontLetterDefinition& def,
                              float halfScale)
{
    // Positions a letter sprite by its centre. halfScale receives the whole scale, the halving
    // being done in the formula: a cell 20 wide at scale 0.5 has its centre 5 to the right of its
    // left edge.
    const size_t line = static_cast<size_t>(info.lineIndex);
    const float lineOffset = line < _linesOffsetX.size() ? _linesOffsetX[line] : 0.0f;
    letter->setPosition(halfScale * def.width * 0.5f + info.positionX + lineOffset,
                        info.positionY - halfScale * def.height * 0.5f + _letterOffsetY);
}

// Gives the sprite for one character, made at the first request and kept in _letters, so asking
// again returns the same one. The label holds it as a child. The result is null for a system-font
// label, an index out of range, or a character without a quad, such as a space.
Sprite* Label::getLetter(int letterIndex)
{
    if (_texturesReleased)
        restoreReleasedTextures();
    if (_systemFontDirty || _currentLabelType == LabelType::STRING_TEXTURE)
        return nullptr;
    // The layout must be current before the index is tested, as _lengthOfString and the letter
    // entries come from it.
    if (_contentDirty)
        updateContent();
    if (_textSprite || !_fontAtlas || letterIndex < 0 || letterIndex >= _lengthOfString ||
        static_cast<size_t>(letterIndex) >= _lettersInfo.size())
        return nullptr;
    const LetterInfo& info = _lettersInfo[static_cast<size_t>(letterIndex)];
    if (!info.valid || info.atlasIndex < 0)
        return nullptr;
    if (auto it = _letters.find(letterIndex); it != _letters.end())
        return it->second;

    FontLetterDefinition def;
    getDefinition(info.utf32Char, def);
    LabelLetter* letter = nullptr;
    if (def.width <= 0.0f || def.height <= 0.0f)
    {
        letter = LabelLetter::createEmpty();
    }
    else
    {
        updateFontScale();
        const size_t page = static_cast<size_t>(def.pageIndex);
        if (def.pageIndex < 0 || page >= _batchNodes.size())
            return nullptr;
        letter = LabelLetter::createWithTexture(_fontAtlas->getTexture(def.pageIndex),
                                                Rect(def.U, def.V, def.width, def.height), def.rotated);
        if (letter)
        {
            letter->hideNode();
            // The sprite shares the batch's atlas and the index of the quad already laid out for
            // this character, so it refers to that quad instead of adding another.
            letter->setTextureAtlas(_batchNodes[page]->getTextureAtlas());
            letter->setAtlasIndex(info.atlasIndex);
            // Both this and the relayout place the letter at the centre of its scaled cell.
            setLetterPosition(letter, info, def, _bmfontScale);
            letter->setOpacity(_realOpacity);
            const bool scaled = _currentLabelType == LabelType::TTF || _currentLabelType == LabelType::BMFONT;
            letter->setScale(scaled ? _bmfontScale : 1.0f);
        }
    }
    if (!letter)
        return nullptr;
    addChild(letter);
    _letters[letterIndex] = letter;
    return letter;
}

// Brings the sprites handed out by getLetter in line with a new layout. It has to run after
// updateQuads, whose atlas indexes it copies.
void Label::updateLabelLetters()
{
    for (auto it = _letters.begin(); it != _letters.end();)
    {
        const int index = it->first;
        LabelLetter* letter = it->second;
        // The text became shorter than this index. The map entry is erased before the child is
        // removed, so _letters never holds a sprite that is gone.
        if (index >= _lengthOfString)
        {
            it = _letters.erase(it);
            Node::removeChild(letter, true);
            continue;
        }
        const LetterInfo& info = _lettersInfo[static_cast<size_t>(index)];
        if (info.valid)
        {
            FontLetterDefinition def;
            getDefinition(info.utf32Char, def);
            const size_t page = static_cast<size_t>(def.pageIndex);
            const bool pageKnown = def.pageIndex >= 0 && page < _batchNodes.size();
            if (pageKnown)
                letter->setTexture(_fontAtlas->getTexture(def.pageIndex));
            if (def.width <= 0.0f || def.height <= 0.0f || !pageKnown)
            {
                // Without a cell or a known page there is no quad to refer to. The sprite stays in
                // _letters, cut off from the atlas, until a later layout gives it a letter again.
                letter->setTextureAtlas(nullptr);
            }
            else
            {
                letter->setTextureRect(Rect(def.U, def.V, def.width, def.height), def.rotated,
                                       Size(def.width, def.height));
                letter->setTextureAtlas(_batchNodes[page]->getTextureAtlas());
                letter->setAtlasIndex(info.atlasIndex);
                setLetterPosition(letter, info, def, _bmfontScale);
            }
        }
        else
        {
            letter->setTextureAtlas(nullptr);
        }
        const bool scaled = _currentLabelType == LabelType::TTF || _currentLabelType == LabelType::BMFONT;
        letter->setScale(scaled ? _bmfontScale : 1.0f);
        ++it;
    }
}

} // namespace ax
