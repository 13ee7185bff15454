#include "Kernel/Persistence/PFObjectProxy.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>
#include <cstdio>

#include "Base/OS/File.h"
#include "Base/OS/SysInfo.h"
#include "Base/OS/WriteProblem.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFErrors.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"

namespace epKernel {

namespace {

const char* const kNoMemoryToSave = "There is not enough memory to save it; the file is left as it was.";

PFProxyType* g_pfObjectProxyType = nullptr;

krString::IString pfObjectProxyWide(const char* s) { return krString::IString(s, krString::UTF8Encoding); }

}  // namespace

// ---- proxies ------------------------------------------------------------------------------

IPFObjectProxy::~IPFObjectProxy() = default;

bool IPFObjectProxy::registerType(AddIn* addIn)
{
    TypeRegistry* registry = TypeRegistry::get();
    if (!registry)
        return false;
    if (Type* known = registry->getType("PFProxy")) {
        g_pfObjectProxyType = dynamic_cast<PFProxyType*>(known);
        return false;
    }
    PFProxyType* made = new PFProxyType(addIn);
    kr::Reference<Type> held(made);
    const bool registered = registry->registerType(held);
    if (registered)
        g_pfObjectProxyType = made;
    return registered;
}

const ValueType* IPFObjectProxy::getType() const { return g_pfObjectProxyType; }

void IPFObjectProxy::write(IPFWriteInterface* writer)
{
    if (const ValueType* t = getType())
        t->writeData(writer, this);
}

void IPFObjectProxy::deepCopy(IPFObjectProxy* other)
{
    if (!other)
        return;
    m_dirty = other->m_dirty;
    m_membership = other->m_membership;
}

void IPFObjectProxy::setStatus(int32_t value)
{
    const int32_t writeBits = eUnwritten | eWriting | eWritten | eWriteFailed;
    const int32_t loadBits = eUnloaded | eLoading | eLoaded | eLoadFailed;
    if (value == 0 || value == eUnwritten || value == eWriting || value == eWritten || value == eWriteFailed)
        m_status = (m_status & loadBits) | value;
    else if (value == eUnloaded || value == eLoading || value == eLoaded || value == eLoadFailed)
        m_status = (m_status & writeBits) | value;
    else
        m_status = value;
}

bool IPFObjectProxy::isLoaded() const
{
    return (m_status & eLoaded) || getPFObject() || getId().isEmpty();
}

void IPFObjectProxy::writeId(IPFWriteInterface* writer) const
{
    if (PFBinWriteInterface* w = dynamic_cast<PFBinWriteInterface*>(writer))
        w->writeIString(getId());
}

bool IPFObjectProxy::readId(IPFReadInterface* reader, krString::IString& id)
{
    if (!reader)
        return false;
    reader->readData(&id, nullptr, pfKindString);
    return !id.isEmpty();
}

void IPFObjectProxy::notify()
{
    loadedSignal.emit(this);
}

void IPFObjectProxy::disconnect(void* receiver)
{
    loadedSignal.disconnectInstance(receiver);
}

// ---- the proxy's value type -----------------------------------------------------------------

PFProxyType::PFProxyType(AddIn* addIn) : ValueType(krString::intern("PFProxy"), addIn) {}

PFProxyType::~PFProxyType()
{
    if (g_pfObjectProxyType == this)
        g_pfObjectProxyType = nullptr;
}

void PFProxyType::writeData(IPFWriteInterface* writer, const void* value) const
{
    PFBinWriteInterface* w = dynamic_cast<PFBinWriteInterface*>(writer);
    const IPFObjectProxy* proxy = static_cast<const IPFObjectProxy*>(value);
    if (!w || !proxy)
        return;
    w->startPacket(nullptr, *this);
    w->writeReference(proxy->getPFObject(), proxy->getPFObjectType());
    w->endPacket();
}

void PFProxyType::readData(IPFReadInterface* reader, void* slot) const
{
    PFBinReadInterface* r = dynamic_cast<PFBinReadInterface*>(reader);
    IPFReader* fileReader = r ? r->getPFReader() : nullptr;
    Document* document = fileReader ? fileReader->getDocument() : nullptr;
    PFObjectProxyManager* manager = document ? document->getPFObjectProxyManager() : nullptr;
    IPFObjectProxy* proxy = manager ? manager->getCurrentProxy() : nullptr;
    if (!proxy || !proxy->getPFObjectType())
        return;
    void* object = nullptr;
    r->readReference(&object, proxy->getPFObjectType());
    if (!object || !r->good())
        return;
    if (slot)
        *static_cast<void**>(slot) = object;
    proxy->setPFObject(object);
}

namespace {

struct PFProxySelfCompressed {
    const Type* type;
    PFProxyObjectWriteHandler::SelfCompressedTest test;
};

std::mutex& pfProxySelfCompressedMutex()
{
    static std::mutex m;
    return m;
}

std::vector<PFProxySelfCompressed>& pfProxySelfCompressedTypes()
{
    static std::vector<PFProxySelfCompressed> types;
    return types;
}

}  // namespace

void PFProxyObjectWriteHandler::setSelfCompressed(const Type* type, SelfCompressedTest test)
{
    if (!type)
        return;
    std::lock_guard<std::mutex> lock(pfProxySelfCompressedMutex());
    auto& types = pfProxySelfCompressedTypes();
    types.erase(std::remove_if(types.begin(), types.end(), [&](const PFProxySelfCompressed& t) { return t.type == type; }),
                types.end());
    if (test)
        types.push_back({type, test});
}

bool PFProxyObjectWriteHandler::isSelfCompressed(const IPFObjectProxy* proxy)
{
    const void* object = proxy ? proxy->getPFObject() : nullptr;
    if (!object)
        return false;
    SelfCompressedTest test = nullptr;
    {
        std::lock_guard<std::mutex> lock(pfProxySelfCompressedMutex());
        for (const PFProxySelfCompressed& t : pfProxySelfCompressedTypes())
            if (t.type == proxy->getPFObjectType())
                test = t.test;
    }
    return test && test(object);
}

bool PFProxyObjectWriteHandler::write(const krString::DynamicIString&, void* object, IPFWriteInterface* writer,
                                      void*)
{
    IPFObjectProxy* proxy = static_cast<IPFObjectProxy*>(object);
    if (!proxy || !writer)
        return false;
    proxy->write(writer);
    return true;
}

// ---- the manager --------------------------------------------------------------------------

kr::Reference<PFObjectProxyManager> PFObjectProxyManager::get(Document* document)
{
    return document ? kr::Reference<PFObjectProxyManager>(document->getPFObjectProxyManager())
                    : kr::Reference<PFObjectProxyManager>();
}

PFObjectProxyManager::PFObjectProxyManager(Document* document) : m_document(document) {}

PFObjectProxyManager::~PFObjectProxyManager()
{
    m_readingFile = krString::IString();
    m_savingFile = krString::IString();
    m_current = nullptr;
    m_objects.clear();
    m_proxies.clear();
    m_inTempFolder.clear();
    if (!m_tempFolder.isEmpty())
        PFFileOperations::deleteDirectory(m_tempFolder);
}

krString::IString PFObjectProxyManager::newProxyId()
{
    krOS::Uuid uuid;
    uuid.generate();
    unsigned int words[4] = {};
    uuid.get(words);
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%08x-%08x-%08x", words[0], words[1], words[2], words[3]);
    return pfObjectProxyWide(text);
}

void PFObjectProxyManager::setFileName(IPFWriter* writer, IPFReader* reader)
{
    if (writer)
        m_savingFile = writer->getFileName();
    else if (reader)
        m_readingFile = reader->getFileName();
}

void PFObjectProxyManager::pushProxy(IPFObjectProxy* proxy)
{
    if (proxy && !m_proxies.count(proxy->getId()))
        m_proxies.emplace(proxy->getId(), kr::Reference<IPFObjectProxy>(proxy));
}

IPFObjectProxy* PFObjectProxyManager::getPFObjectProxy(const krString::IString& id) const
{
    auto it = m_proxies.find(id);
    return it == m_proxies.end() ? nullptr : it->second.get();
}

std::vector<kr::Reference<IPFObjectProxy>> PFObjectProxyManager::allProxies() const
{
    // A copy in identifier order: writing or loading one may register more.
    std::vector<kr::Reference<IPFObjectProxy>> all;
    for (const auto& entry : m_proxies)
        all.push_back(entry.second);
    return all;
}

IPFObjectProxy* PFObjectProxyManager::registered(IPFObjectProxy* proxy) const
{
    return proxy ? getPFObjectProxy(proxy->getId()) : nullptr;
}

bool PFObjectProxyManager::inTempFolder(IPFObjectProxy* proxy) const
{
    return std::find(m_inTempFolder.begin(), m_inTempFolder.end(), proxy) != m_inTempFolder.end();
}

bool PFObjectProxyManager::removeProxy(IPFObjectProxy* proxy)
{
    if (!proxy)
        return false;
    kr::Reference<IPFObjectProxy> keep(proxy);
    bool found = false;
    for (auto it = m_proxies.begin(); it != m_proxies.end(); ++it) {
        if (it->second.get() == proxy) {
            m_proxies.erase(it);
            found = true;
            break;
        }
    }
    auto listed = std::find(m_inTempFolder.begin(), m_inTempFolder.end(), proxy);
    if (listed != m_inTempFolder.end()) {
        m_inTempFolder.erase(listed);
        found = true;
    }
    auto object = m_objects.find(proxy->getPFObject());
    if (object != m_objects.end() && object->second == proxy) {
        m_objects.erase(object);
        found = true;
    }
    return found;
}

bool PFObjectProxyManager::isProxy(const void* object, IPFObjectProxy*& proxy) const
{
    auto it = object ? m_objects.find(object) : m_objects.end();
    proxy = it == m_objects.end() ? nullptr : it->second;
    return proxy != nullptr;
}

void PFObjectProxyManager::_pushPFObject(const void* object, IPFObjectProxy* proxy)
{
    if (object && proxy)
        m_objects.emplace(object, proxy);
}

bool PFObjectProxyManager::isCanWrite(IPFObjectProxy* proxy) const
{
    return proxy && proxy->getPFObject() && proxy->isValidId() && registered(proxy) == proxy && proxy->isUnwritten();
}

bool PFObjectProxyManager::isLoaded(IPFObjectProxy* proxy) const
{
    return registered(proxy) == proxy ? proxy->isLoaded() : true;
}

void PFObjectProxyManager::clearProxies(bool objects)
{
    if (objects)
        m_objects.clear();
    else
        m_proxies.clear();
}

void PFObjectProxyManager::onBegin(IPFWriter* writer, IPFReader*)
{
    if (writer && writer->getFileName() == m_savingFile)
        clearProxies(true);
}

// ---- writing --------------------------------------------------------------------------------

bool PFObjectProxyManager::_checkProxyStatusForWrite(IPFObjectProxy* proxy, bool reset)
{
    if (m_current && m_current != proxy)
        return true;
    if (reset && proxy->isValidId()) {
        pushProxy(proxy);
        if (!proxy->isWriting())
            proxy->setStatus(IPFObjectProxy::eUnwritten);
    }
    if (!proxy->isWriting() && !proxy->isWritten())
        return !isCanWrite(proxy);
    return true;
}

void PFObjectProxyManager::beginSave()
{
    m_writtenInSave.clear();
    m_inSave = true;
}

void PFObjectProxyManager::endSave(bool committed)
{
    if (committed)
        for (const kr::Reference<IPFObjectProxy>& proxy : m_writtenInSave)
            proxy->setDirtyPersistence(false);
    m_writtenInSave.clear();
    m_inSave = false;
}

bool PFObjectProxyManager::_writeProxy(IPFWriter* writer, IPFObjectProxy* proxy, bool copy)
{
    kr::Reference<IPFObjectProxy> keep(proxy);
    m_current = proxy;
    proxy->setStatus(IPFObjectProxy::eWriting);
    proxy->onWriting();
    bool ok = false;
    try {
        const krString::DynamicIString name = krString::intern_dynamic(proxy->getId());
        if (copy && m_document) {
            krString::IString source = m_document->getSrcFilename();
            ok = !source.isEmpty() && writer->write(source, name);
        }
        // Without its object a proxy has nothing to write afresh: the save
        // fails rather than lose the object.
        if (!ok && proxy->getPFObject()) {
            PFProxyObjectWriteHandler handler;
            ok = writer->write(name, proxy, &handler, nullptr);
        }
    } catch (const std::bad_alloc&) {
        krOS::noteWriteRefused(kNoMemoryToSave);
        ok = false;
    } catch (...) {
        // Whatever went wrong stays with this proxy.
        ok = false;
    }
    proxy->setStatus(ok ? IPFObjectProxy::eWritten : IPFObjectProxy::eWriteFailed);
    if (ok && !m_inSave) {
        proxy->setDirtyPersistence(false);
    } else if (ok) {
        try {
            m_writtenInSave.emplace_back(proxy);
        } catch (const std::bad_alloc&) {
            // It stays dirty: the next save writes it afresh.
        }
    }
    proxy->onWritten();
    m_current = nullptr;
    return ok;
}

bool PFObjectProxyManager::write(IPFWriter* writer, IPFObjectProxy* proxy, bool reset)
{
    if (!writer || !proxy)
        return true;
    // A stored object nobody loaded can only be copied from the old file.
    const bool copyOnly = !m_current && !proxy->getPFObject() && proxy->isValidId() && registered(proxy) == proxy &&
                          proxy->isUnwritten() && !proxy->getDirtyPersistence();
    if (!copyOnly && _checkProxyStatusForWrite(proxy, reset))
        return true;
    const bool copy = proxy->isUnwritten() && !proxy->getDirtyPersistence();
    return _writeProxy(writer, proxy, copy);
}

krString::IString PFObjectProxyManager::_generateProxyFileName(IPFObjectProxy* proxy) const
{
    if (m_tempFolder.isEmpty() || !proxy || !proxy->isValidId())
        return krString::IString();
    krString::CString name;
    name.format("%s/_eppf_%s", m_tempFolder.asUTF8(), proxy->getId().asUTF8());
    return pfObjectProxyWide(name.asChar());
}

bool PFObjectProxyManager::write(IPFObjectProxy* proxy, bool reset)
{
    if (!proxy || _checkProxyStatusForWrite(proxy, reset))
        return true;
    if (m_tempFolder.isEmpty())
        m_tempFolder = PFFileOperations::makePrivateFolder("proxyMgrtmp");
    const krString::IString file = _generateProxyFileName(proxy);
    if (file.isEmpty() ||
        (PFFileOperations::getFileStatus(file).exists() && !PFFileOperations::deleteFile(file))) {
        proxy->setStatus(IPFObjectProxy::eWriteFailed);
        return false;
    }
    IPFPrintf("Save binary file:  %s\n", file.asUTF8());
    kr::Reference<PFBinWriter> writer = PFBinWriter::create(m_document, file);
    if (writer.isNull())
        return false;
    bool ok = false;
    {
        IPFWriterContext context(writer.get());
        ok = _writeProxy(writer.get(), proxy, false);
        ok = context.done() && ok;
    }
    if (registered(proxy) == proxy && !inTempFolder(proxy))
        m_inTempFolder.push_back(proxy);
    return ok;
}

bool PFObjectProxyManager::write(bool reset)
{
    for (const auto& p : allProxies())
        if (!write(p.get(), reset))
            return false;
    return true;
}

bool PFObjectProxyManager::write(IPFWriter* writer, bool reset)
{
    for (const auto& p : allProxies())
        if (!write(writer, p.get(), reset))
            return false;
    return true;
}

// ---- loading --------------------------------------------------------------------------------

bool PFObjectProxyManager::_checkProxyStatusForLoad(IPFObjectProxy* proxy, bool reset)
{
    if (!proxy->isValidId() || m_current)
        return true;
    if (reset) {
        pushProxy(proxy);
        if (!proxy->isLoading())
            proxy->setStatus(IPFObjectProxy::eUnloaded);
    } else if (isLoaded(proxy)) {
        return true;
    }
    if (!proxy->isLoading() && !proxy->isLoaded() && (!inTempFolder(proxy) || !proxy->isWriteFailed()))
        return false;
    return true;
}

bool PFObjectProxyManager::_loadProxy(IPFReader* reader, IPFObjectProxy* proxy)
{
    kr::Reference<IPFObjectProxy> keep(proxy);
    m_current = proxy;
    proxy->setStatus(IPFObjectProxy::eLoading);
    proxy->onLoading();
    bool ok = false;
    bool noMemory = false;
    try {
        ok = reader->read(krString::intern_dynamic(proxy->getId()));
    } catch (const std::bad_alloc&) {
        // No damage: the file may read whole with more memory.
        ok = false;
        noMemory = true;
    } catch (...) {
        // A damaged packet file leaves the proxy without its object.
        ok = false;
    }
    proxy->setLoadShortOfMemory(noMemory);
    proxy->setStatus(ok ? IPFObjectProxy::eLoaded : IPFObjectProxy::eLoadFailed);
    proxy->onLoaded();
    m_current = nullptr;
    return ok;
}

bool PFObjectProxyManager::load(IPFReader* reader, IPFObjectProxy* proxy, bool reset)
{
    if (!reader || !proxy || _checkProxyStatusForLoad(proxy, reset))
        return true;
    return _loadProxy(reader, proxy);
}

bool PFObjectProxyManager::load(IPFObjectProxy* proxy, bool reset)
{
    if (!proxy || _checkProxyStatusForLoad(proxy, reset))
        return true;
    krString::IString path;
    if (inTempFolder(proxy))
        path = _generateProxyFileName(proxy);
    else if (reset || !isLoaded(proxy))
        // Until told otherwise, proxies load from the document's source.
        path = !m_readingFile.isEmpty() || !m_document ? m_readingFile : m_document->getSrcFilename();
    else
        return true;
    if (path.isEmpty() || !PFFileOperations::getFileStatus(path).isFile()) {
        proxy->setStatus(IPFObjectProxy::eLoadFailed);
        return false;
    }
    kr::Reference<IPFReader> reader = PFReaderFactory::getPFReader(path);
    if (reader.isNull()) {
        IPFPrintf("Unknown file format, cannot be read out! \n");
        return false;
    }
    IPFReaderContext context(reader.get());
    reader->setDocument(m_document);
    return _loadProxy(reader.get(), proxy);
}

bool PFObjectProxyManager::load(bool reset)
{
    for (const auto& p : allProxies())
        if (!load(p.get(), reset))
            return false;
    return true;
}

bool PFObjectProxyManager::load(IPFReader* reader, bool reset)
{
    for (const auto& p : allProxies())
        if (!load(reader, p.get(), reset))
            return false;
    return true;
}

}  // namespace epKernel
