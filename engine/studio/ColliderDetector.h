#pragma once

#include "engine/base/Object.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vector.h"

#include <vector>

namespace ax
{
class Mat4;
}

namespace axstudio
{

class Bone;
class ContourData;

// One collision contour of a skin with its vertices in armature space.
//
// - Retains its contour; the calculated vertices are as many as the contour had when the
//   detector made the body.
class ColliderBody : public ax::Object
{
public:
    explicit ColliderBody(ContourData* contourData);
    ~ColliderBody() override;

    ContourData* getContourData() const { return _contourData; }
    const std::vector<ax::Vec2>& getCalculatedVertexList() const { return _calculatedVertexList; }
    std::vector<ax::Vec2>& getCalculatedVertexList() { return _calculatedVertexList; }

private:
    std::vector<ax::Vec2> _calculatedVertexList;
    ContourData* _contourData = nullptr;
};

// The collision contours of a bone's skin, kept in armature space while the skin shows.
//
// - Main thread only. Holds one reference per body and none to its bone.
// - Inactive at creation: updateTransform changes nothing until setActive(true).
class ColliderDetector : public ax::Object
{
public:
    static ColliderDetector* create(Bone* bone);

    ColliderDetector() = default;
    ~ColliderDetector() override;

    virtual bool init(Bone* bone);
    virtual void removeAll();
    virtual void setBone(Bone* bone) { _bone = bone; }
    virtual Bone* getBone() const { return _bone; }

    void setActive(bool active);
    bool getActive() const { return _active; }
    void addContourDataList(const ax::Vector<ContourData*>& contours);
    void updateTransform(const ax::Mat4& t);
    const ax::Vector<ColliderBody*>& getColliderBodyList() const { return _colliderBodyList; }

protected:
    ax::Vector<ColliderBody*> _colliderBodyList;
    Bone* _bone = nullptr;
    bool _active = false;
};

} // namespace axstudio
