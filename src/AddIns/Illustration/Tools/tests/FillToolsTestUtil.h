// The entity types the fill tools make, registered with the test add-in
// once before the first page is made; the curve solvers; a straight kernel
// piece; a world that draws nothing, for a layer's segment manager without
// a window.
#pragma once

#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Display/DrawScene.h"
#include "AddIns/CommonModel/Display/World.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/VectorFillToMaskOperator.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "Kernel/DataModel/SceneGraph.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include "../../DocumentModel/tests/DocumentModelTestUtil.h"

namespace filltest {

inline epKernel::AddIn* fillTypes()
{
    static epKernel::AddIn* a = [] {
        epKernel::AddIn* made = dmtest::addIn();
        epIllustration::ColorSequenceType::registerType(made);
        epIllustration::FillInfo::registerType(made);
        epIllustration::FillWarpOperator::registerType(made);
        epIllustration::VectorFillRegion::registerType(made);
        epIllustration::VectorFillDescription::registerType(made);
        epIllustration::VectorFillToMaskOperator::registerType(made);
        return made;
    }();
    return a;
}

// The curve solvers the add-in's start-up registers, once: a layer's
// evaluation solves a gradient's side curves with them. Their start-up
// lines are kept off the standard output.
inline bool curveSolvers()
{
    static const bool ok = [] {
        if (!epDC::SolverManager::getSolverManager())
            epDC::SolverManager::startup();
        std::fflush(stdout);
        const int saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 1);
        const bool registered = epCommonModel::registerCurveModelSolvers();
        std::fflush(stdout);
        if (saved >= 0)
            dup2(saved, 1);
        for (const int fd : {null, saved})
            if (fd >= 0)
                close(fd);
        return registered;
    }();
    return ok;
}

inline krNUX::nuxCompactSpline lineSpline(double ax, double ay, double bx, double by)
{
    krNUX::nuxCompactSpline s(1, 1, 0, 3, false);
    s.knot(-1) = s.knot(0) = 0;
    s.knot(1) = s.knot(2) = 1;
    s.CV(0)[0] = ax;
    s.CV(0)[1] = ay;
    s.CV(1)[0] = bx;
    s.CV(1)[1] = by;
    s.CV(0)[2] = s.CV(1)[2] = 0;
    s.modified();
    return s;
}

class QuietWorld : public epCommonModel::World {
public:
    explicit QuietWorld(epCommonModel::WorldRefresh& refresh) : World(refresh) {}
    void drawItemAdded(epCommonModel::DrawItem&) override {}
    void drawItemRemoved(epCommonModel::DrawItem&) override {}
    void meshChanged(epCommonModel::DrawItem&) override {}
    void transformChanged(epCommonModel::DrawItem&) override {}
    void colorChanged(epCommonModel::DrawItem&) override {}
    void imageChanged(epCommonModel::DrawItem&) override {}
    void imageDamage(epCommonModel::DrawItem&, int, int, int, int) override {}
    void visibleChanged(epCommonModel::DrawItem&) override {}
    void materialAssignmentChanged(epCommonModel::DrawItem&) override {}
    void materialChanged(epCommonModel::Material&) override {}
    void materialRemoved(epCommonModel::Material&) override {}
};

// A vector layer's segment manager switched on as the host does it: the
// layer shown in a view of its own contents, drawn into a quiet world.
struct LayerSegments {
    kr::Reference<epKernel::OccurrenceRoot> layerView;
    kr::Reference<epCommonModel::DrawSceneView> scene;
    std::unique_ptr<QuietWorld> world;
    void enable(epIllustration::VectorLayer* layer, int size)
    {
        const int index = epKernel::SceneViewManager::getInstance().allocateIndex(krString::CString("DrawItemGraph"));
        layerView = epKernel::Application::instance().createOccurrenceRoot(layer);
        scene = kr::Reference<epCommonModel::DrawSceneView>(
            new epCommonModel::DrawSceneView(layerView.get(), nullptr, nullptr));
        layerView->addSceneView(index, scene.get());
        world = std::make_unique<QuietWorld>(scene->worldRefresh());
        layer->getCurveSegmentManager()->setSize(size, size);
        layer->getCurveSegmentManager()->enable(layerView.get(), world.get());
    }
};

}  // namespace filltest
