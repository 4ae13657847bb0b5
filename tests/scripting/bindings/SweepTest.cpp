// Every generated binding of the classes that scripts can make, called from the tables:
// members on a fresh object with neutral arguments, with nil in each object position, and
// every binding with one argument more than its longest form. Run under the asan preset
// this is the crash and leak sweep; here it checks the texts. Sprites and frames reach
// textures, so the sweep runs with a GL context and the Director's view.
#include "scripting/bindings/BindingManifest.h"
#include "tests/scripting/bindings/BindingTestSupport.h"

#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{

struct Form
{
    std::vector<std::string> words;
};

std::vector<Form> parseForms(const char* text)
{
    std::vector<Form> forms;
    std::string cur;
    int depth = 0;
    Form form;
    for (const char* p = text; *p != '\0'; ++p)
    {
        const char ch = *p;
        if (ch == '(' && depth++ == 0)
        {
            form = Form();
            cur.clear();
            continue;
        }
        if (ch == ')' && --depth == 0)
        {
            if (!cur.empty())
                form.words.push_back(cur);
            forms.push_back(form);
            continue;
        }
        if (depth == 0)
            continue;
        if (ch == '<' || ch == '(')
            ++depth;
        if (ch == '>' || ch == ')')
            --depth;
        if (ch == ',' && depth == 1)
        {
            form.words.push_back(cur);
            cur.clear();
            continue;
        }
        if (ch == ' ' && cur.empty())
            continue;
        cur += ch;
    }
    return forms;
}

bool isObjectWord(const std::string& word)
{
    return word.rfind("ax.", 0) == 0 || word.rfind("axb.", 0) == 0;
}

const axbind::ClassInfo* findClass(const axbind::ModuleInfo& info, const std::string& luaType)
{
    for (size_t i = 0; i < info.classCount; ++i)
        if (luaType == info.classes[i].luaType)
            return &info.classes[i];
    return nullptr;
}

// A Lua expression that makes a fresh object of the class, or "" when scripts cannot.
std::string factory(const axbind::ModuleInfo& info, const std::string& luaType)
{
    const axbind::ClassInfo* c = findClass(info, luaType);
    if (c == nullptr)
        return "";
    for (size_t k = 0; k < c->methodCount; ++k)
    {
        const axbind::MethodInfo& m = c->methods[k];
        if (m.kind == axbind::Kind::Constructor && m.reportedCount == 0)
            return std::string("ax.") + c->shortName + ":new()";
    }
    for (size_t k = 0; k < c->methodCount; ++k)
    {
        const axbind::MethodInfo& m = c->methods[k];
        if (m.kind == axbind::Kind::Static && std::string(m.luaName) == "create" && m.reportedCount == 0)
            return std::string("ax.") + c->shortName + ":create()";
    }
    return "";
}

std::string neutral(const axbind::ModuleInfo& info, std::string word)
{
    if (!word.empty() && word.back() == '!')
        word.pop_back();
    const size_t brace = word.find('{');
    if (brace != std::string::npos)
        word = word.substr(0, brace);
    const size_t as = word.find(" as ");
    if (as != std::string::npos)
        word = word.substr(0, as);
    if (word == "bool")
        return "false";
    if (word == "std::string" || word == "std::string_view")
        return "''";
    if (word == "Vec2")
        return "{x = 0, y = 0}";
    if (word == "Vec3")
        return "{x = 0, y = 0, z = 0}";
    if (word == "Size")
        return "{width = 0, height = 0}";
    if (word == "Rect")
        return "{x = 0, y = 0, width = 0, height = 0}";
    if (word == "Color3B")
        return "{r = 0, g = 0, b = 0}";
    if (word == "Color4B" || word == "Color4F")
        return "{r = 0, g = 0, b = 0, a = 0}";
    if (word == "Mat4")
        return "{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}";
    if (word == "BlendFunc")
        return "{src = 1, dst = 0}";
    if (word == "callback")
        return "print";
    if (word.rfind("nc(", 0) == 0 || word == "ax::Data")
        return "nil";
    if (word.rfind("Vector<", 0) == 0 || word.rfind("std::vector<", 0) == 0 || word.rfind("Value", 0) == 0)
        return "{}";
    if (isObjectWord(word))
    {
        const std::string made = factory(info, word);
        return made.empty() ? "nil" : made;
    }
    return "0";
}

bool isFrameText(const std::string& result)
{
    return result.rfind("error: invalid arguments in function '", 0) == 0 ||
           result.find(" has wrong number of arguments: ") != std::string::npos ||
           result == "error: ax::Data unsupported";
}

std::string joined(const std::vector<std::string>& args)
{
    std::string out;
    for (const std::string& a : args)
        out += ", " + a;
    return out;
}

class BindingSweep : public vorn::test::BackendGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        ax::FileUtils::destroyInstance();
        ax::FileUtils::getInstance()->setDefaultResourceRootPath(dir.path());
        vorn::test::HeadlessGLView::attachTo(ax::Director::getInstance(), 32, 32);
    }
    void TearDown() override
    {
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::SpriteFrameCache::destroyInstance();
        ax::Director::destroyInstance();
        ax::FileUtils::destroyInstance();
        BackendGLFixture::TearDown();
    }

    // The view's configuration dump and the engine's refusals stay out of the test output.
    vorn::test::LogCapture quiet;
    vorn::test::TempDir dir;
};

TEST_F(BindingSweep, EveryBindingOfCreatableClasses)
{
    vorn::test::LogCapture log;
    const axbind::ModuleInfo& info = axbind_manifest_ax_base();
    std::set<std::string> outOfSweep;
    for (const char* const* p = info.outOfSweep; *p != nullptr; ++p)
        outOfSweep.insert(*p);
    size_t calls = 0;
    for (size_t i = 0; i < info.classCount; ++i)
    {
        const axbind::ClassInfo& c = info.classes[i];
        const std::string made = factory(info, c.luaType);
        for (size_t k = 0; k < c.methodCount; ++k)
        {
            const axbind::MethodInfo& m = c.methods[k];
            if (m.custom || outOfSweep.count(std::string(c.luaType) + ":" + m.luaName))
                continue;
            SCOPED_TRACE(std::string(c.luaType) + ":" + m.luaName);
            const std::string receiver =
                m.kind == axbind::Kind::Member ? "o" : std::string("ax.") + c.shortName;
            const std::string prefix = "local o = " + (made.empty() ? std::string("nil") : made) +
                                       " return select(2, pcall(ax." + c.shortName + "." + m.luaName + ", " +
                                       receiver;
            // One argument more than the longest form: the count text its row computes.
            {
                vorn::test::BindingState state;
                if (m.kind == axbind::Kind::Member && made.empty())
                    continue;
                std::vector<std::string> args(static_cast<size_t>(m.longestForm) + 1, "0");
                const char* format = m.kind != axbind::Kind::Static ? " \n" : m.overloaded ? "" : "\n ";
                const std::string expected = std::string(m.message) + " has wrong number of arguments: " +
                                             std::to_string(args.size()) + ", was expecting " +
                                             std::to_string(m.reportedCount) + format;
                EXPECT_EQ(state.run(prefix + joined(args) + "))"), expected);
                ++calls;
            }
            if (m.kind != axbind::Kind::Member)
                continue;
            for (const Form& form : parseForms(m.forms))
            {
                std::vector<std::string> args;
                for (const std::string& word : form.words)
                    args.push_back(neutral(info, word));
                // Neutral arguments, then nil in each object position.
                std::vector<std::vector<std::string>> variants{args};
                for (size_t a = 0; a < form.words.size(); ++a)
                {
                    if (isObjectWord(form.words[a]))
                    {
                        std::vector<std::string> withNil = args;
                        withNil[a] = "nil";
                        variants.push_back(withNil);
                    }
                }
                for (const auto& variant : variants)
                {
                    vorn::test::BindingState state;
                    const std::string code = "local o = " + made + " local ok, e = pcall(ax." + c.shortName +
                                             "." + m.luaName + ", o" + joined(variant) +
                                             ") if ok then return 'ok' end return 'error: ' .. tostring(e)";
                    const std::string result = state.run(code);
                    EXPECT_TRUE(result == "ok" || isFrameText(result)) << code << " gave " << result;
                    ++calls;
                }
            }
        }
    }
    EXPECT_GT(calls, 300u);
}

} // namespace
