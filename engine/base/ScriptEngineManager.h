#pragma once

namespace ax
{

class Node;
class ScriptEngineProtocol;
struct ScriptEvent;

// Holds the installed script engine (owned). Main thread only.
class ScriptEngineManager
{
public:
    // Creates the holder, with no engine, on first use.
    static ScriptEngineManager* getInstance();
    // Deletes the installed engine and the holder.
    static void destroyInstance();

    // Deletes the installed engine and installs the given one (which may be null);
    // installing the engine already installed changes nothing.
    void setScriptEngine(ScriptEngineProtocol* engine);
    ScriptEngineProtocol* getScriptEngine() const { return _engine; }

    // The installed engine's answer, or 0 when none is installed.
    static int sendEventToScript(const ScriptEvent& event);
    static int sendNodeEventToScript(Node* node, int notification);
    // The owner of a plain object is deleting it: the installed engine drops what scripts
    // hold of it. Nothing when no engine is installed.
    static void removePlainScriptObject(const void* pointer);

private:
    ScriptEngineManager() = default;
    ~ScriptEngineManager();
    ScriptEngineManager(const ScriptEngineManager&) = delete;
    ScriptEngineManager& operator=(const ScriptEngineManager&) = delete;

    ScriptEngineProtocol* _engine = nullptr;
};

} // namespace ax
