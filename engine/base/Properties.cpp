/*
 * Parses a text format of nested, named blocks into a tree of Properties nodes, lets blocks
 * inherit from one another, and answers typed look-ups on the result. Loading has a fixed order:
 * the bytes are read into a tree by recursive descent, inheritance is resolved on the whole tree,
 * and only then is a block picked by the part of the url after '#'. One Reader serves both reading
 * and resolving, and keeps replaced nodes alive until both are done. Values stay text until asked
 * for: the typed getters fetch it through getString, which substitutes variables, and pass it to
 * the scanners at the top. A node owns its children and points back at its parent, which is how
 * variables of enclosing blocks are found.
 */
#include "engine/base/Properties.h"

#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Mat4.h"
#include "engine/base/Quaternion.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vec3.h"
#include "engine/base/Vec4.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ax
{

namespace
{

// In bytes. A longer line is handed out in pieces: 3000 bytes come back as 2048 from one readLine
// and the remainder from later ones.
constexpr std::size_t kPropertiesMaxLine = 2048;
// Nesting in real files is a handful of levels; this keeps reading, copying and deleting a
// tree within the stack whatever the file holds.
constexpr int kPropertiesMaxDepth = 100;
// Inheritance copies whole subtrees, so a small file can ask for a quadratic number of
// entries; the copies of one load stop here.
constexpr std::size_t kPropertiesMaxCopiedEntries = std::size_t(1) << 20;

bool propertiesIsSpace(char c)
{
    // The cast matters: isspace is undefined for a negative char, which bytes above 127 become
    // where char is signed.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The result is a view into the same bytes, so it lives as long as they do; text of nothing but
// white space gives an empty view.
std::string_view propertiesTrim(std::string_view text)
{
    while (!text.empty() && propertiesIsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && propertiesIsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// strtok over a view: skips leading delimiters, returns the token and consumes the one
// delimiter that ended it. False when only delimiters are left.
bool propertiesToken(std::string_view& rest, std::string_view delimiters, std::string_view& token)
{
    std::size_t start = rest.find_first_not_of(delimiters);
    if (start == std::string_view::npos)
    {
        rest = {};
        return false;
    }
    std::size_t end = rest.find_first_of(delimiters, start);
    token = rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Just one delimiter is consumed, so the next call, which may use other delimiters, sees
    // everything after it.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return true;
}

// "${name}" with at least one character of name.
bool propertiesVariableName(std::string_view text, std::string_view& inner)
{
    // The shortest match is "${a}", four characters; there inner is 4 - 3 = 1 character, starting
    // at index 2.
    if (text.size() < 4 || text.substr(0, 2) != "${" || text.back() != '}')
        return false;
    inner = text.substr(2, text.size() - 3);
    return true;
}

// A null name means "the property at the cursor" to the getters, so their log lines need some text
// in its place.
const char* propertiesNameText(const char* name)
{
    return name ? name : "";
}

// What sscanf's "%f" and "%d" read: leading white space, then the longest number.
bool propertiesScanFloat(const char*& p, float& out)
{
    while (*p && propertiesIsSpace(*p))
        ++p;
    const char* end = p + std::strlen(p);
    const char* start = p;
    // from_chars does not accept a leading '+', which sscanf does.
    if (*start == '+')
        ++start;
    float value = 0.0f;
    auto [next, ec] = std::from_chars(start, end, value);
    if (ec == std::errc::result_out_of_range)
    {
        // sscanf gives an infinity for a number too large and 0 for one too small, where
        // from_chars gives nothing: tell the two apart by the exponent's sign.
        const std::string_view number(start, static_cast<std::size_t>(next - start));
        // For "1e-50" the character after the exponent mark is '-', so the result is 0; "1e50"
        // gives infinity and "-1e50" minus infinity. A number without an exponent counts as too
        // large.
        const std::size_t exponent = number.find_first_of("eEpP");
        const bool tiny =
            exponent != std::string_view::npos && exponent + 1 < number.size() && number[exponent + 1] == '-';
        const float magnitude = tiny ? 0.0f : std::numeric_limits<float>::infinity();
        value = *start == '-' ? -magnitude : magnitude;
        ec = std::errc();
    }
    if (ec != std::errc())
        return false;
    // Both are written on success only: a failed scan leaves out as it was. On success p stands
    // just behind the number, where propertiesScanFloats expects the comma.
    out = value;
    p = next;
    return true;
}

// Reads a leading number and ignores what follows, so "12px" gives 12 and "3.7" gives 3. Numbers
// out of range are clamped, not refused.
bool propertiesScanInt(const char* p, int& out)
{
    while (*p && propertiesIsSpace(*p))
        ++p;
    if (*p == '+')
        ++p;
    const char* end = p + std::strlen(p);
    long long value = 0;
    auto [next, ec] = std::from_chars(p, end, value);
    if (ec == std::errc::result_out_of_range)
    {
        // Too large even for long long: no value was stored, so the sign in the text picks the
        // limit.
        out = *p == '-' ? INT_MIN : INT_MAX;
        return true;
    }
    if (ec != std::errc())
        return false;
    // Fits long long but perhaps not int: "3000000000" becomes INT_MAX, 2147483647.
    out = value < INT_MIN ? INT_MIN : (value > INT_MAX ? INT_MAX : static_cast<int>(value));
    return true;
}

// Reads `count` floats separated by single commas, as "%f,%f,...".
bool propertiesScanFloats(const char* text, float* values, int count)
{
    // White space is accepted before a number but not before a comma: "1, 2" reads, "1 ,2" does
    // not. Text after the last number is ignored, so "1,2,3" satisfies a count of 2. On failure
    // the numbers read so far are already in values.
    const char* p = text;
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
        {
            if (*p != ',')
                return false;
            ++p;
        }
        if (!propertiesScanFloat(p, values[i]))
            return false;
    }
    return true;
}

// Stricter than the scanners: an optional '-', a digit, then digits with at most one point.
// "-12.5" passes; ".5", "+1" and "1e3" do not, and an empty string fails at the first digit test.
bool propertiesIsNumeric(const char* str)
{
    if (*str == '-')
        ++str;
    if (!std::isdigit(static_cast<unsigned char>(*str)))
        return false;
    ++str;
    int decimals = 0;
    for (; *str; ++str)
    {
        if (std::isdigit(static_cast<unsigned char>(*str)))
            continue;
        if (*str == '.' && decimals == 0)
        {
            ++decimals;
            continue;
        }
        return false;
    }
    return true;
}

// "%x": hexadecimal digits up to the first other character.
bool propertiesScanHex(const char* p, uint32_t& out)
{
    const char* end = p;
    while (std::isxdigit(static_cast<unsigned char>(*end)))
        ++end;
    if (end == p)
        return false;
    // Eight digits fill 32 bits exactly, and the colour parsers pass at most eight, so for them
    // the value fits. An overflow would report success with out untouched.
    auto [next, ec] = std::from_chars(p, end, out, 16);
    return ec == std::errc() || ec == std::errc::result_out_of_range;
}

} // namespace

// The bytes of the file being read and what one load shares: the read position, the copy
// budget of inheritance, and the namespaces that inheritance replaced, kept alive until the
// load ends so that no pointer held during resolution dangles.
struct Properties::Reader
{
    // Borrowed, not owned: the file data must outlive the Reader. With a size of 0 the pointer is
    // not read.
    const char* bytes = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    // Stays at or below kPropertiesMaxCopiedEntries, which the subtraction in inherit relies on.
    std::size_t copiedEntries = 0;
    // Limits the budget message to one per load, however many namespaces are refused.
    bool budgetWarned = false;
    // Parent ids whose cycle has been logged, so that each is reported once per load.
    std::set<std::string> cycleWarned;
    std::vector<Properties*> replaced;

    // For each namespace inheritance looks parents up in: the first namespace of each id in
    // the order getNamespace walks its subtree, so that a look-up (a miss too) costs no walk.
    // Inheritance marks the ids it moves in or out stale; a stale id is walked for again.
    struct IdIndex
    {
        std::unordered_map<std::string, Properties*> first;
        std::unordered_set<std::string> stale;
    };
    // Keyed by address. That works because replaced namespaces are not freed before the load ends,
    // so no new namespace can take over the address of one that has an index.
    std::unordered_map<const Properties*, IdIndex> idIndexes;

    // Gives the same answer as scope->getNamespace(id, false, true). The first question about a
    // scope walks its whole subtree once; later ones are hash look-ups, apart from one fresh walk
    // for an id marked stale.
    Properties* findParent(const Properties* scope, const std::string& parentId)
    {
        // Compared as getNamespace compares it: up to a NUL byte.
        const std::string id(parentId.c_str());
        auto [entry, made] = idIndexes.try_emplace(scope);
        IdIndex& index = entry->second;
        if (made)
        {
            // Each stack entry is a namespace and the index of its next child to visit. A child is
            // recorded before its own children, and those before its next sibling, which is the
            // order getNamespace searches in.
            std::vector<std::pair<const Properties*, std::size_t>> stack{{scope, 0}};
            while (!stack.empty())
            {
                // These references point into the stack and may dangle once emplace_back below
                // grows it, so the child is fetched and the index advanced first.
                auto& [node, next] = stack.back();
                if (next == node->_namespaces.size())
                {
                    stack.pop_back();
                    continue;
                }
                Properties* child = node->_namespaces[next++];
                // try_emplace keeps an entry that exists, so the first namespace of an id in
                // walking order wins.
                index.first.try_emplace(child->_id, child);
                stack.emplace_back(child, 0);
            }
        }
        // Erasing the mark and testing it are one step: the walk below runs once per marking, and
        // its result, a miss included, is stored for the next question.
        if (index.stale.erase(id) > 0)
        {
            Properties* found = scope->getNamespace(id.c_str(), false, true);
            if (found)
                index.first[id] = found;
            else
                index.first.erase(id);
            return found;
        }
        const auto found = index.first.find(id);
        return found == index.first.end() ? nullptr : found->second;
    }

    // The ids of the subtrees below `node` (itself excluded) become stale in every index
    // whose subtree holds `node`.
    void markStale(const Properties* node, const std::vector<Properties*>& children)
    {
        if (idIndexes.empty())
            return;
        // The children are part of the subtree of node and of each namespace above it, so those
        // are the indexes that can hold their ids.
        std::vector<IdIndex*> holders;
        for (const Properties* p = node; p; p = p->_parent)
            if (const auto found = idIndexes.find(p); found != idIndexes.end())
                holders.push_back(&found->second);
        if (holders.empty())
            return;
        // Visiting order does not matter here, as ids are only put in a set.
        std::vector<const Properties*> stack(children.begin(), children.end());
        while (!stack.empty())
        {
            const Properties* p = stack.back();
            stack.pop_back();
            for (IdIndex* index : holders)
                index->stale.insert(std::string(p->_id.c_str()));
            stack.insert(stack.end(), p->_namespaces.begin(), p->_namespaces.end());
        }
    }

    ~Reader()
    {
        // These namespaces were taken out of the tree when they were replaced, so nothing else
        // deletes them; each takes its own subtree along.
        for (Properties* p : replaced)
            delete p;
    }

    bool eof() const { return pos >= size; }

    // Line feeds count as white space, so blank lines and indentation disappear and the next
    // readLine starts at a visible character.
    void skipWhiteSpace()
    {
        while (pos < size && propertiesIsSpace(bytes[pos]))
            ++pos;
    }

    // Up to the line feed (left unread) or kPropertiesMaxLine bytes.
    std::string_view readLine()
    {
        const std::size_t start = pos;
        const std::size_t limit = std::min(size, start + kPropertiesMaxLine);
        while (pos < limit && bytes[pos] != '\n')
            ++pos;
        // A view into the file's bytes, not a copy; names and ids cut from it stay valid while the
        // read position moves on.
        return std::string_view(bytes + start, pos - start);
    }
};

Properties::Properties(Reader* reader, std::string_view name, std::string_view id, std::string_view parentId,
                       Properties* parent, int depth)
    : _namespace(name), _id(id), _parentID(parentId), _parent(parent)
{
    // Runs after the parent link is set, because a variable defined in the body is looked up in
    // the enclosing namespaces while reading. On return the reader stands behind this namespace's
    // body.
    readProperties(reader, depth);
}

Properties::~Properties()
{
    deleteChildren();
}

void Properties::deleteChildren()
{
    for (Properties* child : _namespaces)
        delete child;
    _namespaces.clear();
    // The cursor indexes the list just emptied, so it goes back to the start with it.
    _namespacesCursor = kBeforeFirst;
}

// Loads "file#a/b": the file, then the child with id "a" and in it the child with id "b"; without
// '#' the whole tree. The caller owns the result and deletes it. An empty url or an id that is not
// found gives null, while empty file data gives an empty root.
Properties* Properties::createNonRefCounted(std::string_view url)
{
    if (url.empty())
    {
        AXLOGE("{}Properties: can't load an empty URL.\n");
        return nullptr;
    }

    std::string_view path = url;
    std::vector<std::string> namespacePath;
    // The last '#' splits, so an earlier one stays part of the path.
    if (std::size_t hash = url.rfind('#'); hash != std::string_view::npos)
    {
        path = url.substr(0, hash);
        std::string_view rest = url.substr(hash + 1);
        std::size_t slash;
        while ((slash = rest.find('/')) != std::string_view::npos)
        {
            namespacePath.emplace_back(rest.substr(0, slash));
            rest.remove_prefix(slash + 1);
        }
        // What follows the last slash, or the whole fragment when it has none: "a/b" ends up as
        // {"a", "b"}.
        namespacePath.emplace_back(rest);
    }

    Data data = FileUtils::getInstance()->getDataFromFile(path);
    Properties* root = nullptr;
    {
        // The inner block ends the Reader, and with it the replaced namespaces, once inheritance
        // is resolved and no pointer to them is in use.
        Reader reader;
        reader.bytes = reinterpret_cast<const char*>(data.getBytes());
        reader.size = data.getSize();
        root = new Properties();
        root->readProperties(&reader, 0);
        // Must come before the search below, so that the fragment can name a namespace that a
        // block has only through inheritance.
        root->resolveInheritance(&reader);
    }

    Properties* result = root;
    if (!namespacePath.empty())
    {
        const std::vector<Properties*>* level = &root->_namespaces;
        result = nullptr;
        // One level per id: each id is compared with the direct children of the previous match,
        // and the first equal one is taken.
        for (std::size_t i = 0; i < namespacePath.size(); ++i)
        {
            Properties* match = nullptr;
            for (Properties* candidate : *level)
            {
                if (candidate->_id == namespacePath[i])
                {
                    match = candidate;
                    break;
                }
            }
            if (!match)
            {
                AXLOGW("{}Failed to load properties object from url.\n");
                AXLOGW("{}Failed to load properties from url '{}'.\n", url);
                delete root;
                return nullptr;
            }
            result = match;
            level = &match->_namespaces;
        }
    }

    if (result != root)
    {
        // The match belongs to root's tree, so it is copied out before the rest is deleted. The
        // copy is a root of its own, without a parent.
        Properties* copy = result->deepCopy();
        delete root;
        result = copy;
    }
    return result;
}

// Reads entries into this namespace until its closing brace, the end of the data or an error. The
// order of the tests decides what a line is: comment, then anything with '=', then closing brace,
// then namespace or plain pair. Each child is read by a nested call that shares the reader.
void Properties::readProperties(Reader* reader, int depth)
{
    while (true)
    {
        reader->skipWhiteSpace();
        if (reader->eof())
            break;
        // Kept because a namespace opened and closed on one line moves the reader back to its "}".
        const std::size_t lineStart = reader->pos;
        const std::string_view line = reader->readLine();

        if (line.substr(0, 2) == "//")
            continue;
        if (line.substr(0, 2) == "/*")
        {
            // The opening line is ignored whole, even a "*/" on it.
            while (true)
            {
                reader->skipWhiteSpace();
                if (reader->eof())
                    break;
                const std::string_view inner = reader->readLine();
                const std::string_view trimmed = propertiesTrim(inner);
                if (inner.substr(0, 2) == "*/" ||
                    (trimmed.size() >= 2 && trimmed.substr(trimmed.size() - 2) == "*/"))
                    break;
            }
            continue;
        }

        if (line.find('=') != std::string_view::npos)
        {
            // Leading '=' are skipped. For "color = 1, 0, 0" the name runs from 0 to the '=' at 6,
            // giving "color" and "1, 0, 0". Only that '=' splits, so "a=b=c" sets a to "b=c".
            const std::size_t nameStart = line.find_first_not_of('=');
            if (nameStart == std::string_view::npos)
            {
                AXLOGE("{}Error parsing properties file: attribute without name.\n");
                return;
            }
            std::size_t nameEnd = line.find('=', nameStart);
            const std::string_view rawName = line.substr(
                nameStart, nameEnd == std::string_view::npos ? std::string_view::npos : nameEnd - nameStart);
            const std::string_view name = propertiesTrim(rawName);
            // Tested before trimming: "a=" at the very end of a line is an error, while "a="
            // followed by a space gives an empty value.
            if (nameEnd == std::string_view::npos || nameEnd + 1 >= line.size())
            {
                AXLOGE("{}Error parsing properties file: attribute with name ('{}') but no value.\n", name);
                return;
            }
            const std::string_view value = propertiesTrim(line.substr(nameEnd + 1));
            std::string_view variable;
            // A name written as "${x}" defines the variable x and adds no property.
            if (propertiesVariableName(name, variable))
                setVariable(std::string(variable).c_str(), std::string(value).c_str());
            else
                _properties.emplace_back(std::string(name), std::string(value));
            continue;
        }

        // These look at the whole line, since the tokens taken below use up the characters they
        // test for.
        const bool hasOpen = line.find('{') != std::string_view::npos;
        const bool hasColon = line.find(':') != std::string_view::npos;
        const std::size_t firstClose = line.find('}');
        const std::size_t lastNonSpace = [&]
        {
            std::size_t i = line.size();
            while (i > 0 && propertiesIsSpace(line[i - 1]))
                --i;
            return i == 0 ? std::string_view::npos : i - 1;
        }();

        std::string_view rest = line;
        std::string_view nameToken;
        // For "sprite hero : base {" the three calls give "sprite", then "hero " and " base ",
        // which are trimmed. The delimiters change from call to call, so an id may contain spaces
        // but a name may not.
        if (!propertiesToken(rest, " \t\n{", nameToken))
        {
            AXLOGE("{}Error parsing properties file: failed to determine a valid token for line '{}'.\n",
                   line);
            return;
        }
        const std::string_view name = propertiesTrim(nameToken);
        // End of this namespace. readLine has consumed the line, so the caller goes on behind it.
        if (!nameToken.empty() && nameToken.front() == '}')
            return;
        std::string_view idToken;
        std::string_view id;
        if (propertiesToken(rest, ":{", idToken))
            id = propertiesTrim(idToken);
        std::string_view parentId;
        if (hasColon)
        {
            std::string_view parentToken;
            if (propertiesToken(rest, "{", parentToken))
                parentId = propertiesTrim(parentToken);
        }

        auto openChild = [&]() -> bool
        {
            // The root is read at depth 0, so its children are at 1 and the deepest allowed
            // namespace is at kPropertiesMaxDepth.
            if (depth + 1 > kPropertiesMaxDepth)
            {
                AXLOGE("{}Error parsing properties file: namespace '{}' nests deeper than {} levels; the "
                       "rest of "
                       "the file is not read.\n",
                       name, kPropertiesMaxDepth);
                // Moving to the end makes each enclosing call see the end of the data, so the
                // whole recursion unwinds.
                reader->pos = reader->size;
                return false;
            }
            _namespaces.push_back(new Properties(reader, name, id, parentId, this, depth + 1));
            return true;
        };

        if (hasOpen)
        {
            // In "pass { }" the first "}" is at 7 and so is the last visible character, which
            // makes it a one-line namespace. Otherwise the child starts reading on the line after
            // this one.
            const bool oneLine = firstClose != std::string_view::npos && firstClose == lastNonSpace;
            // The child's body then starts at that "}" and ends with it.
            if (oneLine)
                reader->pos = lineStart + firstClose;
            if (!openChild())
                return;
            if (oneLine)
            {
                if (reader->pos + 1 >= reader->size)
                {
                    reader->pos = reader->size;
                    AXLOGE("{}Failed to seek to immediately after a '}}' character in properties file.\n");
                    return;
                }
                reader->pos += 1;
            }
            continue;
        }

        // No "{" on the line: a "{" as the next byte of the file opens the namespace.
        reader->skipWhiteSpace();
        // Skipping ahead loses nothing when there is no brace, because the loop skips the same
        // white space before its next line.
        if (!reader->eof())
        {
            if (reader->bytes[reader->pos] == '{')
            {
                ++reader->pos;
                if (!openChild())
                    return;
                continue;
            }
        }
        // Neither '=' nor a brace: "width 10" is the property width with the value "10", and
        // "width" alone has an empty value.
        _properties.emplace_back(std::string(name), std::string(id));
    }
}

// Resolves the children of this namespace. Their parents are looked up by id in the subtree of
// this namespace, so a child can inherit from a sibling or from something nested below one, but
// not from an enclosing level.
void Properties::resolveInheritance(Reader* reader)
{
    // By index: resolving replaces the children of namespaces below, never this list.
    for (std::size_t i = 0; i < _namespaces.size(); ++i)
    {
        Properties* child = _namespaces[i];
        // A sibling may be done already, as part of the chain of an earlier one.
        if (!child->_resolved)
            resolveOne(reader, child);
    }
}

// Two passes: collect the chain of parents, then merge from its far end back. With a : b and b : c
// the chain is {a, b, c} and the parents are {b, c, null}; c is finished first, then b takes c,
// then a takes a b that is complete.
void Properties::resolveOne(Reader* reader, Properties* derived)
{
    // The chain of parents, walked without recursion: derived, its parent, that one's
    // parent, up to one without a parent, one already resolved, or a link back into the
    // chain (a cycle, which that link closes).
    std::vector<Properties*> chain{derived};
    // parents[k] belongs to chain[k], so both lists must end with the same length; null stands for
    // nothing to merge.
    std::vector<Properties*> parents;
    derived->_resolving = true;
    while (true)
    {
        Properties* last = chain.back();
        if (last->_resolved || last->_parentID.empty())
        {
            parents.push_back(nullptr);
            break;
        }
        Properties* parent = reader->findParent(this, last->_parentID);
        if (!parent)
        {
            parents.push_back(nullptr);
            break;
        }
        // The flag is set on members of the chain only. For a : b and b : a, the step from b finds
        // a marked: b gets no parent, and a still inherits from b.
        if (parent->_resolving)
        {
            if (reader->cycleWarned.insert(last->_parentID).second)
                AXLOGW(
                    "{}Properties: inheritance from '{}' leads back to itself; that link is not resolved.\n",
                    last->_parentID);
            parents.push_back(nullptr);
            break;
        }
        parents.push_back(parent);
        // The parent's own chain has been dealt with, so it is merged from but not added.
        if (parent->_resolved)
            break;
        parent->_resolving = true;
        chain.push_back(parent);
    }

    for (std::size_t k = chain.size(); k-- > 0;)
    {
        Properties* element = chain[k];
        element->_resolving = false;
        // An earlier turn of this loop can have resolved it, when one namespace of the chain lies
        // inside another.
        if (element->_resolved)
            continue;
        element->_resolved = true;
        if (parents[k])
            inherit(reader, element, parents[k]);
        // After the merge, so that children copied from the parent are resolved too, with this
        // namespace as the place their parent ids are looked up in.
        element->resolveInheritance(reader);
    }
}

// Rebuilds derived as a copy of the parent's content with its own laid over it: a parent with x=1,
// y=2 and a derived with y=3, z=4 give x=1, y=3, z=4. The derived namespace keeps its own name, id
// and parent id.
void Properties::inherit(Reader* reader, Properties* derived, const Properties* parent)
{
    // Both sides count, as both are copied below.
    const std::size_t cost = parent->countEntries() + derived->countEntries();
    // Written as a subtraction so that no sum can overflow. A refused namespace keeps its own
    // content, and a later, smaller one may still fit.
    if (cost > kPropertiesMaxCopiedEntries - reader->copiedEntries)
    {
        if (!reader->budgetWarned)
            AXLOGE("{}Properties: inheritance would copy more than {} entries; '{}' does not inherit from "
                   "'{}'.\n",
                   kPropertiesMaxCopiedEntries, derived->_id, parent->_id);
        reader->budgetWarned = true;
        return;
    }
    reader->copiedEntries += cost;

    // Copied before anything changes: the parent may lie inside the derived namespace.
    std::vector<Properties*> inherited;
    inherited.reserve(parent->_namespaces.size());
    for (const Properties* child : parent->_namespaces)
    {
        Properties* copy = child->deepCopy();
        // deepCopy leaves the top of a copy without a parent, and variable look-ups climb through
        // this link.
        copy->_parent = derived;
        inherited.push_back(copy);
    }
    Pairs inheritedProperties = parent->_properties;

    // Holds the derived content while the namespace itself is rebuilt from the parent's.
    Properties* own = derived->deepCopy();
    // Before the children are exchanged, for the ids that leave; the call at the end covers those
    // that arrive. Without either, findParent could return a replaced namespace or miss a new one.
    reader->markStale(derived, derived->_namespaces);
    // Not deleted here: resolveOne may still hold some of them in its chain or its list of
    // parents.
    for (Properties* child : derived->_namespaces)
        reader->replaced.push_back(child);
    derived->_namespaces = std::move(inherited);
    // The cursors were positions in the old lists.
    derived->_namespacesCursor = kBeforeFirst;
    derived->_properties = std::move(inheritedProperties);
    derived->_propertiesCursor = kBeforeFirst;
    derived->mergeWith(own);
    delete own;
    reader->markStale(derived, derived->_namespaces);
}

void Properties::mergeWith(const Properties* overrides)
{
    // Indexed by name, and children by name and id, so that a merge costs what it copies: a
    // file of many inherited properties made this quadratic. Reserved first, so that the
    // views into the names stay valid while pairs are appended.
    _properties.reserve(_properties.size() + overrides->_properties.size());
    // emplace keeps the first index of a repeated name, the same pair that findProperty returns.
    std::unordered_map<std::string_view, std::size_t> firstByName;
    firstByName.reserve(_properties.size());
    for (std::size_t i = 0; i < _properties.size(); ++i)
        firstByName.emplace(_properties[i].first, i);
    for (const auto& [name, value] : overrides->_properties)
    {
        if (const auto found = firstByName.find(name); found != firstByName.end())
            _properties[found->second].second = value;
        else
        {
            _properties.emplace_back(name, value);
            // Indexing the new pair means that a name repeated in overrides changes it instead of
            // adding another: x=1 followed by x=2 leaves x=2.
            firstByName.emplace(_properties.back().first, _properties.size() - 1);
        }
    }

    // Every child of the same name and id takes the merge, in order; a child appended here
    // takes later ones of its name and id.
    std::unordered_map<std::string, std::vector<Properties*>> byNameAndId;
    auto key = [](const Properties* p)
    {
        std::string k;
        k.reserve(p->_namespace.size() + p->_id.size() + 12);
        // The length keeps different splits apart: "ab" with id "c" is "2:abc", "a" with id "bc"
        // is "1:abc".
        k += std::to_string(p->_namespace.size());
        k += ':';
        k += p->_namespace;
        k += p->_id;
        return k;
    };
    for (Properties* original : _namespaces)
        byNameAndId[key(original)].push_back(original);
    for (const Properties* derivedChild : overrides->_namespaces)
    {
        auto& matches = byNameAndId[key(derivedChild)];
        if (matches.empty())
        {
            Properties* copy = derivedChild->deepCopy();
            copy->_parent = this;
            _namespaces.push_back(copy);
            matches.push_back(copy);
            continue;
        }
        // Matching children are merged the same way, level by level, instead of being replaced
        // whole.
        for (Properties* original : matches)
            original->mergeWith(derivedChild);
    }
}

// Copies name, ids, pairs and the subtree; everything else has the state of a new object. The
// caller owns the copy and sets its parent if it gets one.
Properties* Properties::deepCopy() const
{
    auto* copy = new Properties();
    copy->_namespace = _namespace;
    copy->_id = _id;
    copy->_parentID = _parentID;
    copy->_properties = _properties;
    copy->_namespaces.reserve(_namespaces.size());
    for (const Properties* child : _namespaces)
    {
        Properties* childCopy = child->deepCopy();
        childCopy->_parent = copy;
        copy->_namespaces.push_back(childCopy);
    }
    return copy;
}

std::size_t Properties::countEntries() const
{
    // The 1 is the namespace itself: three pairs and one child with two pairs make 1 + 3 + 1 + 2 =
    // 7.
    std::size_t count = 1 + _properties.size();
    for (const Properties* child : _namespaces)
        count += child->countEntries();
    return count;
}

// Moves to the next pair and returns its name; getString with a null name then reads its value.
// After the last pair it returns null and starts over, so a loop that runs to null needs no
// rewind.
const char* Properties::getNextProperty()
{
    _propertiesCursor = _propertiesCursor == kBeforeFirst ? 0 : _propertiesCursor + 1;
    if (_propertiesCursor >= _properties.size())
    {
        _propertiesCursor = kBeforeFirst;
        return nullptr;
    }
    return _properties[_propertiesCursor].first.c_str();
}

// Works like getNextProperty, with a cursor of its own; the namespace returned still belongs to
// this one.
Properties* Properties::getNextNamespace()
{
    _namespacesCursor = _namespacesCursor == kBeforeFirst ? 0 : _namespacesCursor + 1;
    if (_namespacesCursor >= _namespaces.size())
    {
        _namespacesCursor = kBeforeFirst;
        return nullptr;
    }
    return _namespaces[_namespacesCursor];
}

void Properties::rewind()
{
    _propertiesCursor = kBeforeFirst;
    _namespacesCursor = kBeforeFirst;
}

// Depth first: a child is tested before its descendants, and those before the next sibling.
// Reader::findParent builds its index in this same order, so the two must change together.
Properties* Properties::getNamespace(const char* id, bool searchNames, bool recurse) const
{
    if (!id)
        return nullptr;
    for (Properties* child : _namespaces)
    {
        if ((searchNames ? child->_namespace : child->_id) == id)
            return child;
        if (recurse)
        {
            if (Properties* found = child->getNamespace(id, searchNames, true))
                return found;
        }
    }
    return nullptr;
}

// The first pair of a repeated name wins. The pointer leads into the list and does not survive a
// change to it.
const std::string* Properties::findProperty(std::string_view name) const
{
    for (const auto& property : _properties)
    {
        if (property.first == name)
            return &property.second;
    }
    return nullptr;
}

// Looks at this namespace's own pairs only, not at variables or enclosing namespaces.
bool Properties::exists(const char* name) const
{
    return name && findProperty(name) != nullptr;
}

Properties::Type Properties::getType(const char* name) const
{
    const char* value = getString(name);
    if (!value)
        return Type::NONE;
    // The commas alone decide: one makes a VECTOR2 and fifteen a MATRIX of sixteen, whether or not
    // the parts are numbers. Only a value without commas is checked for being numeric.
    const std::size_t commas = std::count(value, value + std::strlen(value), ',');
    switch (commas)
    {
    case 0:
        return propertiesIsNumeric(value) ? Type::NUMBER : Type::STRING;
    case 1:
        return Type::VECTOR2;
    case 2:
        return Type::VECTOR3;
    case 3:
        return Type::VECTOR4;
    case 15:
        return Type::MATRIX;
    default:
        return Type::STRING;
    }
}

// A null name reads the property at the cursor. The text belongs to this tree, or is the caller's
// default, and must not be freed.
const char* Properties::getString(const char* name, const char* defaultValue) const
{
    std::string_view variable;
    const std::string* value = nullptr;
    if (name)
    {
        // A name such as "${x}" asks for the variable x directly, without a look at the
        // properties.
        if (propertiesVariableName(name, variable))
            return getVariable(std::string(variable).c_str(), defaultValue);
        value = findProperty(name);
    }
    else if (_propertiesCursor < _properties.size())
    {
        value = &_properties[_propertiesCursor].second;
    }
    if (!value)
        return defaultValue;
    // Only a value that is a variable reference as a whole is replaced, and only once: the
    // variable's own text is returned as it stands.
    if (propertiesVariableName(*value, variable))
        return getVariable(std::string(variable).c_str(), defaultValue);
    return value->c_str();
}

// Changes the stored text itself, so a value that was a variable reference is overwritten, not
// followed. An unknown name is added; a null value stores an empty text.
bool Properties::setString(const char* name, const char* value)
{
    const char* text = value ? value : "";
    if (name)
    {
        for (auto& property : _properties)
        {
            if (property.first == name)
            {
                property.second = text;
                return true;
            }
        }
        _properties.emplace_back(name, text);
        return true;
    }
    // Without a name there must be a current property, that is, getNextProperty has returned one
    // and not yet run past the end.
    if (_propertiesCursor >= _properties.size())
        return false;
    _properties[_propertiesCursor].second = text;
    return true;
}

bool Properties::getBool(const char* name, bool defaultValue) const
{
    const char* value = getString(name);
    if (!value)
        return defaultValue;
    // Exactly "true" counts; "True" and "1" are false. The default applies only when there is no
    // value at all.
    return std::strcmp(value, "true") == 0;
}

// Both a missing property and an unreadable one give 0, but only the unreadable one is logged.
int Properties::getInt(const char* name) const
{
    const char* value = getString(name);
    if (!value)
        return 0;
    int result = 0;
    if (!propertiesScanInt(value, result))
    {
        AXLOGE("{}Error attempting to parse property '{}' as an integer.\n", propertiesNameText(name));
        return 0;
    }
    return result;
}

// As with getInt, 0 stands for missing as well as unreadable, and only the latter is logged.
float Properties::getFloat(const char* name) const
{
    const char* value = getString(name);
    if (!value)
        return 0.0f;
    const char* p = value;
    float result = 0.0f;
    if (!propertiesScanFloat(p, result))
    {
        AXLOGE("{}Error attempting to parse property '{}' as a float.\n", propertiesNameText(name));
        return 0.0f;
    }
    return result;
}

bool Properties::getMat4(const char* name, Mat4* out) const
{
    if (!out)
        return false;
    const char* value = getString(name);
    if (!value)
    {
        out->setIdentity();
        return false;
    }
    // Read into a local array first, so that a text with too few numbers leaves an identity in out
    // and not half a matrix.
    float m[16];
    if (!propertiesScanFloats(value, m, 16))
    {
        AXLOGE("{}Error attempting to parse property '{}' as a matrix.\n", propertiesNameText(name));
        out->setIdentity();
        return false;
    }
    // The sixteen numbers go in as they are stored in Mat4::m, without transposing.
    std::memcpy(out->m, m, sizeof(m));
    return true;
}

// A missing property arrives in the parser as a null text, which gives a zero vector and false
// without a log line. The getters below rely on the same handling.
bool Properties::getVec2(const char* name, Vec2* out) const
{
    return parseVec2(getString(name), out);
}

bool Properties::getVec3(const char* name, Vec3* out) const
{
    return parseVec3(getString(name), out);
}

bool Properties::getVec4(const char* name, Vec4* out) const
{
    return parseVec4(getString(name), out);
}

bool Properties::getQuaternionFromAxisAngle(const char* name, Quaternion* out) const
{
    return parseAxisAngle(getString(name), out);
}

bool Properties::getColor(const char* name, Vec3* out) const
{
    return parseColor(getString(name), out);
}

bool Properties::getColor(const char* name, Vec4* out) const
{
    return parseColor(getString(name), out);
}

// Searches from this namespace outwards, so the nearest definition is the one returned.
const char* Properties::getVariable(const char* name, const char* defaultValue) const
{
    if (!name)
        return defaultValue;
    for (const Properties* current = this; current; current = current->_parent)
    {
        if (const auto found = current->_variableIndex.find(std::string_view(name));
            found != current->_variableIndex.end())
            return current->_variables[found->second].second.c_str();
    }
    return defaultValue;
}

void Properties::setVariable(const char* name, const char* value)
{
    if (!name)
        return;
    const char* text = value ? value : "";
    // Looked up by name: a file defining many variables made loading quadratic. The
    // definition closest to the root wins, so the enclosing namespaces are asked first.
    const std::string_view key(name);
    std::string* highest = nullptr;
    for (Properties* current = _parent; current; current = current->_parent)
    {
        // Overwritten at each hit on the way up, so the outermost definition remains. If the root
        // has w=1 and a child sets w=2, the root's w becomes 2 for the whole tree.
        if (const auto found = current->_variableIndex.find(key); found != current->_variableIndex.end())
            highest = &current->_variables[found->second].second;
    }
    if (highest)
    {
        *highest = text;
        return;
    }
    // The index holds positions in _variables, and the size before the append is the position of
    // the new entry. Both containers must therefore grow together.
    const auto [slot, added] = _variableIndex.try_emplace(std::string(key), _variables.size());
    if (added)
        _variables.emplace_back(key, text);
    else
        _variables[slot->second].second = text;
}

// Passing a null out just tests the text. A null text fails silently, while an unreadable one is
// logged; both set out to zero, which holds for the larger vectors below too.
bool Properties::parseVec2(const char* str, Vec2* out)
{
    float v[2] = {0.0f, 0.0f};
    if (str && propertiesScanFloats(str, v, 2))
    {
        if (out)
            *out = Vec2(v[0], v[1]);
        return true;
    }
    if (str)
        AXLOGW("{}Error attempting to parse property as a two-dimensional vector: {}\n", str);
    if (out)
        *out = Vec2(0.0f, 0.0f);
    return false;
}

bool Properties::parseVec3(const char* str, Vec3* out)
{
    float v[3] = {0.0f, 0.0f, 0.0f};
    if (str && propertiesScanFloats(str, v, 3))
    {
        if (out)
            *out = Vec3(v[0], v[1], v[2]);
        return true;
    }
    if (str)
        AXLOGW("{}Error attempting to parse property as a three-dimensional vector: {}\n", str);
    if (out)
        *out = Vec3(0.0f, 0.0f, 0.0f);
    return false;
}

bool Properties::parseVec4(const char* str, Vec4* out)
{
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (str && propertiesScanFloats(str, v, 4))
    {
        if (out)
            *out = Vec4(v[0], v[1], v[2], v[3]);
        return true;
    }
    if (str)
        AXLOGW("{}Error attempting to parse property as a four-dimensional vector: {}\n", str);
    if (out)
        *out = Vec4(0.0f, 0.0f, 0.0f, 0.0f);
    return false;
}

bool Properties::parseAxisAngle(const char* str, Quaternion* out)
{
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (str && propertiesScanFloats(str, v, 4))
    {
        if (out)
        {
            Vec3 axis(v[0], v[1], v[2]);
            // The axis need not have length 1 in the file, but the products with the sine make a
            // unit quaternion only if it has here.
            axis.normalize();
            const float half = v[3] * 0.017453292f * 0.5f;
            const float s = std::sin(half);
            *out = Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
        }
        return true;
    }
    if (str)
        AXLOGW("{}Error attempting to parse property as an axis-angle rotation: {}\n", str);
    // The rotation that changes nothing, where the vector parsers fall back to zero.
    if (out)
        *out = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    return false;
}

bool Properties::parseColor(const char* str, Vec3* out)
{
    if (str)
    {
        // Seven characters are '#' and two hexadecimal digits per channel: "#FF8000" gives red
        // 255/255 = 1, green 128/255 = 0.502 and blue 0.
        if (std::strlen(str) == 7 && str[0] == '#')
        {
            uint32_t color = 0;
            if (propertiesScanHex(str + 1, color))
            {
                if (out)
                    *out = Vec3(static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                                static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                                static_cast<float>(color & 0xFF) / 255.0f);
                return true;
            }
            AXLOGW("{}Error attempting to parse property as an RGB color: {}\n", str);
        }
        else
        {
            AXLOGW("{}Error attempting to parse property as an RGB color (not specified as a color string): "
                   "{}\n",
                   str);
        }
    }
    if (out)
        *out = Vec3(0.0f, 0.0f, 0.0f);
    return false;
}

// As above with a fourth channel, alpha in the lowest byte: "#FF800040" ends in 64/255 = 0.251.
// The six-digit form is refused here, just as the eight-digit one is above.
bool Properties::parseColor(const char* str, Vec4* out)
{
    if (str)
    {
        if (std::strlen(str) == 9 && str[0] == '#')
        {
            uint32_t color = 0;
            if (propertiesScanHex(str + 1, color))
            {
                if (out)
                    *out = Vec4(static_cast<float>((color >> 24) & 0xFF) / 255.0f,
                                static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                                static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                                static_cast<float>(color & 0xFF) / 255.0f);
                return true;
            }
            AXLOGW("{}Error attempting to parse property as an RGBA color: {}\n", str);
        }
        else
        {
            AXLOGW("{}Error attempting to parse property as an RGBA color (not specified as a color string): "
                   "{}\n",
                   str);
        }
    }
    // The fallback has alpha 0 as well, unlike an opaque black.
    if (out)
        *out = Vec4(0.0f, 0.0f, 0.0f, 0.0f);
    return false;
}

} // namespace ax
