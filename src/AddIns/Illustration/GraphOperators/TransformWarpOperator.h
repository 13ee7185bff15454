// Shows a layer's pixels moved, scaled, rotated or warped through a warp
// engine until the transform is baked: the sample (what moves), the
// underlayer (what stays behind) and the combined selection are kept over
// the engine's sample tile, and the warped sample is drawn into the output.
#pragma once

#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "AddIns/Illustration/RasterPaint/ResampleFilter.h"
#include "Base/Utility/Signal.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/ilKRTiledImage.h"

#include <functional>
#include <utility>
#include <vector>

class ilSmartImage;

namespace epIllustration {

struct TextureWindow;

class DRAWDECK_API TransformWarpOperator : public LayerProcessingOperator {
public:
    class DRAWDECK_API TransformWarpOperatorTxnState : public IllustrationOperatorTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        TransformWarpOperatorTxnState();
        ~TransformWarpOperatorTxnState() override;

    private:
        kr::Reference<WarpEngine> m_engine;
        bool m_engineValid = false;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static TransformWarpOperator* getAsTransformWarpOperator(epKernel::Entity* entity);
    static kr::Reference<TransformWarpOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    krRTB::SignalVoid outputComputed;

    void setWarpEngine(WarpEngine* engine);
    WarpEngine* getWarpEngine() const;
    void warpEngineIsDirty();
    EResampleFilterType getResampleQuality() const { return m_resampleQuality; }
    void setResampleQuality(EResampleFilterType quality);
    void setLanczosFilterSize(int width, int height);
    void getLanczosFilterSize(int& width, int& height) const;
    // Whole factors by which the sample is box-averaged before the filter
    // reads it: a strong shrink the filter's taps cannot follow (1, 1: none).
    void setBoxShrink(int factorX, int factorY);
    void getBoxShrink(int& factorX, int& factorY) const;
    void setFreezeOutputImage(bool freeze) { m_freezeOutputImage = freeze; }
    // A one-channel mask of the input's pixels that move, where no
    // selection says so: a transform of some of a layer's curves moves their
    // ink and leaves the rest where it is. Read at the next init.
    void setOwnMaskImage(kr::TempReference<ilWQMImage> mask) { m_ownMaskImage = mask; }
    // A piece of the input that cannot bend (a text): its own pixels, an
    // image holding them alone, leave the sample, and `draw` gives the
    // piece as applying the warp will draw it (its canvas pixels over the
    // tile), drawn over the warped rest wherever it lands; null from `draw`
    // shows the piece where it is.
    struct RigidPiece {
        Image* pixels = nullptr;
        std::function<kr::TempReference<ilSmartImage>(const WarpEngine&, ilTile&)> draw;
    };
    // Read at the next init.
    void setRigidPieces(std::vector<RigidPiece> pieces) { m_rigidPieces = std::move(pieces); }
    bool getBiasUVFromXY(const krLinear::Point2& p, float& u, float& v) const;

    // A drag shown at the level of the view: while held, evaluations leave
    // the output at full resolution as it is and keep what it owes (where
    // the content lay and lies); a piece given is drawn at the next
    // evaluation, exactly as a whole evaluation draws it there. Letting go
    // damages what is still owed, for the next evaluation to draw.
    // Only an operator whose whole input moves, without a selection, a
    // frisket, an own mask or rigid pieces, over an output at the canvas's
    // origin, can hold.
    bool canHoldFullResolution() const;
    void holdFullResolution(bool hold);
    bool isHoldingFullResolution() const { return m_held; }
    // What the output owes, in its pixels; empty when not held.
    const std::vector<ilTile>& owedTiles() const { return m_owed; }
    // The owed part within `piece` (whole 128-pixel pages of the output,
    // so that the triangles fill them as a whole evaluation does), drawn at
    // the next evaluation; an empty piece draws none.
    void setFullResolutionPiece(const ilTile& piece) { m_piece = piece; }
    // The warp drawn at level k (the input reduced 2^k times, `level` its
    // pixels) over `area` of that level, into `out`: what the output shows
    // there, seen at that level, four texels a pixel whether the level is
    // seen magnified (larger than the view's pixels) or not: the last
    // argument no longer changes what is drawn. False where the operator
    // cannot say.
    bool renderLevel(ilSmartImage* level, int k, const ilTile& area, ilSmartImage* out, bool magnified = false);
    // Up to this many output pixels a held warp is drawn at full resolution
    // and averaged down to its level: a small layer costs little so.
    static constexpr int64_t kExactLevelPixels = int64_t(1) << 16;

    void init();
    void reset();
    bool isSampleValid() const { return m_sampleValid; }
    kr::TempReference<ilKRTiledImage> getSampleImage() const { return m_sampleImage; }
    kr::TempReference<ilKRTiledImage> getSampleUnderlayerImage() const { return m_sampleUnderlayerImage; }
    kr::TempReference<ilKRTiledImage> getSampleMaskImage() const { return m_sampleMaskImage; }
    Image* getInputMaskImage() const;
    Image* getInputFrisketMaskImage() const;
    Image* getOutputMaskImage() const;
    const ilTileManager& getBoundTiles() const { return m_boundTiles; }

    void txnDestroy() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void computeTile(Image* input, Image* output) override;
    void compute(Image* input, Image* output) override;
    using LayerProcessingOperator::compute;
    using LayerProcessingOperator::computeTile;

    TransformWarpOperator();
    explicit TransformWarpOperator(epKernel::IPFContext& context);

protected:
    ~TransformWarpOperator() override;
    int getNumOfChannel() const;
    void updateSampleImage(const ilTile& tile);
    void updateSampleUnderlayerFromMaskImage(const ilTile& tile);
    void _io_setWarpEngine(WarpEngine* engine);

private:
    friend class TransformWarpOperatorTxnState;
    friend struct TransformWarpOperatorSchema;
    void compute_warpSampleImage(Image* input, Image* output);
    // renderLevel over L through a full-resolution drawing.
    bool renderLevelExactly(int k, const ilTile& L, ilSmartImage* out);
    // Whether the warp moves the sample by whole pixels through a filter
    // that gives back the texel it sits on, and by how much.
    bool wholePixelCopy(int& shiftX, int& shiftY) const;
    // The sample (over the sample's tile) drawn into `target` over D as an
    // evaluation draws it: through the operator's own filter, a whole-pixel
    // move as a copy.
    void drawSample(ilKRTiledImage* sample, ilKRTiledImage* target, const ilTile& D);
    ilTile sampleTile() const;
    // Where the sample (or its selection) holds anything but transparent
    // black, kept until the sample changes; empty for nothing.
    ilTile contentTile();
    void sampleChanged()
    {
        m_contentValid = false;
        m_levelSample = nullptr;
    }
    // The rigid pieces' pixels out of the sample, kept beside it.
    void takeRigidPiecesOut(const ilTile& tile);
    // Each rigid piece as the engine now puts it, and the tile they cover.
    void placeRigidPieces();
    ilTile rigidBound() const;
    // The rigid pieces as placed, drawn over `target` (over D).
    void drawRigidPieces(ilKRTiledImage* target, const ilTile& D);
    // The texture coordinates the filter reads for the content.
    TextureWindow contentWindow(const ilTile& content) const;
    // The pixels the warped content can reach (inside the engine's bound).
    ilTile renderBound(const ilTile& content) const;
    // The filter reads the sample's edge repeated beyond it (its taps reach
    // past the edge even on a whole-pixel move).
    bool repeatsEdge() const;
    // The filter gives back the texel it sits on: a whole-pixel move is a copy.
    bool filterInterpolates() const;
    // The taps and box factors the render uses: a Lanczos window wide enough
    // for a shrink beyond a half leaves that much to a box average first.
    void renderFilter(int& tapsX, int& tapsY, int& boxX, int& boxY) const;

    kr::Reference<WarpEngine> m_warpEngine;
    kr::TempReference<ilKRTiledImage> m_sampleImage;
    kr::TempReference<ilKRTiledImage> m_sampleUnderlayerImage;
    kr::TempReference<ilKRTiledImage> m_sampleMaskImage;
    bool m_freezeOutputImage = false;
    kr::TempReference<ilWQMImage> m_ownMaskImage;
    std::vector<RigidPiece> m_rigidPieces;
    // Beside m_rigidPieces once taken out: the piece's pixels and their bounds.
    std::vector<std::pair<kr::TempReference<ilKRTiledImage>, ilTile>> m_rigidPixels;
    // Beside m_rigidPixels: each piece as last placed, and its tile.
    std::vector<std::pair<kr::TempReference<ilImage>, ilTile>> m_rigidPlaced;
    ilTileManager m_boundTiles;
    EResampleFilterType m_resampleQuality = eNearestFilter;
    int32_t m_lanczosFilterWidth = 4;
    int32_t m_lanczosFilterHeight = 4;
    int32_t m_boxShrinkX = 1;
    int32_t m_boxShrinkY = 1;
    bool m_sampleValid = false;
    // Read from a file: the first evaluation takes the sample.
    bool m_sampleFromRead = false;
    bool m_warpEngineValid = false;
    bool m_contentValid = false;
    ilTile m_content{0, 0, 0, 0, 0, 1};
    bool m_held = false;
    std::vector<ilTile> m_owed;
    ilTile m_piece{0, 0, 0, 0, 0, 1};
    // The input's level the last renderLevel read, over the sample's area.
    kr::TempReference<ilKRTiledImage> m_levelSample;
    int m_levelSampleOf = 0;
};

}  // namespace epIllustration
