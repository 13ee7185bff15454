// The segment layer of the fill tests, and the same over a group that
// evaluates KCurve strokes.
#pragma once

#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "AddIns/CommonModel/Display/DrawScene.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "AddIns/CommonModel/Display/World.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/KCurveJunctions.h"
#include "AddIns/CommonModel/Fills/PlanerRegionFinder.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SceneGraph.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Support/Resources.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

#include "SegmentLayer.h"

namespace fillstest {

// A layer whose group is a design-capture group that evaluates strokes.
struct StrokeLayer : Layer {
    // The same object as the inherited group, kept under its own type because evaluate needs the
    // design-capture interface.
    kr::Reference<epDC::DCGroup> strokes;
    kr::Reference<CMEvaluationContext> context;
    // Holds every operator made by stroke, so the plain pointers it returns stay valid as long as
    // the layer.
    std::vector<kr::Reference<KCurveOperator>> ops;

    StrokeLayer()
    {
        // A function-local static runs this once per process, however many layers the tests build;
        // the types and solvers must not be registered again for each.
        static const bool registered = [] {
            registerKCurveTypes(commonModelAddInObject());
            if (!epDC::SolverManager::getSolverManager())
                epDC::SolverManager::startup();
            // Discards what the solver registration prints. Googletest allows one capture of
            // stdout at a time, so a test must not build the first StrokeLayer while it is
            // capturing output itself.
            testing::internal::CaptureStdout();
            registerCurveModelSolvers();
            testing::internal::GetCapturedStdout();
            return true;
        }();
        (void)registered;
        // The base constructor has already set up a world. It goes first, before the view is
        // replaced below, and a new one is made from the new view's refresh.
        world.reset();
        strokes = epDC::DCGroup::create(doc.get(), false, 0);
        context = CMEvaluationContext::create(nullptr, nullptr);
        strokes->setEvaluationContext(context.get());
        // From here the inherited members are pointed at the stroke group in order: the root needs
        // the group, the view needs the root and the world needs the view. The manager is switched
        // last.
        group = strokes;
        root = epKernel::Application::instance().createOccurrenceRoot(group.get());
        const int index = epKernel::SceneViewManager::getInstance().allocateIndex(krString::CString("DrawItemGraph"));
        view = kr::Reference<DrawSceneView>(new DrawSceneView(root.get(), nullptr, nullptr));
        root->addSceneView(index, view.get());
        world = std::make_unique<QuietWorld>(view->worldRefresh());
        manager.setGroup(group.get());
    }
    // Uses the context given to the group in the constructor. Call it after adding or changing
    // strokes.
    int evaluate() { return strokes->evaluate(context.get()); }
    // A straight stroke of n + 1 evenly spaced points from a to b.
    KCurveOperator* stroke(double ax, double ay, double bx, double by, int n)
    {
        kr::vector<krLinear::Point2> points;
        // From 0 to 10 with n = 4 the coordinates are 0, 2.5, 5, 7.5 and 10. n must be at least 1,
        // since 0 would divide zero by zero and give a point that is not a number.
        for (int i = 0; i <= n; ++i)
            points.append(krLinear::Point2(ax + (bx - ax) * i / n, ay + (by - ay) * i / n));
        ops.push_back(KCurveOperator::create(points, group.get(), 0));
        return ops.back().get();
    }
};

// Compares the spans pairwise, so their order counts, with an absolute tolerance of 1e-6 at either
// end.
inline void expectSpans(const std::vector<std::pair<double, double>>& got, const std::vector<std::pair<double, double>>& want)
{
    // Stops before the loop can index past the shorter list. A failed ASSERT leaves only this
    // helper, so the calling test goes on after it.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-6) << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-6) << i;
    }
}

}  // namespace fillstest
