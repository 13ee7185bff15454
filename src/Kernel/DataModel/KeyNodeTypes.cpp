#include "Kernel/DataModel/KeyNodeTypes.h"

#include <vector>

#include "Base/Packet/ReadContext.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/DataModel/DocumentType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/KeyNode.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"
#include "Kernel/Support/Thumbnail.h"

namespace epKernel {

// Fills a thumbnail read from a file (the setter is the kernel's only).
class ThumbnailAccess {
public:
    static void setImage(epSupport::Thumbnail& t, int16_t width, int16_t height, int16_t bytesPerChannel,
                         int16_t channels, const void* pixels)
    {
        t.setImage(width, height, bytesPerChannel, channels, pixels);
    }
};

namespace {

EntityKeyNodeType* g_keyNodeTypesEntityKeyNode = nullptr;
InstanceKeyNodeType* g_keyNodeTypesInstanceKeyNode = nullptr;
ThumbnailType* g_keyNodeTypesThumbnail = nullptr;

// Registers a made type, or adopts the one registered under its name.
template <class T>
bool keyNodeTypesRegister(T* made, T*& slot)
{
    kr::Reference<Type> held(made);
    TypeRegistry* registry = TypeRegistry::get();
    if (!registry)
        return false;
    if (Type* known = registry->getType(made->getName())) {
        slot = dynamic_cast<T*>(known);
        return slot != nullptr;
    }
    if (!registry->registerType(held))
        return false;
    slot = made;
    return true;
}

// Files of software revision 5 and older stored unconvertible names with '?'.
bool keyNodeTypesOldSoftware(IPFReadInterface* reader)
{
    IPFReaderContext* context = reader->getReaderContext();
    Document* document = context ? context->getDocument() : nullptr;
    DocumentRevision* revision = document ? document->getCurrentRevision(false) : nullptr;
    return revision && revision->getSoftwareRev() <= 5;
}

}  // namespace

// ---- key nodes ------------------------------------------------------------------------

EntityKeyNodeType::~EntityKeyNodeType()
{
    if (g_keyNodeTypesEntityKeyNode == this)
        g_keyNodeTypesEntityKeyNode = nullptr;
}

bool EntityKeyNodeType::registerType(AddIn* addIn)
{
    return keyNodeTypesRegister(new EntityKeyNodeType(krString::intern("EntityKeyNode"), addIn),
                                g_keyNodeTypesEntityKeyNode);
}

EntityKeyNodeType* EntityKeyNodeType::getType() { return g_keyNodeTypesEntityKeyNode; }

const EntityType* EntityKeyNodeType::getEntityType()
{
    TypeRegistry* registry = TypeRegistry::get();
    const Type* t = registry ? registry->getType("Entity") : nullptr;
    return t && t->isEntityType() ? static_cast<const EntityType*>(t) : nullptr;
}

void EntityKeyNodeType::writeData(IPFWriteInterface* writer, const void* value) const
{
    PFBinWriteInterface* w = dynamic_cast<PFBinWriteInterface*>(writer);
    const EntityKeyNode* node = static_cast<const EntityKeyNode*>(value);
    if (!w || !node)
        return;
    w->startPacket(value, *this);
    writeValue(w, node);
    w->endPacket();
}

void EntityKeyNodeType::writeValue(IPFWriteInterface* writer, const EntityKeyNode* node) const
{
    const InstanceKeyNode* parent = node->getParent();
    writer->writeData(&parent, InstanceKeyNodeType::getType(), pfKindReference);
    const EntityKey& key = node->m_key;
    const bool named = key.isName();
    writer->writeData(&named, nullptr, pfKindBool);
    if (named) {
        const krString::IString name = key.getName().str();
        writer->writeData(&name, nullptr, pfKindString);
    } else {
        const uint64_t id = key.getId();
        writer->writeData(&id, nullptr, pfKindUInt64);
    }
    const Entity* entity = node->getEntity();
    PFBinWriteInterface* binary = dynamic_cast<PFBinWriteInterface*>(writer);
    if (!entity && node->m_storedId && binary) {
        // A node still waiting for its target's group keeps the member the
        // file named: among members of one name the key alone finds none.
        // The stand-in for the reference lies inside the node, so nothing
        // else written takes its number.
        binary->writeAbsentEntityPointer(node->m_storedId, &node->m_storedId);
        return;
    }
    writer->writeData(&entity, getEntityType(), pfKindPointer);
}

void EntityKeyNodeType::readData(IPFReadInterface* reader, void*) const
{
    if (reader)
        readValue(reader, false);
}

void EntityKeyNodeType::readValue(IPFReadInterface* reader, bool interior) const
{
    PFBinReadInterface* r = dynamic_cast<PFBinReadInterface*>(reader);
    ioReadContext* packets = r ? r->getPacketContext() : nullptr;
    if (!packets)
        return;
    void* parentObject = nullptr;
    if (!r->readDefinedReference(parentObject))
        return;
    IPFReaderContext* context = reader->getReaderContext();
    InstanceKeyNode* parent = nullptr;
    if (parentObject) {
        // Only interior nodes read in this pass have children; anything
        // else there is damage.
        EntityKeyNode* p = context ? context->findKeyNode(parentObject) : nullptr;
        if (!p || p->isLeaf()) {
            packets->badData("Key node parent is no interior node.\n");
            return;
        }
        parent = static_cast<InstanceKeyNode*>(p);
    }
    bool named = false;
    reader->readData(&named, nullptr, pfKindBool);
    EntityKey key;
    if (named) {
        krString::IString name;
        reader->readData(&name, nullptr, pfKindString);
        if (!(keyNodeTypesOldSoftware(reader) && name.find(u'?') != krString::IString::npos) && !name.isEmpty())
            key = EntityKey(krString::intern_dynamic(name));
    } else {
        uint64_t id = 0;
        reader->readData(&id, nullptr, pfKindUInt64);
        if (id != 0)
            key = EntityKey(id);
    }
    kr::Reference<EntityKeyNode> node(interior ? static_cast<EntityKeyNode*>(new InstanceKeyNode(key, parent))
                                               : new EntityKeyNode(key, parent));
    uint64_t entityId = 0;
    void* entity = nullptr;
    r->readEntityPointer(&entity, getEntityType(), entityId);
    if (!reader->good())
        return;
    node->m_storedId = entityId;
    if (parent)
        parent->m_children.append(node.get());
    if (entity) {
        Entity* e = static_cast<Entity*>(entity);
        // The root names its group without watching it.
        if (!parent && interior && e->isGroup())
            node->m_entity = e;
        else if (parent)
            node->setEntity(e);
    }
    packets->definePacketReference(node.get());
    // The pass holds the node until its holders have taken it.
    if (context)
        context->pushKeyNode(node.get());
}

InstanceKeyNodeType::~InstanceKeyNodeType()
{
    if (g_keyNodeTypesInstanceKeyNode == this)
        g_keyNodeTypesInstanceKeyNode = nullptr;
}

bool InstanceKeyNodeType::registerType(AddIn* addIn)
{
    return keyNodeTypesRegister(new InstanceKeyNodeType(krString::intern("InstanceKeyNode"), addIn),
                                g_keyNodeTypesInstanceKeyNode);
}

InstanceKeyNodeType* InstanceKeyNodeType::getType() { return g_keyNodeTypesInstanceKeyNode; }

void InstanceKeyNodeType::readData(IPFReadInterface* reader, void*) const
{
    if (reader)
        readValue(reader, true);
}

// ---- cross-group references -----------------------------------------------------------

XGroupBaseType::XGroupBaseType(AddIn* addIn) : ValueType(krString::intern("XGroupBase"), addIn) {}

XGroupBaseType::~XGroupBaseType() = default;

bool XGroupBaseType::registerType(AddIn* addIn)
{
    XGroupBaseType* unused = nullptr;
    return keyNodeTypesRegister(new XGroupBaseType(addIn), unused);
}

void XGroupBaseType::writeData(IPFWriteInterface* writer, const void* value) const
{
    const XGroupBase* ref = static_cast<const XGroupBase*>(value);
    if (!writer || !ref)
        return;
    writer->startSubPacket();
    const EntityKeyNode* node = ref->getKey();
    const ValueType* nodeType = node && !node->isLeaf() ? static_cast<const ValueType*>(InstanceKeyNodeType::getType())
                                                        : static_cast<const ValueType*>(EntityKeyNodeType::getType());
    writer->writeData(&node, nodeType, pfKindReference);
    const Entity* client = ref->getClient();
    writer->writeData(&client, EntityKeyNodeType::getEntityType(), pfKindPointer);
    writer->endSubPacket();
}

void XGroupBaseType::readData(IPFReadInterface* reader, void* value) const
{
    PFBinReadInterface* r = dynamic_cast<PFBinReadInterface*>(reader);
    XGroupBase* ref = static_cast<XGroupBase*>(value);
    if (!r || !ref)
        return;
    if (!reader->openSubPacket())
        return;
    void* object = nullptr;
    IPFReaderContext* context = reader->getReaderContext();
    if (r->readDefinedReference(object) && object) {
        if (EntityKeyNode* node = context ? context->findKeyNode(object) : nullptr) {
            if (node != ref->m_key.get()) {
                if (ref->m_key)
                    ref->m_key->removeRefHolder(ref);
                ref->m_key = node;
                node->addRefHolder(ref);
            }
        } else {
            r->getPacketContext()->badData("Cross-group reference to no key node.\n");
        }
    }
    if (reader->good()) {
        void* client = ref->m_client;
        reader->readData(&client, EntityKeyNodeType::getEntityType(), pfKindPointer);
        ref->m_client = static_cast<Entity*>(client);
    }
    reader->closeSubPacket();
}

// ---- thumbnails -----------------------------------------------------------------------

ThumbnailType::ThumbnailType(AddIn* addIn) : ValueType(krString::intern("Thumbnail"), addIn) {}

ThumbnailType::~ThumbnailType()
{
    if (g_keyNodeTypesThumbnail == this)
        g_keyNodeTypesThumbnail = nullptr;
}

bool ThumbnailType::registerType(AddIn* addIn)
{
    return keyNodeTypesRegister(new ThumbnailType(addIn), g_keyNodeTypesThumbnail);
}

ThumbnailType* ThumbnailType::type() { return g_keyNodeTypesThumbnail; }

void ThumbnailType::writeData(IPFWriteInterface* writer, const void* value) const
{
    PFBinWriteInterface* w = dynamic_cast<PFBinWriteInterface*>(writer);
    const epSupport::Thumbnail* thumbnail = static_cast<const epSupport::Thumbnail*>(value);
    if (!w || !thumbnail)
        return;
    w->startPacket(value, *this);
    writeValue(w, thumbnail);
    w->endPacket();
}

void ThumbnailType::writeValue(IPFWriteInterface* writer, const epSupport::Thumbnail* thumbnail) const
{
    ioWriteContext* packets = static_cast<PFBinWriteInterface*>(writer)->getPacketContext();
    writer->startSubPacket();
    const int16_t sizes[4] = {thumbnail->getWidth(), thumbnail->getHeight(), thumbnail->getBytesPerChannel(),
                              thumbnail->getNumOfChannel()};
    for (int16_t s : sizes)
        writer->writeData(&s, nullptr, pfKindShort);
    writer->endSubPacket();
    writer->startSubPacket();
    const int64_t bytes = thumbnail->getImageSize();
    if (bytes > 0 && thumbnail->getImageData())
        packets->writeUCharArray(thumbnail->getImageData(), static_cast<int>(bytes));
    writer->endSubPacket();
}

void ThumbnailType::readData(IPFReadInterface* reader, void* valueOut) const
{
    if (reader)
        readValue(reader, static_cast<void**>(valueOut));
}

void ThumbnailType::readValue(IPFReadInterface* reader, void** valueOut) const
{
    PFBinReadInterface* r = dynamic_cast<PFBinReadInterface*>(reader);
    ioReadContext* packets = r ? r->getPacketContext() : nullptr;
    if (!packets)
        return;
    int16_t sizes[4] = {0, 0, 0, 0};
    if (!reader->openSubPacket())
        return;
    for (int16_t& s : sizes)
        reader->readData(&s, nullptr, pfKindShort);
    reader->closeSubPacket();
    if (!reader->good())
        return;
    const bool empty = sizes[0] == 0 && sizes[1] == 0 && sizes[2] == 0 && sizes[3] == 0;
    int64_t bytes = 0;
    if (!empty) {
        bytes = 1;
        for (int16_t s : sizes) {
            if (s <= 0) {
                packets->badData("Thumbnail size %d is not above 0.\n", static_cast<int>(s));
                return;
            }
            bytes *= s;
        }
        if (bytes > epSupport::Thumbnail::kMaxBytes) {
            packets->badData("Thumbnail of %lld bytes is too large.\n", static_cast<long long>(bytes));
            return;
        }
    }
    if (!reader->openSubPacket())
        return;
    std::vector<unsigned char> pixels(static_cast<size_t>(bytes), 0);
    if (bytes > 0)
        packets->readUCharArray(pixels.data(), static_cast<int>(bytes));
    // Fewer stored pixels than the sizes say fail the read above; more are
    // as wrong: the sizes and the pixels disagree.
    if (packets->good() && packets->subPacketHasData()) {
        packets->badData("Thumbnail holds more than its %lld bytes of pixels.\n", static_cast<long long>(bytes));
        reader->closeSubPacket();
        return;
    }
    reader->closeSubPacket();
    if (!reader->good())
        return;
    kr::Reference<epSupport::Thumbnail> thumbnail(new epSupport::Thumbnail());
    if (!empty)
        ThumbnailAccess::setImage(*thumbnail, sizes[0], sizes[1], sizes[2], sizes[3], pixels.data());
    packets->definePacketReference(thumbnail.get());
    if (valueOut && !*valueOut)
        *valueOut = thumbnail.get();
    // Whoever refers to it takes a hold of its own before the pass ends;
    // read outside a pass, the target holds it.
    if (IPFReaderContext* context = reader->getReaderContext())
        context->keepObject(kr::Reference<epSupport::ReferenceCount>(thumbnail.get()));
    else if (valueOut && *valueOut == thumbnail.get())
        thumbnail->ref();
}

}  // namespace epKernel
