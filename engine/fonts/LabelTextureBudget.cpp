/*
 * Keeps labels in a list ordered by latest use, with a map from each label to its list position,
 * and frees textures from the old end once the byte total passes the budget. charge and drawn move
 * a label to the front through place; trim walks from the back and hands its victims to release.
 * gLabelBytes follows every change to the list, while gAtlasBytes is only as fresh as the last
 * countAtlases.
 */
#include "engine/fonts/LabelTextureBudget.h"

#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/Label.h"
#include "engine/renderer/Texture2D.h"

#include <unordered_set>

namespace ax
{

namespace
{

size_t gBudget = LabelTextureBudget::DefaultBytes;
size_t gLabelBytes = 0;
size_t gAtlasBytes = 0;
// Starts at 1 so that an entry charged but not yet drawn, whose drawnFrame is 0, does not pass for
// one drawn in this frame.
uint64_t gFrame = 1;
bool gTrimming = false;

} // namespace

static std::list<LabelTextureBudget::Entry>& entries()
{
    static std::list<LabelTextureBudget::Entry> list;
    return list;
}

static std::unordered_map<Label*, std::list<LabelTextureBudget::Entry>::iterator>& index()
{
    // Storing list iterators works because std::list keeps them valid while other entries are
    // added, erased or spliced.
    static std::unordered_map<Label*, std::list<LabelTextureBudget::Entry>::iterator> map;
    return map;
}

void LabelTextureBudget::setBudget(size_t bytes)
{
    gBudget = bytes;
}

size_t LabelTextureBudget::getBudget()
{
    return gBudget;
}

size_t LabelTextureBudget::getHeldBytes()
{
    return gLabelBytes + gAtlasBytes;
}

size_t LabelTextureBudget::getLabelCount()
{
    return entries().size();
}

size_t LabelTextureBudget::atlasBytes(const FontAtlas* atlas)
{
    // Multiplying before dividing by 8 keeps formats under one byte per pixel right: 512 x 512 at
    // 4 bits is 131072 bytes.
    size_t bytes = 0;
    for (const auto& [page, texture] : atlas->getTextures())
        if (texture)
            bytes += static_cast<size_t>(texture->getPixelsWide()) *
                     static_cast<size_t>(texture->getPixelsHigh()) * texture->getBitsPerPixelForFormat() / 8;
    return bytes;
}

LabelTextureBudget::List::iterator LabelTextureBudget::place(Label* label, size_t bytes)
{
    List& list = entries();
    auto& map = index();
    auto found = map.find(label);
    if (found == map.end())
    {
        list.push_front(Entry{label, bytes, 0});
        found = map.emplace(label, list.begin()).first;
    }
    else
    {
        // The old size comes off before the new one is added, so a label going from 4000 to 6000
        // bytes raises the total by 2000.
        gLabelBytes -= found->second->bytes;
        found->second->bytes = bytes;
        if (found->second != list.begin())
            list.splice(list.begin(), list, found->second);
    }
    gLabelBytes += bytes;
    return found->second;
}

void LabelTextureBudget::charge(Label* label, size_t bytes)
{
    // A charge arriving while trim runs is ignored, since it would reorder the list under trim's
    // iterator.
    if (gTrimming)
        return;
    place(label, bytes);
    if (gLabelBytes + gAtlasBytes > gBudget)
    {
        // Atlas pages may have changed since the last count, so they are counted again before any
        // label is made to pay for them.
        countAtlases();
        trim(true, label);
    }
}

void LabelTextureBudget::drawn(Label* label, size_t bytes)
{
    List& list = entries();
    auto& map = index();
    auto found = map.find(label);
    // The most recent label drawn again pays only the look-up.
    if (found != map.end() && found->second == list.begin() && found->second->bytes == bytes)
    {
        found->second->drawnFrame = gFrame;
        return;
    }
    place(label, bytes)->drawnFrame = gFrame;
}

void LabelTextureBudget::forget(Label* label)
{
    auto& map = index();
    auto found = map.find(label);
    if (found == map.end())
        return;
    gLabelBytes -= found->second->bytes;
    // The list entry goes first because its iterator is stored in the map entry erased next.
    entries().erase(found->second);
    map.erase(found);
}

void LabelTextureBudget::countAtlases()
{
    // The atlases of the labels in the table, each once: those that other holders keep
    // (a world label batch) are theirs.
    std::unordered_set<const FontAtlas*> seen;
    size_t bytes = 0;
    for (const Entry& entry : entries())
        if (const FontAtlas* atlas = entry.label->budgetAtlas(); atlas && seen.insert(atlas).second)
            bytes += atlasBytes(atlas);
    gAtlasBytes = bytes;
}

void LabelTextureBudget::release(List::iterator it)
{
    // The label is copied out because the iterator dies with the entry. The entry leaves the table
    // before the label is told, so a forget call from the label finds nothing and cannot subtract
    // the bytes twice.
    Label* label = it->label;
    gLabelBytes -= it->bytes;
    index().erase(label);
    entries().erase(it);
    // An atlas the label and the table alone hold is in use no more once the label lets go.
    const FontAtlas* atlas = label->budgetAtlas();
    // Measured before the label lets go, as the atlas may not outlive that call.
    const size_t freed = atlas && atlas->getReferenceCount() == 2 ? atlasBytes(atlas) : 0;
    label->releaseTexturesForBudget();
    // Clamped because the sizes are unsigned and pages may have grown since the count: 100 held
    // less 300 freed must give 0, not wrap.
    gAtlasBytes = gAtlasBytes > freed ? gAtlasBytes - freed : 0;
}

bool LabelTextureBudget::trim(bool sparingThisFrame, const Label* keep)
{
    List& list = entries();
    gTrimming = true;
    auto it = list.end();
    while (gLabelBytes + gAtlasBytes > gBudget && it != list.begin())
    {
        --it;
        if (it->label == keep || (sparingThisFrame && it->drawnFrame == gFrame))
            continue;
        // Stepping past the victim keeps the iterator valid. With A, B, C in the list, C is
        // released while the iterator stands at the end, and the next decrement reaches B.
        auto victim = it++;
        release(victim);
    }
    gTrimming = false;
    return gLabelBytes + gAtlasBytes <= gBudget;
}

void LabelTextureBudget::endFrame()
{
    // Fresh atlas sizes come first, then the trim, and idle atlases go last so that those the trim
    // gave up are included.
    countAtlases();
    trim(false, nullptr);
    ++gFrame;
    FontAtlasCache::releaseIdleAtlases();
}

} // namespace ax
