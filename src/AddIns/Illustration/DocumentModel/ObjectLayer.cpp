/*
 * Gives layers drawn from other content their pixel source, an image stored as a named child of
 * the layer. createOperatorChain makes that child and hands it to Layer as the start of the chain;
 * preview, emptiness test, transform and the damage after undo then find it again by name through
 * getRasterizedImg. The same registration helper serves the layer type and the plain group type
 * Object, whose instances registerObject places in a layer. Until a type is registered, its type()
 * answers the base type.
 */
#include "AddIns/Illustration/DocumentModel/ObjectLayer.h"

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/GroupType.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"

namespace epIllustration {

namespace {

kr::Reference<epKernel::EntityType>& objectLayerTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

kr::Reference<epKernel::EntityType>& objectTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// The one key for the child image: createOperatorChain names the image with it and
// getRasterizedImg looks it up, so both must keep using this function.
krString::DynamicIString rasterizedName()
{
    return krString::intern_dynamic(krString::IString("RasterizedImg", krString::UTF8Encoding));
}

// The result tells whether the registry accepted the type, not whether the slot is filled: on a
// refusal with an empty slot the new type is still kept and its schema registered, yet the answer
// is false.
bool registerGroupType(kr::Reference<epKernel::EntityType>& slot, const char* name, const char* base,
                       epKernel::AddIn* addIn, epKernel::ICreator* creator)
{
    kr::Reference<epKernel::EntityType> made(epKernel::GroupType::create(name, addIn, base, creator).get());
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    // A refused second registration must not replace the type that type() already hands out by
    // reference.
    if (!registered && !slot.isNull())
        return false;
    slot = made;
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten,
                                                     made.get(), true);
    return registered;
}

}  // namespace

// The rasterized image refreshLayer damages for an object layer.
Image* objectLayerRasterizedImage(LayerGroupItem* item)
{
    ObjectLayer* layer = ObjectLayer::getAsObjectLayer(item);
    return layer ? layer->getRasterizedImg() : nullptr;
}

kr::Reference<epKernel::ITxnState> ObjectLayer::ObjectLayerTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new ObjectLayerTxnState());
}

ObjectLayer::ObjectLayerTxnState::~ObjectLayerTxnState() = default;

ObjectLayer::ObjectLayer() { defineTxnStateCreator(&ObjectLayerTxnState::create); }

ObjectLayer::ObjectLayer(epKernel::IPFContext& context) : Layer(context)
{
    defineTxnStateCreator(&ObjectLayerTxnState::create);
    setTransactable(true);
}

ObjectLayer::~ObjectLayer() = default;

bool ObjectLayer::registerType(epKernel::AddIn* addIn)
{
    // Static because the type is given the creator's address, which has to outlast this call.
    static epKernel::SummaryCreator<ObjectLayer> creator;
    return registerGroupType(objectLayerTypeRef(), "ObjectLayer", "Layer", addIn, &creator);
}

const epKernel::EntityType& ObjectLayer::type()
{
    return objectLayerTypeRef().isNull() ? Layer::type() : *objectLayerTypeRef();
}

const epKernel::EntityType& ObjectLayer::getType() const { return type(); }

ObjectLayer* ObjectLayer::getAsObjectLayer(epKernel::Entity* entity) { return dynamic_cast<ObjectLayer*>(entity); }

ObjectLayer* ObjectLayer::getObjectLayer(epKernel::Instance* instance)
{
    return instance ? getAsObjectLayer(instance->getGroupIfBound()) : nullptr;
}

Image* ObjectLayer::getRasterizedImg() const
{
    return Image::getAsImage(getEntity(epKernel::EntityKey(rasterizedName())));
}

Viewport* ObjectLayer::getViewport() const { return viewportOf(this); }

void ObjectLayer::deepCopy(epKernel::CloneContext& context) { Layer::deepCopy(context); }

kr::Reference<epKernel::Entity> ObjectLayer::clone(epKernel::CloneContext&) { return kr::Reference<epKernel::Entity>(); }

// The base restores first, then the damage is laid over the full canvas: for 800 by 600 it is the
// tile from 0, 0 with size 800 by 600. Without a raster image or a canvas size nothing is damaged.
void ObjectLayer::doPostRestoreUpdate()
{
    Layer::doPostRestoreUpdate();
    Image* image = getRasterizedImg();
    int width = 0, height = 0;
    if (image && image->rasterImage() && illustrationCanvasSize(*this, width, height))
        image->addDamageTile(ilTileManager(ilTile(0, 0, 0, width, height, 1)));
}

kr::TempReference<ilImage> ObjectLayer::getPreview(int width, int height) const
{
    return generatePreview(getRasterizedImg(), width, height);
}

// Judged by the bounds alone, so pixels that are present but fully transparent still count as
// content. One side of zero is enough to be empty.
bool ObjectLayer::isEmpty()
{
    Image* image = getRasterizedImg();
    kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (pixels.isNull())
        return true;
    const ilTile bounds = pixels->getBounds();
    return bounds.nx == 0 || bounds.ny == 0;
}

void ObjectLayer::transform(const krLinear::AffineMatrix2& m)
{
    Image* image = getRasterizedImg();
    if (!image || !image->rasterImage())
        return;
    // Undo needs the pixels as they were.
    image->transactWQMImage();
    // Filled by the transform with the areas it touched; they are passed on only when it reports
    // success.
    ilTileManager damage;
    if (imageUtilityImageTransform(image->getWQMImage(true), m, damage))
        image->addDamageTile(damage);
}

krString::IString ObjectLayer::getDisplayBaseName() const
{
    return krString::IString("Object Layer", krString::UTF8Encoding);
}

// The local reference ends on return, so the raw pointer answered is good only while something
// else, such as this layer, holds the instance.
epKernel::Instance* ObjectLayer::registerObject(Object* object)
{
    kr::Reference<LayerGroupItemInstance> instance = LayerGroupItemInstance::create(this, 6);
    if (instance.isNull())
        return nullptr;
    instance->setGroup(object);
    return instance.get();
}

// The argument is ignored, since the chain starts from the image made here. The name has to be set
// before the last line, which finds the image by it.
Image* ObjectLayer::createOperatorChain(Image*)
{
    kr::Reference<Image> image = Image::create(this, 6);
    // A mask layer needs a single channel.
    if (getChannelMode() == eChannelModeMask)
        image->setNumChannel(1);
    image->setName(rasterizedName(), -1);
    image->setNeedPersistWQMImage(true);
    return Layer::createOperatorChain(getRasterizedImg());
}

// ---- Object ----

Object::Object() = default;

Object::Object(epKernel::IPFContext& context) : DCGroup(context) { setTransactable(true); }

Object::~Object() = default;

bool Object::registerType(epKernel::AddIn* addIn)
{
    static epKernel::SummaryCreator<Object> creator;
    return registerGroupType(objectTypeRef(), "Object", "epDC::DCGroup", addIn, &creator);
}

const epKernel::EntityType& Object::type() { return objectTypeRef().isNull() ? *DCGroup::type() : *objectTypeRef(); }

const epKernel::EntityType& Object::getType() const { return type(); }

Object* Object::getAsObject(epKernel::Entity* entity) { return dynamic_cast<Object*>(entity); }

Object* Object::getObject(epKernel::Instance* instance)
{
    return instance ? getAsObject(instance->getGroupIfBound()) : nullptr;
}

// Answers null, so callers must be ready to get no copy.
kr::Reference<epKernel::Entity> Object::clone(epKernel::CloneContext&) { return kr::Reference<epKernel::Entity>(); }

}  // namespace epIllustration
