// A vector layer that carries reference drawing rather than the designer's
// own strokes: curves imported from an underlay of a drawing arrive in one.
// It keeps everything of a vector layer but answers as an underlay, so the
// tools that act on vector layers pass it by.
#pragma once

#include "AddIns/Illustration/VectorContent/VectorLayer.h"

namespace epIllustration {

class DRAWDECK_API VectorUnderlayLayer : public VectorLayer {
public:
    class DRAWDECK_API VectorUnderlayLayerTxnState : public VectorLayerTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();

    protected:
        VectorUnderlayLayerTxnState() = default;
        ~VectorUnderlayLayerTxnState() override;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static VectorUnderlayLayer* getAsVectorUnderlayLayer(epKernel::Entity* entity);
    static VectorUnderlayLayer* getVectorUnderlayLayer(epKernel::Instance* instance);
    static kr::Reference<VectorUnderlayLayer> create(Illustration* document, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    // A stored name "VectorUnderlayLayer#n" becomes the display base name
    // with index n.
    bool resolveName() override;
    bool isVectorLayer() const override { return false; }
    bool isVectorUnderlayLayer() const override { return true; }
    krString::IString getDisplayBaseName() const override;
    void updateKCurve(epCommonModel::NurbsCurve* curve, const kr::vector<krLinear::Point2>& points);

    VectorUnderlayLayer();
    explicit VectorUnderlayLayer(epKernel::IPFContext& context);

protected:
    ~VectorUnderlayLayer() override;
};

// A vector layer cloned from the underlay, in the folder's document.
DRAWDECK_API kr::Reference<VectorLayer> convertUnderlayToVectorLayer(VectorUnderlayLayer* underlay,
                                                                      Illustration* document);

}  // namespace epIllustration
