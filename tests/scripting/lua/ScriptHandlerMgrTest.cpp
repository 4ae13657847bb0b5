/*
 * Tests the table that ties Lua functions to engine objects, first from C++, then through the Lua
 * binding, and last through cloned actions. A pair is found by an object's address and a kind, and
 * holds the id under which a function is kept. The manager owns the ids stored in it: replacing or
 * removing a pair releases the function, and a lookup that finds nothing gives 0. `ref` makes a
 * new id on each call, so two ids can stand for the same function.
 */
#include "scripting/lua/ScriptHandlerMgr.h"

#include "engine/2d/ActionComposite.h"
#include "scripting/lua/LuaCallFunc.h"
#include "tests/scripting/lua/LuaEngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{

using HandlerType = ax::ScriptHandlerMgr::HandlerType;
using ScriptHandlerMgrTest = vorn::test::LuaSceneFixture;

class ScriptHandlerMgrTestHelpers
{
public:
    // Whether the handler id still holds a function.
    static bool alive(lua_State* L, int handler)
    {
        // The lookup leaves one value on the Lua stack, which is no function once the id is
        // released; popping it keeps the stack level, so the check can be repeated at will.
        axluafix_get_function_by_refid(L, handler);
        const bool function = lua_isfunction(L, -1);
        lua_pop(L, 1);
        return function;
    }
};

TEST_F(ScriptHandlerMgrTest, PairsPerObjectAndKind)
{
    ax::ScriptHandlerMgr* mgr = ax::ScriptHandlerMgr::getInstance();
    ax::Node* node = makeNode();
    ax::Node* widget = makeNode();
    const int first = ref("return function() end");
    const int second = ref("return function() end");
    const int touches = ref("return function() end");

    // A second function for kind 0 replaces the first, whose id is released.
    mgr->addObjectHandler(node, first, HandlerType::NODE_EVENT);
    mgr->addObjectHandler(node, second, HandlerType::NODE_EVENT);
    mgr->addObjectHandler(node, touches, HandlerType::LAYER_TOUCHES);
    EXPECT_EQ(mgr->getObjectHandler(node, HandlerType::NODE_EVENT), second);
    EXPECT_FALSE(ScriptHandlerMgrTestHelpers::alive(L, first));
    EXPECT_TRUE(ScriptHandlerMgrTestHelpers::alive(L, second));

    // Removing kind 0 keeps kind 4.
    mgr->removeObjectHandler(node, HandlerType::NODE_EVENT);
    EXPECT_EQ(mgr->getObjectHandler(node, HandlerType::NODE_EVENT), 0);
    EXPECT_EQ(mgr->getObjectHandler(node, HandlerType::LAYER_TOUCHES), touches);
    EXPECT_FALSE(ScriptHandlerMgrTestHelpers::alive(L, second));
    // No pair of this kind was stored, and the removal has to pass without effect.
    mgr->removeObjectHandler(node, HandlerType::MENU_ITEM_TAP);

    // Custom kinds count on from the last pair.
    const int a = ref("return function() end");
    const int b = ref("return function() end");
    // widget has no pair yet, so its first custom kind is CUSTOM_FIRST and the second is one more,
    // 10001. node still has its kind 4 pair, so the next kind there is 4 + 1 = 5, far below
    // CUSTOM_FIRST.
    EXPECT_EQ(mgr->addCustomHandler(widget, a), HandlerType::CUSTOM_FIRST);
    EXPECT_EQ(mgr->addCustomHandler(widget, b), static_cast<HandlerType>(10001));
    EXPECT_EQ(mgr->getObjectHandler(widget, static_cast<HandlerType>(10001)), b);
    EXPECT_EQ(mgr->addCustomHandler(node, a), static_cast<HandlerType>(5));

    mgr->removeObjectAllHandlers(widget);
    EXPECT_EQ(mgr->getObjectHandler(widget, HandlerType::CUSTOM_FIRST), 0);
    EXPECT_FALSE(ScriptHandlerMgrTestHelpers::alive(L, a));
    EXPECT_FALSE(ScriptHandlerMgrTestHelpers::alive(L, b));

    // A null object stores nothing.
    const int unused = ref("return function() end");
    mgr->addObjectHandler(nullptr, unused, HandlerType::NODE_EVENT);
    mgr->removeObjectHandler(nullptr, HandlerType::NODE_EVENT);
    mgr->removeObjectAllHandlers(nullptr);
    EXPECT_EQ(mgr->getObjectHandler(nullptr, HandlerType::NODE_EVENT), 0);
    // An id that is not stored stays with the caller, so its function is not released.
    EXPECT_TRUE(ScriptHandlerMgrTestHelpers::alive(L, unused));
}

TEST_F(ScriptHandlerMgrTest, ScriptInterface)
{
    ax::Node* node = makeNode();
    vorn::test::pushObject(L, node, "ax.Node");
    lua_setglobal(L, "node");
    // rawequal compares the Lua values past any __eq metamethod, so both calls have to return the
    // very same userdata.
    EXPECT_EQ(eval("local mgr = ScriptHandlerMgr:getInstance() return axlua.type(mgr), "
                   "rawequal(mgr, ScriptHandlerMgr:getInstance())"),
              "\"ScriptHandlerMgr\"|true");

    eval("mgr = ScriptHandlerMgr:getInstance() f = function() return 5 end");
    // 4.7 is cut to 4, the kind read back below as LAYER_TOUCHES.
    EXPECT_EQ(eval("mgr:registerScriptHandler(node, f, 4.7)"), "");
    const int handler =
        ax::ScriptHandlerMgr::getInstance()->getObjectHandler(node, HandlerType::LAYER_TOUCHES);
    ASSERT_GT(handler, 0);
    EXPECT_EQ(stack->executeFunctionByHandler(handler, 0), 5);

    // A nil object references the function and stores nothing.
    const int before = ref("return f");
    EXPECT_EQ(eval("mgr:registerScriptHandler(nil, f, 0)"), "");
    // Ids count up by one: if `before` is 20, the call with nil takes 21 and this `ref` gets 22. A
    // difference of 1 would mean that the call took no id.
    EXPECT_EQ(ref("return f"), before + 2);

    EXPECT_EQ(eval("mgr:unregisterScriptHandler(node, 4)"), "");
    EXPECT_EQ(ax::ScriptHandlerMgr::getInstance()->getObjectHandler(node, HandlerType::LAYER_TOUCHES), 0);
    eval("mgr:registerScriptHandler(node, f, 0) mgr:registerScriptHandler(node, f, 1)");
    EXPECT_EQ(eval("mgr:removeObjectAllHandlers(node)"), "");
    EXPECT_EQ(ax::ScriptHandlerMgr::getInstance()->getObjectHandler(node, HandlerType::MENU_ITEM_TAP), 0);

    // Argument numbers count the object before the colon as #1, so in
    // mgr:registerScriptHandler(node, 3, 0) the 3 is argument #3. The calls with a dot and nil
    // reach the check for an absent manager. The texts are matched letter by letter, spelling
    // included.
    const struct
    {
        const char* call;
        const char* error;
    } errors[] = {
        {"mgr:registerScriptHandler(node, 3, 0)", "error in function 'registerScriptHandler'.\n     argument "
                                                  "#3 is 'number'; '[not function]' expected.\n"},
        {"mgr:registerScriptHandler(node, f)", "error in function 'registerScriptHandler'.\n     argument #4 "
                                               "is '[no object]'; 'number' expected.\n"},
        {"ScriptHandlerMgr.registerScriptHandler(nil, node, f, 0)",
         "invalid 'scriptHanlderMgr' in function 'axlua_Axon_ScriptHandlerMgr_registerScriptHandler00'\n"},
        {"ScriptHandlerMgr.unregisterScriptHandler(nil, node, 0)",
         "invalid 'scriptHanlderMgr' in function 'axlua_Axon_ScriptHandlerMgr_unregisterScriptHandler00'\n"},
        {"ScriptHandlerMgr.removeObjectAllHandlers(nil, node)",
         "invalid 'scriptHanlderMgr' in function 'axlua_Axon_ScriptHandlerMgr_removeObjectAllHandlers00'\n"},
        {"mgr:unregisterScriptHandler(node, 'x')",
         "error in function 'unregisterScriptHandler'.\n     argument #3 is 'string'; 'number' expected.\n"},
        {"mgr:removeObjectAllHandlers(node, 1)", "error in function 'removeObjectAllHandlers'.\n     "
                                                 "argument #3 is 'number'; '[no object]' expected.\n"},
        {"ScriptHandlerMgr.getInstance(1)",
         "error in function 'getInstance'.\n     argument #1 is 'number'; 'ScriptHandlerMgr' expected.\n"},
    };
    for (const auto& e : errors)
    {
        const std::string result = eval(e.call);
        EXPECT_NE(result.find(e.error), std::string::npos) << e.call << "\n" << result;
    }
}

// Kinds from scripts are truncated toward zero and clamped to 32 bits, NaN to 0, both when a
// handler is stored and when it is removed.
TEST_F(ScriptHandlerMgrTest, ScriptKindsOutOfRangeAreClamped)
{
    ax::ScriptHandlerMgr* mgr = ax::ScriptHandlerMgr::getInstance();
    ax::Node* node = makeNode();
    vorn::test::pushObject(L, node, "ax.Node");
    lua_setglobal(L, "node");
    eval("mgr = ScriptHandlerMgr:getInstance() f = function() end");
    // 2147483648 is one above INT32_MAX and becomes 2147483647. -7.9 becomes -7, where rounding
    // down would give -8.
    const struct
    {
        const char* kind;
        int32_t stored;
    } cases[] = {
        {"0/0", 0},
        {"1e300", INT32_MAX},
        {"math.huge", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-1e300", INT32_MIN},
        {"-math.huge", INT32_MIN},
        {"-7.9", -7},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const auto kind = static_cast<HandlerType>(c.stored);
        EXPECT_EQ(eval(std::string("mgr:registerScriptHandler(node, f, ") + c.kind + ")"), "");
        EXPECT_GT(mgr->getObjectHandler(node, kind), 0);
        // The pair has to go before the next case: several cases end at the same clamped kind, and
        // a pair left over would satisfy the next lookup without a new registration.
        EXPECT_EQ(eval(std::string("mgr:unregisterScriptHandler(node, ") + c.kind + ")"), "");
        EXPECT_EQ(mgr->getObjectHandler(node, kind), 0);
    }
}

// The binding's callable: calls the action's own kind-2 handler with the target.
void callActionHandler(void* action, ax::Node* target)
{
    ax::LuaStack* stack = ax::LuaEngine::getInstance()->getLuaStack();
    // The void pointer is first read as a LuaCallFunc and only then turned into an Object: with
    // several base classes the two addresses can differ, and a pair is found only by the address
    // it was stored under.
    const int handler = ax::ScriptHandlerMgr::getInstance()->getObjectHandler(
        static_cast<ax::Object*>(static_cast<ax::LuaCallFunc*>(action)), HandlerType::CALL_FUNC_ACTION);
    stack->pushObject(target, "ax.Node");
    stack->executeFunctionByHandler(handler, 1);
}

TEST_F(ScriptHandlerMgrTest, ClonedCallFuncOwnsItsHandler)
{
    ax::ScriptHandlerMgr* mgr = ax::ScriptHandlerMgr::getInstance();
    ax::RefPtr<ax::LuaCallFunc> bare(ax::LuaCallFunc::create(callActionHandler));
    // An action without a handler has nothing to give to a copy, so clone answers with null.
    EXPECT_EQ(bare->clone(), nullptr);

    ax::RefPtr<ax::LuaCallFunc> source(ax::LuaCallFunc::create(callActionHandler));
    const int handler = ref("return function(target) calls[#calls + 1] = tostring(target:getTag()) end");
    mgr->addObjectHandler(source.get(), handler, HandlerType::CALL_FUNC_ACTION);
    ax::RefPtr<ax::Sequence> sequence(
        ax::Sequence::createWithTwoActions(ax::DelayTime::create(0.1f), source.get()));

    ax::Node* first = makeNode();
    ax::Node* second = makeNode();
    first->setTag(1);
    second->setTag(2);
    scene->addChild(first);
    scene->addChild(second);
    // The clones are made while the source still has its handler: each takes an id of its own at
    // that moment, so cloning has to come before the removal below.
    ax::Sequence* firstCopy = sequence->clone();
    ax::Sequence* secondCopy = sequence->clone();
    ASSERT_NE(firstCopy, nullptr);
    ASSERT_NE(secondCopy, nullptr);

    // The source's handlers go: the clones keep their own.
    mgr->removeObjectAllHandlers(source.get());
    first->runAction(firstCopy);
    second->runAction(secondCopy);
    // The steps add up to 0.25 seconds, past the 0.1 second delay, so both sequences reach their
    // call.
    director->mainLoop(0.05f);
    director->mainLoop(0.1f);
    director->mainLoop(0.1f);
    // The tags read "1.0" and "2.0" because Lua gets them as floats. Reading the calls also
    // empties the list, as the later check finds "direct" alone.
    EXPECT_EQ(calls(), "1.0;2.0");

    // A clone of a clone's action reaches the same function under yet another id.
    ax::RefPtr<ax::LuaCallFunc> direct(ax::LuaCallFunc::create(callActionHandler));
    const int original = ref("return function(target) calls[#calls + 1] = 'direct' end");
    mgr->addObjectHandler(direct.get(), original, HandlerType::CALL_FUNC_ACTION);
    ax::LuaCallFunc* copy = direct->clone();
    ASSERT_NE(copy, nullptr);
    const int copied = mgr->getObjectHandler(static_cast<ax::Object*>(copy), HandlerType::CALL_FUNC_ACTION);
    EXPECT_NE(copied, original);
    EXPECT_GT(copied, 0);
    // Kept for the lookup after the object is gone, where the address serves as a key and is not
    // followed.
    void* copyAddress = static_cast<ax::Object*>(copy);
    copy->retain();
    copy->setTarget(first);
    copy->execute();
    EXPECT_EQ(calls(), "direct");

    // Clones that never reached Lua leave no pair behind for the next object at their address.
    copy->release();
    // release gives back the reference taken above, and clearing the pool drops the last one.
    // Destroying the copy has to remove its pair and release its function, or a new object at the
    // same address would inherit the handler.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(mgr->getObjectHandler(copyAddress, HandlerType::CALL_FUNC_ACTION), 0);
    EXPECT_FALSE(ScriptHandlerMgrTestHelpers::alive(L, copied));
    first->stopAllActions();
    second->stopAllActions();
}

} // namespace
