#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ax
{

class Mat4;
class Quaternion;
class Vec2;
class Vec3;
class Vec4;

// One namespace of a properties file: name/value pairs, nested namespaces, variables.
//
// - createNonRefCounted reads a whole file into a tree; the caller owns and deletes the
//   root it gets, which deletes everything below it. Objects are not reference counted.
// - A null name means the property under the property cursor; getNextProperty,
//   getNextNamespace and rewind move the cursors, so even reading changes the object.
// - Malformed files give a partial tree and error lines, never a failure: only an empty
//   URL or a namespace path that names nothing returns null.
// - One thread at a time.
class Properties
{
public:
    enum class Type
    {
        NONE = 0,
        STRING = 1,
        NUMBER = 2,
        VECTOR2 = 3,
        VECTOR3 = 4,
        VECTOR4 = 5,
        MATRIX = 6,
    };

    // The URL is a file path, optionally followed by "#" and a "/"-separated namespace path
    // of ids; with a path the result is a deep copy of the namespace it names.
    static Properties* createNonRefCounted(std::string_view url);

    ~Properties();
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    const char* getNextProperty();
    Properties* getNextNamespace();
    void rewind();

    // The first child whose id (with searchNames: namespace name) equals id; with recurse,
    // each child's subtree is searched before the next sibling.
    Properties* getNamespace(const char* id, bool searchNames = false, bool recurse = true) const;
    const char* getNamespace() const { return _namespace.c_str(); }
    const char* getId() const { return _id.c_str(); }
    const char* getParentId() const { return _parentID.c_str(); }

    bool exists(const char* name) const;
    Type getType(const char* name = nullptr) const;

    // The value after variable substitution; points into the tree until the value changes.
    const char* getString(const char* name = nullptr, const char* defaultValue = nullptr) const;
    bool setString(const char* name, const char* value);
    bool getBool(const char* name = nullptr, bool defaultValue = false) const;
    int getInt(const char* name = nullptr) const;
    float getFloat(const char* name = nullptr) const;
    bool getMat4(const char* name, Mat4* out) const;
    bool getVec2(const char* name, Vec2* out) const;
    bool getVec3(const char* name, Vec3* out) const;
    bool getVec4(const char* name, Vec4* out) const;
    bool getQuaternionFromAxisAngle(const char* name, Quaternion* out) const;
    bool getColor(const char* name, Vec3* out) const;
    bool getColor(const char* name, Vec4* out) const;

    // Looked up here, then in each enclosing namespace up to the root.
    const char* getVariable(const char* name, const char* defaultValue = nullptr) const;
    // Replaces the definition closest to the root; a new name is defined here.
    void setVariable(const char* name, const char* value);

    // Each accepts a null text (logs nothing) and a null output; on failure the output is
    // zeroed (the quaternion becomes 0, 0, 0, 1) and false comes back.
    static bool parseVec2(const char* str, Vec2* out);
    static bool parseVec3(const char* str, Vec3* out);
    static bool parseVec4(const char* str, Vec4* out);
    static bool parseAxisAngle(const char* str, Quaternion* out);
    static bool parseColor(const char* str, Vec3* out);
    static bool parseColor(const char* str, Vec4* out);

    const std::vector<Properties*>& getNamespaces() const { return _namespaces; }

private:
    struct Reader;
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    Properties() = default;
    Properties(Reader* reader, std::string_view name, std::string_view id, std::string_view parentId,
               Properties* parent, int depth);

    void readProperties(Reader* reader, int depth);
    void resolveInheritance(Reader* reader);
    void resolveOne(Reader* reader, Properties* derived);
    void inherit(Reader* reader, Properties* derived, const Properties* parent);
    void mergeWith(const Properties* overrides);
    // Children copied too, each with its copy's owner as parent; no variables, no parent.
    Properties* deepCopy() const;
    void deleteChildren();
    std::size_t countEntries() const;
    const std::string* findProperty(std::string_view name) const;

    std::string _namespace;
    std::string _id;
    std::string _parentID;
    Pairs _properties;
    // Index of the element under the cursor; kBeforeFirst stands for the position before the
    // first, and appending keeps that meaning.
    std::size_t _propertiesCursor = kBeforeFirst;
    std::vector<Properties*> _namespaces;
    std::size_t _namespacesCursor = kBeforeFirst;
    Pairs _variables;
    // Name to position in _variables; a namespace defines a name at most once.
    struct NameHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> _variableIndex;
    Properties* _parent = nullptr;
    // Set while this namespace's inheritance is being resolved, and once it has been.
    bool _resolving = false;
    bool _resolved = false;

    static constexpr std::size_t kBeforeFirst = static_cast<std::size_t>(-1);
};

} // namespace ax
