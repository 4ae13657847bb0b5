#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

namespace ax
{

class FontAtlas;
class Label;

// What all labels hold in textures together, rich texts' labels among them: the texture each
// system-font label renders its text into and the font atlases TrueType labels use.
//
// - A label is charged when it renders its texture and touched when it is drawn. Past the
//   budget the least recently drawn labels release their textures (a TrueType label gives
//   back its atlas, which goes once no label uses it) and keep their size; a released label
//   renders again when it is next drawn, so nothing on screen is lost.
// - Labels drawn in the current frame are released only by endFrame, which the director
//   calls once the frame is rendered: a frame may draw more than the budget, and the next
//   frame starts within it.
// - The shell's "label_texture_budget_mib" setting sets the budget. Main thread only.
class LabelTextureBudget
{
public:
    static constexpr size_t DefaultBytes = size_t{256} << 20;

    static void setBudget(size_t bytes);
    static size_t getBudget();
    // The bytes of the labels' own textures and of the atlases labels use, as last counted.
    static size_t getHeldBytes();
    static size_t getLabelCount();

    // Called by the label.
    static void charge(Label* label, size_t bytes);
    static void drawn(Label* label, size_t bytes);
    static void forget(Label* label);
    // Releases the least recently drawn labels, drawn ones too, until the total is within the
    // budget; then frees the atlases no label uses any more.
    static void endFrame();

    // The bytes of one atlas's pages.
    static size_t atlasBytes(const FontAtlas* atlas);

    // One label of the table, most recently drawn first.
    struct Entry
    {
        Label* label = nullptr;
        size_t bytes = 0;
        uint64_t drawnFrame = 0;
    };
    using List = std::list<Entry>;

private:
    static List::iterator place(Label* label, size_t bytes);
    static void countAtlases();
    static bool trim(bool sparingThisFrame, const Label* keep);
    static void release(List::iterator it);
};

} // namespace ax
