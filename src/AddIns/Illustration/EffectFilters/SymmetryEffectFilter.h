// Makes a paint layer symmetric while it is painted: the painted source
// section is shown mirrored (bilateral) or rotated (radial) in every other
// section, drawn as textured triangles and composited through two
// complementary masks of the source section.
#pragma once

#include <cstdint>
#include <vector>

#include "AddIns/Illustration/EffectFilters/EffectFilterFields.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/Polyline.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

class ilKRTiledImage;

namespace epIllustration {

class EffectOperator;
class PolygonShader;

// The layer items hold the type as this integer too.
using ESymmetryType = int32_t;
enum : int32_t { kBilateral = 0, kRadial = 1 };

class DRAWDECK_API SymmetryEffectFilter : public EffectFilter {
public:
    using SymmetryEFTxnState = effectpattern::FieldsTxnState<SymmetryEffectFilter>;
    // The stored settings, in their stored order.
    static const std::vector<effectpattern::Field<SymmetryEffectFilter>>& storedFields();

    // One triangle of a copy: where it lands and where it is read from.
    struct Triangle {
        krLinear::Point2 target[3];
        krLinear::Point2 source[3];
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static SymmetryEffectFilter* getAsSymmetryEffectFilter(epKernel::Entity* entity);
    static kr::Reference<SymmetryEffectFilter> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    ESymmetryType getSymmetryType() const { return m_type; }
    const krLinear::Point2& getOriginInCanvasSpace() const { return m_origin; }
    double getAngleInDegrees() const { return m_angle; }
    int getNumRadialSections() const { return m_numRadialSections; }
    int getSourceSectionIndex() const { return m_sourceSection; }
    bool getIndicatorEnabled() const { return m_enableIndicator; }
    bool originIsInitialized() const { return m_origin[0] > -10000.0 && m_origin[1] > -10000.0; }
    bool getEntireImageDamaged() const { return m_entireImageDamaged; }

    void setSymmetryType(int type);
    void setOriginInCanvasSpace(const krLinear::Point2& origin);
    void setAngleInDegrees(double angle);
    void setNumRadialSections(int n);
    void setSourceSectionIndex(int s);
    void setIndicatorEnabled(bool on);
    void setEntireImageDamaged(bool on) { m_entireImageDamaged = on; }
    void setEnabled(bool enabled) override;

    // The source section over the whole canvas (255 inside), handed to the
    // page as the mask that limits painting.
    void refreshCanvasMask();
    kr::TempReference<ilSmartImage> getCanvasMask() const { return m_canvasMask; }
    kr::TempReference<ilSmartImage> getSourceMask() const { return m_sourceMask; }
    kr::TempReference<ilSmartImage> getInverseSourceMask() const { return m_inverseSourceMask; }

    // ---- geometry, canvas space -----------------------------------------------------------
    static double normalizeAngleInDegrees(double angle);
    // A point of the line of symmetry and its direction.
    void getLineOfSymmetryInCanvasSpace(krLinear::Point2& point, krLinear::Vector2& direction) const;
    krLinear::Point2 getBilateralPointInCanvasSpace(const krLinear::Point2& p) const;
    krLinear::Point2 mapRadialPointInCanvasSpace(const krLinear::Point2& p, int from, int to) const;
    krLinear::Point2 getRadialPointInCanvasSpace(const krLinear::Point2& p, int k) const
    {
        return mapRadialPointInCanvasSpace(p, 0, k);
    }
    krLinear::Point2 getSourcePointInCanvasSpace(const krLinear::Point2& p) const
    {
        return getBilateralPointInCanvasSpace(p);
    }
    krLinear::Point2 getSourcePointInCanvasSpace(const krLinear::Point2& p, int k) const
    {
        return mapRadialPointInCanvasSpace(p, k, 0);
    }
    // The sector of a side or a section: first and second edge directions,
    // swept counter-clockwise.
    void getBilateralSectionVectors(int k, krLinear::Vector2& first, krLinear::Vector2& second) const;
    void getRadialSectionVectors(int k, krLinear::Vector2& first, krLinear::Vector2& second) const;
    static krGeom::Polyline2d convertTileToPoly(const ilTile& tile);

    krGeom::Polyline2d getCanvasPoly() const;
    krGeom::Polyline2d getOutputImageRectPolyInCanvasSpace() const;
    krGeom::Polyline2d getSourceSectionPolyInCanvasSpace() const;
    krGeom::Polyline2d getRadialSectionPolyInCanvasSpace(int k) const;
    krGeom::Polyline2d getBilateralSectionPolyInCanvasSpace() const;
    bool isPointInSourceSectionPoly(const krLinear::Point2& p) const;
    ilTile getPaddedTile(const ilTile& tile) const;

    std::vector<krGeom::Polyline2d> getSymmetricPolysInCanvasSpace(const krGeom::Polyline2d& poly) const;
    kr::vector<Triangle> getTriangleListInCanvasSpace(const std::vector<krGeom::Polyline2d>& polys) const;
    ilTile getBilateralTileInCanvasSpace(const ilTile& tile) const;
    void getRadialTilesInCanvasSpace(const ilTile& tile, kr::vector<ilTile>& out) const;
    void getSymmetricTilesInCanvasSpace(const ilTileManager& tiles, ilTileManager& out) const;
    // Where the copies of the damage may land, and where the damage itself
    // may be read from: the damage with all its images under the symmetry.
    ilTileManager closeUnderSymmetry(const ilTileManager& tiles) const;

    // A one-channel mask of the tile's size: 255 where the pixel centre,
    // taken in the space of the point, lies in the source section.
    kr::vector<uint8_t> generateMaskImg(const ilTile& tile, const krLinear::Point2& point) const;

    const ilTileManager& getSourceTiles() const { return m_sourceTiles; }
    const ilTileManager& getDamagedTiles() const { return m_damagedTiles; }
    const ilTileManager& getSymmetricTiles() const { return m_symmetricTiles; }

    EffectOperator* getEffectOperator() const;

    void txnDestroy() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void computeInputImageRectAndZoomFactor(const IntRect& outputRect, double outputZoom, IntRect& inputRect,
                                            double& inputZoom) const override;
    void onOutputImageRectChanged() override { m_masksDirty = true; }
    void evaluateTileSize(ilTileManager& viewable, ilTileManager& expanded) override;
    // The one-image form has nothing to do: the copies need the input.
    void evaluateFilter(Image*) override {}
    // It moves pixels across the page: not run on a level.
    bool runsAtLevel() override { return false; }
    // Writes the painted source and its copies into the output.
    virtual void evaluateFilter(Image* input, Image* output);
    // The same into the effect operator's work image, which holds the
    // input and not what the copies showed: parts of the copies that have
    // nothing to show are cleared rather than kept.
    void evaluateFilterIntoWorkImage(Image* input, Image* work);

    SymmetryEffectFilter();
    explicit SymmetryEffectFilter(epKernel::IPFContext& context);

protected:
    ~SymmetryEffectFilter() override;

    void sourceSectionPolyChanged();
    void initializeOrigin();
    void refreshOutputMasks();
    void renderSymmetricImage(ilKRTiledImage* inputCopy, Image* output, ilKRTiledImage* target);

private:
    krGeom::Polyline2d clipToSector(const krGeom::Polyline2d& poly, const krLinear::Vector2& first,
                                    const krLinear::Vector2& second) const;
    bool canvasSize(int& width, int& height) const;
    // The input the copies sample, in input space.
    ilTile sampledInputTile(const EffectOperator& op) const;
    // Where the copies are composited, in canvas space.
    ilTileManager copiedTiles() const;
    // The number of sections, kept at 2 or more, and the source index
    // inside them: stored values are not trusted.
    int sections() const;
    int sourceIndex() const;

    int32_t m_type = kBilateral;
    krLinear::Point2 m_origin{-20000.0, -20000.0};
    double m_angle = 0.0;
    int32_t m_numRadialSections = 3;
    int32_t m_sourceSection = 0;
    bool m_enableIndicator = false;

    bool m_entireImageDamaged = false;
    bool m_masksDirty = true;
    bool m_keepShownCopies = true;
    ilTileManager m_sourceTiles;
    ilTileManager m_damagedTiles;
    ilTileManager m_symmetricTiles;
    kr::TempReference<ilSmartImage> m_canvasMask;
    kr::TempReference<ilSmartImage> m_sourceMask;
    kr::TempReference<ilSmartImage> m_inverseSourceMask;
};

} // namespace epIllustration
