// A vector layer of straight strokes (segments of 60 pixels, 100 a row, on
// a page of 2048 x 2048) built in one transaction, for the benchmarks of
// building a layer and of editing one of its curves.
#pragma once

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/bench/BenchLayers.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

namespace vectorbench {

// A straight line as a spline: two control points and four knots, doubled at each end so that the
// curve starts on the first point at 0 and ends on the second at 1. Knot indices begin at -1, and
// modified() follows the last write so that it covers them all.
inline krNUX::nuxCompactSpline segment(double x0, double y0, double x1, double y1)
{
    krNUX::nuxCompactSpline s(1, 1, 0, 3, false);
    s.knot(-1) = s.knot(0) = 0;
    s.knot(1) = s.knot(2) = 1;
    s.CV(0)[0] = x0, s.CV(0)[1] = y0, s.CV(0)[2] = 0;
    s.CV(1)[0] = x1, s.CV(1)[1] = y1, s.CV(1)[2] = 0;
    s.modified();
    return s;
}

struct StrokeLayer {
    kr::Reference<epIllustration::Illustration> doc;
    kr::Reference<epKernel::OccurrenceRoot> view;
    kr::Reference<epIllustration::VectorLayer> layer;
    // The curve of the last stroke made.
    epCommonModel::NurbsCurve* last = nullptr;

    // The transaction spans the page size, the layer and its strokes. The layer is not evaluated
    // here, so that is left to the caller; with zero strokes, last stays null.
    explicit StrokeLayer(int strokes)
    {
        benchlayers::startAddIn();
        doc = epIllustration::Illustration::create(2);
        view = epKernel::OccurrenceRoot::create(nullptr);
        epKernel::Transaction* t = epKernel::startTransaction(
            view.get(), krString::intern_dynamic(krString::IString("layer", krString::UTF8Encoding)));
        doc->setSize(2048, 2048);
        layer = epIllustration::VectorLayer::create(doc.get(), 1, 2);
        for (int i = 0; i < strokes; ++i) {
            // Integer division picks the row: stroke 250 has x = 1000 and y = 40, and runs to
            // (1060, 45). The last column ends at 1980 + 60 = 2040, inside the page width.
            const double x = 20.0 * (i % 100), y = 20.0 * (i / 100);
            epCommonModel::NurbsCurve* c =
                epCommonModel::NurbsCurve::create(segment(x, y, x + 60, y + 5), layer.get(), 6).get();
            kr::Reference<epIllustration::VectorStrokeAttributeBase> a(
                epIllustration::BuiltInVectorStrokeAttribute::create(layer.get(), 3).get());
            a->useDefaultStampPoints();
            epIllustration::VectorStroke* s = layer->createVectorStroke(c, a, false);
            layer->registerStroke(s, true);
            last = c;
        }
        epKernel::endTransaction(view.get(), t);
    }
    // The body runs before the members are released, so the active root is cleared while view
    // still holds its own.
    ~StrokeLayer() { epKernel::resetActiveOccurrenceRoot(nullptr); }
};

}  // namespace vectorbench
