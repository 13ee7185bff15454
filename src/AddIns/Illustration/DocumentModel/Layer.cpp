/*
 * Registers the layer type, builds the proxy stage of a layer's operator chain and converts names
 * stored in an older form. The chain code gives the proxy operator and its output image fixed
 * member names, and the getters find them again by those names, so no pointers to them are kept
 * here. The registered type and the background layer's name live in function-local statics that
 * are filled by explicit calls; until then type() falls back to the parent's type and the name is
 * empty.
 */
#include "AddIns/Illustration/DocumentModel/Layer.h"

#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/ProxyOperator.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/GroupType.h"
#include "Kernel/ExtensionSystem/AddIn.h"

namespace epIllustration {

namespace {

kr::Reference<epKernel::EntityType>& layerTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

struct BackgroundName {
    krString::IString text;
    // Tells a name that was looked up from the initial empty one, even if the lookup itself gave
    // an empty text.
    bool filled = false;
};

BackgroundName& backgroundName()
{
    static BackgroundName n;
    return n;
}

}  // namespace

const krString::IString& backgroundLayerDisplayName() { return backgroundName().text; }

// The first call fixes the name for the life of the process; later calls return without a new
// lookup.
void initBackgroundLayerDisplayName()
{
    BackgroundName& n = backgroundName();
    if (n.filled)
        return;
    n.text = epKernel::AddIn::LclzGetLocalizedString(getAddIn(), krString::CString("lclzBackgroundLayerDisplayName"),
                                                     krString::IString("Canvas", krString::UTF8Encoding));
    n.filled = true;
}

// Splits at the first marker: "Paint Layer#12" matches at index 6, giving the prefix "Paint " with
// its blank and the number 12. Without a marker both outputs stay as the caller set them.
bool splitLegacyLayerName(const krString::IString& text, krString::IString& prefix, int& number)
{
    static const krwchar marker[] = u"Layer#";
    const int markerLength = 6;
    const int n = static_cast<int>(text.length());
    const krwchar* p = text.asWChar();
    // The bound leaves room for a whole marker at i, so the comparison cannot read past the text.
    for (int i = 0; i + markerLength <= n; ++i) {
        int k = 0;
        while (k < markerLength && p[i + k] == marker[k])
            ++k;
        if (k != markerLength)
            continue;
        prefix = text.substr(0, static_cast<unsigned>(i));
        number = static_cast<int>(readLeadingDecimal(p + i + markerLength, n - i - markerLength));
        return true;
    }
    return false;
}

kr::Reference<epKernel::ITxnState> Layer::LayerTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new LayerTxnState());
}

Layer::LayerTxnState::~LayerTxnState() = default;

bool Layer::LayerTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    // A state that needs no restoring counts as success, and the base class is not called.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    return LayerGroupItemTxnState::restore(object, status, type);
}

Layer::Layer() { defineTxnStateCreator(&LayerTxnState::create); }

Layer::Layer(epKernel::IPFContext& context) : LayerGroupItem(context)
{
    // Set in both constructors, so a layer read from storage records the same kind of transaction
    // state as a new one.
    defineTxnStateCreator(&LayerTxnState::create);
}

Layer::~Layer() = default;

bool Layer::registerType(epKernel::AddIn* addIn)
{
    // Static because the type is given its address, which must outlive this call.
    static epKernel::SummaryCreator<Layer> creator;
    kr::Reference<epKernel::EntityType> made(
        epKernel::GroupType::create("Layer", addIn, "LayerGroupItem", &creator).get());
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    // A refused registration keeps the type already held, so references handed out by type() stay
    // valid. If none is held yet, the new type is kept and gets its schema even though the result
    // is false.
    if (!registered && !layerTypeRef().isNull())
        return false;
    layerTypeRef() = made;
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten,
                                                     made.get(), true);
    return registered;
}

const epKernel::EntityType& Layer::type()
{
    return layerTypeRef().isNull() ? LayerGroupItem::type() : *layerTypeRef();
}

const epKernel::EntityType& Layer::getType() const { return type(); }

Layer* Layer::getAsLayer(epKernel::Entity* entity) { return dynamic_cast<Layer*>(entity); }

// A null instance gives null, and so does a group that is not a Layer, through the dynamic_cast.
Layer* Layer::getLayer(epKernel::Instance* instance)
{
    return instance ? getAsLayer(instance->getGroupIfBound()) : nullptr;
}

kr::Reference<epKernel::Entity> Layer::createEntity(epKernel::Group*, int flags)
{
    return kr::Reference<epKernel::Entity>(epDC::DCGroup::create(nullptr, false, flags).get());
}

krString::IString Layer::getDisplayBaseName() const { return krString::IString("Layer", krString::UTF8Encoding); }

ProxyOperator* Layer::getProxyOperator() const
{
    return ProxyOperator::getAsProxyOperator(getEntity(epKernel::EntityKey(memberKeyName(names::proxyOp()))));
}

Image* Layer::getProxyOutputImg() const
{
    return Image::getAsImage(getEntity(epKernel::EntityKey(memberKeyName(names::proxyOutputImage()))));
}

// The first instance alone decides; a layer without instances is not a frisket layer.
bool Layer::isFrisketLayer()
{
    kr::vector<epKernel::Instance*> instances;
    getAllInstancedBy(instances);
    if (instances.empty())
        return false;
    return layerGroupIsFrisket(instances[0]->getMembership());
}

void Layer::deepCopy(epKernel::CloneContext& context) { LayerGroupItem::deepCopy(context); }

kr::Reference<epKernel::Entity> Layer::clone(epKernel::CloneContext&) { return kr::Reference<epKernel::Entity>(); }

// Puts the proxy operator and its output image between the source and the stages of the base
// class. The image must be named before the last line, where getProxyOutputImg finds it by that
// name to serve as the source of the next stages.
Image* Layer::createOperatorChain(Image* source)
{
    kr::Reference<Image> image = Image::create(this, 6);
    // A mask needs a single channel, so the image is narrowed before it is attached to the proxy.
    if (getChannelMode() == eChannelModeMask)
        image->setNumChannel(1);
    image->setName(memberKeyName(names::proxyOutputImage()), -1);
    kr::Reference<ProxyOperator> proxy = ProxyOperator::create(this, 6);
    proxy->setName(memberKeyName(names::proxyOp()), -1);
    proxy->setOutput(epDC::Role(names::roleOutputImage(), 0, true), image.get());
    insertLayerProcessingOperator(proxy.get(), image.get(), source);
    return LayerGroupItem::createOperatorChain(getProxyOutputImg());
}

// Turns a stored "Paint Layer#12" into the base name "Paint " with number 12. False means the name
// had no marker and was left alone.
bool Layer::resolveName()
{
    krString::IString prefix;
    int number = 0;
    if (!splitLegacyLayerName(getName().str(), prefix, number))
        return false;
    setName(krString::intern_dynamic(prefix), number);
    return true;
}

}  // namespace epIllustration
