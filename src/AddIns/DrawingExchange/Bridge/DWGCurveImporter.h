#pragma once
// The curve importer: the layouts of one drawing as page records of the
// drawing-exchange model, one layer record per importable layer, one curve
// record per curve the layout shows (model space through viewports, blocks
// through their inserts), with the handles it was reached through, the
// transform gathered on the way and its resolved colour.
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "drawingbridge_export.h"
#include "ktdb/KtDbImport.h"
#include "qltkern/QltModeller.h"

#include <cstdint>
#include <map>
#include <utility>

namespace epIllustration {
class LayerInfo;
class PageInfo;
}  // namespace epIllustration

namespace epDWG {

class DWGImportOptions;

using HandleList = kr::vector<uint64_t>;
using ParentList = kr::vector<const KtDbEntity*>;
using LayerIdSet = std::map<KtDbObjectId, bool>;
using PageList = kr::vector<kr::Reference<epIllustration::PageInfo>>;

class DRAWINGBRIDGE_API DWGCurveImporter {
public:
    // Status of the importer's own failures.
    static constexpr Ostd::ErrorStatus eNoLayout = 3;
    static constexpr Ostd::ErrorStatus eNoDatabase = 15;
    static constexpr Ostd::ErrorStatus eNoWorldPoint = 168;
    static constexpr Ostd::ErrorStatus eRuntimeNotStarted = 517;
    static constexpr Ostd::ErrorStatus eBlocksTooLarge = 518;
    // The most entities the inserts of one layout may make, nested blocks
    // expanded: past it a drawing is refused before anything is made. A page
    // of this many strokes opens in some ten seconds, more would take
    // minutes.
    static constexpr uint64_t kMaxExpandedEntities = 50000;

    // excludeListedLayers: the listed layers are left out (true) or are the
    // only ones imported (false).
    DWGCurveImporter(const krString::IString& fileName, bool excludeListedLayers,
                     const kr::vector<KtDbObjectId>& layerIds);
    DWGCurveImporter(KtDbDatabase* db, bool ownsDatabase, bool excludeListedLayers,
                     const kr::vector<KtDbObjectId>& layerIds);
    ~DWGCurveImporter();
    DWGCurveImporter(const DWGCurveImporter&) = delete;
    DWGCurveImporter& operator=(const DWGCurveImporter&) = delete;

    KtDbDatabase* getDb();
    const krString::IString& getFilename() const { return m_fileName; }
    // Reading the drawing stopped where the file was cut short (it ends
    // before its end-of-file tag).
    bool endedEarly() const { return m_endedEarly; }
    // Why reading the drawing was refused (its blocks would make too many
    // entities); empty otherwise.
    const krString::IString& refusal() const { return m_refusal; }

    // Pages.
    Ostd::ErrorStatus getAllPageInfo(PageList& pages, bool includeEmptyLayouts);
    Ostd::ErrorStatus getPageInfo(const krString::IString& layoutName, kr::Reference<epIllustration::PageInfo>& page);
    Ostd::ErrorStatus getPageInfo(const KtDbObjectId& layoutId, kr::Reference<epIllustration::PageInfo>& page);

    // Layouts and layers.
    bool isModelSpace(const krString::IString& name);
    Ostd::ErrorStatus getLayoutNames(kr::vector<krString::IString>& names, int& activeIndex, bool includeEmptyLayouts);
    Ostd::ErrorStatus convertLayers(kr::Reference<epIllustration::PageInfo> page,
                                    std::map<KtDbObjectId, epIllustration::LayerInfo*>& layerInfos,
                                    std::map<KtDbObjectId, unsigned int>& layerColors);
    Ostd::ErrorStatus getLayers(kr::vector<krString::IString>& names, kr::vector<uint64_t>& handles);
    Ostd::ErrorStatus findLayer(const uint64_t& handle, KtDbObjectId& id);

    // Viewports and coordinates.
    static krLinear::Point convertPoint(const KtGePoint3d& p) { return krLinear::Point(p.x, p.y, p.z); }
    static krLinear::Vector convertVector(const KtGeVector3d& v) { return krLinear::Vector(v.x, v.y, v.z); }
    static krLinear::Normal convertNormal(const KtGeVector3d& v) { return krLinear::Normal(v.x, v.y, v.z); }
    static double convertLength(const double& l) { return l; }
    static krLinear::AffineMatrix convertMatrix(const KtGeMatrix3d& m);
    static KtGeMatrix3d getViewportMatrix(const KtGePoint3d& target, const KtGeVector3d& direction,
                                          const KtGePoint2d& viewCenter, const KtGePoint3d& centerPoint,
                                          const double& twist, const double& scale, bool perspective);
    static double getViewportScale(const KtDbViewport* viewport);
    Ostd::ErrorStatus convertViewport(const KtDbViewport* viewport, const HandleList& identifiers,
                                      const ParentList& parents, const KtDbObjectId& layerZeroId,
                                      const krLinear::AffineMatrix& transform, epIllustration::LayerInfo* layerRecord);
    void SetProjectPlane(const KtGePlane* plane);
    KtGePlane GetProjectPlane() const;
    void SetHiddenLineVisbility(bool visible) { m_hiddenLinesVisible = visible; }
    static Ostd::ErrorStatus convertEcs2Wcs(const KtGePoint2d& point, KtGePoint3d& result, const KtGeVector3d& normal,
                                            const double& elevation);

    // Extents, size and placement.
    Ostd::ErrorStatus getLayoutExtents(const krString::IString& layoutName, krLinear::Point2& min, krLinear::Point2& max);
    Ostd::ErrorStatus getPageSize(const krString::IString& layoutName, const double& resolution, double& width,
                                  double& height);
    Ostd::ErrorStatus getPaperPlotScale(const krString::IString& layoutName, double& scale);
    bool updatePageInfo(kr::Reference<epIllustration::PageInfo> page, const DWGImportOptions* options,
                        const double& fitScale);
    bool updateAllPageInfo(const PageList& pages, DWGImportOptions* options);

    // Entities, blocks and colours.
    Ostd::ErrorStatus convertEntity(const KtDbEntity* entity, const HandleList& identifiers, const ParentList& parents,
                                    const KtDbObjectId& layerZeroId, const krLinear::AffineMatrix& transform,
                                    const LayerIdSet& frozenLayers, epIllustration::LayerInfo* layerRecord);
    Ostd::ErrorStatus convertBlockRef(const KtDbBlockReference* ref, const HandleList& identifiers,
                                      const ParentList& parents, const KtDbObjectId& layerZeroId,
                                      const krLinear::AffineMatrix& transform, const LayerIdSet& frozenLayers,
                                      epIllustration::LayerInfo* layerRecord);
    Ostd::ErrorStatus convertBlock(const KtDbBlockTableRecord* block, const HandleList& identifiers,
                                   const ParentList& parents, const KtDbObjectId& layerZeroId,
                                   const krLinear::AffineMatrix& transform, const LayerIdSet& frozenLayers,
                                   epIllustration::LayerInfo* layerRecord);
    static void getRGBA(const KtCmColor& color, const KtDbEntity* entity, const ParentList& parents,
                        const KtDbObjectId& layerZeroId, const std::map<KtDbObjectId, unsigned int>& layerColors,
                        unsigned int& rgba);
    static void getRGBA(const KtCmColor& color, const KtDbEntity* entity, const ParentList& parents,
                        const KtDbObjectId& layerZeroId, const std::map<KtDbObjectId, unsigned int>& layerColors,
                        float& red, float& green, float& blue, float& alpha);

    // Solids and surfaces set aside while a page is walked; the pass at the
    // page's end releases them.
    Ostd::ErrorStatus convert3DSolid(const KtDbEntity* solid, const HandleList& identifiers, const ParentList& parents,
                                     const KtDbObjectId& layerZeroId, const krLinear::AffineMatrix& transform,
                                     const LayerIdSet& frozenLayers, epIllustration::LayerInfo* layerRecord);
    size_t pendingShapeCount() const { return m_pendingSolids.size() + m_pendingSurfaces.size(); }
    // The silhouette pass's builders of host curves from the modeller's
    // edges: 153 for a degenerate piece, 3 when nothing can be made.
    Ostd::ErrorStatus modeler_solprof_convert_curve(const QLT::curve& edgeCurve, double t0, double t1, bool project,
                                                    const KtGePlane& plane, KtDbEntity*& result);
    static Ostd::ErrorStatus modeler_solprof_qlt_line(const QLT::position* p0, const QLT::position* p1,
                                                      KtDbEntity*& result);
    static Ostd::ErrorStatus modeler_solprof_qlt_ellipse(const QLT::ellipse_const_xs& ellipse, double t0, double t1,
                                                         KtDbEntity*& result);
    static void projectEllipseData(const QLT::position& root, const QLT::unit_vector& normal,
                                   const QLT::unit_vector& direction, QLT::position& centre, QLT::vector& major,
                                   QLT::vector& minor);

    // Splines and polylines.
    Ostd::ErrorStatus convertSpline(const KtDbSpline* spline, const KtDbObjectId& sourceId, const HandleList& identifiers,
                                    const ParentList& parents, const KtDbObjectId& layerZeroId,
                                    const krLinear::AffineMatrix& transform, epIllustration::LayerInfo* layerRecord);
    Ostd::ErrorStatus convertPolyline(const KtDbPolyline* polyline, const HandleList& identifiers,
                                      const ParentList& parents, const KtDbObjectId& layerZeroId,
                                      const krLinear::AffineMatrix& transform, epIllustration::LayerInfo* layerRecord);
    Ostd::ErrorStatus convert2DPolyline(const KtDb2dPolyline* polyline, const HandleList& identifiers,
                                        const ParentList& parents, const KtDbObjectId& layerZeroId,
                                        const krLinear::AffineMatrix& transform, epIllustration::LayerInfo* layerRecord);
    Ostd::ErrorStatus convert3DPolyline(const KtDb3dPolyline* polyline, const HandleList& identifiers,
                                        const ParentList& parents, const KtDbObjectId& layerZeroId,
                                        const krLinear::AffineMatrix& transform, epIllustration::LayerInfo* layerRecord);

private:
    bool m_endedEarly = false;
    krString::IString m_refusal;
    bool m_blocksCounted = false;
    bool blocksWithinLimit(const KtDbDatabase& db);
    using Pending = std::map<KtDbEntity*, std::pair<epIllustration::LayerInfo*, krLinear::AffineMatrix>>;
    Ostd::ErrorStatus open();
    // Open for read; the caller closes it.
    KtDbLayout* getLayoutByName(const krString::IString& name, bool leaveOpen);
    Ostd::ErrorStatus getLayoutBlockIds(kr::vector<KtDbObjectId>& blockIds, bool includeEmptyLayouts);
    Ostd::ErrorStatus getPageInfo(const KtDbLayout* layout, const krString::IString& name,
                                  kr::Reference<epIllustration::PageInfo>& page);
    bool filterLayer(const KtDbObjectId& layerId) const;
    void addPolylineCurveInfo(const kr::vector<krLinear::Point>& points, const KtDbCurve* curve,
                              const HandleList& identifiers, const krLinear::AffineMatrix& transform,
                              const float rgba[4], epIllustration::LayerInfo* layerRecord);
    void colourOf(const KtDbEntity* entity, const ParentList& parents, const KtDbObjectId& layerZeroId,
                  float rgba[4]) const;
    void releasePending();
    // The spline a spline-fit polyline stands for, as that polyline's record;
    // takes the spline.
    Ostd::ErrorStatus convertSplineForm(const KtDbCurve* polyline, KtDbSpline* spline, const HandleList& identifiers,
                                        const ParentList& parents, const KtDbObjectId& layerZeroId,
                                        const krLinear::AffineMatrix& transform, epIllustration::LayerInfo* layerRecord);

    krString::IString m_fileName;
    KtDbDatabase* m_database = nullptr;
    bool m_ownsDatabase = true;
    std::map<KtDbObjectId, epIllustration::LayerInfo*> m_layerInfoByLayerId;
    std::map<KtDbObjectId, unsigned int> m_layerColorByLayerId;
    bool m_excludeListedLayers = true;
    std::map<KtDbObjectId, bool> m_listedLayerIds;
    Pending m_pendingSolids, m_pendingSurfaces;
    KtGePlane* m_projectPlane = nullptr;
    bool m_hiddenLinesVisible = false;
};

}  // namespace epDWG
