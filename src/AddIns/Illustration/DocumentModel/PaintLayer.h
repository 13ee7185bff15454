// The raster layer that brush strokes paint into. Its "PaintImg" child
// holds the pixels and is stored with the document; everything else of a
// layer comes from Layer.
#pragma once

#include "AddIns/Illustration/DocumentModel/Layer.h"

namespace epIllustration {

class Illustration;

class DRAWDECK_API PaintLayer : public Layer {
public:
    class DRAWDECK_API PaintLayerTxnState : public LayerTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();

    protected:
        PaintLayerTxnState() = default;
        ~PaintLayerTxnState() override;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static PaintLayer* getAsPaintLayer(epKernel::Entity* entity);
    static PaintLayer* getPaintLayer(epKernel::Instance* instance);
    // Null when the owner refuses paint layers.
    static kr::Reference<PaintLayer> create(Illustration* owner, int32_t channelMode, int flags);
    static kr::Reference<PaintLayer> create(epKernel::Document* owner, int32_t channelMode, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* owner, int flags);

    Image* getPaintImg() const;

    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void doPostRestoreUpdate() override;
    kr::TempReference<ilImage> getPreview(int width, int height) const override;
    void setVisibility(bool visible) override;
    bool isEmpty() override;
    void transform(const krLinear::AffineMatrix2& m) override;
    void translate(int dx, int dy) override;
    void crop(const Rect8f& rect) override;
    bool clear(kr::TempReference<ilWQMImage> mask) override;
    void bakeEffect() override { bakeEffectFrom(this); }
    void bakeEffectFrom(LayerGroupItem* item) override;
    ilTile getBoundaryTile(bool withEffects) override;
    void damageCurrentTile(bool alsoEffectOutput) override;
    void applyMaskImage(const kr::vector<kr::vector<LineSeg>>& lists) override;
    // While a transform tool runs the chain reads the warp operator's
    // output; the paint pixels change only when the result is baked.
    TransformWarpOperator* startTransformation(WarpEngine* engine, bool preview) override;
    bool endTransformation() override;
    void applyTransform(TransformWarpOperator* op) override;
    void bakeTransform() override;
    // The layer's one "TransformWarpOp", replacing an earlier one.
    TransformWarpOperator* createWarpOperator(WarpEngine* engine);
    bool isPaintLayer() const override { return true; }
    krString::IString getDisplayBaseName() const override;

    PaintLayer();
    explicit PaintLayer(epKernel::IPFContext& context);

protected:
    ~PaintLayer() override;
    Image* createOperatorChain(Image* unused) override;

private:
    // The pixels after a forced shrink to what they hold; null without any.
    kr::TempReference<ilWQMImage> shrunkPixels() const;
    // Multiplies the pixels by the mask's alpha over the pixels' bounds.
    bool maskPixels(kr::TempReference<ilWQMImage> mask);

    Image* m_paintImage = nullptr;
};

}  // namespace epIllustration
