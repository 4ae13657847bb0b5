/*
 * Turns the start, text and end events of a property list into nested maps and lists. A
 * container's start tag creates it inside its parent at once, text collects in the key or value
 * buffer according to _state, and a scalar's end tag stores the finished value in the innermost
 * container. _stateStack records the nesting of both container kinds together, while the two
 * pointer stacks track each kind apart, with null where contents are dropped. Those pointers lead
 * into the roots, so the roots are taken only after the parse.
 */
#include "engine/base/DictMaker.h"

#include "engine/base/Utils.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace ax
{

DictMaker::DictMaker(SAXResult resultType) : _resultType(resultType) {}

DictMaker::~DictMaker() = default;

ValueMap DictMaker::takeRootDictionary()
{
    return std::move(_rootDict);
}

ValueVector DictMaker::takeRootArray()
{
    return std::move(_rootArray);
}

void DictMaker::startElement(void*, const char* name, const char**)
{
    if (std::strcmp(name, "dict") == 0)
    {
        // A nested dict also passes this test while the root is empty, but the block below then
        // replaces _curDict. When a list is wanted, an outermost dict keeps a null _curDict and
        // its contents are dropped.
        if (_resultType == SAXResult::DICTIONARY && _rootDict.empty())
            _curDict = &_rootDict;
        _state = SAXState::DICT;
        // The push comes later, so the top of _stateStack is still the parent's kind.
        if (!_stateStack.empty())
        {
            // A missing parent gives a missing child: its contents are dropped.
            ValueMap* parentDict = _dictStack.empty() ? nullptr : _dictStack.back();
            // The address taken here stays good while the child is open, because its parent gains
            // no element until the child closes.
            ValueMap* created = nullptr;
            if (_stateStack.back() == SAXState::ARRAY && _curArray)
                created = &_curArray->emplace_back(ValueMap()).asValueMap();
            else if (_stateStack.back() == SAXState::DICT && parentDict)
                created = &((*parentDict)[_curKey] = Value(ValueMap())).asValueMap();
            _curDict = created;
        }
        _stateStack.push_back(_state);
        _dictStack.push_back(_curDict);
    }
    else if (std::strcmp(name, "key") == 0)
        _state = SAXState::KEY;
    else if (std::strcmp(name, "integer") == 0)
        _state = SAXState::INT;
    else if (std::strcmp(name, "real") == 0)
        _state = SAXState::REAL;
    else if (std::strcmp(name, "string") == 0)
        _state = SAXState::STRING;
    else if (std::strcmp(name, "array") == 0)
    {
        _state = SAXState::ARRAY;
        if (_resultType == SAXResult::ARRAY && _rootArray.empty())
            _curArray = &_rootArray;
        if (!_stateStack.empty())
        {
            // The parent list comes from the stack because _curArray may just have been pointed at
            // the root. _curDict is untouched by this branch and still names the enclosing map.
            ValueVector* parentArray = _arrayStack.empty() ? nullptr : _arrayStack.back();
            ValueVector* created = nullptr;
            if (_stateStack.back() == SAXState::DICT && _curDict)
                created = &((*_curDict)[_curKey] = Value(ValueVector())).asValueVector();
            else if (_stateStack.back() == SAXState::ARRAY && parentArray)
                created = &parentArray->emplace_back(ValueVector()).asValueVector();
            _curArray = created;
        }
        _stateStack.push_back(_state);
        _arrayStack.push_back(_curArray);
    }
    else
        _state = SAXState::NONE;
}

void DictMaker::endElement(void*, const char* name)
{
    // Outside any container DICT is assumed; _curDict is null until a dict opens, so a value
    // before that is dropped.
    const SAXState containerState = _stateStack.empty() ? SAXState::DICT : _stateStack.back();

    if (std::strcmp(name, "dict") == 0)
    {
        if (!_stateStack.empty())
            _stateStack.pop_back();
        if (!_dictStack.empty())
            _dictStack.pop_back();
        // With every dictionary closed, only the root stays a target: a closed inner map
        // may be replaced later, and a pointer kept to it would dangle.
        if (!_dictStack.empty())
            _curDict = _dictStack.back();
        else
            _curDict = _resultType == SAXResult::DICTIONARY ? &_rootDict : nullptr;
    }
    else if (std::strcmp(name, "array") == 0)
    {
        if (!_stateStack.empty())
            _stateStack.pop_back();
        if (!_arrayStack.empty())
            _arrayStack.pop_back();
        if (!_arrayStack.empty())
            _curArray = _arrayStack.back();
        else
            _curArray = _resultType == SAXResult::ARRAY ? &_rootArray : nullptr;
    }
    else
    {
        Value value;
        const bool isText = std::strcmp(name, "string") == 0 || std::strcmp(name, "integer") == 0 ||
                            std::strcmp(name, "real") == 0;
        if (std::strcmp(name, "true") == 0)
            value = Value(true);
        else if (std::strcmp(name, "false") == 0)
            value = Value(false);
        else if (std::strcmp(name, "string") == 0)
            value = Value(std::move(_curValue));
        else if (std::strcmp(name, "integer") == 0)
        {
            // The one number at the start of the text, clamped to 32 bits with a log line.
            value = Value(utils::parseInteger(_curValue.c_str()));
        }
        else if (std::strcmp(name, "real") == 0)
            value = Value(utils::strtod(_curValue));

        // The end of a key or of an unknown element leaves the value without a kind and stores
        // nothing, so _curKey lasts until its value arrives.
        if (!value.isNull())
        {
            // In a map a repeated key replaces the earlier entry: key a with 1, then key a with 2,
            // leaves 2.
            if (containerState == SAXState::ARRAY)
            {
                if (_curArray)
                    _curArray->push_back(std::move(value));
            }
            else if (containerState == SAXState::DICT && _curDict)
                (*_curDict)[_curKey] = std::move(value);
        }
        // Text is appended, so leftovers would run into the next scalar: 12 followed by 3 would
        // read as 123. A string that was moved from is also brought back to a known state here.
        if (isText)
            _curValue.clear();
    }
    // White space between elements now falls through textHandler's default case.
    _state = SAXState::NONE;
}

void DictMaker::textHandler(void*, const char* s, size_t len)
{
    switch (_state)
    {
    case SAXState::KEY:
        _curKey.assign(s, len);
        break;
    case SAXState::INT:
    case SAXState::REAL:
    case SAXState::STRING:
        // One text may arrive in several pieces: "12" and then "34" must make "1234".
        _curValue.append(s, len);
        break;
    default:
        break;
    }
}

} // namespace ax
