// Layers whose picture comes from outside the document model: a view the
// creator hands in draws into the layer's rasterized image when its chain
// is built. And the viewport, a small stored entity of one tile that object
// layers keep under the child name "Viewport".
#pragma once

#include "AddIns/Illustration/DocumentModel/ObjectLayer.h"
#include "Kernel/Support/ReferenceCount.h"

namespace epIllustration {

class Illustration;

// Supplied by the party that creates underlay layers.
class DRAWDECK_API UnderlayView : public epSupport::ReferenceCount {
public:
    virtual void renderToImage(Image* target) = 0;

protected:
    UnderlayView() = default;
    UnderlayView(const UnderlayView&) = default;
    UnderlayView& operator=(const UnderlayView&) = default;
    ~UnderlayView() override;
};

class DRAWDECK_API UnderlayLayer : public ObjectLayer {
public:
    class DRAWDECK_API UnderlayLayerTxnState : public ObjectLayerTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();

    protected:
        UnderlayLayerTxnState() = default;
        ~UnderlayLayerTxnState() override;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    // Null when the owner refuses the type; bit 1 of the flags makes the
    // layer transactable. The view draws the picture once the chain stands.
    static kr::Reference<UnderlayLayer> create(UnderlayView* view, Illustration* owner, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static UnderlayLayer* getAsUnderlayLayer(epKernel::Entity* entity);
    static UnderlayLayer* getUnderlayLayer(epKernel::Instance* instance);

    // Held weakly: a view that dies is forgotten, never called.
    void setUnderlayView(UnderlayView* view);
    UnderlayView* getUnderlayView() const { return m_view.get(); }

    void deepCopy(epKernel::CloneContext& context) override;
    // A copy has no view.
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void setVisibility(bool visible) override;
    void damageCurrentTile(bool withEffects) override;
    bool isUnderlayLayer() const override { return true; }
    krString::IString getDisplayBaseName() const override;

    UnderlayLayer();
    explicit UnderlayLayer(epKernel::IPFContext& context);

protected:
    ~UnderlayLayer() override;
    Image* createOperatorChain(Image* unused) override;

private:
    epSupport::WeakReference<UnderlayView> m_view;
};

class DRAWDECK_API Viewport : public epKernel::Entity {
public:
    class DRAWDECK_API ViewportTxnState : public EntityTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        ViewportTxnState() = default;
        ~ViewportTxnState() override;

    private:
        ilTile m_tile{0, 0, 0, 0, 0, 0};
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static Viewport* getAsViewport(epKernel::Entity* entity);
    static kr::Reference<Viewport> create(epKernel::Group* owner, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* owner, int flags);

    // Records undo only when the tile changes.
    void setTile(ilTile tile);
    const ilTile& getTile() const { return m_tile; }

    Viewport();
    explicit Viewport(epKernel::IPFContext& context);

protected:
    ~Viewport() override;

private:
    friend class ViewportTxnState;
    friend struct ViewportSchema;
    ilTile m_tile{0, 0, 0, 0, 0, 0};
};

}  // namespace epIllustration
