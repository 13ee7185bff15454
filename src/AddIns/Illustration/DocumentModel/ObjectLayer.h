// The base of the layers whose pixels come from other content (vector,
// underlay and component layers): its "RasterizedImg" is the chain's source
// and is stored with the document. Object is a plain design-capture group
// an object layer shows through an instance.
#pragma once

#include "AddIns/Illustration/DocumentModel/Layer.h"

namespace epIllustration {

class Viewport;
class Object;

class DRAWDECK_API ObjectLayer : public Layer {
public:
    class DRAWDECK_API ObjectLayerTxnState : public LayerTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();

    protected:
        ObjectLayerTxnState() = default;
        ~ObjectLayerTxnState() override;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static ObjectLayer* getAsObjectLayer(epKernel::Entity* entity);
    static ObjectLayer* getObjectLayer(epKernel::Instance* instance);

    Image* getRasterizedImg() const;
    // The stored "Viewport" child; null while viewports are not built.
    Viewport* getViewport() const;

    void deepCopy(epKernel::CloneContext& context) override;
    // Each subclass clones itself.
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    // After undo and redo the whole canvas of the rasterized image is damaged.
    void doPostRestoreUpdate() override;
    kr::TempReference<ilImage> getPreview(int width, int height) const override;
    bool isEmpty() override;
    // Records the pixels for undo, then transforms them in place.
    void transform(const krLinear::AffineMatrix2& m) override;
    bool isObjectLayer() const override { return true; }
    krString::IString getDisplayBaseName() const override;
    epKernel::Instance* registerObject(Object* object);

    ObjectLayer();
    explicit ObjectLayer(epKernel::IPFContext& context);

protected:
    ~ObjectLayer() override;
    Image* createOperatorChain(Image* unused) override;
};

class DRAWDECK_API Object : public epDC::DCGroup {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static Object* getAsObject(epKernel::Entity* entity);
    static Object* getObject(epKernel::Instance* instance);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    Object();
    explicit Object(epKernel::IPFContext& context);

protected:
    ~Object() override;
};

}  // namespace epIllustration
