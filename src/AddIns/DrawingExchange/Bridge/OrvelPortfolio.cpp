/*
 * Keeps a block of application data inside a drawing as a custom database object and reads it
 * back. The object files its bytes either from its own memory or through a handler that streams
 * them from or to a file, so large data need not be held whole. The handler is one global pointer,
 * which DWGImporter sets just for the length of a read. The class must be registered with the
 * runtime, which the module entry point does on load, before objects can be recognised or opened.
 */
#include "OrvelPortfolio.h"

#include "Base/Packet/Stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace epDWG {

namespace {

// Cached class descriptor; desc fills it on demand and rxUninit clears it, so it does not outlast
// the class.
KtRxClass* g_desc = nullptr;
// Borrowed, not owned: whoever sets it must keep the handler alive and clear it afterwards. While
// it is set, filing bypasses the object's own buffer.
IPortfolioHandler* g_handler = nullptr;

const char kClassName[] = "OrvelPortfolio";
const char kKey[] = "ORVEL_ILLUSTRATION_PORTFOLIO";
const uint32_t kBlock = 4096;

// Besides making objects, the address of this function identifies the class as registered by this
// module; rxInit and rxUninit compare it.
KtRxObject* createPortfolio() { return new OrvelPortfolio; }

// A failed filer step ends the filing with its status.
#define KR_FILE(step)                            \
    do {                                         \
        Ostd::ErrorStatus es_ = (step);          \
        if (es_ != Ostd::eOk)                    \
            return es_;                          \
    } while (0)

}  // namespace

const uint32_t OrvelPortfolio::kCurrentVersionNumber = 1;
// The largest count that still fits the int the streams take.
const uint32_t OrvelPortfolio::kMaxDataSize = 0x7FFFFFFFu;

IPortfolioHandler::~IPortfolioHandler() = default;

ImporterPortfolioHandler::ImporterPortfolioHandler(const krString::IString& fileName)
    : PortfolioHandler(fileName), m_stream(std::make_unique<ioBufferedStreamOutput>())
{
}

ImporterPortfolioHandler::~ImporterPortfolioHandler() { closeStream(); }

void ImporterPortfolioHandler::openStream() { m_stream->openFile(m_fileName); }

// False ends the read in dwgInFields; the count is checked first because the stream takes an int.
bool ImporterPortfolioHandler::writeData(const void* bytes, uint32_t count)
{
    if (!m_stream->isOpen() || count > 0x7FFFFFFFu)
        return false;
    m_stream->writeData(static_cast<const char*>(bytes), static_cast<int>(count));
    return m_stream->good();
}

void ImporterPortfolioHandler::closeStream()
{
    if (m_stream->isOpen())
        m_stream->close();
}

ExporterPortfolioHandler::ExporterPortfolioHandler(const krString::IString& fileName)
    : PortfolioHandler(fileName), m_stream(std::make_unique<ioBufferedStreamInput>())
{
}

ExporterPortfolioHandler::~ExporterPortfolioHandler() { closeStream(); }

void ExporterPortfolioHandler::openStream() { m_stream->openFile(m_fileName); }

// Measures the file by its name, not through the open stream. A size of 0 may mean an empty file
// or a failure, and m_sizeFailed tells the two apart.
uint32_t ExporterPortfolioHandler::getDataSize()
{
    int64_t size = ioBufferedStream::fileSize(m_fileName);
    // An unmeasurable or oversized file cannot promise its count.
    m_sizeFailed = size < 0 || size > static_cast<int64_t>(OrvelPortfolio::kMaxDataSize);
    m_dataSize = m_sizeFailed ? 0 : static_cast<uint32_t>(size);
    return m_dataSize;
}

// Returns 0 for a closed stream, an error and the end of the data alike; dwgOutFields treats each
// as the end and compares the total with the promised count.
int32_t ExporterPortfolioHandler::readData(void* buffer, uint32_t maxCount)
{
    if (!m_stream->isOpen() || maxCount > 0x7FFFFFFFu)
        return 0;
    int n = m_stream->readData(static_cast<char*>(buffer), static_cast<int>(maxCount));
    return n > 0 ? n : 0;
}

void ExporterPortfolioHandler::closeStream()
{
    if (m_stream->isOpen())
        m_stream->close();
}

// ---- the portfolio ---------------------------------------------------------

OrvelPortfolio::OrvelPortfolio() : m_version(kCurrentVersionNumber) {}
OrvelPortfolio::~OrvelPortfolio() { std::free(m_data); }

// Looks the class up again while it is unregistered, so a call made before rxInit does no lasting
// harm.
KtRxClass* OrvelPortfolio::desc()
{
    if (!g_desc)
        g_desc = ktrxLookupClass("ClassDictionary", kClassName);
    return g_desc;
}

// Gives null for a null object, an unregistered class or an object of another class. The result is
// the same object, not a copy, with const removed.
OrvelPortfolio* OrvelPortfolio::cast(const KtRxObject* obj)
{
    if (!obj || !desc() || !obj->isKindOf(desc()))
        return nullptr;
    return static_cast<OrvelPortfolio*>(const_cast<KtRxObject*>(obj));
}

bool OrvelPortfolio::rxInit() { return rxInit(nullptr); }

// Can be called again: a class with this module's creator is simply taken over. One of the same
// name with another creator is refused, because its objects would not be of this type.
bool OrvelPortfolio::rxInit(void (*)(const KtRxClass*, char*&, int))
{
    KtRxClass* found = ktrxLookupClass("ClassDictionary", kClassName);
    if (found && found->creator() == createPortfolio) {
        g_desc = found;
        return true;
    }
    if (found) {
        std::printf("OrvelPortfolio: Class mismatch\n");
        return false;
    }
    g_desc = newKtRxClass(kClassName, "KtDbObject", KtDb::kDHL_1024, 63, 0, createPortfolio, "ORVELPORTFOLIO",
                          "OrvelPortfolioApp |Product Desc: Orvel Illustration Portfolio |Company: Orvel Graphics");
    return g_desc != nullptr;
}

// Removes the class only if this module created it.
void OrvelPortfolio::rxUninit()
{
    if (KtRxClass* c = ktrxLookupClass("ClassDictionary", kClassName))
        if (c->creator() == createPortfolio)
            deleteKtRxClass(c);
    g_desc = nullptr;
}

KtRxClass* OrvelPortfolio::isA() const { return desc(); }

// Lends the internal buffer, which stays valid until the data is replaced, filed in again or the
// object is destroyed. Pass null for data to get the size alone.
Ostd::ErrorStatus OrvelPortfolio::getPortfolioData(const uint8_t** data, uint32_t& size) const
{
    assertReadEnabled();
    if (data)
        *data = m_data;
    size = m_dataSize;
    return Ostd::eOk;
}

// The bytes must not lie in this object's own buffer, which is freed before the copy. With size 0
// the object becomes empty and bytes is not read.
void OrvelPortfolio::setPortfolioData(const void* bytes, uint32_t size)
{
    uint8_t* p = reservePortfolioData(size);
    if (p && size)
        std::memcpy(p, bytes, size);
}

// Drops the old data and returns a new buffer for the caller to fill; its contents are not
// initialised. Null means size 0 or no memory, and then m_dataSize is 0 too. The object owns the
// buffer and releases it with free, so it must come from malloc.
uint8_t* OrvelPortfolio::reservePortfolioData(uint32_t size)
{
    assertWriteEnabled();
    std::free(m_data);
    m_data = size ? static_cast<uint8_t*>(std::malloc(size)) : nullptr;
    m_dataSize = m_data ? size : 0;
    return m_data;
}

void OrvelPortfolio::setPortfolioHandler(IPortfolioHandler* handler) { g_handler = handler; }
IPortfolioHandler* OrvelPortfolio::portfolioHandler() { return g_handler; }

// Writes the base fields, version, byte count, a zero word and then the bytes; dwgInFields depends
// on exactly this order. With a handler set, the count and the bytes come from its file and m_data
// is ignored.
Ostd::ErrorStatus OrvelPortfolio::dwgOutFields(KtDbDwgFiler* filer) const
{
    assertReadEnabled();
    KR_FILE(KtDbObject::dwgOutFields(filer));
    KR_FILE(filer->writeUInt32(kCurrentVersionNumber));
    IPortfolioHandler* handler = g_handler;
    uint32_t n = m_dataSize;
    if (handler) {
        handler->openStream();
        n = handler->getDataSize();
        if (handler->dataSizeFailed()) {
            handler->closeStream();
            return Ostd::eFilerError;
        }
    }
    KR_FILE(filer->writeUInt32(n));
    KR_FILE(filer->writeUInt32(0));
    if (n > 0) {
        if (handler) {
            std::unique_ptr<uint8_t[]> piece(new uint8_t[kBlock]);
            uint32_t done = 0;
            Ostd::ErrorStatus es = Ostd::eOk;
            // Never more than the count promised, and no less.
            while (done < n) {
                // Limits each read to what is still owed: 10000 bytes go out as 4096, 4096 and
                // 1808.
                uint32_t want = n - done < kBlock ? n - done : kBlock;
                int32_t got = handler->readData(piece.get(), want);
                if (got <= 0)
                    break;
                es = filer->writeBytes(piece.get(), static_cast<uint32_t>(got));
                if (es != Ostd::eOk)
                    break;
                done += static_cast<uint32_t>(got);
            }
            handler->closeStream();
            if (es != Ostd::eOk)
                return es;
            // The count is already in the drawing, so a file that turned out shorter than measured
            // must fail here, or a reader would take what follows for portfolio data.
            if (done != n)
                return Ostd::eFilerError;
        } else {
            KR_FILE(filer->writeBytes(m_data, n));
        }
    }
    return filer->filerStatus();
}

// With a handler the bytes go to its file and the object itself stays empty, so its data size is
// then 0.
Ostd::ErrorStatus OrvelPortfolio::dwgInFields(KtDbDwgFiler* filer)
{
    assertWriteEnabled();
    KR_FILE(KtDbObject::dwgInFields(filer));
    KR_FILE(filer->readUInt32(&m_version));
    // A newer layout is turned down before anything past the version is read, and the data held so
    // far is untouched.
    if (m_version > kCurrentVersionNumber)
        return Ostd::eMakeMeProxy;
    // The object may be filed in more than once, so the old buffer goes before a new one is made.
    std::free(m_data);
    m_data = nullptr;
    m_dataSize = 0;
    uint32_t n = 0, reserved = 0;
    KR_FILE(filer->readUInt32(&n));
    KR_FILE(filer->readUInt32(&reserved));
    // The count is checked against the bytes the drawing holds before
    // anything is opened or allocated for it.
    if (n > kMaxDataSize || n > filer->bytesAvailable())
        return Ostd::eFilerError;
    IPortfolioHandler* handler = g_handler;
    if (n > 0) {
        if (handler) {
            handler->openStream();
            handler->setDataSize(n);
            std::unique_ptr<uint8_t[]> piece(new uint8_t[kBlock]);
            uint32_t done = 0;
            while (done < n) {
                uint32_t want = n - done < kBlock ? n - done : kBlock;
                Ostd::ErrorStatus es = filer->readBytes(piece.get(), want);
                if (es != Ostd::eOk) {
                    handler->closeStream();
                    return es;
                }
                if (!handler->writeData(piece.get(), want)) {
                    handler->closeStream();
                    return 2;
                }
                done += want;
            }
            handler->closeStream();
        } else {
            m_data = static_cast<uint8_t*>(std::malloc(n));
            if (!m_data)
                return 6;
            // The buffer already belongs to the object when the read starts, so a failed read does
            // not leak it.
            m_dataSize = n;
            KR_FILE(filer->readBytes(m_data, n));
        }
    }
    return filer->filerStatus();
}

// Returns the open portfolio, which the caller must close, or null. With create set, a missing one
// is added and opened for writing whatever mode says; an existing one is opened in the mode given.
OrvelPortfolio* OrvelPortfolio::openOrvelPortfolio(KtDb::OpenMode mode, KtDbDatabase* db, bool create)
{
    if (!db)
        return nullptr;
    KtDbDictionary* nod = nullptr;
    if (ktdbOpenObject(nod, db->namedObjectsDictionaryId(), create ? KtDb::kForWrite : KtDb::kForRead) != Ostd::eOk)
        return nullptr;
    OrvelPortfolio* result = nullptr;
    KtDbObjectId id;
    Ostd::ErrorStatus es = nod->getAt(kKey, id);
    if (es == Ostd::eOk) {
        KtDbObject* obj = nullptr;
        if (ktdbOpenObject(obj, id, mode) == Ostd::eOk) {
            result = cast(obj);
            // An object of another class stands under the key; it is closed here since the caller
            // gets null and could not close it.
            if (!result)
                obj->close();
        }
    } else if (es == Ostd::eKeyNotFound && create) {
        auto* made = new OrvelPortfolio;
        if (nod->setAt(kKey, made, id) != Ostd::eOk) {
            // Only a refused object is deleted. Once setAt succeeds the database owns it, even if
            // opening it afterwards fails.
            delete made;
        } else {
            KtDbObject* obj = nullptr;
            if (ktdbOpenObject(obj, id, KtDb::kForWrite) == Ostd::eOk)
                result = made;
        }
    }
    nod->close();
    return result;
}

// Finds the id without opening the portfolio; a null id means no database, no dictionary or no
// entry.
KtDbObjectId OrvelPortfolio::portfolio(KtDbDatabase* db)
{
    KtDbObjectId id;
    if (!db)
        return id;
    KtDbDictionary* nod = nullptr;
    if (ktdbOpenObject(nod, db->namedObjectsDictionaryId(), KtDb::kForRead) != Ostd::eOk)
        return id;
    // Resets the id so that a failed lookup returns a null one whatever getAt left in it.
    if (nod->getAt(kKey, id) != Ostd::eOk)
        id = KtDbObjectId();
    nod->close();
    return id;
}

// ---- reading a drawing -----------------------------------------------------------

DWGImporter::~DWGImporter() { delete m_db; }

// The drawing held before is dropped ahead of the read, so after a failed read there is none and
// the data getters return false. A call refused by the first check leaves the earlier drawing in
// place.
bool DWGImporter::import(const krString::IString& path, IPortfolioHandler* handler)
{
    // The host runtime is up once its application services are installed.
    if (!ktdbHostApplicationServices() || path.isEmpty())
        return false;
    delete m_db;
    m_db = nullptr;
    // Set around the read alone: a portfolio filed in meanwhile goes to this handler, or stays in
    // the object's memory when it is null.
    OrvelPortfolio::setPortfolioHandler(handler);
    auto* db = new KtDbDatabase(false);
    Ostd::ErrorStatus es = db->readDwgFile(path.asMultibyte(), 0x40, true, nullptr);
    OrvelPortfolio::setPortfolioHandler(nullptr);
    // Keeps apart a file that ended too soon from other failures, which share the same false
    // result.
    m_endedEarly = es == Ostd::eEndOfFile;
    if (es != Ostd::eOk) {
        std::printf("dwg file open failed result: %d \n", es);
        std::fflush(stdout);
        delete db;
        return false;
    }
    m_db = db;
    return true;
}

bool DWGImporter::getPortfolioDataSize(uint32_t& size) const
{
    if (!m_db)
        return false;
    OrvelPortfolio* p = OrvelPortfolio::openOrvelPortfolio(KtDb::kForRead, m_db, false);
    if (!p)
        return false;
    Ostd::ErrorStatus es = p->getPortfolioData(nullptr, size);
    p->close();
    return es == Ostd::eOk;
}

// Copies at most capacity bytes and returns true even when that cuts the data: 5000 bytes into a
// buffer of 4096 copies 4096. Ask getPortfolioDataSize first to get all of it.
bool DWGImporter::getPortfolioData(void* buffer, uint32_t capacity) const
{
    if (!buffer || !m_db)
        return false;
    OrvelPortfolio* p = OrvelPortfolio::openOrvelPortfolio(KtDb::kForRead, m_db, false);
    if (!p)
        return false;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    p->getPortfolioData(&data, size);
    uint32_t n = size < capacity ? size : capacity;
    if (n && data)
        std::memcpy(buffer, data, n);
    p->close();
    return true;
}

}  // namespace epDWG

// Message 1 sets the module up and message 2 takes it down; others are ignored.
extern "C" int ktrxEntryPoint(int message, void* appId)
{
    if (message == 1) {
        ktrxUnlockApplication(appId);
        ktrxRegisterAppMDIAware(appId);
        if (!epDWG::OrvelPortfolio::rxInit())
            return 3;  // the load fails; the host goes on
        // The check keeps a repeated load from registering the service twice.
        if (!ktrxServiceIsRegistered("OrvelPortfolio"))
            ktrxRegisterService("OrvelPortfolio");
        // Must follow rxInit, so that the new class is part of the hierarchy being built.
        ktrxBuildClassHierarchy();
    } else if (message == 2) {
        // The removed service object is passed to the caller, which has to delete it; deleting
        // null does nothing.
        delete ktrxRemoveService("OrvelPortfolio");
        epDWG::OrvelPortfolio::rxUninit();
    }
    return 0;
}
