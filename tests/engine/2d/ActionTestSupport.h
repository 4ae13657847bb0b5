/*
 * Provides two actions for tests that need to see what an action was told to do. RecordingInterval
 * leaves timing to ActionInterval and logs the progress it is given, while ScriptedAction replaces
 * step and isDone so that a test decides both. Their make functions hand the caller the reference
 * from new; clone and reverse return autoreleased objects instead.
 */
#pragma once

#include "engine/2d/Action.h"
#include "engine/2d/ActionInterval.h"

#include <functional>
#include <string>
#include <vector>

namespace vorn::test
{

// An interval action that records every progress value its update receives.
class RecordingInterval : public ax::ActionInterval
{
public:
    static RecordingInterval* make(float duration)
    {
        auto* action = new RecordingInterval();
        action->initWithDuration(duration);
        return action;
    }

    // Copies the duration alone: the progress list, the stop count and the reversed flag start
    // afresh.
    RecordingInterval* clone() const override
    {
        auto* copy = make(_duration);
        copy->autorelease();
        return copy;
    }
    // Only marks the copy as reversed; its progress still runs from 0 to 1.
    RecordingInterval* reverse() const override
    {
        auto* copy = make(_duration);
        copy->reversed = true;
        copy->autorelease();
        return copy;
    }
    void update(float t) override { progress.push_back(t); }
    void stop() override
    {
        // Counted before the base call, which clears the target.
        ++stops;
        ActionInterval::stop();
    }

    std::vector<float> progress;
    int stops = 0;
    bool reversed = false;
};

// An action whose step runs a test's function; done when the test says so. It writes
// "name:step", "name:stop" and "name:destroyed" into a journal when one is given.
class ScriptedAction : public ax::Action
{
public:
    using StepFunction = std::function<void(ScriptedAction* self, float dt)>;

    static ScriptedAction* make(std::vector<std::string>* journal, std::string name, StepFunction onStep = {})
    {
        return new ScriptedAction(journal, std::move(name), std::move(onStep));
    }
    // Writes to the journal as well, so the journal has to outlive the action.
    ~ScriptedAction() override { note("destroyed"); }

    // The copy writes to the same journal under the same name, so entries of the two cannot be
    // told apart. Its counters and done flag start afresh.
    ScriptedAction* clone() const override
    {
        auto* copy = make(_journal, _name, _onStep);
        copy->autorelease();
        return copy;
    }
    bool isDone() const override { return done; }
    void step(float dt) override
    {
        // Counters and journal are updated before the test's function runs, so that function sees
        // the current step included, and anything it logs comes after "step".
        ++steps;
        lastDt = dt;
        note("step");
        if (_onStep)
            _onStep(this, dt);
    }
    void stop() override
    {
        ++stops;
        note("stop");
        Action::stop();
    }

    bool done = false;
    int steps = 0;
    int stops = 0;
    float lastDt = 0.0f;

private:
    ScriptedAction(std::vector<std::string>* journal, std::string name, StepFunction onStep)
        : _journal(journal), _name(std::move(name)), _onStep(std::move(onStep))
    {
    }
    void note(const char* what)
    {
        if (_journal)
            _journal->push_back(_name + ":" + what);
    }

    // Not owned; null turns the journal off.
    std::vector<std::string>* _journal;
    std::string _name;
    StepFunction _onStep;
};

} // namespace vorn::test
