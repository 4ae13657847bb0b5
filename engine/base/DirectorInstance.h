#pragma once

namespace ax
{

class Director;

// The Director singleton, or null while there is none: unlike Director::getInstance it never
// makes one (for callers that only ask whether the Director and its renderer are there).
Director* getExistingDirector();

} // namespace ax
