// Exchange records into an illustration: a new page per page record (or the
// layers of one record into the current page), a vector or underlay layer
// per layer record, a pen stroke per curve record placed by the record's
// matrix and its page's viewport. Curves shorter than the minimum length are
// skipped; a checking pass only counts them.
#pragma once

#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "Base/Linear/Matrix.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace epKernel {
class Document;
class FileFilterExecuteContext;
class Instance;
class OccurrenceRoot;
class TransactedObject;
}

namespace epIllustration {

class Illustration;
class Layer;
class LayerGroup;
class RootLayerGroup;

class DRAWDECK_API DataMatrixStack {
public:
    void push(const krLinear::AffineMatrix& m) { m_stack.push_back(m); }
    void pop()
    {
        if (!m_stack.empty())
            m_stack.pop_back();
    }
    bool empty() const { return m_stack.empty(); }
    void clear() { m_stack.clear(); }
    const krLinear::AffineMatrix& current() const { return m_stack.back(); }
    // topFirst: a point is placed by the top matrix first.
    void getCombinedMatrix(krLinear::AffineMatrix& out, bool topFirst) const;

private:
    kr::vector<krLinear::AffineMatrix> m_stack;
};

class DRAWDECK_API DataMatrixStacker {
public:
    DataMatrixStacker(DataMatrixStack& stack, const krLinear::AffineMatrix& m, bool armed = true)
        : m_stack(stack), m_armed(armed)
    {
        m_stack.push(m);
    }
    DataMatrixStacker(const DataMatrixStacker&) = delete;
    DataMatrixStacker& operator=(const DataMatrixStacker&) = delete;
    ~DataMatrixStacker()
    {
        if (m_armed)
            m_stack.pop();
    }

private:
    DataMatrixStack& m_stack;
    bool m_armed;
};

class DRAWDECK_API IDataImportVisitor {
public:
    IDataImportVisitor() = default;
    IDataImportVisitor(const IDataImportVisitor&) = delete;
    IDataImportVisitor& operator=(const IDataImportVisitor&) = delete;

    virtual int getPass() const { return m_pass; }
    virtual void setPass(int pass) { m_pass = pass; }
    virtual epKernel::TransactedObject* onPageVisit(Illustration* illustration, epKernel::OccurrenceRoot* root,
                                                    PageInfo* page, void* context);
    virtual epKernel::TransactedObject* onLayerVisit(LayerGroup* folder, LayerInfo* layer, void* context);
    virtual void onLayerVisit_post(epKernel::TransactedObject* made, LayerInfo* layer, void* context);
    virtual epKernel::TransactedObject* onVectorStrokeVisit(Layer* vectorLayer, CurveInfo* curve, void* context);
    // True skips the record.
    virtual bool filter(IDataInfo* record, epKernel::TransactedObject* parent, void* context);
    virtual ~IDataImportVisitor() = default;

    RootLayerGroup* visitPageInfo(epKernel::Document* document, epKernel::OccurrenceRoot* root, PageInfo* page);
    Layer* visitLayerInfo(LayerGroup* folder, LayerInfo* layer);
    epKernel::TransactedObject* visitCurveInfo(Layer* layer, CurveInfo* curve);
    void updateSelectedLayer(RootLayerGroup* root);

    bool ok() const { return m_error == 0; }
    void setErr(int error) { m_error = error; }
    int getErr() const { return m_error; }
    epKernel::TransactedObject* getCurObject() const { return m_current; }
    PageViewPortInfo* getCurPageViewPort() const { return m_viewport; }
    void setCurPageViewPort(PageViewPortInfo* v) { m_viewport = v; }
    void setLastLayerInstance(epKernel::Instance* i) { m_lastLayer = i; }
    DataMatrixStack& getMatrixStack() { return m_matrices; }

protected:
    int m_error = 0;
    void* m_context = nullptr;
    epKernel::TransactedObject* m_current = nullptr;
    PageViewPortInfo* m_viewport = nullptr;
    epKernel::Instance* m_lastLayer = nullptr;
    DataMatrixStack m_matrices;
    int m_pass = 1;
};

class DRAWDECK_API ImportCurvesVisitor : public IDataImportVisitor {
public:
    // Reads the minimum curve length from the settings.
    ImportCurvesVisitor();

    epKernel::TransactedObject* onPageVisit(Illustration* illustration, epKernel::OccurrenceRoot* root,
                                            PageInfo* page, void* context) override;
    epKernel::TransactedObject* onLayerVisit(LayerGroup* folder, LayerInfo* layer, void* context) override;
    void onLayerVisit_post(epKernel::TransactedObject* made, LayerInfo* layer, void* context) override;
    epKernel::TransactedObject* onVectorStrokeVisit(Layer* vectorLayer, CurveInfo* curve, void* context) override;

    int getMinPixelSize() const { return m_minPixels; }
    void setMinPixelSize(int pixels) { m_minPixels = pixels; }
    int getSmallCount() const { return m_small; }

    // The record's spline placed by the matrix stack, then projected and
    // turned by the current viewport; degree 3 or more on [0, 1].
    bool getSpline(CurveInfo* curve, krNUX::nuxCompactSpline& spline);
    // The spline projected in place onto the plane through point along
    // normal, to the bit as the kernel projects it; false, the spline
    // unchanged, when the kernel refuses.
    static bool projectOntoPlane(krNUX::nuxCompactSpline& spline, const krLinear::Point& point,
                                 const krLinear::Normal& normal);
    static void getStrokePoints(const krNUX::nuxCompactSpline& spline, kr::vector<krLinear::Point2>& points);
    // 256 points along the spline at even steps of its parameter: a
    // polyline made ahead for a stroke, its pins at indices 0 and 255 on it
    // (the open leaves each stroke's to be derived from its curve).
    static void getInputPolyline(const krNUX::nuxCompactSpline& spline, kr::vector<krLinear::Point2>& points);

private:
    PageInfo* m_page = nullptr;
    LayerInfo* m_layer = nullptr;
    int m_minPixels = 5;
    int m_small = 0;
};

// The page record as a new page; null in the checking pass (flag 5) and on
// errors.
DRAWDECK_API RootLayerGroup* importCurves(epKernel::Document* document, epKernel::OccurrenceRoot* root,
                                          PageInfo* page, epKernel::FileFilterExecuteContext* context,
                                          bool activate, ImportCurvesVisitor* visitor);
DRAWDECK_API RootLayerGroup* importCurves(epKernel::Document* document, epKernel::OccurrenceRoot* root,
                                          const PageInfoList& pages, epKernel::FileFilterExecuteContext* context);
DRAWDECK_API Layer* importCurves(LayerGroup* folder, PageInfo* page, epKernel::FileFilterExecuteContext* context,
                                 IDataImportVisitor* visitor);
DRAWDECK_API Layer* importCurvesToDefaultGroup(epKernel::Document* document, PageInfo* page,
                                               epKernel::FileFilterExecuteContext* context);

}  // namespace epIllustration
