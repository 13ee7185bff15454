// Renders one fill into a layer image: a solid colour, a gradient or a
// texture, warped into the area of four boundary curves by a fill warp
// engine and laid down only inside the fill region, which is flooded from
// an anchor point or given as a mask.
#pragma once

#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpEngine.h"
#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"
#include "AddIns/Illustration/RasterPaint/ResampleFilter.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/PagedImages/ilKRTiledImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

#include <cstdint>
#include <memory>
#include <vector>

class ReducedLevels;

namespace epCommonModel {
class NurbsCurve;
class Point3d;
}  // namespace epCommonModel

namespace epIllustration {

class Image;
class MaskImage;
class PolygonShader;

class DRAWDECK_API FillWarpOperator : public LayerProcessingOperator {
public:
    class DRAWDECK_API FillWarpOperatorTxnState : public IllustrationOperatorTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        FillWarpOperatorTxnState() = default;
        ~FillWarpOperatorTxnState() override;

    private:
        bool m_enable = false;
        bool m_invColorLum = false;
    };

    enum EDirty { eDirtySettings = 0, eDirtyFill, eDirtyCurves, eDirtyTexture, eDirtySeed, eDirtyTransientMask };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static FillWarpOperator* getAsFillWarpOperator(epKernel::Entity* entity);
    static kr::Reference<FillWarpOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    // The fill warp operator among the entity's predecessors, else among its
    // successors; null outside a design-capture group.
    static FillWarpOperator* getOperatorForEntity(epKernel::Entity* entity);

    FillInfo* getInputFillInfo() const;
    epCommonModel::Point3d* getAnchorPoint() const;
    epCommonModel::NurbsCurve* getInputLeftCurve() const { return curve(0); }
    epCommonModel::NurbsCurve* getInputLowerCurve() const { return curve(1); }
    epCommonModel::NurbsCurve* getInputRightCurve() const { return curve(2); }
    epCommonModel::NurbsCurve* getInputUpperCurve() const { return curve(3); }
    epCommonModel::NurbsCurve* getInputOriginalLeftCurve() const { return curve(4); }
    epCommonModel::NurbsCurve* getInputOriginalLowerCurve() const { return curve(5); }
    epCommonModel::NurbsCurve* getInputOriginalRightCurve() const { return curve(6); }
    epCommonModel::NurbsCurve* getInputOriginalUpperCurve() const { return curve(7); }
    // 0 left, 1 lower, 2 right, 3 upper; 4..7 their unedited shapes.
    epCommonModel::NurbsCurve* curve(int which) const;
    Image* getInputTextureImage() const;
    Image* getInputSampleAllImage() const;
    MaskImage* getInputMask() const;
    MaskImage* getInputTranscientMask() const;
    MaskImage* getOutputMask() const;
    epCommonModel::NurbsCurve* getOutputCenterLine() const;

    bool isEnabled() const { return m_enable; }
    void setEnable(bool enable);
    EResampleFilterType getResampleQuality() const { return m_resampleQuality; }
    void setResampleQuality(EResampleFilterType quality);
    bool getInvColorLum() const { return m_invColorLum; }
    void setInvColorLum(bool inverted);

    FillWarpEngine* getWarpEngine() const { return m_warpEngine.get(); }
    const ilTile& getFillBound() const { return m_fillBound; }
    kr::TempReference<ilImage> getFillRegionImage() const { return m_fillRegionImage; }
    kr::TempReference<ilSmartImage> getFillRegionMask() const { return m_fillRegionMask; }
    int getNumU() const { return m_numU; }
    int getNumV() const { return m_numV; }
    const ilTile& getOuterBound() const { return m_outerBound; }
    ilTile updateFillBound();
    bool getBiasUVFromXY(const krLinear::Point2& p, float& u, float& v) const;
    bool getBiasXYFromUV(float u, float v, krLinear::Point2& p) const;
    // The output centre line's ends (x, y); (0, 0) without one.
    krLinear::Point2 getCenterLineStartPoint() const;
    krLinear::Point2 getCenterLineEndPoint() const;
    // The splines that close a linear gradient's extension regions beyond
    // the lower and upper curves (empty when a region could not be built).
    const krNUX::nuxCompactSpline& getTopOuterPath() const { return m_topOuterPath; }
    const krNUX::nuxCompactSpline& getBottomOuterPath() const { return m_bottomOuterPath; }
    const krNUX::nuxCompactSpline& getTopLeftSegment() const { return m_topLeftSegment; }
    const krNUX::nuxCompactSpline& getBottomLeftSegment() const { return m_bottomLeftSegment; }
    const krNUX::nuxCompactSpline& getBottomRightSegment() const { return m_bottomRightSegment; }
    const krNUX::nuxCompactSpline& getTopRightSegment() const { return m_topRightSegment; }
    // Whether the two loops of four curves, each a closed chain, wind in
    // opposite directions.
    static bool testRegionOrientation(const krNUX::nuxCompactSpline* const a[4],
                                      const krNUX::nuxCompactSpline* const b[4]);
    // The path along the rectangle's border from a to b, going round in the
    // first (x, y) -> (x, y + h) or the other direction; the straight
    // segment when a point is off the border.
    static krNUX::nuxCompactSpline outerPath(const krLinear::Point2& a, const krLinear::Point2& b,
                                             const ilTile& rect, bool firstDirection);
    // Where the straight prolongation of the curve's start (or end) along
    // its tangent leaves the rectangle.
    static bool prolongToBound(const krNUX::nuxCompactSpline& s, bool atStart, const ilTile& rect,
                               krLinear::Point2& out);

    void initialize();
    void clear();

    // A drag of a gradient shown at the level of the view: while held,
    // evaluations leave the output at full resolution as it is and keep
    // what it owes; a piece given (whole 128-pixel pages of the output) is
    // drawn at the next evaluation exactly as a whole evaluation draws it
    // there. Letting go damages what is still owed. Only a linear or
    // radial gradient of a four-channel layer, over an output at the
    // canvas's origin, can hold.
    bool canHoldFullResolution() const;
    void holdFullResolution(bool hold);
    bool isHoldingFullResolution() const { return m_held; }
    const std::vector<ilTile>& owedTiles() const { return m_owed; }
    void setFullResolutionPiece(const ilTile& piece) { m_piece = piece; }
    // The output at level k (the input reduced 2^k times, `input` its
    // pixels) over `area` of that level, into `out`. False where the
    // operator cannot say.
    bool renderLevel(ilSmartImage* input, int k, const ilTile& area, ilSmartImage* out);
    // Held before the region is flooded (a gradient's press): the output
    // takes the input's pages as they are, shared and none read, and
    // nothing is damaged, for the page shows those pixels already. False
    // where the output cannot share them.
    bool showInputAsIs();
    // Whether the gradient's sides are laid (a drag has set its ends): a
    // gradient without them draws nothing.
    bool hasGradientSides() const;
    // Pixels filled at full resolution since the process began: what a
    // test counts to tell that a frame drew none.
    static int64_t& fullResolutionFilled();
    // Pixels of the layer read to make what the fill keeps of it at a
    // level: none where the layer is clear or the region keeps nothing.
    static int64_t& keptPixelsRead();

    // The engine's grid shaded into `clip` of the shader's target (drawing
    // begun), whose positions are the grid's times `scale`: only the cells
    // that reach the clip. At full resolution each pixel as the engine's
    // own shading draws it, whatever the clip; at a level (scale below 1)
    // blocks the grid maps affinely go as one.
    static void shadeGrid(WarpEngine& engine, PolygonShader& shader, const ilTile& clip, double scale);

    // The colour with red, green and blue at inverted lightness; alpha kept.
    static PaintColor invertedLuminance(const PaintColor& c);
    static PaintColor premultiplied(const PaintColor& c);
    // The pixel a solid fill paints here: its first colour premultiplied (at
    // inverted lightness where asked), in the input's channels; false for
    // another fill or none.
    bool solidFillPixel(ilPixel& out) const;

    bool evaluate(epKernel::EvaluationContext* context) override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void computeTile(Image* input, Image* output) override;
    void compute(Image* input, Image* output) override;
    using LayerProcessingOperator::compute;
    using LayerProcessingOperator::computeTile;

    FillWarpOperator();
    explicit FillWarpOperator(epKernel::IPFContext& context);

protected:
    ~FillWarpOperator() override;

private:
    friend class FillWarpOperatorTxnState;
    friend struct FillWarpOperatorSchema;

    // The colour as a pixel of a one-channel (its alpha) or four-channel image.
    static ilPixel pixelOf(const PaintColor& c, int channels);
    epKernel::Entity* predecessor(const krString::ConstantCString& role) const;
    void collectDirtyStates(epKernel::EvaluationContext* context);
    void updateFillRegionMask();
    void resampleWarpGrid();
    void renderSolidFill();
    void renderGradientFill();
    bool drawGradientFill();
    bool copyInputToFillRegion();
    void renderFillRegion(kr::TempReference<ilImage> image);
    void applyFill(Image* output);
    // The gradient texture's side: the fill's longer side, an eighth at quality 0.
    int gradientSize() const;
    bool renderRadial(const PaintColor& last);
    bool renderTexture();
    bool currentCurves(krNUX::nuxCompactSpline s[4]) const;
    bool curvesBox(double& x0, double& y0, double& x1, double& y1) const;
    kr::TempReference<ilImage> generateGradientTexture(const ilTile& tile);
    void updateCenterLinePosition();
    void buildExtensionRegions(const krNUX::nuxCompactSpline s[4]);
    kr::TempReference<ilKRTiledImage> createLeftWarppedImage(const PaintColor& first, const PaintColor& last,
                                                             const ilTile& bound);
    void createTopWarppedImage(ilKRTiledImage* strip, const ilTile& stripTile, ilKRTiledImage* dest);
    void createBottomWarppedImage(ilKRTiledImage* strip, const ilTile& stripTile, ilKRTiledImage* dest);
    bool renderLinear(const PaintColor& first, const PaintColor& last);
    // The gradient over renderClip() (at the level being drawn), before the
    // region keeps its part; null where it cannot be drawn.
    kr::TempReference<ilKRTiledImage> linearImage(const PaintColor& first, const PaintColor& last);
    kr::TempReference<ilKRTiledImage> radialImage(const PaintColor& last);
    // What a render draws: the fill's bound, the held piece of it, or the
    // level's area being drawn.
    ilTile renderClip() const;
    // The shader draws at the level being drawn.
    void levelMap(PolygonShader& shader, const ilTile& source) const;
    // The gradients at level k over the level's area L.
    kr::TempReference<ilKRTiledImage> linearLevel(const PaintColor& first, const PaintColor& last, int k,
                                                  const ilTile& L);
    kr::TempReference<ilKRTiledImage> radialLevel(const PaintColor& last, int k, const ilTile& L);
    // A radial gradient's layer at level k (1 or 2) over L: its pixels at
    // full resolution as a whole drawing lays them, reduced.
    kr::TempReference<ilKRTiledImage> radialWholeLevel(const PaintColor& last, int k, const ilTile& L);
    // How many levels finer a radial gradient held at a level is shaded;
    // at this level and finer it is drawn at full resolution whole.
    static constexpr int kRadialSubLevels = 2;

    bool m_enable = false;
    bool m_invColorLum = false;
    EResampleFilterType m_resampleQuality = eBilinearFilter;
    kr::TempReference<ilSmartImage> m_fillRegionMask;
    ilTile m_fillBound{0, 0, 0, 0, 0, 0};
    kr::TempReference<ilImage> m_fillRegionImage;
    ilTile m_lastFillBound{0, 0, 0, 0, 0, 0};
    bool m_sampleAllLayersUsed = true;
    bool m_useExpandUsed = false;
    kr::Reference<FillWarpEngine> m_warpEngine;
    int m_numU = 0, m_numV = 0;
    krNUX::nuxCompactSpline m_topOuterPath, m_bottomOuterPath;
    krNUX::nuxCompactSpline m_topLeftSegment, m_bottomLeftSegment, m_bottomRightSegment, m_topRightSegment;
    ilTile m_outerBound{0, 0, 0, 0, 0, 0};
    uint32_t m_dirtyStates = 0;
    bool m_firstCompute = true;
    bool m_held = false;
    std::vector<ilTile> m_owed;
    ilTile m_piece{0, 0, 0, 0, 0, 1};
    uint32_t m_heldDirty = 0;
    // Set while renderLevel draws: the scale of its level and its area.
    double m_levelScale = 1.0;
    ilTile m_levelClip{0, 0, 0, 0, 0, 1};
    std::unique_ptr<ReducedLevels> m_maskLevels;
    // While held: the layer where the fill keeps it, each pixel by the
    // part the region's mask keeps, over the fill's bound at full
    // resolution (made for that mask, bound and level), and its levels.
    ilSmartImage* keptLevel(int k);
    kr::TempReference<ilSmartImage> m_kept;
    std::unique_ptr<ReducedLevels> m_keptLevels;
    kr::TempReference<ilSmartImage> m_keptMask;
    ilTile m_keptBound{0, 0, 0, 0, 0, 1};
    int m_keptOf = 0;
};

}  // namespace epIllustration
