// The layer that shows a component (a component page root) inside a page
// or another component. It owns no pixels: its rasterized image shares the
// component's output pixels and damage, so what is painted in the
// component shows in every layer showing it. A live transform warp places
// the component on the page. The link to the component is the layer's
// child instance "ComponentInstance", so copies, undo and reading keep it.
#pragma once

#include "AddIns/Illustration/DocumentModel/ObjectLayer.h"
#include "Base/Utility/Signal.h"

namespace epIllustration {

class Illustration;
class RootLayerGroup;

class DRAWDECK_API ComponentLayer : public ObjectLayer {
public:
    class DRAWDECK_API ComponentLayerTxnState : public ObjectLayerTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;
        RootLayerGroup* componentBeforeRestore() const { return m_beforeRestore; }

    protected:
        ComponentLayerTxnState() = default;
        ~ComponentLayerTxnState() override;

    private:
        RootLayerGroup* m_beforeRestore = nullptr;
        RootLayerGroup* m_component = nullptr;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    // Null when the document refuses the type; bit 1 of the flags makes
    // the layer transactable.
    static kr::Reference<ComponentLayer> create(Illustration* document, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* owner, int flags);
    static ComponentLayer* getAsComponentLayer(epKernel::Entity* entity);
    static ComponentLayer* getComponentLayer(epKernel::Instance* instance);

    RootLayerGroup* getComponent() const;
    void setComponent(RootLayerGroup* component);
    // Places the component at p through a new warp; nothing when both
    // coordinates truncate to 0.
    void setLocation(const krLinear::Point2& p);
    void resetLocation();
    // Set when the component's canvas changed size: the next local update
    // refreshes the warp.
    bool isWarpRefreshPending() const { return m_warpRefreshPending; }

    void txnDestroy() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void doLocalUpdate(const epKernel::UpdateContext& context) override;
    void setVisibility(bool visible) override;
    // Moves by the translation rounded half away from zero.
    void transform(const krLinear::AffineMatrix2& m) override;
    void translate(int dx, int dy) override;
    void bakeTransform() override {}
    TransformWarpOperator* startTransformation(WarpEngine* engine, bool preview) override;
    bool endTransformation() override;
    ilTile getBoundaryTile(bool withEffects) override;
    void damageCurrentTile(bool withEffects) override;
    int evaluate(epKernel::EvaluationContext* context) override;
    bool isComponentLayer() const override { return true; }
    krString::IString getDisplayBaseName() const override;
    // A component layer has no pixels of its own to clear: refused.
    bool clear(kr::TempReference<ilWQMImage> mask) override;

    ComponentLayer();
    explicit ComponentLayer(epKernel::IPFContext& context);

protected:
    ~ComponentLayer() override;
    epKernel::Instance* getComponentInstance() const;

private:
    friend class ComponentLayerTxnState;
    bool instanceComponent(RootLayerGroup* component);
    Image* getComponentImg() const;
    bool updateInputImage();
    bool renderComponent();
    ilTile getInputImageBound() const;
    bool updateWarpOperator();
    void removeWarpOperator(TransformWarpOperator* op);
    void onComponentSizeChanged();
    void connectComponentSignals(bool connect);

    struct ComponentClient : krRTB::SignalClient {
        ComponentLayer* owner = nullptr;
        void sizeChanged() { owner->onComponentSizeChanged(); }
    };
    ComponentClient m_client;
    // The component the size signal is connected to.
    RootLayerGroup* m_connected = nullptr;
    bool m_warpRefreshPending = false;
    // The component's picture is to be drawn again before it is shown.
    bool m_componentStale = true;
};

}  // namespace epIllustration
