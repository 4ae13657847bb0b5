/*
 * Keeps a list of retained layers and shows one at a time by making it a child. Switching first
 * checks the wanted index, then removes the shown layer, records the new index and adds the new
 * layer, so a refused switch changes nothing. A layer released on the way out leaves a null in its
 * slot, which keeps the other indices valid and must be expected wherever the list is read.
 */
#include "engine/2d/LayerMultiplex.h"

#include "engine/base/Log.h"

#include <fmt/core.h>

#include <cstdarg>

namespace ax
{

LayerMultiplex* LayerMultiplex::create()
{
    auto* multiplex = new LayerMultiplex();
    if (multiplex->init())
    {
        multiplex->autorelease();
        return multiplex;
    }
    delete multiplex;
    return nullptr;
}

LayerMultiplex* LayerMultiplex::create(const std::vector<Node*>& layers)
{
    auto* multiplex = new LayerMultiplex();
    if (multiplex->initWithArray(layers))
    {
        multiplex->autorelease();
        return multiplex;
    }
    delete multiplex;
    return nullptr;
}

LayerMultiplex* LayerMultiplex::create(Node* layer, ...)
{
    std::vector<Node*> layers;
    va_list args;
    va_start(args, layer);
    // The caller must end the list with a null Node pointer, as nothing else stops the loop. A
    // null in the middle drops the layers after it.
    for (Node* next = layer; next; next = va_arg(args, Node*))
        layers.push_back(next);
    va_end(args);
    return create(layers);
}

LayerMultiplex::~LayerMultiplex()
{
    // Only the shown layer is a child, so those switched out without cleanup get it here.
    for (Node* layer : _layers)
        if (layer)
            layer->cleanup();
    std::vector<Node*> layers;
    // Emptied before the releases, so code they run finds no layers here instead of freed ones.
    layers.swap(_layers);
    // A layer may be a multiplex with layers of its own.
    releaseHeld(layers.data(), layers.size());
}

bool LayerMultiplex::init()
{
    if (!initLayer())
        return false;
    _enabledLayer = 0;
    return true;
}

bool LayerMultiplex::initWithArray(const std::vector<Node*>& layers)
{
    if (!initLayer())
        return false;
    _layers.reserve(_layers.size() + layers.size());
    // Null entries are skipped and later layers move down: {A, null, B} puts B at index 1.
    for (Node* layer : layers)
        addLayer(layer);
    _enabledLayer = 0;
    if (!_layers.empty() && _layers[0])
        addChild(_layers[0]);
    return true;
}

void LayerMultiplex::addLayer(Node* layer)
{
    if (!layer)
    {
        AXLOGE("{}LayerMultiplex::addLayer: refused a null layer\n");
        return;
    }
    // This retain keeps a layer alive while it is not a child. The destructor or
    // switchToAndReleaseMe gives it back.
    layer->retain();
    _layers.push_back(layer);
}

Node* LayerMultiplex::layerToShow(int n, const char* operation) const
{
    if (n < 0 || static_cast<size_t>(n) >= _layers.size())
    {
        AXLOGE("{}LayerMultiplex::{}: refused index {}: the multiplex holds {} layers\n", operation, n,
               _layers.size());
        return nullptr;
    }
    if (!_layers[static_cast<size_t>(n)])
    {
        AXLOGE("{}LayerMultiplex::{}: refused index {}: that layer was released\n", operation, n);
        return nullptr;
    }
    return _layers[static_cast<size_t>(n)];
}

void LayerMultiplex::switchTo(int n)
{
    switchTo(n, true);
}

void LayerMultiplex::switchTo(int n, bool cleanup)
{
    Node* next = layerToShow(n, "switchTo");
    if (!next)
        return;
    // Switching to the index already shown is allowed: the layer is removed and added again, with
    // cleanup if asked for.
    if (Node* shown = getLayer(_enabledLayer))
        removeChild(shown, cleanup);
    _enabledLayer = static_cast<uint32_t>(n);
    addChild(next);
}

void LayerMultiplex::switchToAndReleaseMe(int n)
{
    Node* next = layerToShow(n, "switchToAndReleaseMe");
    if (!next)
        return;
    // Showing the same layer again would mean adding a node whose retain has just been given up.
    if (static_cast<uint32_t>(n) == _enabledLayer)
    {
        AXLOGE("{}LayerMultiplex::switchToAndReleaseMe: refused index {}: it is the layer shown now\n", n);
        return;
    }
    if (Node* shown = getLayer(_enabledLayer))
    {
        removeChild(shown, true);
        // The slot is cleared, not erased, and before the release, so the list never holds a
        // pointer to a freed layer. Going from 0 to 2 among three layers leaves a null at 0 and
        // the new layer still at 2.
        _layers[_enabledLayer] = nullptr;
        shown->release();
    }
    _enabledLayer = static_cast<uint32_t>(n);
    addChild(next);
}

std::string LayerMultiplex::getDescription() const
{
    // The count includes the slots of released layers.
    return fmt::format("<LayerMultiplex | Tag = {}, Layers = {}", _tag, _layers.size());
}

} // namespace ax
