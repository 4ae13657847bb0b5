/*
 * Keeps a transformed copy of each collision contour of a bone's skin. addContourDataList wraps
 * contours in bodies, and updateTransform, while the detector is active, rewrites each body's
 * calculated vertices from its contour.
 */
#include "engine/studio/ColliderDetector.h"

#include "engine/base/AffineTransform.h"
#include "engine/base/Mat4.h"
#include "engine/studio/ArmatureData.h"

#include <algorithm>

namespace axstudio
{

ColliderBody::ColliderBody(ContourData* contourData) : _contourData(contourData)
{
    if (_contourData)
    {
        _contourData->retain();
        _calculatedVertexList.assign(_contourData->vertices.size(), ax::Vec2(0.0f, 0.0f));
    }
}

ColliderBody::~ColliderBody()
{
    if (_contourData)
        _contourData->release();
}

ColliderDetector* ColliderDetector::create(Bone* bone)
{
    auto* detector = new ColliderDetector();
    if (detector->init(bone))
    {
        detector->autorelease();
        return detector;
    }
    delete detector;
    return nullptr;
}

ColliderDetector::~ColliderDetector() = default;

bool ColliderDetector::init(Bone* bone)
{
    removeAll();
    setBone(bone);
    return true;
}

void ColliderDetector::removeAll()
{
    _colliderBodyList.clear();
}

void ColliderDetector::setActive(bool active)
{
    if (_active != active)
        _active = active;
}

void ColliderDetector::addContourDataList(const ax::Vector<ContourData*>& contours)
{
    for (ContourData* contour : contours)
    {
        if (!contour)
            continue;
        auto* body = new ColliderBody(contour);
        _colliderBodyList.pushBack(body);
        // The body starts with the reference from `new` and the list adds its own; dropping the
        // first leaves the list as owner, so removeAll frees bodies nobody else retains.
        body->release();
    }
}

void ColliderDetector::updateTransform(const ax::Mat4& t)
{
    if (!_active)
        return;
    for (ColliderBody* body : _colliderBodyList)
    {
        // Not null, since addContourDataList skips null contours. Reading the untransformed
        // vertices each time keeps repeated calls from adding up. With 4 calculated vertices, a
        // contour grown to 6 updates 4; one shrunk to 3 updates 3 and leaves the last as it was.
        const std::vector<ax::Vec2>& vertices = body->getContourData()->vertices;
        std::vector<ax::Vec2>& calculated = body->getCalculatedVertexList();
        // A contour that grew after the body was made stops at the body's last vertex.
        const size_t count = std::min(vertices.size(), calculated.size());
        for (size_t i = 0; i < count; ++i)
            calculated[i] = ax::PointApplyTransform(vertices[i], t);
    }
}

} // namespace axstudio
