// A page with one vector layer holding a guide stroke from (10, 10) to
// (50, 10), selected, and a warp tool ready for it: the fixture of the
// vector warp tests of the tools and of their handles.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "AddIns/Illustration/Tools/TransformWarpContext.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "ToolsTestUtil.h"

namespace tooltest {

// The cage's sides are constrained curves: their group hands them to the
// solver, once per process.
inline void registerSolvers()
{
    static const bool done = [] {
        if (!epDC::SolverManager::getSolverManager())
            epDC::SolverManager::startup();
        // Registering reports each solver on the console.
        ::testing::internal::CaptureStdout();
        epCommonModel::registerCurveModelSolvers();
        ::testing::internal::GetCapturedStdout();
        return true;
    }();
    (void)done;
}

struct VectorWarp : Page {
    vctest::ConnectedStrokes connected;
    epKernel::Instance* shown = nullptr;
    epIllustration::VectorLayer* layer = nullptr;
    epCommonModel::KCurveOperator* guide = nullptr;
    kr::Reference<epIllustration::TransformWarpContext> tool = epIllustration::TransformWarpContext::create(nullptr);
    VectorWarp()
    {
        vctest::registerContentTypes();
        registerSolvers();
        epKernel::Transaction* t = start("set up");
        doc->setSize(200, 100);
        shown = root->createVectorLayer(-1, 1);
        layer = epIllustration::VectorLayer::getVectorLayer(shown);
        end(t);
        t = start("stroke");
        kr::vector<krLinear::Point2> points;
        for (int i = 0; i <= 20; ++i)
            points.push_back(krLinear::Point2(10 + 2 * i, 10));
        guide = epIllustration::KCurveUtil::createKCurveStroke(layer, points, nullptr, true);
        evaluate();
        end(t);
        select({shown});
    }
    ~VectorWarp()
    {
        if (tool->isActive())
            tool->end(true, true, false);
    }
    // The host evaluates the page after every event.
    void evaluate() { layer->evaluate(layer->getEvaluationContext(nullptr, nullptr)); }
    bool launch()
    {
        tool->initialize(view.get(), root, true);
        if (!tool->start(view.get()))
            return false;
        evaluate();
        return true;
    }
    krLinear::Point2 guidePoint(int i) const
    {
        krLinear::Point2 out(std::nan(""), std::nan(""));
        if (const epCommonModel::Polyline2d* tess = guide->getTess())
            tess->getVertex(i, out);
        return out;
    }
};

}  // namespace tooltest
