#include "KtDb.h"
#include "KtDbDxf.h"

#include <cerrno>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unistd.h>

namespace {

struct ClassRegistry {
    std::map<std::string, std::unique_ptr<KtRxClass>> byName;
};

ClassRegistry& registry()
{
    static ClassRegistry r;
    return r;
}

}  // namespace

KtRxClass* ktrxBuiltinClass(const char* name, KtRxClass* parent, KtRxClass::Creator creator, const char* dxfName)
{
    auto& slot = registry().byName[name];
    if (!slot) {
        slot = std::make_unique<KtRxClass>();
        slot->m_name = name;
        slot->m_parent = parent;
        slot->m_creator = creator;
        slot->m_dxfName = dxfName ? dxfName : "";
    }
    return slot.get();
}

namespace {

KtRxClass* builtin(const char* name, KtRxClass* parent, KtRxClass::Creator creator)
{
    return ktrxBuiltinClass(name, parent, creator, nullptr);
}

std::set<const void*>& liveObjects()
{
    static std::set<const void*> s;
    return s;
}

KtRxAbortHandler g_abortHandler = nullptr;
std::string g_sharingViolationPath;
KtDbHostApplicationServices* g_services = nullptr;
bool g_modelerStarted = false;

}  // namespace

// ---- classes ----------------------------------------------------------------

bool KtRxClass::isDerivedFrom(const KtRxClass* other) const
{
    for (const KtRxClass* c = this; c; c = c->m_parent)
        if (c == other)
            return true;
    return false;
}

KtRxClass* newKtRxClass(const char* name, const char* parent, int dwgVersion, int maintVersion,
                        int proxyFlags, KtRxClass::Creator creator, const char* dxfName,
                        const char* appName)
{
    if (!name || !*name)
        return nullptr;
    KtRxClass* par = parent ? ktrxLookupClass("ClassDictionary", parent) : nullptr;
    auto& slot = registry().byName[name];
    if (slot) {
        // The same class again is accepted; another under its name is not.
        bool same = slot->m_parent == par && slot->m_creator == creator &&
                    slot->m_dxfName == (dxfName ? dxfName : "");
        if (!same)
            ktrx_abort("Class mismatch");
        return slot.get();
    }
    slot = std::make_unique<KtRxClass>();
    slot->m_name = name;
    slot->m_parent = par;
    slot->m_dwgVersion = dwgVersion;
    slot->m_maintVersion = maintVersion;
    slot->m_proxyFlags = proxyFlags;
    slot->m_creator = creator;
    slot->m_dxfName = dxfName ? dxfName : "";
    slot->m_appName = appName ? appName : "";
    slot->m_custom = true;
    return slot.get();
}

void deleteKtRxClass(KtRxClass* cls)
{
    if (!cls || !cls->m_custom)
        return;
    auto& byName = registry().byName;
    auto it = byName.find(cls->m_name);
    if (it != byName.end() && it->second.get() == cls)
        byName.erase(it);
}

void ktrxBuildClassHierarchy() {}

KtRxClass* ktrxLookupClass(const char* dictionary, const char* name)
{
    if (!dictionary || std::string(dictionary) != "ClassDictionary" || !name)
        return nullptr;
    // The built-in classes exist from the first look-up on.
    KtDbEntity::desc();
    KtDbDictionary::desc();
    KtDbLayerTableRecord::desc();
    auto& byName = registry().byName;
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second.get();
}

KtRxClass* ktrxClassByDxfName(const char* dxfName)
{
    if (!dxfName || !*dxfName)
        return nullptr;
    for (auto& [n, c] : registry().byName)
        if (c->m_custom && c->m_dxfName == dxfName)
            return c.get();
    return nullptr;
}

void ktrxSetAbortHandler(KtRxAbortHandler handler) { g_abortHandler = handler; }

void ktrx_abort(const char* message)
{
    if (g_abortHandler)
        g_abortHandler(message);
    std::fprintf(stderr, "fatal: %s\n", message);
    std::abort();
}

KtRxObject::~KtRxObject() = default;

bool KtRxObject::isKindOf(const KtRxClass* cls) const
{
    const KtRxClass* mine = isA();
    return mine && cls && mine->isDerivedFrom(cls);
}

KtDbDwgFiler::~KtDbDwgFiler() = default;

// ---- objects -------------------------------------------------------------------

const KtDbObjectId KtDbObjectId::kNull;

bool KtDbObjectId::operator<(const KtDbObjectId& o) const
{
    if (m_db != o.m_db)
        return std::less<const KtDbDatabase*>()(m_db, o.m_db);
    return m_handle < o.m_handle;
}

KtDbObject::KtDbObject() { liveObjects().insert(this); }
KtDbObject::~KtDbObject() { liveObjects().erase(this); }

bool KtDbObject::isLive(const void* p) { return p && liveObjects().count(p) != 0; }

KtRxClass* KtDbObject::desc() { return builtin("KtDbObject", nullptr, nullptr); }
KtRxClass* KtDbObject::isA() const { return desc(); }

Ostd::ErrorStatus KtDbObject::erase(bool erasing)
{
    if (!isWriteEnabled())
        return Ostd::eNotOpenForWrite;
    m_erased = erasing;
    return Ostd::eOk;
}

Ostd::ErrorStatus KtDbObject::upgradeOpen()
{
    if (m_openMode < 0)
        return Ostd::eNotApplicable;
    m_openMode = KtDb::kForWrite;
    return Ostd::eOk;
}

void KtDbObject::assertReadEnabled() const
{
    // Objects outside a database are always usable.
    if (!m_id.isNull() && m_openMode < 0)
        ktrx_abort("object not open for read");
}

void KtDbObject::assertWriteEnabled(bool, bool)
{
    if (!m_id.isNull() && m_openMode != KtDb::kForWrite)
        ktrx_abort("object not open for write");
}

Ostd::ErrorStatus KtDbObject::close()
{
    if (m_id.isNull()) {
        delete this;
        return Ostd::eOk;
    }
    if (m_openCount > 0 && --m_openCount == 0)
        m_openMode = -1;
    return Ostd::eOk;
}

Ostd::ErrorStatus KtDbObject::dwgInFields(KtDbDwgFiler* filer) { return filer->filerStatus(); }
Ostd::ErrorStatus KtDbObject::dwgOutFields(KtDbDwgFiler* filer) const { return filer->filerStatus(); }
Ostd::ErrorStatus KtDbObject::subSetAttributes(void*) const { return 0; }

void KtCmColor::setRGB(uint8_t r, uint8_t g, uint8_t b)
{
    method = kByColor;
    red = r;
    green = g;
    blue = b;
}

void KtCmColor::setColorIndex(int aci)
{
    method = aci == 256 ? kByLayer : (aci == 0 ? kByBlock : kByACI);
    index = aci;
}

bool KtCmColor::operator==(const KtCmColor& c) const
{
    if (method != c.method)
        return false;
    if (method == kByColor)
        return red == c.red && green == c.green && blue == c.blue;
    return method != kByACI || index == c.index;
}

KtRxClass* KtDbEntity::desc() { return builtin("KtDbEntity", KtDbObject::desc(), nullptr); }
KtRxClass* KtDbEntity::isA() const { return desc(); }

Ostd::ErrorStatus KtDbEntity::setLayer(const KtDbObjectId& layer)
{
    m_layer = layer;
    return Ostd::eOk;
}

bool KtDbEntity::subWorldDraw(KtGiWorldDraw*) { return true; }
void KtDbEntity::subViewportDraw(KtGiViewportDraw*) {}
uint32_t KtDbEntity::subViewportDrawLogicalFlags(KtGiViewportDraw*) { return 0; }

Ostd::ErrorStatus KtDbEntity::subGetGripPoints(KtDbGripDataPtrArray&, double, int, const KtGeVector3d&, int) const
{
    return Ostd::eNotApplicable;
}

Ostd::ErrorStatus KtDbEntity::subGetGripPoints(KtGePoint3dArray&, KtDbIntArray&, KtDbIntArray&) const
{
    return Ostd::eOk;
}

Ostd::ErrorStatus KtDbEntity::subMoveGripPointsAt(const KtDbVoidPtrArray&, const KtGeVector3d&, int)
{
    return Ostd::eOk;
}

Ostd::ErrorStatus KtDbEntity::subMoveGripPointsAt(const KtDbIntArray&, const KtGeVector3d&)
{
    return Ostd::eOk;
}

Ostd::ErrorStatus ktdbOpenObject(KtDbObject*& obj, const KtDbObjectId& id, KtDb::OpenMode mode, bool openErased)
{
    obj = nullptr;
    if (id.isNull())
        return Ostd::eInvalidInput;
    KtDbObject* o = id.database()->objectAt(id.handle());
    if (!o)
        return Ostd::eKeyNotFound;
    if (o->m_erased && !openErased)
        return Ostd::eWasErased;
    if (o->m_openCount == 0 || mode == KtDb::kForWrite)
        o->m_openMode = mode == KtDb::kForWrite ? KtDb::kForWrite
                                                : (o->m_openCount == 0 ? KtDb::kForRead : o->m_openMode);
    ++o->m_openCount;
    obj = o;
    return Ostd::eOk;
}

// ---- dictionaries and layers ----------------------------------------------------

KtRxClass* KtDbDictionary::desc()
{
    return builtin("KtDbDictionary", KtDbObject::desc(), []() -> KtRxObject* { return new KtDbDictionary; });
}
KtRxClass* KtDbDictionary::isA() const { return desc(); }
KtDbDictionary::~KtDbDictionary() = default;

Ostd::ErrorStatus KtDbDictionary::getAt(const std::string& key, KtDbObjectId& id) const
{
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        id = KtDbObjectId();
        return Ostd::eKeyNotFound;
    }
    id = KtDbObjectId(database(), it->second);
    return Ostd::eOk;
}

Ostd::ErrorStatus KtDbDictionary::setAt(const std::string& key, KtDbObject* obj, KtDbObjectId& id)
{
    if (!obj || key.empty() || !database())
        return Ostd::eInvalidInput;
    if (!isWriteEnabled())
        return Ostd::eNotOpenForWrite;
    if (m_entries.count(key))
        return Ostd::eDuplicateKey;
    Ostd::ErrorStatus es = database()->addObject(obj, id, objectId());
    if (es != Ostd::eOk)
        return es;
    m_entries[key] = id.handle();
    return Ostd::eOk;
}

Ostd::ErrorStatus KtDbDictionary::remove(const std::string& key)
{
    if (!isWriteEnabled())
        return Ostd::eNotOpenForWrite;
    return m_entries.erase(key) ? Ostd::eOk : Ostd::eKeyNotFound;
}

KtRxClass* KtDbLayerTableRecord::desc()
{
    return builtin("KtDbLayerTableRecord", KtDbObject::desc(),
                   []() -> KtRxObject* { return new KtDbLayerTableRecord; });
}
KtRxClass* KtDbLayerTableRecord::isA() const { return desc(); }

// ---- database ----------------------------------------------------------------------

KtDbDatabase::KtDbDatabase(bool buildDefaultDrawing)
{
    if (buildDefaultDrawing)
        KtDbDxfIO::buildDefault(*this);
}

KtDbDatabase::~KtDbDatabase() { clear(); }

void KtDbDatabase::clear()
{
    m_modelSpace.clear();
    m_foreign.clear();
    m_objects.clear();
    m_nod = m_layerZero = 0;
    m_blocks.clear();
    m_userBlocks.clear();
    m_layoutDict = m_currentLayout = m_currentLayer = 0;
    m_nextHandle = 0x30;
}

KtDbObject* KtDbDatabase::objectAt(KtDbHandle h) const
{
    auto it = m_objects.find(h);
    return it == m_objects.end() ? nullptr : it->second.get();
}

KtDbObjectId KtDbDatabase::namedObjectsDictionaryId() const
{
    return m_nod ? KtDbObjectId(const_cast<KtDbDatabase*>(this), m_nod) : KtDbObjectId();
}

KtDbObjectId KtDbDatabase::layerZeroId() const
{
    return m_layerZero ? KtDbObjectId(const_cast<KtDbDatabase*>(this), m_layerZero) : KtDbObjectId();
}

KtDbObjectId KtDbDatabase::modelSpaceId() const
{
    return m_blocks.empty() ? KtDbObjectId() : KtDbObjectId(const_cast<KtDbDatabase*>(this), m_blocks.front());
}

Ostd::ErrorStatus KtDbDatabase::addObject(KtDbObject* obj, KtDbObjectId& id, const KtDbObjectId& owner)
{
    if (!obj || !obj->m_id.isNull())
        return Ostd::eInvalidInput;
    KtDbHandle h = newHandle();
    obj->m_id = KtDbObjectId(this, h);
    obj->m_owner = owner;
    m_objects[h].reset(obj);
    id = obj->m_id;
    return Ostd::eOk;
}

Ostd::ErrorStatus KtDbDatabase::appendToModelSpace(KtDbEntity* ent, KtDbObjectId& id)
{
    if (!ent)
        return Ostd::eInvalidInput;
    if (ent->layerId().isNull())
        ent->setLayer(layerZeroId());
    Ostd::ErrorStatus es = addObject(ent, id, modelSpaceId());
    if (es == Ostd::eOk)
        m_modelSpace.push_back(id.handle());
    return es;
}

Ostd::ErrorStatus KtDbDatabase::addLayer(KtDbLayerTableRecord* layer, KtDbObjectId& id)
{
    if (!layer || layer->name.empty())
        return Ostd::eInvalidInput;
    KtDbObjectId existing;
    if (getLayer(layer->name, existing) == Ostd::eOk)
        return Ostd::eDuplicateKey;
    return addObject(layer, id);
}

Ostd::ErrorStatus KtDbDatabase::getLayer(const std::string& name, KtDbObjectId& id) const
{
    for (const KtDbLayerTableRecord* l : recordsOf<KtDbLayerTableRecord>())
        if (l->name == name) {
            id = l->objectId();
            return Ostd::eOk;
        }
    id = KtDbObjectId();
    return Ostd::eKeyNotFound;
}

std::vector<KtDbObjectId> KtDbDatabase::modelSpaceEntities() const
{
    std::vector<KtDbObjectId> out;
    for (KtDbHandle h : m_modelSpace) {
        KtDbObject* o = objectAt(h);
        if (o && !o->isErased())
            out.emplace_back(const_cast<KtDbDatabase*>(this), h);
    }
    return out;
}

Ostd::ErrorStatus KtDbDatabase::setThumbnailBitmap(const void* bitmap, size_t size)
{
    if (!bitmap && size)
        return Ostd::eInvalidInput;
    if (size > 0x7FFFFFFFu)
        return Ostd::eInvalidInput;
    const auto* p = static_cast<const uint8_t*>(bitmap);
    m_thumbnail.assign(p, p + size);
    return Ostd::eOk;
}

size_t KtDbDatabase::foreignEntityCount() const { return m_foreign.size(); }

Ostd::ErrorStatus KtDbDatabase::readDwgFile(const char* path, int, bool, const char*)
{
    if (!path)
        return Ostd::eInvalidInput;
    if (!g_sharingViolationPath.empty() && g_sharingViolationPath == path)
        return Ostd::eSharingViolation;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return Ostd::eFileNotFound;
    std::string data;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad)
        return Ostd::eFilerError;
    return readDxfText(data.data(), data.size());
}

Ostd::ErrorStatus KtDbDatabase::readDxfText(const char* data, size_t size)
{
    KtDbDatabase fresh(false);
    Ostd::ErrorStatus es = KtDbDxfIO::read(fresh, data, size);
    if (es != Ostd::eOk)
        return es;
    // Ids of the read objects name this database from now on.
    clear();
    m_objects.swap(fresh.m_objects);
    for (auto& [h, o] : m_objects) {
        o->m_id = KtDbObjectId(this, h);
        if (!o->m_owner.isNull())
            o->m_owner = KtDbObjectId(this, o->m_owner.handle());
        if (o->isKindOf(KtDbEntity::desc())) {
            auto* e = static_cast<KtDbEntity*>(o.get());
            if (!e->layerId().isNull())
                e->setLayer(KtDbObjectId(this, e->layerId().handle()));
        }
    }
    KtDbDxfIO::rebindDrawing(*this);
    m_modelSpace.swap(fresh.m_modelSpace);
    m_foreign.swap(fresh.m_foreign);
    m_nod = fresh.m_nod;
    m_layerZero = fresh.m_layerZero;
    m_blocks.swap(fresh.m_blocks);
    m_userBlocks.swap(fresh.m_userBlocks);
    m_activeViewDirection = fresh.m_activeViewDirection;
    m_activeViewTwist = fresh.m_activeViewTwist;
    m_layoutDict = fresh.m_layoutDict;
    m_currentLayer = fresh.m_currentLayer;
    m_currentLayout = fresh.m_currentLayout;
    m_measurement = fresh.m_measurement;
    m_lunits = fresh.m_lunits;
    m_lwdisplay = fresh.m_lwdisplay;
    m_activeCircleSides = fresh.m_activeCircleSides;
    m_nextHandle = fresh.m_nextHandle;
    m_insunits = fresh.m_insunits;
    m_thumbnail.swap(fresh.m_thumbnail);
    m_fileVersion = fresh.m_fileVersion;
    return Ostd::eOk;
}

Ostd::ErrorStatus KtDbDatabase::writeDxfText(std::string& out, KtDb::DwgVersion version) const
{
    return KtDbDxfIO::write(*this, out, version);
}

Ostd::ErrorStatus KtDbDatabase::saveAs(const char* path, KtDb::DwgVersion version)
{
    if (!path || !*path)
        return Ostd::eInvalidInput;
    if (!g_sharingViolationPath.empty() && g_sharingViolationPath == path)
        return Ostd::eSharingViolation;
    if (!ktdxfVersionName(version))
        return Ostd::eInvalidInput;
    std::string tmp = std::string(path) + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0)
        return Ostd::eFileWriteError;
    // The text goes to the temporary as it is made.
    std::string buffer;
    errno = 0;
    Ostd::ErrorStatus es = KtDbDxfIO::write(*this, buffer, version, fd);
    bool ok = es == Ostd::eOk && ::fsync(fd) == 0;
    int why = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = errno;
    }
    if (ok && std::rename(tmp.c_str(), path) != 0) {
        ok = false;
        why = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        // The caller learns the system's reason of the failed write.
        errno = why;
        return es != Ostd::eOk ? es : Ostd::eFileWriteError;
    }
    m_fileVersion = version;
    return Ostd::eOk;
}

// ---- runtime ---------------------------------------------------------------------

KtDbHostApplicationServices::KtDbHostApplicationServices(int) {}

std::string ktdbUtf8(const char16_t* text)
{
    std::string out;
    for (const char16_t* p = text; p && *p; ++p) {
        uint32_t c = *p;
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string ktdbUtf16(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        uint32_t c = b;
        size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (n > 1) {
            c = b & (0xFF >> (n + 1));
            for (size_t k = 1; k < n && i + k < text.size(); ++k)
                c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += n;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

Ostd::ErrorStatus KtDbHostApplicationServices::findFile(char16_t* out, int bufferLength, const char16_t* fileName,
                                                        KtDbDatabase*, int)
{
    std::string path = ktdbUtf8(fileName);
    size_t units = std::char_traits<char16_t>::length(fileName ? fileName : u"");
    if (path.empty() || !out || units + 1 > static_cast<size_t>(bufferLength < 0 ? 0 : bufferLength) ||
        access(path.c_str(), F_OK) != 0)
        return Ostd::eFileNotFound;
    std::char_traits<char16_t>::copy(out, fileName, units + 1);
    return Ostd::eOk;
}

Ostd::ErrorStatus KtDbHostApplicationServices::getRoamableRootFolder(const char16_t*& folder)
{
    folder = u"/tmp/";
    return Ostd::eOk;
}

Ostd::ErrorStatus KtDbHostApplicationServices::getLocalRootFolder(const char16_t*& folder)
{
    return getRoamableRootFolder(folder);
}

bool KtDbHostApplicationServices::loadApp(const char16_t* appName, int, bool printit, bool asCmd)
{
    return ktrxLoadModule(ktdbUtf8(appName).c_str(), printit, asCmd);
}

KtDbHostApplicationServices::~KtDbHostApplicationServices()
{
    if (g_services == this)
        g_services = nullptr;
}

Ostd::ErrorStatus ktdbSetHostApplicationServices(KtDbHostApplicationServices* services)
{
    g_services = services;
    return Ostd::eOk;
}

KtDbHostApplicationServices* ktdbHostApplicationServices() { return g_services; }

Ostd::ErrorStatus ktdbValidateSetup(int)
{
    g_modelerStarted = true;
    return g_services ? Ostd::eOk : Ostd::eNotApplicable;
}

void ktdbCleanUp() { g_modelerStarted = false; }
bool ktdbIsModelerStarted() { return g_modelerStarted; }
void ktdbModelerEnd() { g_modelerStarted = false; }

namespace {
std::map<std::string, void*>& loadedModules()
{
    static std::map<std::string, void*> m;
    return m;
}
using EntryPoint = int (*)(int, void*);
}  // namespace

bool ktrxLoadModule(const char* path, bool, bool)
{
    if (!path)
        return false;
    auto& mods = loadedModules();
    if (mods.count(path))
        return true;
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return false;
    auto entry = reinterpret_cast<EntryPoint>(dlsym(lib, "ktrxEntryPoint"));
    if (!entry || entry(1, nullptr) != 0) {
        dlclose(lib);
        return false;
    }
    mods[path] = lib;
    return true;
}

bool ktrxUnloadModule(const char* path, bool)
{
    auto& mods = loadedModules();
    auto it = path ? mods.find(path) : mods.end();
    if (it == mods.end())
        return false;
    auto entry = reinterpret_cast<EntryPoint>(dlsym(it->second, "ktrxEntryPoint"));
    if (entry)
        entry(2, nullptr);
    dlclose(it->second);
    mods.erase(it);
    return true;
}

void ktdbTestSetSharingViolationPath(const char* path) { g_sharingViolationPath = path ? path : ""; }

// ---- runtime services ------------------------------------------------------------

namespace {
class KtRxService : public KtRxObject {
public:
    static KtRxClass* desc() { return builtin("KtRxService", nullptr, nullptr); }
    KtRxClass* isA() const override { return desc(); }
};

std::map<std::string, std::unique_ptr<KtRxObject>>& services()
{
    static std::map<std::string, std::unique_ptr<KtRxObject>> s;
    return s;
}
}  // namespace

KtRxObject* ktrxRegisterService(const char* name)
{
    if (!name)
        return nullptr;
    auto& slot = services()[name];
    if (!slot)
        slot = std::make_unique<KtRxService>();
    return slot.get();
}

bool ktrxServiceIsRegistered(const char* name) { return name && services().count(name) != 0; }

KtRxObject* ktrxRemoveService(const char* name)
{
    auto it = name ? services().find(name) : services().end();
    if (it == services().end())
        return nullptr;
    KtRxObject* o = it->second.release();
    services().erase(it);
    return o;
}

bool ktrxUnlockApplication(void*) { return true; }
bool ktrxRegisterAppMDIAware(void*) { return true; }
