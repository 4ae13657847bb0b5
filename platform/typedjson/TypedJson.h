#pragma once

// Stands in for the typed JSON object mapping that the shell's documents were read with:
// a schema names each member with the field it fills, and one call reads a document into
// the fields.
//
// Keeps: members not in the schema are skipped; a missing member leaves its field as it
// was (its default); text members must be JSON strings; integer members take a JSON
// integer that fits 32 bits, or a JSON string read as decimal (leading blanks, an optional
// sign, digits up to the first other character; no digits give 0; "true" in any letter
// case gives 1; values beyond 32 bits saturate); boolean members take JSON booleans;
// arrays of texts and arrays of objects; nested objects. Any other JSON type for a
// member, a non-integral number for an integer member, or a document that is not an
// object makes the whole read fail. Parse errors are results, never aborts; nesting is
// parsed without recursion.
//
// LIMITATIONS: no writing, no floating-point members, no maps with free keys. On failure
// the fields may be partly filled: callers read into a scratch object and copy it over
// only on success.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ax::typedjson
{

class Schema
{
public:
    Schema();
    ~Schema();
    Schema(Schema&&) noexcept;
    Schema& operator=(Schema&&) noexcept;

    // `present`, when given, is set to true when the member is in the document.
    Schema& text(std::string_view name, std::string* target, bool* present = nullptr);
    Schema& integer(std::string_view name, int* target);
    Schema& boolean(std::string_view name, bool* target);
    Schema& textArray(std::string_view name, std::vector<std::string>* target);
    // The nested object's members go through `nested`, which must outlive the read.
    Schema& object(std::string_view name, const Schema* nested);
    // For every element (an object) `describeNext` adds a new target element and
    // describes its members on the schema it is given.
    Schema& objectArray(std::string_view name, std::function<void(Schema&)> describeNext);

    struct Member;
    const std::vector<Member>& members() const;

private:
    std::vector<Member> _members;
};

// Reads a UTF-8 JSON document into the schema's fields; false (and `error`, when given,
// names the fault) when the document or one of its members breaks the rules above.
bool read(std::string_view document, const Schema& schema, std::string* error = nullptr);

// The decimal rule of integer members for a text (also used for texts read as numbers).
int parseDecimal(std::string_view text);

} // namespace ax::typedjson
