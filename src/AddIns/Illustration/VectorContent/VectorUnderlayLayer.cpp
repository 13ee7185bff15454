/*
 * Registers, creates, copies and renames a kind of vector layer that answers as an underlay, and
 * converts such a layer into a plain vector layer. registerType has to run first: it fills the
 * shared type slot and the display name that the other functions read, and until then type()
 * answers with the vector layer's type. create puts a layer into a document and builds its
 * operator chain, while createEntity goes through the same code without a document. There are two
 * copy paths, and they differ in the class they produce: clone gives another underlay, the
 * conversion a vector layer.
 */
#include "AddIns/Illustration/VectorContent/VectorUnderlayLayer.h"

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/GroupType.h"

namespace epIllustration {

namespace {

// Null until registerType fills it, which type() has to allow for. A function-local static is
// built on the first call, so the slot exists however early it is asked for.
kr::Reference<epKernel::EntityType>& underlayTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

LocalisedText& underlayName()
{
    static LocalisedText text("lclzVectorUnderlayLayerDisplayBaseName", u"VectorUnderlay");
    return text;
}

}  // namespace

kr::Reference<epKernel::ITxnState> VectorUnderlayLayer::VectorUnderlayLayerTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new VectorUnderlayLayerTxnState());
}

VectorUnderlayLayer::VectorUnderlayLayerTxnState::~VectorUnderlayLayerTxnState() = default;

// Both constructors set the creator once the base class is built, so a layer made either way gets
// the underlay's own transaction state class.
VectorUnderlayLayer::VectorUnderlayLayer() { defineTxnStateCreator(&VectorUnderlayLayerTxnState::create); }

VectorUnderlayLayer::VectorUnderlayLayer(epKernel::IPFContext& context) : VectorLayer(context)
{
    defineTxnStateCreator(&VectorUnderlayLayerTxnState::create);
}

VectorUnderlayLayer::~VectorUnderlayLayer() = default;

bool VectorUnderlayLayer::registerType(epKernel::AddIn* addIn)
{
    underlayName().fill();
    // Static because the type is given the creator's address and is itself kept after this call
    // returns.
    static epKernel::SummaryCreator<VectorUnderlayLayer> creator;
    kr::Reference<epKernel::EntityType> made(
        epKernel::GroupType::create("VectorUnderlayLayer", addIn, "VectorLayer", &creator).get());
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    // A refused repeat leaves the first type in place. A refusal while the slot is still empty
    // goes on: the new type is kept and gets its schema, yet the caller is told false.
    if (!registered && !underlayTypeRef().isNull())
        return false;
    underlayTypeRef() = made;
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion2, epKernel::eSchemaWritten,
                                                     made.get(), true);
    return registered;
}

const epKernel::EntityType& VectorUnderlayLayer::type()
{
    return underlayTypeRef().isNull() ? VectorLayer::type() : *underlayTypeRef();
}

const epKernel::EntityType& VectorUnderlayLayer::getType() const { return type(); }

VectorUnderlayLayer* VectorUnderlayLayer::getAsVectorUnderlayLayer(epKernel::Entity* entity)
{
    return dynamic_cast<VectorUnderlayLayer*>(entity);
}

VectorUnderlayLayer* VectorUnderlayLayer::getVectorUnderlayLayer(epKernel::Instance* instance)
{
    // A null group or one of another class gives null as well, since dynamic_cast passes null
    // through.
    return instance ? getAsVectorUnderlayLayer(instance->getGroupIfBound()) : nullptr;
}

kr::Reference<VectorUnderlayLayer> VectorUnderlayLayer::create(Illustration* document, int flags)
{
    // The document can refuse the type, and the caller then gets null. With a null document the
    // check is skipped and the layer starts without an owner.
    if (document && !document->isAllowed(type()))
        return kr::Reference<VectorUnderlayLayer>();
    kr::Reference<VectorUnderlayLayer> made(new VectorUnderlayLayer());
    if (document)
        document->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    if (flags & 2)
        made->setTransactable(true);
    made->notifyEntityCreated();
    made->setUniqueName(krString::IString("VectorUnderlayLayer", krString::UTF8Encoding));
    made->setUpdateDerivedInstances(true);
    // As for vector layers, the chain's members need a document.
    if (document)
        made->createOperatorChain(nullptr);
    return made;
}

// The group is ignored: the layer is not added to it, so joining one is left to the caller.
kr::Reference<epKernel::Entity> VectorUnderlayLayer::createEntity(epKernel::Group* /*group*/, int flags)
{
    return kr::Reference<epKernel::Entity>(create(nullptr, flags).get());
}

kr::Reference<epKernel::Entity> VectorUnderlayLayer::clone(epKernel::CloneContext& context)
{
    // Accepted wherever a vector layer is.
    epKernel::Group* owner = epDC::dcCloneOwner(context);
    if (owner && !owner->isAllowed(VectorLayer::type()))
        return kr::Reference<epKernel::Entity>();
    kr::Reference<VectorUnderlayLayer> copy(new VectorUnderlayLayer());
    // Transactions are off while the content is copied in and on afterwards, whatever the source's
    // setting; creation is announced only once the copy is filled.
    copy->setTransactable(false);
    static_cast<epKernel::TransactedObject*>(copy.get())->deepCopy(context);
    copy->setTransactable(true);
    copy->notifyEntityCreated();
    return kr::Reference<epKernel::Entity>(copy.get());
}

// Looks for the first marker at any position in the name and reads the digits after it. With
// "VectorUnderlayLayer#12", m is 20 and n is 22, so the match at 0 leaves two characters to read
// and the index becomes 12. A name shorter than the marker never enters the loop and stays as it
// is.
bool VectorUnderlayLayer::resolveName()
{
    static const char16_t marker[] = u"VectorUnderlayLayer#";
    const krString::IString name(getName().str());
    const krwchar* text = name.asWChar();
    const int n = static_cast<int>(name.length());
    // sizeof counts the closing zero, which the minus one takes off.
    const int m = static_cast<int>(sizeof marker / sizeof marker[0]) - 1;
    if (!text)
        return false;
    for (int at = 0; at + m <= n; ++at) {
        bool same = true;
        for (int k = 0; k < m && same; ++k)
            same = text[at + k] == krwchar(marker[k]);
        if (!same)
            continue;
        const long number = readLeadingDecimal(text + at + m, n - at - m);
        setName(krString::intern_dynamic(underlayName().text()), static_cast<int>(number));
        return true;
    }
    return false;
}

krString::IString VectorUnderlayLayer::getDisplayBaseName() const { return underlayName().text(); }

void VectorUnderlayLayer::updateKCurve(epCommonModel::NurbsCurve* curve, const kr::vector<krLinear::Point2>& points)
{
    // A curve without an operator is passed over silently.
    if (epCommonModel::KCurveOperator* op = getKCurveOper(curve))
        VectorLayer::updateKCurve(op, points);
}

// The qualified call to VectorLayer::clone bypasses the override above, which would return another
// underlay. The source is copied, not moved or removed.
kr::Reference<VectorLayer> convertUnderlayToVectorLayer(VectorUnderlayLayer* underlay, Illustration* document)
{
    if (!underlay || !document)
        return kr::Reference<VectorLayer>();
    epKernel::CloneContext context = epKernel::CloneContext::cloneGroup(underlay, document, nullptr);
    // The vector layer's own copy: the result answers as a vector layer.
    kr::Reference<VectorLayer> copy(VectorLayer::getAsVectorLayer(underlay->VectorLayer::clone(context).get()));
    // Added only if cloning has not already made the copy a member somewhere, so it does not join
    // twice.
    if (!copy.isNull() && !copy->getMembership())
        document->addEntity(kr::Reference<epKernel::Entity>(copy.get()), true);
    return copy;
}

kr::Reference<LayerGroupItem> vectorLayerFromUnderlay(LayerGroupItem* underlay, LayerGroup* folder)
{
    // A null folder or an item of another class ends as a null argument, which the conversion
    // answers with null.
    Illustration* document = folder ? Illustration::getAsIllustration(folder->getDocument()) : nullptr;
    return kr::Reference<LayerGroupItem>(
        convertUnderlayToVectorLayer(VectorUnderlayLayer::getAsVectorUnderlayLayer(underlay), document).get());
}

epKernel::Instance* layerGroupCreateVectorUnderlayLayer(epKernel::Group* folder, int index)
{
    LayerGroup* f = LayerGroup::getAsLayerGroup(folder);
    Illustration* document = f ? Illustration::getAsIllustration(f->getDocument()) : nullptr;
    if (!document)
        return nullptr;
    // Flag 2 makes the layer transactable. The layer is already in the document when the last step
    // gives it its place at index in the folder.
    kr::Reference<VectorUnderlayLayer> made = VectorUnderlayLayer::create(document, 2);
    if (made.isNull())
        return nullptr;
    return f->createStandardChainForLayerGroupItem(made.get(), index);
}

}  // namespace epIllustration
