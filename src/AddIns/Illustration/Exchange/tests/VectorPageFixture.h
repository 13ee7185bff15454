// A page of a real illustration with vector layers and the real stroke
// services, for tests that gather or import strokes.
#pragma once

#include <QStandardPaths>

#include <string>
#include <vector>

#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorUnderlayLayer.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/DataModel/SelectionSet.h"

namespace xtest {

using namespace epIllustration;
using krLinear::Point2;

inline void registerVectorTypes()
{
    static const bool done = [] {
        vctest::registerStrokeTypes();
        epCommonModel::registerConstraintTypes(dmtest::addIn());
        VectorLayer::registerType(dmtest::addIn());
        VectorUnderlayLayer::registerType(dmtest::addIn());
        vctest::registerLayerOperatorTypes();
        QStandardPaths::setTestModeEnabled(true);
        return true;
    }();
    (void)done;
}

// The page's layers, bottom first (the folder answers them top first).
inline std::vector<Layer*> layersBottomFirst(RootLayerGroup* page)
{
    std::vector<Layer*> out;
    for (epKernel::Instance* i : page->getChildren(false, true))
        if (Layer* l = Layer::getLayer(i))
            out.insert(out.begin(), l);
    return out;
}

struct VectorPage : dmtest::PageDoc {
    vctest::ConnectedStrokes connected;
    VectorPage()
    {
        registerVectorTypes();
        epKernel::Transaction* t = start("size");
        doc->setSize(200, 100);
        end(t);
    }
    // A named vector layer of the page at the index (-1: on top).
    epKernel::Instance* layer(const char* name, int index = -1)
    {
        epKernel::Instance* shown = root->createVectorLayer(index, 1);
        Layer::getLayer(shown)->setDisplayName(krString::IString(name, krString::UTF8Encoding), -1, false);
        return shown;
    }
    // A horizontal pen stroke at height y from x0 to x1.
    epKernel::Entity* pen(epKernel::Instance* shown, double y, double x0 = 10, double x1 = 90)
    {
        kr::vector<Point2> polyline;
        for (int i = 0; i < 8; ++i)
            polyline.push_back(Point2(x0 + (x1 - x0) * i / 7.0, y));
        const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        return vectorLayerCreatePenStroke(Layer::getLayer(shown), vctest::segment(x0, y, x1, y), polyline, colour);
    }
    void select(epKernel::Entity* stroke)
    {
        epCommonModel::NurbsCurve* curve = VectorStroke::getAsVectorStroke(stroke)->getNurbsCurve();
        view->getSelectionSet()->insert(
            new epKernel::SelectionItem(epKernel::EntityOccurrence<epKernel::Entity>(nullptr, curve), {}));
    }
    // The names of the page's layers, bottom first.
    static std::vector<std::string> stack(RootLayerGroup* page)
    {
        std::vector<std::string> names;
        for (Layer* l : layersBottomFirst(page))
            names.push_back(dmtest::utf8(l->getDisplayName()));
        return names;
    }
};

}  // namespace xtest
