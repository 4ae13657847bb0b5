#pragma once

#include "engine/2d/AtlasNode.h"
#include "engine/fonts/LabelProtocol.h"

#include <string>
#include <string_view>

namespace ax
{

class Texture2D;

// A byte string shown with a character-grid image: character i is quad i, one cell wide, at
// x = i x the cell width. Cells run row by row from the start character.
//
// - The create forms with an image or a texture return null when the image does not load
//   or the cell size is not above 0. The property-list form always gives a label (scripts
//   rely on it); when its image or cells are bad it writes one line and draws nothing.
// - A label without a texture atlas (create () gives one) keeps its text and draws nothing.
// - Bytes below the start character wrap modulo 256; bytes past the grid pick cells below
//   the image. Nothing is ever read outside the atlas.
class LabelAtlas : public AtlasNode, public LabelProtocol
{
public:
    static LabelAtlas* create();
    static LabelAtlas* create(std::string_view text, std::string_view fntFile);
    static LabelAtlas* create(std::string_view text, std::string_view charMapFile, int itemWidth,
                              int itemHeight, int startCharMap);
    static LabelAtlas* create(std::string_view text, Texture2D* texture, int itemWidth, int itemHeight,
                              int startCharMap);

    LabelAtlas() = default;
    ~LabelAtlas() override;

    bool initWithString(std::string_view text, std::string_view fntFile);
    bool initWithString(std::string_view text, std::string_view charMapFile, int itemWidth, int itemHeight,
                        int startCharMap);
    bool initWithString(std::string_view text, Texture2D* texture, int itemWidth, int itemHeight,
                        int startCharMap);

    // LabelProtocol
    void setString(std::string_view text) override;
    const std::string& getString() const override { return _string; }

    std::string getDescription() const override;
    void updateAtlasValues() override;
    void updateColor() override;

    int getMapStartChar() const { return _mapStartChar; }

protected:
    std::string _string;
    int _mapStartChar = 0;
};

} // namespace ax
