#include "engine/2d/TransitionPageTurn.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionInstant.h"
#include "engine/2d/NodeGrid.h"
#include "engine/2d/PageTurn3D.h"
#include "engine/base/Director.h"

namespace ax
{

TransitionPageTurn* TransitionPageTurn::create(float t, Scene* scene, bool backwards)
{
    return createTransition<TransitionPageTurn>(t, scene, backwards);
}

TransitionPageTurn::TransitionPageTurn()
    : _inSceneProxy(NodeGrid::create()), _outSceneProxy(NodeGrid::create())
{
    _inSceneProxy->retain();
    _outSceneProxy->retain();
}

TransitionPageTurn::~TransitionPageTurn()
{
    _outSceneProxy->release();
    _inSceneProxy->release();
}

bool TransitionPageTurn::initWithDuration(float t, Scene* scene, bool backwards)
{
    _backwards = backwards;
    return TransitionScene::initWithDuration(t, scene);
}

void TransitionPageTurn::chooseDrawOrder()
{
    _incomingOnTop = _backwards;
}

void TransitionPageTurn::onEnter()
{
    TransitionScene::onEnter();
    if (!_inScene)
        return;

    _outSceneProxy->setTarget(_outScene);
    enterGridProxy(_inSceneProxy, _inScene);
    _outSceneProxy->onEnter();

    const Size& size = _director->getWinSize();
    const Size grid = size.width > size.height ? Size(16.0f, 12.0f) : Size(12.0f, 16.0f);
    ActionInterval* curl = actionWithSize(grid);
    if (!_backwards)
    {
        runGridAnimation(_outSceneProxy, curl, "TransitionPageTurn");
        return;
    }
    // Hidden until the sequence starts, so that it never shows uncurled.
    _inSceneProxy->setVisible(false);
    runGridAnimation(_inSceneProxy, curl ? Sequence::create(Show::create(), curl) : nullptr,
                     "TransitionPageTurn");
}

void TransitionPageTurn::onExit()
{
    exitGridProxy(_outSceneProxy);
    exitGridProxy(_inSceneProxy);
    TransitionScene::onExit();
}

void TransitionPageTurn::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    Scene::draw(renderer, transform, flags);
    NodeGrid* first = _incomingOnTop ? _outSceneProxy : _inSceneProxy;
    NodeGrid* second = _incomingOnTop ? _inSceneProxy : _outSceneProxy;
    first->visit(renderer, transform, flags);
    second->visit(renderer, transform, flags);
}

ActionInterval* TransitionPageTurn::actionWithSize(const Size& vector)
{
    ActionInterval* curl = PageTurn3D::create(_duration, vector);
    if (!curl || !_backwards)
        return curl;
    return ReverseTime::create(curl);
}

} // namespace ax
