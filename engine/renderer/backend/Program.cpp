/*
 * Keeps a program's two shader sources, its type and id, and the vertex layout that the
 * constructor allocates and the destructor deletes. Layout setup and built-in lookups are passed
 * on to VertexLayoutHelper and ProgramManager.
 */
#include "engine/renderer/backend/Program.h"

#include "engine/base/ScriptEngineManager.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/VertexLayout.h"
#include "engine/renderer/backend/VertexLayoutHelper.h"

namespace ax::backend
{

Program::Program(std::string_view vertexShader, std::string_view fragmentShader)
    : _vertexShader(vertexShader), _fragmentShader(fragmentShader), _vertexLayout(new VertexLayout())
{
}

Program::~Program()
{
    // Scripts reach the layout only through a program they were given.
    if (getScriptId() != 0)
        ScriptEngineManager::removePlainScriptObject(_vertexLayout);
    delete _vertexLayout;
}

void Program::setupVertexLayout(VertexLayoutType layoutType)
{
    VertexLayoutHelper::setupVertexLayout(*this, layoutType);
}

Program* Program::getBuiltinProgram(uint32_t type)
{
    ProgramManager* manager = ProgramManager::getInstance();
    // A manager that fails to initialise is null here, so the lookup gives null too.
    return manager ? manager->getBuiltinProgram(type) : nullptr;
}

void Program::setProgramIds(uint32_t type, uint64_t id)
{
    _programType = type;
    _programId = id;
}

} // namespace ax::backend
