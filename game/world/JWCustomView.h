#pragma once

#include "engine/ui/Layout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class JWCustomUIBase;

enum class CustomViewState : int32_t
{
    None = 0,
    Configuring = 2,
    Configured = 3,
};

// A full-screen layout built from a custom-UI text: images, buttons, layouts and list views
// attached by ids and positioned from their parent's top-left corner.
// - create (or new, then init) reads "customUI.txt"; OnFlush shows another text. The
//   controls are built and attached at once and configured at most five a frame by update,
//   which only init schedules.
// - Widgets of an earlier text stay in the view. The view holds the controls of the latest
//   text until the next accepted one, so a script that detaches them cannot free one
//   before it is configured.
// - A clicked control's link reaches OnLink: "@exit" removes the view from its parent.
//   Controls that outlive the view never call into it. Main thread only.
class JWCustomView : public ax::ui::Layout
{
public:
    static JWCustomView* create();
    JWCustomView();
    ~JWCustomView() override;

    bool init() override;
    void update(float dt) override;
    void OnFlush(const std::string& text);
    void OnLink(const std::string& link);

    const std::string& getText() const { return _text; }
    const std::vector<std::string>& getElements() const { return _elements; }
    const std::vector<JWCustomUIBase*>& getControls() const { return _controls; }
    CustomViewState getState() const { return _state; }
    int32_t getNextControl() const { return _nextControl; }

private:
    void buildControls();
    void clearControls();

    std::string _text;
    std::vector<std::string> _elements;
    std::vector<JWCustomUIBase*> _controls;
    CustomViewState _state = CustomViewState::None;
    int32_t _nextControl = 0;
    // Shared with every link callback the view hands out; emptied when the view goes.
    std::shared_ptr<JWCustomView*> _self;
};
