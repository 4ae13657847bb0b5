#pragma once

// The argument checks of the bone and display-manager rows, and the skin map the skeleton
// rows pass on. The checks read only the receiver's display list.

#include "engine/studio/Bone.h"
#include "engine/studio/DisplayManager.h"

#include <map>
#include <string>
#include <unordered_map>

namespace axstudiobind
{

inline int displayCount(const axstudio::DisplayManager* manager)
{
    return manager == nullptr ? 0 : static_cast<int>(manager->getDecorativeDisplayList().size());
}

inline int displayCount(const axstudio::Bone* bone)
{
    return displayCount(bone->getDisplayManager());
}

// removeDisplay: the index of a display, 0 to the count - 1.
template <class Owner>
bool isDisplaySlot(const Owner* owner, int index)
{
    return index >= 0 && index < displayCount(owner);
}

// changeDisplayWithIndex: a display's index, or a negative one (no display shown).
template <class Owner>
bool isDisplayChoice(const Owner* owner, int index, bool)
{
    return index < displayCount(owner);
}

// The skeleton keeps its skin maps ordered by bone name.
inline std::map<std::string, std::string>
orderedNames(const std::unordered_map<std::string, std::string>& names)
{
    return {names.begin(), names.end()};
}

} // namespace axstudiobind
