#pragma once

#include "engine/base/Object.h"
#include "engine/base/Vector.h"

#include "engine/base/JsonReader.h"

#include <memory>
#include <string_view>

namespace ax
{
class CallFunc;
} // namespace ax

namespace axstudio
{

class ActionObject;
class AxonLoader;
struct stExpAxonNode;

// The named UI actions of every loaded older UI file, by file key (the file name after its
// last '/'), so that scripts play an action by file and action name.
//
// - A process-wide singleton on the main thread; `destroyInstance` (the studio's teardown)
//   stops and releases every action first.
// - Reading a file again replaces its actions: the old ones are released, not stopped.
// - Lookups of unknown files or names give null, and play and stop then do nothing.
class ActionManagerEx : public ax::Object
{
public:
    static ActionManagerEx* getInstance();
    static void destroyInstance();

    ~ActionManagerEx() override;

    // The "animation" section of a JSON file; `version` becomes the studio version number.
    void initFromJson(std::string_view fileName, const ax::JsonValue& section, ax::Object* root, int version);
    // The same section in the binary form; the version number is left as it is.
    void initFromBinary(std::string_view fileName, ax::Object* root, AxonLoader* loader,
                        stExpAxonNode* section);

    ActionObject* getActionByName(std::string_view fileName, std::string_view actionName) const;
    ActionObject* playActionByName(std::string_view fileName, std::string_view actionName);
    ActionObject* playActionByName(std::string_view fileName, std::string_view actionName,
                                   ax::CallFunc* func);
    ActionObject* stopActionByName(std::string_view fileName, std::string_view actionName);
    void releaseActions();

    int getStudioVersionNumber() const { return _studioVersionNumber; }

private:
    ActionManagerEx();

    void storeActions(std::string_view fileName, ax::Vector<ActionObject*>&& actions);

    struct Files;
    std::unique_ptr<Files> _files;
    int _studioVersionNumber = 0;
};

} // namespace axstudio
