#pragma once

#include <cstdint>
#include <string>

namespace ax
{

class CustomLabel;
class FontAtlas;
class Vec4;
struct FontLetterDefinition;

// What a CustomLabel needs of the batch that owns and draws it: letters and line metrics of
// the batch's font atlas, its camera mask and node transform, and notice of changes.
class ITextAction
{
public:
    // False when held already; else appended and the label's batch set to this.
    virtual bool addLabel(CustomLabel* label) = 0;
    // False for null or a label not held; else removed, destroyed (a script-owned label is
    // only detached), and the batch marked dirty.
    virtual bool removeLabel(CustomLabel* label) = 0;
    virtual bool hasLabel(CustomLabel* label) = 0;
    virtual void prepareLetterDefinitions(const std::u32string& text) = 0;
    virtual bool getLetterDefinitionForChar(char32_t character, FontLetterDefinition& definition) = 0;
    // The height of "H" in the atlas, measured when the font was first set.
    virtual float getVisualLineHeight() = 0;
    // Extra space between lines, in points.
    virtual int getLineSpacing() = 0;
    virtual unsigned short getSelfCameraMask() = 0;
    // Highest z-order first; later labels draw over earlier ones.
    virtual bool sortLabels() = 0;
    virtual FontAtlas* getFontAtlas() = 0;
    // By the node's model-view transform of its last visit.
    virtual void transformVector(Vec4& vector) = 0;
    virtual void setContentDirty(bool dirty) = 0;
    // The view's vertical scale when the batch was made.
    virtual float getViewScaleY() = 0;

protected:
    ~ITextAction() = default;
};

} // namespace ax
