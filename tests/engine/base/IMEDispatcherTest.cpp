#include "engine/base/IMEDispatcher.h"

#include "engine/base/GLViewImpl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// A delegate that answers as told and writes every call into a shared journal.
class JournalDelegate : public ax::IMEDelegate
{
public:
    JournalDelegate(std::vector<std::string>* journal, std::string name)
        : _journal(journal), _name(std::move(name))
    {
    }

    bool canAttach = true;
    bool canDetach = true;
    std::string typed;

    bool canAttachWithIME() override
    {
        _journal->push_back(_name + " canAttach");
        return canAttach;
    }
    bool canDetachWithIME() override
    {
        _journal->push_back(_name + " canDetach");
        return canDetach;
    }
    void didAttachWithIME() override { _journal->push_back(_name + " didAttach"); }
    void didDetachWithIME() override
    {
        // The dispatcher is already in its new state: attaching ourselves again works.
        _journal->push_back(_name + " didDetach");
    }
    void insertText(const char* text, size_t len) override
    {
        typed.append(text, len);
        _journal->push_back(_name + " insert " + std::to_string(len));
    }
    void deleteBackward(size_t count) override
    {
        _journal->push_back(_name + " delete " + std::to_string(count));
    }
    void controlKey(ax::EventKeyboard::KeyCode key) override
    {
        _journal->push_back(_name + " key " + std::to_string(key));
    }

private:
    std::vector<std::string>* _journal;
    std::string _name;
};

// A delegate keeping every base answer: never attachable.
class PlainDelegate : public ax::IMEDelegate
{
};

ax::GLViewImpl::IMEReceiver* windowInput()
{
    ax::IMEDispatcher::sharedDispatcher();
    return ax::GLViewImpl::getIMEReceiver();
}

TEST(IMEDispatcher, IsTheWindowsReceiverAndFeedsOnlyTheAttachedDelegate)
{
    std::vector<std::string> journal;
    JournalDelegate a(&journal, "a");
    JournalDelegate b(&journal, "b");
    ax::GLViewImpl::IMEReceiver* input = windowInput();
    ASSERT_NE(input, nullptr);

    // Nothing attached: typing goes nowhere.
    input->insertText("x", 1);
    input->deleteBackward(1);
    input->controlKey(6);
    EXPECT_TRUE(journal.empty());

    ASSERT_TRUE(a.attachWithIME());
    EXPECT_EQ(journal, (std::vector<std::string>{"a canAttach", "a didAttach"}));
    journal.clear();
    // Attaching the attached one again asks and tells nothing.
    EXPECT_TRUE(a.attachWithIME());
    EXPECT_TRUE(journal.empty());

    input->insertText("h\xc3\xa9", 3);
    input->insertText("", 0);
    input->insertText(nullptr, 4);
    input->deleteBackward(1);
    input->controlKey(164);
    EXPECT_EQ(journal, (std::vector<std::string>{"a insert 3", "a delete 1", "a key 164"}));
    EXPECT_EQ(a.typed, "h\xc3\xa9");
    EXPECT_TRUE(b.typed.empty());
    a.detachWithIME();
}

TEST(IMEDispatcher, AnAttachAsksTheOldDelegateFirstAndTellsItBeforeTheNewOne)
{
    std::vector<std::string> journal;
    JournalDelegate a(&journal, "a");
    JournalDelegate b(&journal, "b");
    ASSERT_TRUE(a.attachWithIME());
    journal.clear();

    // a refuses to let go: b is not even asked.
    a.canDetach = false;
    EXPECT_FALSE(b.attachWithIME());
    EXPECT_EQ(journal, (std::vector<std::string>{"a canDetach"}));
    journal.clear();
    // a lets go, b refuses: nothing changes.
    a.canDetach = true;
    b.canAttach = false;
    EXPECT_FALSE(b.attachWithIME());
    EXPECT_EQ(journal, (std::vector<std::string>{"a canDetach", "b canAttach"}));
    journal.clear();
    windowInput()->insertText("k", 1);
    EXPECT_EQ(a.typed, "k");
    journal.clear();

    b.canAttach = true;
    EXPECT_TRUE(b.attachWithIME());
    EXPECT_EQ(journal,
              (std::vector<std::string>{"a canDetach", "b canAttach", "a didDetach", "b didAttach"}));
    journal.clear();

    // Only the attached delegate detaches, and only when it agrees.
    EXPECT_FALSE(a.detachWithIME());
    b.canDetach = false;
    EXPECT_FALSE(b.detachWithIME());
    b.canDetach = true;
    EXPECT_TRUE(b.detachWithIME());
    EXPECT_EQ(journal, (std::vector<std::string>{"b canDetach", "b canDetach", "b didDetach"}));
}

TEST(IMEDispatcher, APlainDelegateNeverAttachesAndADestroyedAttachedOneLeavesNothing)
{
    PlainDelegate plain;
    EXPECT_FALSE(plain.attachWithIME());

    std::vector<std::string> journal;
    JournalDelegate survivor(&journal, "s");
    auto doomed = std::make_unique<JournalDelegate>(&journal, "d");
    ASSERT_TRUE(doomed->attachWithIME());
    journal.clear();
    doomed.reset();
    // Cleared silently, and later input is dropped.
    EXPECT_TRUE(journal.empty());
    windowInput()->insertText("z", 1);
    windowInput()->deleteBackward(1);
    EXPECT_TRUE(journal.empty());
    // A new attach sees nothing attached: no detach question for the dead one.
    EXPECT_TRUE(survivor.attachWithIME());
    EXPECT_EQ(journal, (std::vector<std::string>{"s canAttach", "s didAttach"}));
    survivor.detachWithIME();
}

} // namespace
