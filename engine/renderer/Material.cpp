#include "engine/renderer/Material.h"

#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Mat4.h"
#include "engine/base/Properties.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vec3.h"
#include "engine/base/Vec4.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/Pass.h"
#include "engine/renderer/Technique.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Texture.h"

#include <strings.h>

#include <cstring>
#include <memory>

namespace ax
{

namespace
{

using backend::SamplerAddressMode;
using backend::SamplerFilter;

bool materialEqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

SamplerAddressMode materialWrap(std::string_view value, const char* key)
{
    if (materialEqualsNoCase(value, "REPEAT"))
        return SamplerAddressMode::REPEAT;
    if (!materialEqualsNoCase(value, "CLAMP_TO_EDGE"))
        AXLOGW("{}Invalid {}: {}\n", key, value);
    return SamplerAddressMode::CLAMP_TO_EDGE;
}

SamplerFilter materialMinFilter(std::string_view value)
{
    if (materialEqualsNoCase(value, "NEAREST") || materialEqualsNoCase(value, "NEAREST_MIPMAP_NEAREST"))
        return SamplerFilter::NEAREST;
    if (!materialEqualsNoCase(value, "LINEAR") && !materialEqualsNoCase(value, "LINEAR_MIPMAP_NEAREST") &&
        !materialEqualsNoCase(value, "NEAREST_MIPMAP_LINEAR") &&
        !materialEqualsNoCase(value, "LINEAR_MIPMAP_LINEAR"))
        AXLOGW("{}Invalid minFilter: {}\n", value);
    return SamplerFilter::LINEAR;
}

SamplerFilter materialMagFilter(std::string_view value)
{
    if (materialEqualsNoCase(value, "NEAREST"))
        return SamplerFilter::NEAREST;
    if (!materialEqualsNoCase(value, "LINEAR"))
        AXLOGW("{}Invalid magFilter: {}\n", value);
    return SamplerFilter::LINEAR;
}

} // namespace

Material* Material::createWithFilename(std::string_view path)
{
    // An absolute path comes back from the search unchecked; no file is no material, quietly.
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty() || !FileUtils::getInstance()->isFileExist(fullPath))
        return nullptr;
    std::unique_ptr<Properties> properties(Properties::createNonRefCounted(fullPath));
    if (!properties)
        return nullptr;
    Properties* materialProperties =
        std::strlen(properties->getNamespace()) > 0 ? properties.get() : properties->getNextNamespace();
    if (!materialProperties)
    {
        AXLOGW("{}Material::createWithFilename: '{}' holds no material namespace\n", path);
        return nullptr;
    }
    auto* material = new Material();
    material->initWithProperties(materialProperties);
    material->autorelease();
    return material;
}

Material* Material::createWithProperties(Properties* materialProperties)
{
    if (!materialProperties)
        return nullptr;
    auto* material = new Material();
    material->initWithProperties(materialProperties);
    material->autorelease();
    return material;
}

Material* Material::createWithProgramState(backend::ProgramState* state)
{
    auto* material = new Material();
    Technique* technique = Technique::createWithProgramState(material, state);
    material->addTechnique(technique);
    material->_currentTechnique = technique;
    material->autorelease();
    return material;
}

Material::~Material()
{
    for (Technique* technique : _techniques)
        technique->release();
}

Technique* Material::getTechniqueByIndex(std::ptrdiff_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= _techniques.size())
    {
        AXLOGW("{}Material::getTechniqueByIndex: index {} is outside the {} techniques of '{}'\n", index,
               _techniques.size(), _name);
        return nullptr;
    }
    return _techniques[static_cast<std::size_t>(index)];
}

Technique* Material::getTechniqueByName(std::string_view name) const
{
    for (Technique* technique : _techniques)
    {
        if (technique->getName() == name)
            return technique;
    }
    return nullptr;
}

void Material::addTechnique(Technique* technique)
{
    if (!technique)
        return;
    technique->retain();
    _techniques.push_back(technique);
}

void Material::setTechnique(std::string_view techniqueName)
{
    if (Technique* technique = getTechniqueByName(techniqueName))
        _currentTechnique = technique;
}

void Material::setTransparent(bool value)
{
    _isTransparent = value;
    updateBlend();
}

void Material::setForce2DQueue(bool value)
{
    _force2DQueue = value;
    updateBlend();
}

void Material::updateBlend()
{
    _renderState.setBlend(_isTransparent || _force2DQueue);
}

void Material::draw(std::span<MeshCommand> commands, float globalZOrder, backend::Buffer* vertexBuffer,
                    backend::Buffer* indexBuffer, backend::PrimitiveType primitive,
                    backend::IndexFormat indexFormat, unsigned int indexCount, const Mat4& modelView)
{
    if (!_currentTechnique)
        return;
    const std::vector<Pass*>& passes = _currentTechnique->getPasses();
    if (commands.size() < passes.size())
        AXLOGW("{}Material::draw: '{}' has {} passes but {} mesh commands; the passes without one are not "
               "drawn\n",
               _name, passes.size(), commands.size());
    const std::size_t count = std::min(commands.size(), passes.size());
    for (std::size_t i = 0; i < count; ++i)
        passes[i]->draw(&commands[i], globalZOrder, vertexBuffer, indexBuffer, primitive, indexFormat,
                        indexCount, modelView);
}

Material* Material::clone() const
{
    auto* material = new Material();
    material->_renderState.copyFrom(_renderState);
    material->_name = _name;
    for (const Technique* technique : _techniques)
    {
        Technique* copy = technique->clone();
        copy->setMaterial(material);
        material->addTechnique(copy);
    }
    if (_currentTechnique)
        material->_currentTechnique = material->getTechniqueByName(_currentTechnique->getName());
    material->autorelease();
    return material;
}

bool Material::initWithProperties(Properties* materialProperties)
{
    setName(materialProperties->getId());
    for (Properties* space : materialProperties->getNamespaces())
    {
        const std::string_view name = space->getNamespace();
        if (name == "technique")
            parseTechnique(space);
        else if (name == "renderState")
            parseRenderState(&_renderState, space);
    }
    return true;
}

void Material::parseTechnique(Properties* techniqueProperties)
{
    Technique* technique = Technique::create(this);
    addTechnique(technique);
    if (!_currentTechnique)
        _currentTechnique = technique;
    technique->setName(techniqueProperties->getId());
    for (Properties* space : techniqueProperties->getNamespaces())
    {
        const std::string_view name = space->getNamespace();
        if (name == "pass")
            parsePass(technique, space);
        else if (name == "renderState")
            parseRenderState(&technique->getRenderState(), space);
    }
}

void Material::parsePass(Technique* technique, Properties* passProperties)
{
    Pass* pass = Pass::create(technique);
    technique->addPass(pass);
    pass->setName(passProperties->getId());
    for (Properties* space : passProperties->getNamespaces())
    {
        const std::string_view name = space->getNamespace();
        if (name == "shader")
            parseShader(pass, space);
        else if (name == "renderState")
            parseRenderState(&pass->getRenderState(), space);
        else
            break;
    }
}

void Material::parseShader(Pass* pass, Properties* shaderProperties)
{
    const char* vertexShader = shaderProperties->getString("vertexShader", nullptr);
    const char* fragmentShader = shaderProperties->getString("fragmentShader", nullptr);
    if (!vertexShader || !fragmentShader)
        return;
    backend::Program* program = backend::ProgramManager::getInstance()->loadProgram(
        vertexShader, fragmentShader, backend::VertexLayoutType::NONE);
    // The driver keeps a program whose sources failed to build (it has written why); such a
    // program has no attribute and no uniform, and nothing to draw with.
    if (!program || (program->getActiveAttributes().empty() &&
                     program->getActiveUniformInfos(backend::ShaderStage::VERTEX).empty()))
        return;
    auto* state = new backend::ProgramState(program);
    pass->setProgramState(state);
    state->release();

    shaderProperties->rewind();
    while (const char* property = shaderProperties->getNextProperty())
    {
        if (std::strcmp(property, "defines") == 0 || std::strcmp(property, "vertexShader") == 0 ||
            std::strcmp(property, "fragmentShader") == 0)
            continue;
        parseUniform(state, shaderProperties, property);
    }
    for (Properties* space : shaderProperties->getNamespaces())
    {
        if (std::strcmp(space->getNamespace(), "sampler") == 0)
            parseSampler(state, space);
    }
}

void Material::parseUniform(backend::ProgramState* state, Properties* properties, const char* uniformName)
{
    const backend::UniformLocation location = state->getUniformLocation(uniformName);
    switch (properties->getType())
    {
    case Properties::Type::NUMBER:
    {
        const float value = properties->getFloat();
        state->setUniform(location, &value, sizeof(value));
        break;
    }
    case Properties::Type::VECTOR2:
    {
        Vec2 value;
        properties->getVec2(nullptr, &value);
        state->setUniform(location, &value, sizeof(float) * 2);
        break;
    }
    case Properties::Type::VECTOR3:
    {
        Vec3 value;
        properties->getVec3(nullptr, &value);
        state->setUniform(location, &value, sizeof(float) * 3);
        break;
    }
    case Properties::Type::VECTOR4:
    {
        Vec4 value;
        properties->getVec4(nullptr, &value);
        state->setUniform(location, &value, sizeof(float) * 4);
        break;
    }
    case Properties::Type::MATRIX:
    {
        Mat4 value;
        properties->getMat4(nullptr, &value);
        state->setUniform(location, value.m, sizeof(value.m));
        break;
    }
    default:
        state->setParameterAutoBinding(uniformName, properties->getString(nullptr, ""));
        break;
    }
}

void Material::parseSampler(backend::ProgramState* state, Properties* samplerProperties)
{
    const char* path = samplerProperties->getString("path", nullptr);
    TextureCache* cache = Director::getInstance()->getTextureCache();
    Texture2D* texture = path && cache ? cache->addImage(path) : nullptr;
    if (!texture)
    {
        AXLOGW("{}Invalid filepath\n");
        return;
    }

    const bool mipmaps = materialEqualsNoCase(samplerProperties->getString("mipmap", "false"), "true");
    if (mipmaps)
        texture->generateMipmap();
    backend::SamplerDescriptor sampler;
    sampler.sAddressMode = materialWrap(samplerProperties->getString("wrapS", "CLAMP_TO_EDGE"), "wrapS");
    sampler.tAddressMode = materialWrap(samplerProperties->getString("wrapT", "CLAMP_TO_EDGE"), "wrapT");
    sampler.minFilter = materialMinFilter(
        samplerProperties->getString("minFilter", mipmaps ? "LINEAR_MIPMAP_NEAREST" : "LINEAR"));
    sampler.magFilter = materialMagFilter(samplerProperties->getString("magFilter", "LINEAR"));
    texture->setTexParameters(sampler);

    const std::string uniformName = samplerProperties->getId();
    const backend::UniformLocation location = state->getUniformLocation(uniformName);
    if (location.location == -1 && location.reserved[0] == -1)
    {
        AXLOGW("{}warning: failed to find texture uniform location {} when parsing material\n", uniformName);
        return;
    }
    int32_t unit = 0;
    if (auto it = _textureSlots.find(uniformName); it != _textureSlots.end())
    {
        unit = it->second;
    }
    else
    {
        unit = _textureSlotIndex++;
        _textureSlots.emplace(uniformName, unit);
    }
    state->setTexture(location, unit, texture->getBackendTexture());
}

void Material::parseRenderState(RenderState* state, Properties* properties)
{
    properties->rewind();
    while (const char* key = properties->getNextProperty())
        state->setState(key, properties->getString(nullptr, ""));
}

} // namespace ax
