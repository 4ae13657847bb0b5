#pragma once

#include "engine/2d/Node.h"

#include <string>
#include <vector>

namespace ax
{

// Shows exactly one of its layers at a time as its child.
//
// - The list retains every layer; switchToAndReleaseMe drops the shown one and leaves its
//   slot empty, so its index can't be shown again.
// - switchTo and switchToAndReleaseMe refuse, with one line, an index outside the list, an
//   empty slot, and (for switchToAndReleaseMe) the index shown now.
// - An empty list shows nothing.
class LayerMultiplex : public Node
{
public:
    static LayerMultiplex* create();
    static LayerMultiplex* create(const std::vector<Node*>& layers);
    // A null-terminated list.
    static LayerMultiplex* create(Node* layer, ...);

    LayerMultiplex() = default;
    ~LayerMultiplex() override;

    bool init() override;
    bool initWithArray(const std::vector<Node*>& layers);

    void addLayer(Node* layer);
    void switchTo(int n);
    void switchTo(int n, bool cleanup);
    void switchToAndReleaseMe(int n);

    std::string getDescription() const override;

    uint32_t getEnabledLayer() const { return _enabledLayer; }
    size_t getLayerCount() const { return _layers.size(); }
    Node* getLayer(size_t index) const { return index < _layers.size() ? _layers[index] : nullptr; }

private:
    // The layer at n when it may be shown; null with one line naming the operation otherwise.
    Node* layerToShow(int n, const char* operation) const;

    uint32_t _enabledLayer = 0;
    // Retained; null where a layer was released.
    std::vector<Node*> _layers;
};

} // namespace ax
