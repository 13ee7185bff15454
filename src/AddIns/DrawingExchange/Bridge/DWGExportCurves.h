#pragma once
// The curve exporter: the stroke curves of a page into a new drawing, one
// host layer per layer record, the curves in a paper-space layout named
// after the page, with true colour, line weight and the sketch marker.
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "drawingbridge_export.h"
#include "ktdb/KtDbDrawing.h"

#include <cstdint>
#include <vector>

namespace epKernel {
class FileFilterExecuteContext;
}

namespace krNUX {
class nuxCompactSpline;
}

namespace epIllustration {
class CurveInfo;
class IAnalyticCurveData;
class LayerInfo;
class PageInfo;
}  // namespace epIllustration

namespace epDWG {
class DWGExportOptions;

// Registered application and build marker of exported curves.
DRAWINGBRIDGE_API extern const char* const kSketchAppName;
DRAWINGBRIDGE_API extern const char* const kSketchBuildId;

class DRAWINGBRIDGE_API DWGExportCurves {
public:
    DWGExportCurves() = default;
    DWGExportCurves(const DWGExportCurves&) = default;
    DWGExportCurves& operator=(const DWGExportCurves&) = default;
    ~DWGExportCurves() = default;

    void setMatrix(const KtGeMatrix3d& m);
    // Only the first page is written.
    Ostd::ErrorStatus exportCurves(const krString::IString& fileName,
                                   const kr::vector<kr::Reference<epIllustration::PageInfo>>& pages,
                                   DWGExportOptions* options, epKernel::FileFilterExecuteContext* context);
    Ostd::ErrorStatus exportUnits(KtDbDatabase& db, DWGExportOptions* options);
    Ostd::ErrorStatus exportPage(KtDbDatabase& db, epIllustration::PageInfo& page, DWGExportOptions* options);
    Ostd::ErrorStatus exportLayout(KtDbDatabase& db, const KtDbObjectId& blockId, epIllustration::PageInfo& page,
                                   bool useCurrentLayer);
    Ostd::ErrorStatus appendCurve(KtDbBlockTableRecord* block, const epIllustration::CurveInfo* curve,
                                  const KtDbObjectId& layerId, const resbuf* xdata);
    Ostd::ErrorStatus setupViewport(KtDbBlockTableRecord* block, const KtGePoint3d& maxPoint,
                                    const KtGePoint3d& minPoint);
    double getScale() const { return m_scale; }

private:
    KtGePoint3d toOstd(const KtGePoint3d& p) const;
    KtGeVector3d toOstd(const KtGeVector3d& v) const;
    double toOstd(double length) const;
    KtGePoint3d toOstd(const double* xyz, bool is3d) const;
    resbuf* createXdata() const;
    Ostd::ErrorStatus addRegApp(KtDbDatabase& db);
    Ostd::ErrorStatus addLayers(KtDbDatabase& db, epIllustration::PageInfo& page,
                                std::vector<epIllustration::LayerInfo*>& layerRecords,
                                std::vector<KtDbObjectId>& hostLayerIds);
    KtDbCurve* createOstdCurve(const epIllustration::IAnalyticCurveData* data,
                               const krNUX::nuxCompactSpline& spline) const;
    KtDbCurve* createOstdSpline(const krNUX::nuxCompactSpline& spline) const;
    Ostd::ErrorStatus setupLayout(KtDbDatabase& db, DWGExportOptions* options, const epIllustration::PageInfo& page,
                                  KtDbObjectId& layoutBlockId);
    // The sheet takes the options' width and height, or the page's own size
    // (canvas units) where the options give none.
    Ostd::ErrorStatus initializeLayout(const KtDbObjectId& layoutBlockId, DWGExportOptions* options,
                                       const krString::IString& name, int pageWidth = 0, int pageHeight = 0);
    void setSmoothness(KtDbDatabase& db);
    Ostd::ErrorStatus addMarkerAndLayers(KtDbDatabase& db, epIllustration::PageInfo& page,
                                         std::vector<epIllustration::LayerInfo*>& layerRecords,
                                         std::vector<KtDbObjectId>& hostLayerIds);
    // The block open for write and the curves' marker; without a marker
    // the block is closed again and both are null.
    Ostd::ErrorStatus openBlockWithMarker(const KtDbObjectId& blockId, KtDbBlockTableRecord*& block,
                                          resbuf*& xdata) const;
    Ostd::ErrorStatus appendLayerCurves(KtDbBlockTableRecord* block, epIllustration::LayerInfo& layer,
                                        const KtDbObjectId& layerId, const resbuf* xdata, double* boxMin,
                                        double* boxMax, int& appended);

    double m_scale = 1.0;
    int m_dropped = 0;  // curves of the page not written whole
    bool m_hasMatrix = false;
    KtGeMatrix3d m_matrix;
};

}  // namespace epDWG
