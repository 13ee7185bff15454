// Maps the unit square of a texture onto a region bounded by four boundary
// splines through a structured grid, shades textures through that grid and
// maps points both ways. The four boundaries form one loop: 0 is column 0
// from v 1 to v 0, 1 is row 0 from u 0 to u 1, 2 is the last column from
// v 0 to v 1, 3 the last row from u 1 to u 0.
#pragma once

#include <cstdint>
#include <memory>

#include "AddIns/Illustration/GraphOperators/WarpToolContexts.h"
#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/Support/ReferenceCount.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ioReadContext;
class ioWriteContext;

namespace epIllustration {

class PolygonShader;
struct TextureWindow;

class DRAWDECK_API WarpEngine : public epSupport::ReferenceCount {
public:
    enum EMappingMode : int32_t { eGridMapping = 0, ePerspectiveMapping = 1 };

    // Largest grid the engine generates: a count of each side and of all
    // vertices, so that a huge or broken boundary cannot exhaust memory.
    static constexpr int kMaxGridCount = 4096;
    static constexpr int kMaxGridVertices = 1 << 22;

    WarpEngine();

    krRTB::SignalArg<int> gridGenerated;

    void setEllipticRefineLevel(int level);
    int getEllipticRefineLevel() const { return m_ellipticRefineLevel; }
    void setGridLooseness(double looseness);
    double getGridLooseness() const { return m_gridLooseness; }
    void setMappingMode(EMappingMode mode);
    EMappingMode getMappingMode() const { return m_mappingMode; }
    void setBias(const krLinear::Point2& bias, bool applyNow);
    const krLinear::Point2& getBias() const { return m_bias; }
    void setUVRange(const krLinear::Range1d& u, const krLinear::Range1d& v);
    void getUVRange(krLinear::Range1d& u, krLinear::Range1d& v) const;
    void setBoundLimit(const krLinear::Range2d& limit) { m_boundLimit = limit; }
    const krLinear::Range2d& getBoundLimit() const { return m_boundLimit; }
    void setEnableBoundLimit(bool minimum, bool maximum);
    bool isMinBoundLimited() const { return m_minBoundLimited; }
    bool isMaxBoundLimited() const { return m_maxBoundLimited; }
    bool isDirty() const { return m_dirty; }

    virtual void update();
    virtual void generateGrid(const krNUX::nuxCompactSpline& s0, const krNUX::nuxCompactSpline& s1,
                              const krNUX::nuxCompactSpline& s2, const krNUX::nuxCompactSpline& s3, int nu, int nv);
    // Shades the grid into the shader's target; the caller has begun drawing.
    // A texture window on the shader limits it to the cells that reach it.
    virtual void doWarp(PolygonShader* shader);
    // The pixels whose centres may take a texel inside the window: the
    // bound of the cells whose texture coordinates reach it (empty for none).
    ilTile getWarpedBound(const TextureWindow& window) const;
    // True when the grid moves `source` (the shader's source rectangle) by
    // whole pixels and nothing else: every vertex sits where its texture
    // coordinate lies in the source, moved by (dx, dy).
    bool getWholePixelShift(const ilTile& source, int& dx, int& dy) const;

    const krGeom::CompactMesh& getGrid() const { return m_grid; }
    const kr::vector<krGeom::MeshUV>& getNoBiasUV() const { return m_noBiasUV; }
    int getNumU() const { return m_numU; }
    int getNumV() const { return m_numV; }
    unsigned getNumGenerateGridCalls() const { return m_numGenerateGridCalls; }
    ilTile getBoundTile() const;
    const krNUX::nuxCompactSpline& getSpline(EWarpSplines which) const { return m_splines[which & 3]; }
    void applyBias();

    // Point queries on the current grid; they never regenerate it.
    bool getUVFromPoint(const krLinear::Point2& p, float& u, float& v, bool noBias) const;
    bool getUVFromPoint(const krLinear::Point2& p, float& u, float& v, const krLinear::Point2Flt* hint,
                        krLinear::Point2Flt& cell, bool noBias) const;
    bool getPointFromUV(float u, float v, krLinear::Point2& p, bool noBias) const;
    bool getPointFromUV(float u, float v, krLinear::Point2& p, const krLinear::Point2Flt* hint,
                        krLinear::Point2Flt& cell, bool noBias) const;
    bool getWarpedPoint(const krLinear::Point2& p, krLinear::Point2& out, const krLinear::Point2Flt* hint,
                        krLinear::Point2Flt& cell, bool noBias) const;

    void setSampleRect(const ::Rect8f& rect);
    const ::Rect8f& getSampleRect() const { return m_sampleRect; }
    krLinear::Point2Flt getSampleCenterPt() const;
    void initSplinesWithSampleRect(int dx, int dy);
    bool updateSampleRect(const ::Rect8f& rect);
    void translate(int dx, int dy);
    bool getSplinePoints(EWarpSplines which, kr::vector<krLinear::Point>** out);
    void getBoundRect(::Rect8f& out) const;
    ::Rect8f getBoundRect() const;

    // Between startInteraction and endInteraction the tool edits the
    // shape: one grown past the largest size is refused, and the engine
    // keeps the last shape within it: what it draws, held or whole, and
    // what the end keeps. The tool's next shape within it is taken whole.
    void startInteraction(TransformWarpToolView* ctx);
    bool isInInteraction() const { return m_inInteraction; }
    void updateSplines(TransformWarpToolView* ctx, EWarpSplines which);
    void endInteraction(TransformWarpToolView* ctx);
    void syncXformValues(TransformToolView* ctx) const;
    const krLinear::Point2& getxformTranslation() const { return m_translation; }
    const krLinear::Point2& getPivot() const { return m_pivot; }
    const krLinear::Vector2& getScale() const { return m_scale; }
    double getRotation() const { return m_rotation; }
    bool isGlobalMode() const { return m_globalMode; }
    // The remembered transform values, as the transform tool hands them over.
    void setXformValues(const krLinear::Point2& pivot, const krLinear::Point2& translation,
                        const krLinear::Vector2& scale, double rotation, bool globalMode);

    bool isValidBound() const;
    bool isBoundRectSizeValid() const;
    // Past the largest size, where that is limited: what the operators do
    // not draw. A box smaller than the least is drawn as it lies, however
    // thin (pressed to nothing, it draws nothing).
    bool isBoundRectTooLarge() const;
    bool isAffineTransform(bool force) const;
    // The map that takes the sample rectangle onto a boundary of straight
    // sides forming a parallelogram, with the bias at the centre: the
    // warp is then exactly this map. Row vectors, p' = (x, y, 1) times
    // [m0 m1; m2 m3; m4 m5], the order AffineMatrix2 stores. False for a
    // bent, skewed or biased warp, or a collapsed sample rectangle.
    bool getAffineMap(double m[6]) const;
    bool isPerspectiveTransform(bool force) const;
    static double getArea(const krLinear::Point2& a, const krLinear::Point2& b, const krLinear::Point2& c);

    kr::Reference<WarpEngine> clone() const;
    void cache(WarpEngine* live);
    void restore(WarpEngine* live);

    // The stored form: the description, never the grid. Reading refits the
    // splines and marks the engine dirty; false leaves the engine unchanged.
    void write(ioWriteContext& out) const;
    bool read(ioReadContext& in);

protected:
    ~WarpEngine() override;
    void setDirty() { m_dirty = true; }
    // Every change of the grid's vertices or texture coordinates calls it.
    void gridChanged();
    void copyInto(WarpEngine& to) const;
    void applyPerspective();
    float ellipticRefine();
    bool tessellateEdges(const krNUX::nuxCompactSpline* s[4], int nu, int nv,
                         kr::vector<krLinear::Point> lines[4]);
    void generateCurvesFromSampleRect(const double m[6]);
    void updateSplinesWithPoints();
    void updatePoints(TransformWarpToolView* ctx);
    // In an interaction: the shape within the largest size kept, or the
    // last kept put back in place of one past it.
    void keepWithinLimits();
    bool positionCellContains(int r, int c, const krLinear::Point2& p) const;
    bool uvCellContains(int r, int c, float u, float v, bool noBias) const;
    void computeUV(int r, int c, const krLinear::Point2& p, float& u, float& v, bool noBias) const;
    void computePoint(int r, int c, float u, float v, krLinear::Point2& p, bool noBias) const;
    void closestMeshGrid(float u, float v, bool noBias, int& r, int& c) const;
    template <class Test>
    bool ringSearch(const krLinear::Point2Flt& hint, Test test, int& r, int& c) const;
    template <class Test>
    bool findCell(const krLinear::Point2Flt* hint, Test test, int& r, int& c) const;
    const krGeom::MeshUV* uvs(bool noBias) const;

    krGeom::CompactMesh m_grid;
    kr::vector<krGeom::MeshUV> m_noBiasUV;
    int32_t m_numU = 0, m_numV = 0;
    krLinear::Range1d m_uRange{0.0, 1.0}, m_vRange{0.0, 1.0};
    int32_t m_ellipticRefineLevel = 0;
    krLinear::Point2 m_bias{0.5, 0.5};
    ilTile m_boundTile{0, 0, 0, 0, 0, 1};
    krLinear::Range2d m_boundLimit{krLinear::Point2(0, 0), krLinear::Point2(10000, 10000)};
    bool m_minBoundLimited = true, m_maxBoundLimited = true;
    EMappingMode m_mappingMode = eGridMapping;
    unsigned m_numGenerateGridCalls = 0;
    double m_gridLooseness = 1.0;
    ::Rect8f m_sampleRect;
    kr::vector<krLinear::Point> m_splinePoints[4];
    krNUX::nuxCompactSpline m_splines[4];
    krLinear::Point2 m_pivot{0, 0};
    krLinear::Point2 m_translation{0, 0};
    krLinear::Vector2 m_scale{1, 1};
    double m_rotation = 0;
    bool m_globalMode = false;
    bool m_inInteraction = false;
    bool m_dirty = false;
    // The last shape within the largest size, and whether the tool's
    // shape was refused for it (its sides are then all taken again).
    kr::vector<krLinear::Point> m_keptPoints[4];
    krNUX::nuxCompactSpline m_keptSplines[4];
    bool m_hasKept = false;
    bool m_refused = false;

private:
    struct GridIndex;
    struct GridIndexCache;
    std::shared_ptr<const GridIndex> gridIndex() const;
    uint64_t m_gridStamp = 0;
    std::shared_ptr<GridIndexCache> m_gridIndexCache;
};

}  // namespace epIllustration
