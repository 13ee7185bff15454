// Fixtures of the handle tests: a top-down orthographic view at a chosen
// zoom with a world that logs its draw items, events placed over world
// points, and handle images declared in the resource groups the handles read.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/CommonModel/Display/RootManipulator.h"
#include "AddIns/CommonModel/Display/tests/DisplayTestUtil.h"
#include "Base/OS/Filename.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/EyeSpaceFrustum.h"
#include "GeometryDefinitions/Viewport.h"
#include "Kernel/Support/Resources.h"
#include "RasterImage/Image.h"
#include "RasterImage/ImageFile.h"
#include "inputkinds/InputEvents.h"

namespace handletest {

inline void declareHandleImages();

// 200 by 200 pixels around the origin at `pixelsPerUnit`, looking down -Z.
// The handle images are declared first: a handle class reads its images once.
struct View : epCommonModel::test::TestCall {
    epCommonModel::WorldRefresh refresh{nullptr};
    epCommonModel::test::RecordingWorld world{refresh};
    kr::Reference<epCommonModel::RootManipulator> root{new epCommonModel::RootManipulator()};

    explicit View(double pixelsPerUnit = 1.0)
    {
        declareHandleImages();
        setWorld(&world);
        zoom(pixelsPerUnit);
    }
    ~View() { root->reset(); }
    void zoom(double s)
    {
        krGeom::EyeSpaceFrustum f;
        f.setOrthographic(true);
        f.setDepthRange(1.0, 100.0, false);
        f.setFrame(krLinear::Tuple2(-100.0 / s, -100.0 / s), krLinear::Tuple2(100.0 / s, 100.0 / s));
        camera.setFrustum(f);
        krGeom::Viewport v;
        v.setSize(200, 200);
        camera.setViewport(v);
        camera.setWorldToEye(krLinear::Point(0, 0, 0), krLinear::Point(0, 0, 10), krLinear::Normal(0, 1, 0));
        camera.update();
    }
    void getEventPosition(krLinear::Point2& out, krUI::PositionEvent* event) override { out = event->getLocalXY(); }
    void update()
    {
        epCommonModel::UpdateContext context(*this);
        root->update(context);
    }
    // A mouse event over a world point: newButton 1 with buttons 1 presses,
    // with buttons 0 releases; newButton 0 with buttons 1 drags.
    krUI::MouseEvent at(const krLinear::Point& p, int newButton, int buttons, int modifiers = 0)
    {
        krLinear::Point v;
        camera.project(p, v);
        const krLinear::Point2 xy(v[0], v[1]);
        return krUI::MouseEvent(xy, xy, xy, newButton, buttons, 1, modifiers);
    }
    int count(const char* what) const
    {
        int n = 0;
        for (const std::string& s : world.log)
            n += s == what;
        return n;
    }
};

inline krString::CString cs(const char* text)
{
    return krString::CString(text);
}

// Declares a dark w by h image under `name` in `group`, written once to a
// temporary file. Names must be new to the process.
inline void declareImage(const char* group, const char* name, int w, int h)
{
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/cwhandleXXXXXX";
        dir = mkdtemp(pattern);
    }
    const std::string path = dir + "/" + group + "_" + name + ".png";
    std::vector<krImage::Byte4> pixels(static_cast<size_t>(w * h), krImage::Byte4{20, 20, 20, 255});
    krImage::SourceImgInfo info;
    info.width = w;
    info.height = h;
    info.channels = 4;
    info.bitsPerChannel = 8;
    krImage::saveImage(krOS::Filename(krString::IString(path.c_str(), krString::UTF8Encoding)), info, pixels.data());
    const std::string defn = std::string("ht_") + group + "_" + name;
    epSupport::ResourceManager& r = epSupport::ResourceManager::getInstance();
    r.addFileDefn(cs(defn.c_str()), new epSupport::ResourceFileDefn(krString::IString(path.c_str(), krString::UTF8Encoding)));
    epSupport::ResourceNode* node = r.createNode(cs((std::string("ui|epCommonModel|") + group).c_str()));
    node->addType(cs(name), new epSupport::ResourceImage(cs(defn.c_str())));
    node->bind();
}

// Every image the curve handles read, each of its own width (height 8), so
// that a quad tells which image it was sized for. Declared before the first
// handle of a class loads its record.
struct HandleImages {
    static const HandleImages& get()
    {
        static HandleImages images;
        return images;
    }
    HandleImages()
    {
        int w = 10;
        for (const char* n : {"grip_passive", "grip_hover", "grip_active", "sticker_passive", "sticker_hover",
                              "sticker_active", "sticker_passive_segment", "sticker_hover_segment",
                              "sticker_active_segment"})
            declareImage("CurveManip", n, w++, 8);
        for (const char* n : {"pointManip_other_default", "pointManip_other_highlight", "pointManip_other_selected",
                              "pointManip_warp_default", "pointManip_warp_highlight", "pointManip_warp_selected",
                              "delete", "delete_highlight", "delete_pre_highlight"})
            declareImage("DirectionPointManip", n, w++, 8);
        for (const char* n : {"check_mark_normal", "check_mark_highlight", "check_mark_clicked"})
            declareImage("CheckMarkManip", n, w++, 8);
        for (const char* n : {"alt_normal", "alt_highlight", "alt_clicked"})
            declareImage("CheckMarkAlt", n, w++, 8);
    }
};

inline void declareHandleImages()
{
    HandleImages::get();
}

// The width of a mesh's vertices in x.
inline double meshWidth(const krGeom::CompactMesh* mesh)
{
    double lo = 1e30, hi = -1e30;
    for (int32_t i = 0; i < mesh->getNumVertices(); ++i) {
        lo = std::min(lo, double(mesh->getVerticesRaw()[3 * i]));
        hi = std::max(hi, double(mesh->getVerticesRaw()[3 * i]));
    }
    return hi - lo;
}

}  // namespace handletest
