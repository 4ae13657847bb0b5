#pragma once

#include "engine/base/Object.h"

#include "engine/base/JsonReader.h"

namespace axstudio
{

class AxonLoader;
struct stExpAxonNode;

// The base of a trigger's actions, which the object factory creates by class name: the system
// registers none. A trigger reads each one (`serialize`, then `init`), calls `run` when its
// conditions hold and `releaseAll` before letting it go.
class BaseTriggerAction : public ax::Object
{
public:
    ~BaseTriggerAction() override = default;

    virtual bool init() { return true; }
    virtual void run() {}
    virtual void serialize(AxonLoader*, stExpAxonNode*) {}
    virtual void serialize(const ax::JsonValue&) {}
    virtual void releaseAll() {}

protected:
    BaseTriggerAction() = default;
};

} // namespace axstudio
