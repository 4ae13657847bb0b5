#pragma once

#include "engine/2d/Node.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/ShaderModule.h"
#include "game/world/CustomLabel.h"
#include "game/world/ITextAction.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{

namespace backend
{
class Program;
}

// Draws any number of CustomLabels with one outlined TrueType atlas, one program and one
// draw command a frame: an outline pass and a glyph pass per glyph.
// - create (or new, then init) with a font; init fails, and create returns null, when no
//   atlas can be made. Before a successful init the batch draws nothing.
// - The batch owns its labels: addLabel takes one over, removeLabel and the destructor
//   delete them. A label added is laid out by its owner's refreshContent.
// - Every draw refills every visible label's quads (highest z-order first) and uploads
//   them once; the arrays grow by 1.4 and never shrink. With outline 0 nothing is drawn.
// - Glyphs on atlas pages beyond the eighth draw nothing (one log line per batch).
// - The font setters refuse an outline below 0 or above the font size with a log line and
//   keep the atlas they have. Main thread only.
class LabelBatchNode : public Node, public ITextAction
{
public:
    static constexpr size_t kMaxTextures = 8;
    // A frame holding more glyphs than this draws nothing: 32-bit indices and sizes stay in range.
    static constexpr int64_t kMaxGlyphs = int64_t{1} << 20;

    static LabelBatchNode* create(std::string_view fontFile, int fontSize, int outlineSize = 0);
    LabelBatchNode();
    ~LabelBatchNode() override;

    using Node::init;
    bool init(std::string_view fontFile, int fontSize, int outlineSize = 0);
    void setFontSize(int fontSize);
    void setFontOutlineSize(int outlineSize);
    void setLienSpacing(int lineSpacing);

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    bool addLabel(CustomLabel* label) override;
    bool removeLabel(CustomLabel* label) override;
    bool hasLabel(CustomLabel* label) override;
    void prepareLetterDefinitions(const std::u32string& text) override;
    bool getLetterDefinitionForChar(char32_t character, FontLetterDefinition& definition) override;
    float getVisualLineHeight() override { return _visualLineHeight; }
    int getLineSpacing() override { return _lineSpacing; }
    unsigned short getSelfCameraMask() override { return getCameraMask(); }
    bool sortLabels() override;
    FontAtlas* getFontAtlas() override { return _fontAtlas; }
    void transformVector(Vec4& vector) override;
    // The scripts' form: false for a null vector, which stays untouched.
    bool transformVector(Vec4* vector);
    void setContentDirty(bool dirty) override { _dirty = dirty; }
    float getViewScaleY() override { return _viewScaleY; }

    int getFontSize() const { return _fontSize; }
    int getOutlineSize() const { return _outlineSize; }
    int getPasses() const { return _passes; }
    int getCapacity() const { return _capacity; }
    int getTotalGlyphs() const { return _totalGlyphs; }
    bool getContentDirty() const { return _dirty; }
    const std::vector<CustomLabel*>& getLabels() const { return _labels; }
    const std::vector<CustomLabelVertex>& getVertices() const { return _vertices; }
    const std::vector<uint32_t>& getIndices() const { return _indices; }
    const CustomCommand& getCustomCommand() const { return _command; }

private:
    FontAtlas* fetchAtlas(int fontSize, int outlineSize) const;
    bool changeFont(int fontSize, int outlineSize);
    void allocateArrays();
    // A label out of the list: deleted, unless scripts own it (then only detached).
    void releaseLabel(CustomLabel* label);

    std::string _fontFile;
    int _fontSize = 0;
    int _outlineSize = 0;
    int _lineSpacing = 0;
    float _visualLineHeight = 0.0f;
    int _passes = 1;
    FontAtlas* _fontAtlas = nullptr;
    int _totalGlyphs = 0;
    bool _dirty = true;
    std::vector<CustomLabel*> _labels;
    backend::Program* _program = nullptr;
    CustomCommand _command;
    std::array<backend::UniformLocation, kMaxTextures> _textureLocations{};
    BlendFunc _blendFunc{backend::BlendFactor::SRC_ALPHA, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    int _capacity = 0;
    std::vector<CustomLabelVertex> _vertices;
    std::vector<uint32_t> _indices;
    std::vector<backend::TextureBackend*> _textures;
    std::vector<int> _textureSlots;
    float _viewScaleX = 1.0f;
    float _viewScaleY = 1.0f;
    bool _overflowLogged = false;
};

} // namespace ax
