// Fixtures of the display tests: a world that logs what reached it, a call
// context with a camera of its own, and small meshes and images.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/DrawItem.h"
#include "AddIns/CommonModel/Display/Intersection.h"
#include "AddIns/CommonModel/Display/World.h"
#include "Base/Utility/ReferenceCount.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "RasterImage/Image.h"

namespace epCommonModel::test {

class RecordingWorld : public World {
public:
    explicit RecordingWorld(WorldRefresh& refresh) : World(refresh) {}

    std::vector<std::string> log;
    // Run inside drawItemRemoved, to see the refresh as the world sees it.
    std::function<void(DrawItem&)> onRemoved;

    void drawItemAdded(DrawItem&) override { log.push_back("added"); }
    void drawItemRemoved(DrawItem& item) override
    {
        log.push_back("removed");
        if (onRemoved)
            onRemoved(item);
    }
    void meshChanged(DrawItem&) override { log.push_back("mesh"); }
    void transformChanged(DrawItem&) override { log.push_back("transform"); }
    void colorChanged(DrawItem&) override { log.push_back("color"); }
    void lineStyleChanged(DrawItem&) override { log.push_back("lineStyle"); }
    void imageChanged(DrawItem&) override { log.push_back("image"); }
    void imageDamage(DrawItem&, int x, int y, int w, int h) override
    {
        log.push_back("damage " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                      std::to_string(h));
    }
    void visibleChanged(DrawItem&) override { log.push_back("visible"); }
    void materialAssignmentChanged(DrawItem&) override { log.push_back("assignment"); }
    void materialChanged(Material&) override { log.push_back("material"); }
    void materialRemoved(Material&) override { log.push_back("materialRemoved"); }
};

class TestCall : public CallInfo {
public:
    krGeom::Camera camera;

    epKernel::OccurrenceRoot* getOccurrenceRoot() override { return nullptr; }
    krGeom::Camera& getCamera() override { return camera; }
    const krGeom::Camera& getCamera() const override { return camera; }
    void* getHostView() override { return nullptr; }
    void getEventPosition(krLinear::Point2& out, krUI::PositionEvent*) override { out.set(0.0, 0.0); }
};

// Hits whatever item it is told to, at the origin, as a line.
class ItemHitTest : public IntersectionTest {
public:
    DrawItem* item = nullptr;
    void clearResults() override { results() = kr::list<Intersection>(); }
    void intersect(CallInfo&, const krLinear::Point2&) override
    {
        if (!item)
            return;
        Intersection hit;
        hit.drawItem(item);
        hit.handler(item->intersectionHandler());
        hit.primitive(Intersection::eLine, 0, 0, 0);
        hit.position(krLinear::Point(0, 0, 0));
        results().push_back(hit);
    }
};

// A unit square of two triangles in z = 0 from (x0, y0).
inline kr::Reference<krGeom::CompactMesh> squareMesh(float x0 = 0.0f, float y0 = 0.0f, float side = 1.0f)
{
    const krGeom::MeshVertex v[4] = {
        {x0, y0, 0.0f}, {x0 + side, y0, 0.0f}, {x0 + side, y0 + side, 0.0f}, {x0, y0 + side, 0.0f}};
    return kr::Reference<krGeom::CompactMesh>(new krGeom::CompactMesh(4, v));
}

// An RGBA image with one alpha per texel, row after row.
inline kr::Reference<krImage::Image> alphaImage(int width, int height, const std::vector<uint8_t>& alpha)
{
    auto* image = new krImage::TypedImage<krImage::Byte4>();
    image->resize(width, height);
    for (int i = 0; i < width * height; ++i)
        image->pixels()[i] = krImage::Byte4{255, 255, 255, alpha[static_cast<size_t>(i)]};
    return kr::Reference<krImage::Image>(image);
}

}  // namespace epCommonModel::test
