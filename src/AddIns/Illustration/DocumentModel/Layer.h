// The base of every leaf of the layer tree (paint, background, object,
// vector, underlay and component layers): the kind queries, the proxy stage
// between a leaf's source image and the item's effect and opacity stages,
// and the conversion of names stored in the old "Layer#" form.
#pragma once

#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"

namespace epIllustration {

class ProxyOperator;

// The background layer's default name: "Canvas" unless the language
// package says otherwise. Filled once by initBackgroundLayerDisplayName.
DRAWDECK_API const krString::IString& backgroundLayerDisplayName();
DRAWDECK_API void initBackgroundLayerDisplayName();

// Splits an old stored name "<prefix>Layer#<number>"; false when the name
// has no "Layer#".
DRAWDECK_API bool splitLegacyLayerName(const krString::IString& text, krString::IString& prefix, int& number);

class DRAWDECK_API Layer : public LayerGroupItem {
public:
    class DRAWDECK_API LayerTxnState : public LayerGroupItemTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        LayerTxnState() = default;
        ~LayerTxnState() override;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static Layer* getAsLayer(epKernel::Entity* entity);
    static Layer* getLayer(epKernel::Instance* instance);
    // A plain design-capture group: each leaf kind has its own factory.
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* owner, int flags);

    virtual bool isPaintLayer() const { return false; }
    virtual bool isBackgroundLayer() const { return false; }
    virtual bool isVectorLayer() const { return false; }
    virtual bool isComponentLayer() const { return false; }
    virtual bool isObjectLayer() const { return false; }
    virtual bool isUnderlayLayer() const { return false; }
    virtual bool isVectorUnderlayLayer() const { return false; }
    virtual krString::IString getDisplayBaseName() const;

    ProxyOperator* getProxyOperator() const;
    Image* getProxyOutputImg() const;
    void selected(bool on)
    {
        m_selected = on;
        doSelected(on);
    }
    bool selected() const { return m_selected; }
    // Whether the folder holding the first instance that shows the layer
    // is the frisket folder.
    bool isFrisketLayer() override;

    void deepCopy(epKernel::CloneContext& context) override;
    // Each leaf kind clones itself.
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    Layer();
    explicit Layer(epKernel::IPFContext& context);

protected:
    ~Layer() override;
    virtual void doSelected(bool) {}
    // The proxy stage, then the item's stages behind it.
    Image* createOperatorChain(Image* source) override;
    bool resolveName() override;

private:
    bool m_selected = false;
};

}  // namespace epIllustration
