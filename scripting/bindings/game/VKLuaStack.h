#pragma once

struct lua_State;

// The calls of the game network client into the engine's main Lua state. Script functions
// are kept in the registry table "GlobalFunction" under handlers from one process-wide
// counter (the first is 1, 0 is no function); entries are never removed. Main thread only.
class VKLuaStack
{
public:
    static VKLuaStack* GetInstance();

    virtual ~VKLuaStack();
    // Sets the stack top back to where the last native callback found it.
    virtual void Clean();
    virtual void PushInt(int value);
    virtual void PushFloat(float value);
    // Pushed as a Lua float.
    virtual void PushLong(int value);
    virtual void PushBoolean(bool value);
    virtual void PushString(const char* text, int length);
    virtual void PushString(const char* text);
    virtual void PushNil();
    // Pushes the handler's function; false, and nothing pushed, when it is no function.
    virtual bool PushFunctionByHandler(int handler);
    // Calls the function below the arguments, protected, with "__G__TRACKBACK__" as the
    // message handler when the scripts define one. A number or numeric string result gives
    // its integer value (0 without an exact one), a boolean 1 or 0, anything else 0; an
    // error gives -1. The function, its arguments and the result are popped.
    virtual int ExecuteFunction(int argumentCount);
    // The handler's function with the arguments already pushed; 0 when there is none. The
    // stack top ends where it was before the arguments.
    virtual int ExecuteFunctionByHandler(int handler, int argumentCount);

    void SetState(lua_State* state) { _state = state; }
    lua_State* GetState() const { return _state; }
    // A new empty handler table under "GlobalFunction".
    void InitHandlerTable();
    // Stores the function at stackIndex under a new handler; 0 when it is no function.
    int RefFunction(int stackIndex);
    // Notes the stack top a native callback starts from, for Clean.
    void MarkTop();

private:
    VKLuaStack() = default;

    lua_State* _state = nullptr;
    int _markedTop = 0;
};
