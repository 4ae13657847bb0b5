#pragma once

#include "engine/base/SAXParser.h"
#include "engine/base/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ax
{

// Builds a map or a list from the events of one property-list document.
//
// - Choose the result kind at construction, parse with this maker as the delegator,
//   then take the root container; a maker serves one read.
// - Values are placed straight into their final containers. A document whose outer
//   container does not match the result kind, or values outside any container, leave
//   the result as built so far: nothing is written where no container exists.
class DictMaker : public SAXDelegator
{
public:
    enum class SAXResult : int32_t
    {
        NONE = 0,
        DICTIONARY = 1,
        ARRAY = 2,
    };

    enum class SAXState : int32_t
    {
        NONE = 0,
        KEY = 1,
        DICT = 2,
        INT = 3,
        REAL = 4,
        STRING = 5,
        ARRAY = 6,
    };

    explicit DictMaker(SAXResult resultType);
    ~DictMaker() override;

    void startElement(void* ctx, const char* name, const char** atts) override;
    void endElement(void* ctx, const char* name) override;
    void textHandler(void* ctx, const char* s, size_t len) override;

    ValueMap takeRootDictionary();
    ValueVector takeRootArray();

private:
    void storeValue(Value&& value);

    SAXResult _resultType;
    ValueMap _rootDict;
    ValueVector _rootArray;
    std::string _curKey;
    std::string _curValue;
    SAXState _state = SAXState::NONE;
    ValueMap* _curDict = nullptr;
    ValueVector* _curArray = nullptr;
    std::vector<ValueMap*> _dictStack;
    std::vector<ValueVector*> _arrayStack;
    std::vector<SAXState> _stateStack;
};

} // namespace ax
