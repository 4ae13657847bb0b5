#pragma once

#include "engine/studio/BoneNodeReader.h"

// The reader of class "SkeletonNode": a skeleton root read as a bone.
class SkeletonNodeReader : public BoneNodeReader
{
public:
    static SkeletonNodeReader* getInstance();
    static void destroyInstance();
    // The object factory's creator: the singleton.
    static ax::Object* createInstance();

protected:
    ax::Node* createBoneNode() override;
};
