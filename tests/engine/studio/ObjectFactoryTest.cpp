/*
 * Checks the registry of names and creators behind ObjectFactory: what gets registered, which
 * registration answers a lookup, and when the entries end. Creators that return fixed static
 * objects show by address which one ran, while the engine's own names are checked by the class of
 * what they make. The registry is a singleton that goes with destroyInstance or with the Director,
 * so a pointer to it has to be fetched again after either.
 */
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/ComAttribute.h"
#include "engine/studio/ComAudio.h"
#include "engine/studio/ComController.h"
#include "engine/studio/ComExtensionData.h"
#include "engine/studio/ComRender.h"
#include "engine/studio/SingleNodeReader.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/PageView.h"
#include "engine/ui/RadioButton.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextAtlas.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/TextField.h"
#include "tests/engine/studio/StudioTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace
{

using ax::ObjectFactory;

class ObjectFactoryTest : public vorn::test::StudioTest
{
};

// Returns the same static object at each call, so a plain pointer comparison tells which creator
// answered.
ax::Object* factoryFirst()
{
    static ax::Object first;
    return &first;
}

ax::Object* factorySecond()
{
    static ax::Object second;
    return &second;
}

TEST_F(ObjectFactoryTest, RegistrationRules)
{
    ObjectFactory* factory = ObjectFactory::getInstance();
    // The constructor with a name and a function registers by itself. The temporary is gone at the
    // semicolon, so a later lookup cannot depend on it.
    ObjectFactory::CreatorInfo("TestThing", &factoryFirst);
    ObjectFactory::CreatorInfo("TestThing", &factorySecond);
    ObjectFactory::CreatorInfo callableOnly;
    // A record filled in by hand has to be passed to registerCreator. This one has only the
    // callable, which is what the lookup then uses.
    callableOnly.className = "TestCallable";
    callableOnly.createCallback = [] { return factorySecond(); };
    factory->registerCreator(callableOnly);
    ObjectFactory::CreatorInfo empty;
    empty.className = "TestEmpty";
    // Neither creator is set: looking this name up must give null, not call an empty function.
    factory->registerCreator(empty);
    // A default record registers nothing by itself.
    ObjectFactory::CreatorInfo unregistered;
    unregistered.className = "TestUnregistered";

    struct Case
    {
        const char* name;
        ax::Object* expected;
    };
    const Case cases[] = {
        {"TestThing", factoryFirst()},     // the first registration wins
        {"TestCallable", factorySecond()}, // no plain function: the callable
        {"TestEmpty", nullptr},            // neither
        {"TestUnregistered", nullptr},
        {"testthing", nullptr}, // exact case
        {"TestThin", nullptr},  // exact length
        {"", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(factory->createByName(c.name), c.expected) << c.name;

    // After the teardown what others registered is gone until they register again; the new
    // registry has the engine's names, as the first had.
    ObjectFactory::destroyInstance();
    // destroyInstance ends the object behind the old pointer, so it is fetched again before use.
    factory = ObjectFactory::getInstance();
    EXPECT_EQ(factory->createByName("TestThing"), nullptr);
    for (const char* name : {"NodeReader", "Button", "ComExtensionData"})
        EXPECT_NE(factory->createByName(name), nullptr) << name;
    // With the old entry gone the first registration no longer blocks the name, so factorySecond
    // answers this time.
    ObjectFactory::CreatorInfo("TestThing", &factorySecond);
    EXPECT_EQ(factory->createByName("TestThing"), factorySecond());
}

TEST_F(ObjectFactoryTest, EngineNamesGiveTheirClasses)
{
    ObjectFactory* factory = ObjectFactory::getInstance();
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, since the lambdas capture nothing.
        bool (*isClass)(ax::Object*);
    };
// The class is fixed at compile time in each row's lambda. dynamic_cast also accepts subclasses,
// so the "Layout" row alone would pass for a ScrollView; the checks after the loop rule out some
// such mix-ups.
#define FACTORY_CASE(name, type)                                                                             \
    {                                                                                                        \
        name, [](ax::Object* o) { return dynamic_cast<type*>(o) != nullptr; }                                \
    }
    const Case cases[] = {
        FACTORY_CASE("Button", ax::ui::Button),
        FACTORY_CASE("CheckBox", ax::ui::CheckBox),
        FACTORY_CASE("ImageView", ax::ui::ImageView),
        FACTORY_CASE("Layout", ax::ui::Layout),
        FACTORY_CASE("ListView", ax::ui::ListView),
        FACTORY_CASE("LoadingBar", ax::ui::LoadingBar),
        FACTORY_CASE("PageView", ax::ui::PageView),
        FACTORY_CASE("ScrollView", ax::ui::ScrollView),
        FACTORY_CASE("Slider", ax::ui::Slider),
        FACTORY_CASE("Text", ax::ui::Text),
        FACTORY_CASE("TextAtlas", ax::ui::TextAtlas),
        FACTORY_CASE("TextBMFont", ax::ui::TextBMFont),
        FACTORY_CASE("RadioButton", ax::ui::RadioButton),
        FACTORY_CASE("TextField", ax::ui::TextField),
        FACTORY_CASE("ComAudio", axstudio::ComAudio),
        FACTORY_CASE("ComExtensionData", axstudio::ComExtensionData),
        FACTORY_CASE("ComAttribute", axstudio::ComAttribute),
        FACTORY_CASE("ComController", axstudio::ComController),
        FACTORY_CASE("ComRender", axstudio::ComRender),
    };
#undef FACTORY_CASE
    for (const Case& c : cases)
    {
        ax::Object* made = factory->createByName(c.name);
        ASSERT_NE(made, nullptr) << c.name;
        EXPECT_TRUE(c.isClass(made)) << c.name << " made a " << typeid(*made).name();
        // A new object starts with one reference and autorelease only puts off its release, so the
        // count is still 1 here; 2 would mean that something kept a reference.
        EXPECT_EQ(made->getReferenceCount(), 1u) << c.name << " is autoreleased, not held";
        // The first object is still alive in the autorelease pool, so the second cannot get its
        // address by reuse.
        EXPECT_NE(factory->createByName(c.name), made) << c.name << " makes a new object each time";
    }
    // ScrollView, ListView and PageView are distinct classes, not their bases.
    EXPECT_EQ(dynamic_cast<ax::ui::ListView*>(factory->createByName("ScrollView")), nullptr);
    EXPECT_EQ(dynamic_cast<ax::ui::PageView*>(factory->createByName("ListView")), nullptr);

    // Readers are their singletons.
    EXPECT_EQ(factory->createByName("NodeReader"), axstudio::NodeReader::getInstance());
    EXPECT_EQ(factory->createByName("SingleNodeReader"), axstudio::SingleNodeReader::getInstance());
    // The project-node and audio readers are reached directly, never by name.
    for (const char* name : {"ProjectNodeReader", "ComAudioReader", "ProjectNode", "SimpleAudio"})
        EXPECT_EQ(factory->createByName(name), nullptr) << name;
}

// A registration ends with the Director; the next registry has the engine's classes again.
TEST_F(ObjectFactoryTest, TheDirectorsTeardownEndsTheRegistryAndTheNextHasTheEngineClasses)
{
    ObjectFactory::CreatorInfo("TestThing", &factoryFirst);
    ax::Director::destroyInstance();
    // The fixture's pointer named the destroyed Director. It is replaced and given a headless view
    // before the factory makes a widget again.
    director = ax::Director::getInstance();
    vorn::test::HeadlessGLView::attachTo(director, 480, 320);
    EXPECT_EQ(ObjectFactory::getInstance()->createByName("TestThing"), nullptr);
    ax::Object* button = ObjectFactory::getInstance()->createByName("Button");
    ASSERT_NE(button, nullptr);
    EXPECT_NE(dynamic_cast<ax::ui::Button*>(button), nullptr);
}

} // namespace
