#pragma once

#include "engine/2d/Component.h"

#include <functional>
#include <string>
#include <string_view>

namespace ax
{

class EventDispatcher;
class EventListenerTouchOneByOne;
class Node;

namespace ui
{

// Makes one rich-text renderer a link: a touch that begins inside the renderer's area
// (edges included) is claimed and swallowed, and when it ends, wherever it ends, the open
// handler receives the URL. A cancelled touch opens nothing.
//
// - The listener is registered by scene-graph priority for the renderer and removed when the
//   component is destroyed with the renderer's components.
// - The renderer is not retained: the component lives on it.
class UrlTouchListenerComponent : public Component
{
public:
    using OpenHandler = std::function<void(std::string_view url)>;

    static constexpr std::string_view COMPONENT_NAME = "ax_ui_UIRichText_UrlTouchListenerComponent";

    static UrlTouchListenerComponent* create(Node* parent, std::string_view url, OpenHandler handleOpenUrl);

    UrlTouchListenerComponent(Node* parent, std::string_view url, OpenHandler handleOpenUrl);
    ~UrlTouchListenerComponent() override;

    bool init() override;

    const std::string& getUrl() const { return _url; }

private:
    Node* _parent;
    std::string _url;
    OpenHandler _handleOpenUrl;
    EventListenerTouchOneByOne* _touchListener = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
};

} // namespace ui
} // namespace ax
