/*
 * Feeds XML text through the xsxml reader and hands what it finds to a delegator as start, end and
 * text calls. Both parse overloads end in parseInPlace, which needs a delegator set beforehand and
 * builds an SAX2Hander on the stack for that one run. The adapter gathers an element's name and
 * attributes from separate reader events and delivers them as one startElement call once the
 * attribute list ends.
 */
#include "engine/base/SAXParser.h"

#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/xsxml.h"

#include <cstring>
#include <memory>
#include <vector>

namespace ax
{

SAXDelegator::~SAXDelegator() = default;

// Turns the reader's events into delegator calls for one parse.
class SAX2Hander
{
public:
    // The handlers capture this, so the adapter must stay at one address while the reader uses
    // them.
    explicit SAX2Hander(SAXParser* parser) : _parser(parser)
    {
        _attributes.reserve(64);
        _handler.startElement = [this](const char* name, size_t length)
        {
            _elementName = name;
            _elementNameLength = length;
        };
        _handler.attribute = [this](const char* name, size_t, const char* value, size_t)
        {
            // Lengths are dropped here: the delegator gets plain C strings and relies on the
            // terminators written into the parse buffer.
            _attributes.push_back(name);
            _attributes.push_back(value);
        };
        _handler.endAttributes = [this]()
        {
            // An element without attributes still gets a valid array holding just the terminator,
            // so delegators can loop without a null check.
            static const char* noAttributes[] = {nullptr};
            const char** atts = noAttributes;
            if (!_attributes.empty())
            {
                // Two attributes give five pointers: name, value, name, value, null.
                _attributes.push_back(nullptr);
                atts = _attributes.data();
            }
            _delegator->startElement(_parser, _elementName, atts);
            _attributes.clear();
        };
        _handler.endElement = [this](const char* name, size_t) { _delegator->endElement(_parser, name); };
        _handler.text = [this](const char* text, size_t length)
        { _delegator->textHandler(_parser, text, length); };
    }

    void setDelegator(SAXDelegator* delegator) { _delegator = delegator; }
    const xsxml::SaxHandler& handler() const { return _handler; }

private:
    SAXParser* _parser;
    SAXDelegator* _delegator = nullptr;
    const char* _elementName = nullptr;
    size_t _elementNameLength = 0;
    std::vector<const char*> _attributes;
    xsxml::SaxHandler _handler;
};

SAXParser::SAXParser() : _delegator(nullptr) {}

SAXParser::~SAXParser() = default;

bool SAXParser::parse(const char* xmlData, size_t dataLength, TextMode mode)
{
    if (!xmlData || dataLength == 0)
        return false;
    // Parsing writes into its input, hence the copy.
    std::unique_ptr<char[]> copy(new char[dataLength]);
    std::memcpy(copy.get(), xmlData, dataLength);
    return parseInPlace(copy.get(), dataLength, mode);
}

bool SAXParser::parse(std::string_view filename, TextMode mode)
{
    FileUtils* files = FileUtils::getInstance();
    if (!files)
        return false;
    // Owns the bytes the events point into, so it has to live until parseInPlace returns.
    Data data = files->getDataFromFile(filename);
    if (data.isNull())
        return false;
    return parseInPlace(reinterpret_cast<char*>(data.getBytes()), data.getSize(), mode);
}

bool SAXParser::parseInPlace(char* xmlData, size_t dataLength, TextMode mode)
{
    if (!xmlData || dataLength == 0)
        return false;
    // Checked before the reader starts, because the handlers call through the delegator without
    // testing it.
    if (!_delegator)
    {
        AXLOGE("{}SAXParser: no delegator set, {} bytes not parsed\n", dataLength);
        return false;
    }

    SAX2Hander adapter(this);
    adapter.setDelegator(_delegator);
    xsxml::parse_error error;
    if (xsxml::parse(xmlData, dataLength, static_cast<xsxml::TextMode>(mode), adapter.handler(), error))
        return true;
    AXLOGE("{}SAXParser: Error parsing xml: {} at {}\n", error.what(), error.where() ? error.where() : "");
    return false;
}

void SAXParser::setDelegator(SAXDelegator* delegator)
{
    // Stored as a plain pointer and not owned: the delegator must outlive the parses that use it.
    _delegator = delegator;
}

} // namespace ax
