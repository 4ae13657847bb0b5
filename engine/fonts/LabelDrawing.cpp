/*
 * Brings a label up to date and hands its glyph quads to the renderer. visit rebuilds changed
 * content, works out the label and shadow transforms and calls drawSelf, which visits _textSprite
 * or calls draw. draw takes one of three routes: one quad command for bitmap text without shadow,
 * drawPages for plain TTF text on a built-in program, or drawTextBatch with its shadow, outline
 * and text passes. The routes share _programState, the cached uniform locations and
 * _batchCommands, whose entry i belongs to batch node i.
 */
#include "engine/fonts/Label.h"

#include "engine/fonts/LabelInternal.h"

#include "engine/2d/Camera.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteBatchNode.h"
#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/StringUtils.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/FontFNT.h"
#include "engine/fonts/LabelLetter.h"
#include "engine/fonts/LabelTextureBudget.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/ProgramStateRegistry.h"
#include "engine/renderer/backend/Texture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ax
{

using namespace labelinternal;

// ---- Programs -------------------------------------------------------------------------

void Label::updateShaderProgram()
{
    // The sampler flags of the first font page take part in the choice, so the program depends on
    // the atlas texture; without a page the flags are 0.
    auto spriteProgram = [this]() -> uint32_t
    {
        Texture2D* page = _fontAtlas ? _fontAtlas->getTexture(0) : nullptr;
        const int flags = page ? page->getSamplerFlags() : 0;
        return backend::ProgramStateRegistry::getInstance()->getProgramType(
            backend::ProgramType::POSITION_TEXTURE_COLOR, flags);
    };
    uint32_t programId = 0;
    if (_currentLabelType == LabelType::BMFONT || _currentLabelType == LabelType::CHARMAP)
    {
        programId = spriteProgram();
    }
    else
    {
        switch (_currLabelEffect)
        {
        // The distance field is tested first and wins over the A8 shader; the sprite program is
        // left for pages that need neither.
        case LabelEffect::NORMAL:
            programId = _useDistanceField ? backend::ProgramType::LABEL_DISTANCE_NORMAL
                        : _useA8Shader    ? backend::ProgramType::LABEL_NORMAL
                                          : spriteProgram();
            break;
        case LabelEffect::OUTLINE:
            programId = _useDistanceField ? backend::ProgramType::LABEL_DISTANCE_OUTLINE
                                          : backend::ProgramType::LABEL_OUTLINE;
            break;
        case LabelEffect::GLOW:
            programId = _useDistanceField ? backend::ProgramType::LABEL_DISTANCE_GLOW
                                          : backend::ProgramType::POSITION_TEXTURE_COLOR;
            break;
        // An effect not handled above returns before anything is assigned, so the label keeps the
        // program it already has.
        default:
            return;
        }
    }
    // The order matters: the locations are looked up in the new _programState, and only then do
    // the commands receive that state. A location kept from the previous program could point at a
    // different uniform.
    setProgramStateByProgramId(programId);
    updateUniformLocations();
    for (BatchCommand& batch : _batchCommands)
        batch.setProgramState(_programState);
    _quadCommand.getPipelineDescriptor().programState = _programState;
}

bool Label::setProgramState(backend::ProgramState* programState, bool ownPS)
{
    // When the base class turns the state down, locations and commands stay untouched and still
    // match each other.
    if (!Node::setProgramState(programState, ownPS))
        return false;
    updateUniformLocations();
    for (BatchCommand& batch : _batchCommands)
        batch.setProgramState(_programState);
    _programState->validateSharedVertexLayout(backend::VertexLayoutType::POS3_COLOR_TEX);
    _quadCommand.getPipelineDescriptor().programState = _programState;
    return true;
}

// Looks the locations up once per program change, so drawing needs no lookup by name. The draw
// code uses them on the states of all batch commands, which works only while those run the same
// program as _programState; call this after each change of it.
void Label::updateUniformLocations()
{
    if (!_programState)
        return;
    _mvpMatrixLocation = _programState->getUniformLocation(backend::Uniform::MVP_MATRIX);
    _textureLocation = _programState->getUniformLocation(backend::Uniform::TEXTURE);
    _textColorLocation = _programState->getUniformLocation(backend::Uniform::TEXT_COLOR);
    _effectColorLocation = _programState->getUniformLocation(backend::Uniform::EFFECT_COLOR);
    _effectTypeLocation = _programState->getUniformLocation(backend::Uniform::EFFECT_TYPE);
}

void Label::updateBlendState()
{
    // Only the exact pair SRC_ALPHA and ONE_MINUS_SRC_ALPHA counts as non-premultiplied. Any other
    // blend function is treated as premultiplied, with ONE as the source factor.
    const bool nonPremultiplied = _blendFunc.src == backend::BlendFactor::SRC_ALPHA &&
                                  _blendFunc.dst == backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    // The vertex colours and the source factor have to agree: if updateColor multiplied by opacity
    // and the blend used SRC_ALPHA too, opacity would count twice and translucent text would come
    // out too dark.
    setOpacityModifyRGB(!nonPremultiplied);
    auto apply = [nonPremultiplied](RenderCommand& command)
    {
        auto& blend = command.getPipelineDescriptor().blendDescriptor;
        blend.blendEnabled = true;
        const auto src = nonPremultiplied ? backend::BlendFactor::SRC_ALPHA : backend::BlendFactor::ONE;
        blend.sourceRGBBlendFactor = src;
        blend.sourceAlphaBlendFactor = src;
        blend.destinationRGBBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
        blend.destinationAlphaBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    };
    for (BatchCommand& batch : _batchCommands)
    {
        apply(batch.textCommand);
        apply(batch.outlineCommand);
        apply(batch.shadowCommand);
    }
    apply(_quadCommand);
}

// Rewrites the vertex colours of every quad in each batch node's atlas. Positions and texture
// coordinates stay as they are, so a colour change needs no new layout.
void Label::updateColor()
{
    if (_batchNodes.empty())
        return;
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    // Premultiplies in integer arithmetic: red 255 at opacity 51 becomes 51, and at opacity 0 all
    // three channels become 0.
    if (_isOpacityModifyRGB)
    {
        color.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255);
        color.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255);
        color.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255);
    }
    for (SpriteBatchNode* batch : _batchNodes)
    {
        TextureAtlas* textureAtlas = batch->getTextureAtlas();
        if (!textureAtlas)
            continue;
        const int32_t count = textureAtlas->getTotalQuads();
        PosColorTexQuad* quads = textureAtlas->getQuads();
        for (int32_t i = 0; i < count; ++i)
        {
            for (auto& vertex : quads[i].vertices)
                vertex.color = color;
            textureAtlas->updateQuad(&quads[i], i);
        }
    }
}

// ---- Drawing --------------------------------------------------------------------------

void Label::fillBatchCommand(TextureAtlas* textureAtlas, CustomCommand& command)
{
    // The capacity is compared in quads, because the buffer is created with a whole
    // PosColorTexQuad as its element. Buffers are replaced only when they are too small or absent,
    // so a shorter text reuses them.
    const auto quadCount = static_cast<std::size_t>(textureAtlas->getTotalQuads());
    if (command.getVertexCapacity() < quadCount || !command.getVertexBuffer())
    {
        command.createVertexBuffer(sizeof(PosColorTexQuad), quadCount, CustomCommand::BufferUsage::DYNAMIC);
        // Two triangles make a quad, hence six indices: 10 quads need 60. With 16-bit indices and
        // four vertices per quad, one command can address at most 16384 quads.
        command.createIndexBuffer(CustomCommand::IndexFormat::U_SHORT, quadCount * 6,
                                  CustomCommand::BufferUsage::DYNAMIC);
    }
    command.updateVertexBuffer(textureAtlas->getQuads(), quadCount * sizeof(PosColorTexQuad));
    command.updateIndexBuffer(textureAtlas->getIndices(), quadCount * 6 * sizeof(uint16_t));
    // The buffers may be larger than the present text, so the draw range is set to the current
    // count; otherwise leftover quads of a longer text would be drawn.
    command.setIndexDrawInfo(0, static_cast<uint32_t>(quadCount * 6));
}

// The renderer is given the command's address, so the command has to be one that lives on in the
// label, not a local of the caller.
void Label::submit(CustomCommand& command, Renderer* renderer)
{
    command.init(_globalZOrder);
    renderer->addCommand(&command);
}

// Submits the passes of one page from back to front: shadow, then outline, then text. The text
// buffer is filled first although it is submitted last, which matters for the recolouring of
// bitmap shadows below.
void Label::drawTextBatch(BatchCommand& batch, TextureAtlas* textureAtlas, Renderer* renderer, const Mat4&)
{
    fillBatchCommand(textureAtlas, batch.textCommand);
    const Mat4& projection = _director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    auto* textState = batch.textCommand.getPipelineDescriptor().programState;
    auto* outlineState = batch.outlineCommand.getPipelineDescriptor().programState;
    auto* shadowState = batch.shadowCommand.getPipelineDescriptor().programState;
    auto setColor4 =
        [](backend::ProgramState* state, const backend::UniformLocation& location, const Color4F& c)
    {
        if (state)
            state->setUniform(location, &c, sizeof(c));
    };
    auto setInt = [](backend::ProgramState* state, const backend::UniformLocation& location, int value)
    {
        if (state)
            state->setUniform(location, &value, sizeof(value));
    };

    if (_shadowEnabled)
    {
        // The shadow uses the same quads as the text but a different matrix, the projection times
        // the _shadowTransform worked out in visit. For this reason draw leaves the shadow command
        // out when it sets the label's own matrix.
        fillBatchCommand(textureAtlas, batch.shadowCommand);
        Mat4 shadowMvp;
        Mat4::multiply(projection, _shadowTransform, &shadowMvp);
        if (shadowState)
            shadowState->setUniform(_mvpMatrixLocation, shadowMvp.m, sizeof(shadowMvp.m));
    }

    if (_currentLabelType == LabelType::TTF)
    {
        switch (_currLabelEffect)
        {
        case LabelEffect::NORMAL:
            if (_shadowEnabled)
            {
                // The plain program takes its colour from the text colour uniform, so replacing
                // that value on the shadow state is enough to tint the shadow.
                setColor4(shadowState, _textColorLocation, _shadowColorF);
                submit(batch.shadowCommand, renderer);
            }
            break;
        case LabelEffect::OUTLINE:
        {
            const Color4F effect = _effectColorF;
            if (_shadowEnabled)
            {
                setColor4(shadowState, _effectColorLocation, _shadowColorF);
                // The effect type tells the passes of the outline program apart: 2 for the shadow,
                // 1 for the outline and 0 for the text itself.
                setInt(shadowState, _effectTypeLocation, 2);
                submit(batch.shadowCommand, renderer);
            }
            // A distance field draws outline and text in one pass, so no outline command is
            // submitted. The alpha slot of the effect colour carries the outline width: with
            // _outlineSize 0 and a configured size of 2 it holds 2.
            if (_useDistanceField)
            {
                const float width =
                    _outlineSize > 0.0f ? _outlineSize : static_cast<float>(_fontConfig.outlineSize);
                setColor4(textState, _effectColorLocation, Color4F(effect.r, effect.g, effect.b, width));
            }
            else
            {
                // Without a distance field the same quads are drawn twice, the outline first and
                // the text over it.
                fillBatchCommand(textureAtlas, batch.outlineCommand);
                setColor4(outlineState, _effectColorLocation, effect);
                setInt(outlineState, _effectTypeLocation, 1);
                submit(batch.outlineCommand, renderer);
                setColor4(textState, _effectColorLocation, effect);
                setInt(textState, _effectTypeLocation, 0);
            }
            break;
        }
        case LabelEffect::GLOW:
            if (_shadowEnabled)
            {
                setColor4(shadowState, _textColorLocation, _shadowColorF);
                // The effect colour is replaced as well, or the glow around the shadow would keep
                // the glow colour of the text.
                setColor4(shadowState, _effectColorLocation, _shadowColorF);
                submit(batch.shadowCommand, renderer);
            }
            setColor4(textState, _effectColorLocation, _effectColorF);
            break;
        default:
            break;
        }
    }
    else if (_shadowEnabled)
    {
        // This branch tints the shadow through the vertex colours. The label takes on the shadow
        // colour for a moment, the quads are uploaded to the shadow buffer, and the old values
        // come back. The text buffer was filled at the top, so it keeps the real colours.
        const Color3B oldColor = _realColor;
        const uint8_t oldOpacity = _displayedOpacity;
        // Label opacity and shadow alpha multiply: 255 with alpha 0.5 gives 127. This is set
        // before setColor so that a recolouring it sets off reads the reduced opacity.
        _displayedOpacity =
            static_cast<uint8_t>(static_cast<float>(_displayedOpacity) / 255.0f * _shadowColorF.a * 255.0f);
        setColor(Color3B(static_cast<uint8_t>(_shadowColorF.r * 255),
                         static_cast<uint8_t>(_shadowColorF.g * 255),
                         static_cast<uint8_t>(_shadowColorF.b * 255)));
        // fillBatchCommand has already sized this buffer for the same quad count, so only the
        // contents are replaced.
        batch.shadowCommand.updateVertexBuffer(textureAtlas->getQuads(),
                                               static_cast<std::size_t>(textureAtlas->getTotalQuads()) *
                                                   sizeof(PosColorTexQuad));
        submit(batch.shadowCommand, renderer);
        // Opacity is restored before the colour, for the same reason as above: updateColor reads
        // _displayedOpacity.
        _displayedOpacity = oldOpacity;
        setColor(oldColor);
    }
    submit(batch.textCommand, renderer);
}

void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (_batchNodes.empty() || _lengthOfString <= 0 || !renderer)
        return;

    const Camera* camera = Camera::getVisitingCamera();
    if (camera)
    {
        const bool transformChanged = (flags & FLAGS_TRANSFORM_DIRTY) != 0;
        // The visibility result is kept in _insideBounds between frames and worked out again only
        // when the camera is not the default one, or when the transform or the view projection
        // changed. With no visiting camera the last result stands.
        if (camera != Camera::getDefaultCamera() || transformChanged || camera->isViewProjectionUpdated())
        {
            // The camera answers in world space where it can; otherwise the projecting test does.
            const int decided = camera->classifyVisibility(transform, _contentSize);
            // A negative answer means the camera could not decide. Of the others, 1 means visible
            // and the rest count as outside.
            _insideBounds = decided >= 0 ? decided == 1 : renderer->checkVisibility(transform, _contentSize);
        }
    }
    if (!_insideBounds)
        return;

    const Mat4& projection = _director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    const bool quadPath =
        (_currentLabelType == LabelType::BMFONT || _currentLabelType == LabelType::CHARMAP) &&
        !_shadowEnabled;
    // Bitmap text without a shadow needs one pass and is drawn from the first batch node alone.
    // The letters are updated before the quads are read, so that their changes are part of this
    // frame.
    if (quadPath)
    {
        updateBlendState();
        for (auto& entry : _letters)
            entry.second->updateTransform();
        TextureAtlas* textureAtlas = _batchNodes[0]->getTextureAtlas();
        if (!textureAtlas || textureAtlas->getTotalQuads() == 0 || !_programState)
            return;
        Texture2D* texture = textureAtlas->getTexture();
        // The label's transform is passed to the command separately, so the uniform holds only the
        // projection. Setting the full product here would apply the transform twice.
        _programState->setUniform(_mvpMatrixLocation, projection.m, sizeof(projection.m));
        if (texture)
            _programState->setTexture(_textureLocation, 0, texture->getBackendTexture());
        _quadCommand.getPipelineDescriptor().programState = _programState;
        _quadCommand.init(_globalZOrder, texture ? texture->getBackendTexture() : nullptr, _blendFunc,
                          textureAtlas->getQuads(), static_cast<std::size_t>(textureAtlas->getTotalQuads()),
                          transform, flags);
        renderer->addCommand(&_quadCommand);
        return;
    }

    // The vertex-buffer commands keep their quads in local positions, so their shader needs the
    // projection and the transform combined.
    Mat4 mvp;
    Mat4::multiply(projection, transform, &mvp);
    for (auto& entry : _letters)
        entry.second->updateTransform();
    // Keeps one batch command per batch node. New entries have no program state yet, so
    // updateShaderProgram follows in the same branch, and updateBlendState comes after it to reach
    // the new entries too.
    if (_batchCommands.size() != _batchNodes.size())
    {
        while (_batchCommands.size() < _batchNodes.size())
            _batchCommands.emplace_back();
        while (_batchCommands.size() > _batchNodes.size())
            _batchCommands.pop_back();
        updateShaderProgram();
    }
    updateBlendState();

    // Only built-in programs: a program of the user's own may read the label's local positions.
    const bool builtinProgram =
        _programState && _programState->getProgram() &&
        _programState->getProgram()->getProgramType() < backend::ProgramType::CUSTOM_PROGRAM;
    // Plain text without effect or shadow needs a single pass, which lets it go out as quad
    // commands in place of buffers of its own.
    if (_currentLabelType == LabelType::TTF && _currLabelEffect == LabelEffect::NORMAL && !_shadowEnabled &&
        builtinProgram)
    {
        drawPages(renderer, transform, flags, projection);
        return;
    }

    for (size_t i = 0; i < _batchNodes.size(); ++i)
    {
        TextureAtlas* textureAtlas = _batchNodes[i]->getTextureAtlas();
        if (!textureAtlas || textureAtlas->getTotalQuads() == 0)
            continue;
        BatchCommand& batch = _batchCommands[i];
        Texture2D* texture = textureAtlas->getTexture();
        backend::TextureBackend* backendTexture = texture ? texture->getBackendTexture() : nullptr;
        // Text colour and texture are the same for all passes at this point; drawTextBatch then
        // overwrites the colour on the shadow state where the shadow needs its own.
        for (CustomCommand* command : {&batch.textCommand, &batch.shadowCommand, &batch.outlineCommand})
        {
            auto* state = command->getPipelineDescriptor().programState;
            if (!state)
                continue;
            state->setUniform(_textColorLocation, &_textColorF, sizeof(_textColorF));
            state->setTexture(_textureLocation, 0, backendTexture);
        }
        // The shadow command is missing on purpose: drawTextBatch gives it a matrix built from
        // _shadowTransform.
        for (CustomCommand* command : {&batch.textCommand, &batch.outlineCommand})
            if (auto* state = command->getPipelineDescriptor().programState)
                state->setUniform(_mvpMatrixLocation, mvp.m, sizeof(mvp.m));
        drawTextBatch(batch, textureAtlas, renderer, transform);
    }
}

// Sends each non-empty page as one quad command. It relies on draw having matched _batchCommands
// to _batchNodes and having run updateBlendState, since it indexes the first and reads its blend
// factors from the second.
void Label::drawPages(Renderer* renderer, const Mat4& transform, uint32_t flags, const Mat4& projection)
{
    for (size_t i = 0; i < _batchNodes.size(); ++i)
    {
        TextureAtlas* textureAtlas = _batchNodes[i]->getTextureAtlas();
        if (!textureAtlas || textureAtlas->getTotalQuads() == 0)
            continue;
        BatchCommand& batch = _batchCommands[i];
        backend::ProgramState* state = batch.textCommand.getPipelineDescriptor().programState;
        if (!state)
            continue;
        Texture2D* texture = textureAtlas->getTexture();
        backend::TextureBackend* backendTexture = texture ? texture->getBackendTexture() : nullptr;
        // The renderer moves the quads into place, so the shader sees the projection alone; the
        // batch id follows the uniform bytes so that only labels drawing alike share a batch.
        state->setUniform(_textColorLocation, &_textColorF, sizeof(_textColorF));
        state->setUniform(_mvpMatrixLocation, projection.m, sizeof(projection.m));
        state->setTexture(_textureLocation, 0, backendTexture);
        state->updateBatchId();
        // The quad command is created the first time a page takes this route and is then reused,
        // so labels that never come here do not carry one.
        if (!batch.pageCommand)
            batch.pageCommand = std::make_unique<QuadCommand>();
        QuadCommand& command = *batch.pageCommand;
        command.getPipelineDescriptor().programState = state;
        // The blend the text pass has always used (updateBlendState), not the label's own func.
        const auto& textBlend = batch.textCommand.getPipelineDescriptor().blendDescriptor;
        const BlendFunc blend{textBlend.sourceRGBBlendFactor, textBlend.destinationRGBBlendFactor};
        command.init(_globalZOrder, backendTexture, blend, textureAtlas->getQuads(),
                     static_cast<std::size_t>(textureAtlas->getTotalQuads()), transform, flags);
        renderer->addCommand(&command);
    }
}

void Label::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    Mat4 parent = parentTransform;
    // Elements 12 and 13 are the x and y translation. Rounding puts the parent on whole units, so
    // 10.4 becomes 10 and 10.5 becomes 11; the label's own position is not rounded.
    parent.m[12] = std::round(parent.m[12]);
    parent.m[13] = std::round(parent.m[13]);

    // A hidden label leaves before any rebuilding, so its dirty flags stay set and the work is
    // done on the first visit that shows it.
    if (!_visible || (_utf8Text.empty() && _children.empty()))
        return;

    // Released textures come back before the dirty flags are tested, so content marked dirty by
    // the restore is rebuilt within this visit.
    if (_texturesReleased)
        restoreReleasedTextures();
    if (_systemFontDirty || _contentDirty)
    {
        // Shrinking starts over from the original size: a text set at 40 and shrunk to 28 goes
        // back to 40 before the new layout. Otherwise a shorter text would stay at 28.
        if (_overflow == Overflow::SHRINK && _originalFontSize > getRenderingFontSize())
            restoreFontSize();
        updateContent();
    }
    // Reported after the rebuild, so the byte count belongs to the textures this visit uses.
    if (_textSprite || budgetAtlas())
        LabelTextureBudget::drawn(this, ownTextureBytes());

    const uint32_t flags = processParentFlags(parent, parentFlags);

    // The shadow matrix depends on the label's own transform, so it is renewed when the shadow
    // settings change or when the flags report a change from the parent or the label.
    if (!_utf8Text.empty() && _shadowEnabled && (_shadowDirty || (flags & FLAGS_DIRTY_MASK)))
    {
        // The position is shifted by the shadow offset for one matrix calculation and then put
        // back. The dirty marks before the call force a recalculation with the shifted position;
        // those after it keep the shifted matrix from being reused for the label.
        _position.x += _shadowOffset.width;
        _position.y += _shadowOffset.height;
        _transformDirty = _inverseDirty = true;
        _shadowTransform = computeModelViewTransform(parent);
        _transformDirty = _inverseDirty = true;
        _shadowDirty = false;
        _position.x -= _shadowOffset.width;
        _position.y -= _shadowOffset.height;
    }

    const bool visibleByCamera = isVisitableByVisitingCamera();
    // This return has to stay ahead of pushMatrix, because every path after the push must reach
    // the popMatrix at the end.
    if (_children.empty() && !_textSprite && !visibleByCamera)
        return;

    _director->pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    if (_children.empty())
    {
        drawSelf(visibleByCamera, renderer, flags);
    }
    else
    {
        // After sorting, children with a negative local z are visited before the text and the
        // others after it: with -1, 0 and 3, only -1 lies behind the text.
        sortAllChildren();
        size_t i = 0;
        for (; i < _children.size(); ++i)
        {
            Node* child = _children[i];
            if (!child || child->getLocalZOrder() >= 0)
                break;
            child->visit(renderer, _modelViewTransform, flags);
        }
        drawSelf(visibleByCamera, renderer, flags);
        for (; i < _children.size(); ++i)
            if (Node* child = _children[i])
                child->visit(renderer, _modelViewTransform, flags);
    }

    _director->popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
}

// A label holding _textSprite draws through that node, with the shadow node visited first so that
// it lies underneath. The camera test and the check for empty text apply only to the glyph route
// through draw.
void Label::drawSelf(bool visibleByCamera, Renderer* renderer, uint32_t flags)
{
    if (_textSprite)
    {
        if (_shadowNode)
            _shadowNode->visit(renderer, _modelViewTransform, flags);
        _textSprite->visit(renderer, _modelViewTransform, flags);
    }
    else if (visibleByCamera && !_utf8Text.empty())
    {
        draw(renderer, _modelViewTransform, flags);
    }
}

} // namespace ax
