// Gathering a page's vector strokes into exchange records: a walk over the
// page's layer tree that asks callbacks and a filter, the visitor that fills
// page, layer and curve records (recognising lines, circles, arcs and
// ellipses from each stroke's input polyline), and one limited to the
// selected layers.
#pragma once

#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace epKernel {
class Document;
class Entity;
class Group;
class OccurrenceRoot;
}

namespace epIllustration {

class Layer;

class DRAWDECK_API IDataExportVisitor {
public:
    IDataExportVisitor() = default;
    IDataExportVisitor(const IDataExportVisitor&) = delete;
    IDataExportVisitor& operator=(const IDataExportVisitor&) = delete;

    virtual bool onPageVisit(epKernel::TransactedObject* page, void* context);
    virtual bool onLayerFolderVisit(epKernel::TransactedObject* folder, void* context);
    virtual bool onLayerVisit(epKernel::TransactedObject* layer, void* context);
    virtual bool onVectorStrokeVisit(Layer* layer, epKernel::TransactedObject* stroke, void* context);
    // True skips the object and everything below it.
    virtual bool filter(epKernel::TransactedObject* object, void* context);
    virtual ~IDataExportVisitor() = default;

    bool visitOnePage(epKernel::Group* pageRoot);

protected:
    void* m_context = nullptr;

private:
    bool _visitPage(epKernel::Group* root);
    bool _visitLayerGroup(epKernel::Group* folder);
    bool _visitLayer(Layer* layer);
    bool _visitVectorLayer(Layer* layer);
    bool _visitStroke(Layer* layer, epKernel::Entity* stroke);
};

class DRAWDECK_API ExportCurvesVisitor : public IDataExportVisitor {
public:
    explicit ExportCurvesVisitor(PageInfoList& pages) : m_pages(&pages) {}

    bool onPageVisit(epKernel::TransactedObject* page, void* context) override;
    bool onLayerFolderVisit(epKernel::TransactedObject* folder, void* context) override;
    bool onLayerVisit(epKernel::TransactedObject* layer, void* context) override;
    bool onVectorStrokeVisit(Layer* layer, epKernel::TransactedObject* stroke, void* context) override;
    bool filter(epKernel::TransactedObject* object, void* context) override;

    // The selected curves of the view, one layer record per owning layer in
    // stacking order; true when a curve record was made.
    bool visitSelectedCurve(epKernel::Document* document, epKernel::OccurrenceRoot* root);

    static kr::Reference<IAnalyticCurveData> createCurveData(Layer* layer, epKernel::TransactedObject* stroke);
    // The shape the stroke's input polyline stands for, with the curve's
    // spline giving its ends; null when it is none of line, circle, arc,
    // ellipse.
    static kr::Reference<IAnalyticCurveData> recogniseShape(const kr::vector<krLinear::Point2>& points,
                                                            const krNUX::nuxCompactSpline& curve);
    static int getLastColinearPoint(const kr::vector<krLinear::Point2>& points, int start);
    static void getLineSegment(const kr::vector<krLinear::Point2>& points, int from, int to, krLinear::Point2& a,
                               krLinear::Point2& b);

protected:
    PageInfoList* m_pages;
    PageInfo* m_page = nullptr;
    LayerInfo* m_layer = nullptr;
};

class DRAWDECK_API ExportSelectedLayersVisitor : public ExportCurvesVisitor {
public:
    ExportSelectedLayersVisitor(epKernel::Group* root, PageInfoList& pages) : ExportCurvesVisitor(pages), m_root(root) {}
    bool filter(epKernel::TransactedObject* object, void* context) override;

private:
    epKernel::Group* m_root;
};

// -1 for a null root, else the number of page records.
DRAWDECK_API int gatherAllStrokeCurves(epKernel::Group* pageRoot, PageInfoList& pages);
// Gathers nothing: empties the list, 0.
DRAWDECK_API int gatherAllStrokeCurves(epKernel::Document* document, PageInfoList& pages);
DRAWDECK_API int gatherSelectedStrokeCurves(epKernel::Document* document, epKernel::OccurrenceRoot* root,
                                            PageInfoList& pages);
DRAWDECK_API int gatherSelectedLayers(epKernel::Group* pageRoot, PageInfoList& pages);

}  // namespace epIllustration
