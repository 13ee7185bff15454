// Large, seldom needed objects of a document (a group's thumbnail, a raster
// image) stand behind object proxies: the owner stores only the proxy's
// identifier, the object goes into a packet file of that name and is read
// only when asked for. A document's proxy manager decides when proxies are
// written, copied from the old file or loaded.
#pragma once

#include <cstdint>
#include <map>
#include <type_traits>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/ValueTypes.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class Document;
class IPFReadInterface;
class IPFWriteInterface;
class IPFReader;
class IPFWriter;

class DOCFRAME_API IPFObjectProxy : public epSupport::ReferenceCount {
public:
    // Two groups of bits: the write group (1..8) and the load group
    // (256..2048); setting a value of one group keeps the other.
    enum EProxyStatus : int32_t {
        eUnwritten = 1,
        eWriting = 2,
        eWritten = 4,
        eWriteFailed = 8,
        eUnloaded = 256,
        eLoading = 512,
        eLoaded = 1024,
        eLoadFailed = 2048,
    };

    // Owners hear through it that the object arrived.
    krRTB::SignalArg<IPFObjectProxy*> loadedSignal;
    krRTB::SignalArg<IPFObjectProxy*> otherSignal;

    // "PFProxy", the value type every proxy is written under.
    static bool registerType(AddIn* addIn);
    virtual const ValueType* getType() const;
    virtual void write(IPFWriteInterface* writer);
    virtual const krString::IString& getId() const = 0;
    virtual void* getPFObject() const = 0;
    virtual const Type* getPFObjectType() const = 0;
    virtual void setId(const krString::IString&) {}
    virtual void setPFObject(void*) {}
    virtual void setPFObjectType(const Type&) {}
    virtual void onWriting() {}
    virtual void onWritten() {}
    virtual void onLoading() {}
    virtual void onLoaded() {}
    // The dirty flag and the membership.
    virtual void deepCopy(IPFObjectProxy* other);

    void setStatus(int32_t value);
    int32_t getStatus() const { return m_status; }
    bool isUnwritten() const { return m_status & eUnwritten; }
    bool isWriting() const { return m_status & eWriting; }
    bool isWritten() const { return m_status & eWritten; }
    bool isWriteFailed() const { return m_status & eWriteFailed; }
    bool isUnloaded() const { return (m_status & eUnloaded) && !getPFObject(); }
    bool isLoading() const { return m_status & eLoading; }
    // Loaded, holding its object, or standing for no object.
    bool isLoaded() const;
    bool isLoadFailed() const { return m_status & eLoadFailed; }
    // The last load failed for want of memory, not for damage.
    bool isLoadShortOfMemory() const { return m_loadShortOfMemory && isLoadFailed(); }
    void setLoadShortOfMemory(bool on) { m_loadShortOfMemory = on; }
    bool isValidId() const { return !getId().isEmpty(); }

    void setDirtyPersistence(bool on) { m_dirty = on; }
    bool getDirtyPersistence() const { return m_dirty; }
    void setMembership(const uint64_t& group) { m_membership = group; }
    uint64_t getMembership() const { return m_membership; }

    void writeId(IPFWriteInterface* writer) const;
    // True when the identifier read is not empty.
    static bool readId(IPFReadInterface* reader, krString::IString& id);
    void disconnect(void* receiver);

protected:
    IPFObjectProxy() = default;
    ~IPFObjectProxy() override;
    void notify();

private:
    bool m_dirty = false;
    uint64_t m_membership = 0;
    int32_t m_status = 0;
    bool m_loadShortOfMemory = false;
};

// A proxy over an object of one class. Counted objects are held counted,
// so that a loaded object stays while the proxy does.
template <class T>
class PFObjectProxy : public IPFObjectProxy {
public:
    PFObjectProxy(T* object, const Type* type) : m_type(type)
    {
        hold(object);
        // Made with an object, it has changes nobody saved yet.
        setDirtyPersistence(object != nullptr);
    }
    const krString::IString& getId() const override { return m_id; }
    void* getPFObject() const override { return const_cast<std::remove_const_t<T>*>(m_object); }
    const Type* getPFObjectType() const override { return m_type; }
    void setId(const krString::IString& id) override { m_id = id; }
    void setPFObject(void* object) override { hold(static_cast<T*>(object)); }
    void setPFObjectType(const Type& type) override { m_type = &type; }
    void onLoaded() override
    {
        if (isLoaded())
            notify();
    }
    void deepCopy(IPFObjectProxy* other) override
    {
        IPFObjectProxy::deepCopy(other);
        if (!other)
            return;
        hold(static_cast<T*>(other->getPFObject()));
        m_type = other->getPFObjectType();
    }

protected:
    ~PFObjectProxy() override { hold(nullptr); }

private:
    void hold(T* object)
    {
        if constexpr (std::is_base_of_v<epSupport::ReferenceCount, T>) {
            if (object)
                object->ref();
            if (m_object)
                m_object->unref();
        }
        m_object = object;
    }
    krString::IString m_id;
    T* m_object = nullptr;
    const Type* m_type;
};

class DOCFRAME_API PFProxyType : public ValueType {
public:
    int size() const override { return 8; }
    bool isGenericValue() const override { return false; }
    bool isPacketValue() const override { return true; }
    // A packet holding one reference to the proxy's object.
    void writeData(IPFWriteInterface* writer, const void* proxy) const override;
    // Gives the object read to the manager's current proxy.
    void readData(IPFReadInterface* reader, void* slot) const override;

protected:
    friend class IPFObjectProxy;
    explicit PFProxyType(AddIn* addIn);
    ~PFProxyType() override;
};

class DOCFRAME_API PFProxyObjectWriteHandler : public IUnknownObjectWriteHandler {
public:
    bool write(const krString::DynamicIString& packetFileName, void* object, IPFWriteInterface* writer,
               void* data) override;

    // Objects of a type whose packets carry their own compressed pieces
    // (the pages of paged images) are stored in packet files without the
    // file-wide compression: compressing them again would cost the whole
    // object on every save and open. `test` says which objects of the
    // type do; null stops it.
    using SelfCompressedTest = bool (*)(const void* object);
    static void setSelfCompressed(const Type* type, SelfCompressedTest test);
    // Whether a proxy's object is stored so.
    static bool isSelfCompressed(const IPFObjectProxy* proxy);
};

class DOCFRAME_API PFObjectProxyManager : public epSupport::ReferenceCount {
public:
    static kr::Reference<PFObjectProxyManager> get(Document* document);
    explicit PFObjectProxyManager(Document* document = nullptr);

    void setDocument(Document* document) { m_document = document; }
    Document* getDocument() const { return m_document; }
    void setFileName(IPFWriter* writer, IPFReader* reader);
    void updateSavingFilename(const krString::IString& name) { m_savingFile = name; }
    // A document's save: the proxies it writes stay dirty until it is
    // committed, so that a save that fails part way (memory that ran out, a
    // full disk) leaves the next one all their objects to write afresh.
    void beginSave();
    void endSave(bool committed);
    void updateReadingFilename(const krString::IString& name) { m_readingFile = name; }
    const krString::IString& getFilename(bool reading) const { return reading ? m_readingFile : m_savingFile; }
    IPFObjectProxy* getCurrentProxy() const { return m_current; }

    // The first proxy registered under an identifier stays.
    void pushProxy(IPFObjectProxy* proxy);
    IPFObjectProxy* getPFObjectProxy(const krString::IString& id) const;
    bool removeProxy(IPFObjectProxy* proxy);
    bool isProxy(const void* object, IPFObjectProxy*& proxy) const;
    bool isCanWrite(IPFObjectProxy* proxy) const;
    // A proxy registered under another's identifier counts as loaded.
    bool isLoaded(IPFObjectProxy* proxy) const;
    int getNumProxies() const { return static_cast<int>(m_proxies.size()); }

    // Into a file of its own in the manager's temporary folder.
    bool write(IPFObjectProxy* proxy, bool reset);
    // Into the document being saved: copied from the source file when
    // nothing changed, else written afresh.
    bool write(IPFWriter* writer, IPFObjectProxy* proxy, bool reset);
    bool write(bool reset);
    bool write(IPFWriter* writer, bool reset);
    bool load(IPFObjectProxy* proxy, bool reset);
    bool load(IPFReader* reader, IPFObjectProxy* proxy, bool reset);
    bool load(bool reset);
    bool load(IPFReader* reader, bool reset);

    void onBegin(IPFWriter* writer, IPFReader* reader);
    void onEnd() {}
    // Empties the objects map (true) or the proxies map (false).
    void clearProxies(bool objects);

    // The proxy an object is written through.
    template <class T>
    IPFObjectProxy* bindObject(IPFObjectProxy* proxy, T* object, const Type* type);
    // The proxy of an identifier read from a file, unloaded.
    template <class T>
    IPFObjectProxy* proxyFor(const krString::IString& id, const Type* type);

protected:
    ~PFObjectProxyManager() override;

private:
    static krString::IString newProxyId();
    void _pushPFObject(const void* object, IPFObjectProxy* proxy);
    IPFObjectProxy* registered(IPFObjectProxy* proxy) const;
    std::vector<kr::Reference<IPFObjectProxy>> allProxies() const;
    bool inTempFolder(IPFObjectProxy* proxy) const;
    bool _checkProxyStatusForWrite(IPFObjectProxy* proxy, bool reset);
    bool _checkProxyStatusForLoad(IPFObjectProxy* proxy, bool reset);
    bool _writeProxy(IPFWriter* writer, IPFObjectProxy* proxy, bool copy);
    bool _loadProxy(IPFReader* reader, IPFObjectProxy* proxy);
    krString::IString _generateProxyFileName(IPFObjectProxy* proxy) const;

    Document* m_document;
    krString::IString m_readingFile;
    krString::IString m_savingFile;
    IPFObjectProxy* m_current = nullptr;
    krString::IString m_tempFolder;
    std::map<krString::IString, kr::Reference<IPFObjectProxy>> m_proxies;
    std::vector<IPFObjectProxy*> m_inTempFolder;
    bool m_inSave = false;
    std::vector<kr::Reference<IPFObjectProxy>> m_writtenInSave;
    std::map<const void*, IPFObjectProxy*> m_objects;
};

template <class T>
IPFObjectProxy* PFObjectProxyManager::bindObject(IPFObjectProxy* proxy, T* object, const Type* type)
{
    IPFObjectProxy* held = nullptr;
    IPFObjectProxy* result = nullptr;
    if (isProxy(object, held) && held) {
        result = getPFObjectProxy(held->getId());
        if (!result)
            result = held;
    } else if (proxy) {
        result = getPFObjectProxy(proxy->getId());
        if (!result) {
            proxy->setId(newProxyId());
            pushProxy(proxy);
            result = proxy;
        }
        result->setStatus(IPFObjectProxy::eUnwritten);
        _pushPFObject(object, result);
    } else {
        kr::Reference<IPFObjectProxy> made(new PFObjectProxy<T>(object, type));
        made->setId(newProxyId());
        pushProxy(made.get());
        result = made.get();
        _pushPFObject(object, result);
        result->setStatus(IPFObjectProxy::eUnwritten);
    }
    result->setPFObject(const_cast<std::remove_const_t<T>*>(object));
    return result;
}

template <class T>
IPFObjectProxy* PFObjectProxyManager::proxyFor(const krString::IString& id, const Type* type)
{
    IPFObjectProxy* result = getPFObjectProxy(id);
    if (!result) {
        kr::Reference<IPFObjectProxy> made(new PFObjectProxy<T>(nullptr, type));
        made->setId(id);
        pushProxy(made.get());
        result = made.get();
    }
    result->setStatus(IPFObjectProxy::eUnloaded);
    return result;
}

}  // namespace epKernel
