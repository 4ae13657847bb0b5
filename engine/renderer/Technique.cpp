/*
 * Builds, copies and frees techniques, each holding one reference per entry in its pass list,
 * taken in addPass and given back in the destructor.
 */
#include "engine/renderer/Technique.h"

#include "engine/base/Log.h"
#include "engine/renderer/Pass.h"

namespace ax
{

Technique* Technique::create(Material* parent)
{
    auto* technique = new Technique();
    technique->_material = parent;
    technique->autorelease();
    return technique;
}

Technique* Technique::createWithProgramState(Material* parent, backend::ProgramState* state)
{
    Technique* technique = create(parent);
    // When no pass comes back, the technique is still returned, with an empty list.
    if (Pass* pass = Pass::createWithProgramState(technique, state))
        technique->addPass(pass);
    return technique;
}

Technique::~Technique()
{
    for (Pass* pass : _passes)
        pass->release();
}

void Technique::addPass(Pass* pass)
{
    if (!pass)
        return;
    pass->retain();
    _passes.push_back(pass);
}

Pass* Technique::getPassByIndex(std::ptrdiff_t index) const
{
    // With two passes, 0 and 1 are accepted, while -1 and 2 log a line and give null.
    if (index < 0 || static_cast<std::size_t>(index) >= _passes.size())
    {
        AXLOGW("{}Technique::getPassByIndex: index {} is outside the {} passes of '{}'\n", index,
               _passes.size(), _name);
        return nullptr;
    }
    return _passes[static_cast<std::size_t>(index)];
}

Technique* Technique::clone() const
{
    auto* technique = new Technique();
    technique->_name = _name;
    technique->_renderState.copyFrom(_renderState);
    for (const Pass* pass : _passes)
    {
        Pass* copy = pass->clone();
        // addPass leaves the parent alone, so the copy is pointed at the new technique here.
        copy->setTechnique(technique);
        technique->addPass(copy);
    }
    technique->autorelease();
    return technique;
}

} // namespace ax
