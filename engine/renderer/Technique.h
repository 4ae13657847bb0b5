#pragma once

#include "engine/base/Object.h"
#include "engine/renderer/RenderState.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{

class Material;
class Pass;

namespace backend
{
class ProgramState;
}

// One way to draw a material: passes drawn one after the other.
//
// - Retains its passes; the parent material is a plain back reference its owner sets.
// - getPassByIndex takes indices from scripts: one outside the list gives null and a line.
// - Main thread only.
class Technique : public Object
{
public:
    static Technique* create(Material* parent);
    static Technique* createWithProgramState(Material* parent, backend::ProgramState* state);

    ~Technique() override;

    // The pass's parent is left as it is.
    void addPass(Pass* pass);
    const std::string& getName() const { return _name; }
    void setName(std::string_view name) { _name = name; }
    Pass* getPassByIndex(std::ptrdiff_t index) const;
    std::size_t getPassCount() const { return _passes.size(); }
    const std::vector<Pass*>& getPasses() const { return _passes; }
    void setMaterial(Material* material) { _material = material; }
    Material* getMaterial() const { return _material; }
    RenderState& getRenderState() { return _renderState; }
    const RenderState& getRenderState() const { return _renderState; }

    // Same name and render state, a clone of every pass; no parent material.
    Technique* clone() const;

private:
    Technique() = default;

    RenderState _renderState;
    std::string _name;
    std::vector<Pass*> _passes;
    Material* _material = nullptr;
};

} // namespace ax
