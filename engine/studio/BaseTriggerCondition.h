#pragma once

#include "engine/base/Object.h"

#include "engine/base/JsonReader.h"

namespace axstudio
{

class AxonLoader;
struct stExpAxonNode;

// The base of a trigger's conditions, which the object factory creates by class name: the
// system registers none. A trigger reads each one (`serialize`, then `init`), asks `check` when
// one of its events arrives and calls `releaseAll` before letting it go.
class BaseTriggerCondition : public ax::Object
{
public:
    ~BaseTriggerCondition() override = default;

    virtual bool init() { return true; }
    virtual bool check() { return true; }
    virtual void serialize(AxonLoader*, stExpAxonNode*) {}
    virtual void serialize(const ax::JsonValue&) {}
    virtual void releaseAll() {}

protected:
    BaseTriggerCondition() = default;
};

} // namespace axstudio
