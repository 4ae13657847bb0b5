/*
 * Reads skeleton roots with the inherited bone reading code and replaces only the step that makes
 * the node, behind a lazily made singleton of its own.
 */
#include "engine/studio/SkeletonNodeReader.h"

#include "engine/studio/SkeletonNode.h"

namespace
{

SkeletonNodeReader* skeletonNodeReaderInstance = nullptr;

} // namespace

SkeletonNodeReader* SkeletonNodeReader::getInstance()
{
    if (skeletonNodeReaderInstance == nullptr)
        skeletonNodeReaderInstance = new SkeletonNodeReader();
    return skeletonNodeReaderInstance;
}

void SkeletonNodeReader::destroyInstance()
{
    delete skeletonNodeReaderInstance;
    skeletonNodeReaderInstance = nullptr;
}

ax::Object* SkeletonNodeReader::createInstance()
{
    return getInstance();
}

// Overrides the creation step, so the base reader gets a skeleton where it would otherwise get a
// bone. Null comes back if the skeleton's init fails.
ax::Node* SkeletonNodeReader::createBoneNode()
{
    return axstudio::timeline::SkeletonNode::create();
}
