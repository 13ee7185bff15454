#pragma once
// Database side of the CAD host: statuses, run-time classes, objects and
// entities, typed filing, dictionaries, layers and the drawing database, whose
// file is ASCII DXF.
#include "KtGe.h"
#include "ktdb_export.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ostd {
using ErrorStatus = int32_t;
constexpr ErrorStatus eOk = 0;
constexpr ErrorStatus eInvalidInput = 5;
constexpr ErrorStatus eEndOfFile = 8;
constexpr ErrorStatus eNotOpenForWrite = 20;
constexpr ErrorStatus eKeyNotFound = 22;
constexpr ErrorStatus eDuplicateKey = 30;
constexpr ErrorStatus eNotThatKindOfClass = 49;
constexpr ErrorStatus eBadDxfFile = 62;
constexpr ErrorStatus eFileNotFound = 76;
constexpr ErrorStatus eWasErased = 82;
constexpr ErrorStatus eFilerError = 90;
constexpr ErrorStatus eFileWriteError = 91;
constexpr ErrorStatus eNotApplicable = 99;
constexpr ErrorStatus eInvalidExtents = 97;
constexpr ErrorStatus eMakeMeProxy = 301;  // a newer filing version than this class reads
constexpr ErrorStatus eSharingViolation = 433;
constexpr ErrorStatus eRegappIdNotFound = 118;
}  // namespace Ostd

class KtRxObject;
class KtDbObject;
class KtDbDatabase;

// ---- run-time classes --------------------------------------------------

class KTDB_API KtRxClass {
public:
    using Creator = KtRxObject* (*)();
    const char* name() const { return m_name.c_str(); }
    const char* dxfName() const { return m_dxfName.c_str(); }
    const char* appName() const { return m_appName.c_str(); }
    KtRxClass* myParent() const { return m_parent; }
    int dwgVersion() const { return m_dwgVersion; }
    int maintenanceVersion() const { return m_maintVersion; }
    int proxyFlags() const { return m_proxyFlags; }
    Creator creator() const { return m_creator; }
    bool isDerivedFrom(const KtRxClass* other) const;
    KtRxObject* create() const { return m_creator ? m_creator() : nullptr; }

    std::string m_name, m_dxfName, m_appName;
    KtRxClass* m_parent = nullptr;
    int m_dwgVersion = 0, m_maintVersion = 0, m_proxyFlags = 0;
    Creator m_creator = nullptr;
    bool m_custom = false;
};

// Registers a class under its name; a different class already registered
// under that name is a fatal mismatch (ktrx_abort), the same one is returned.
KTDB_API KtRxClass* newKtRxClass(const char* name, const char* parent, int dwgVersion,
                                 int maintVersion, int proxyFlags, KtRxClass::Creator creator,
                                 const char* dxfName, const char* appName);
KTDB_API void deleteKtRxClass(KtRxClass* cls);
// A class of the runtime itself (not custom); dxfName names its DXF entity.
KTDB_API KtRxClass* ktrxBuiltinClass(const char* name, KtRxClass* parent, KtRxClass::Creator creator,
                                     const char* dxfName);
KTDB_API void ktrxBuildClassHierarchy();
// Looks a class up in the dictionary of that name ("ClassDictionary"); null
// when absent.
KTDB_API KtRxClass* ktrxLookupClass(const char* dictionary, const char* name);
KTDB_API KtRxClass* ktrxClassByDxfName(const char* dxfName);
// The host's fatal abort. Tests install a handler that throws instead.
using KtRxAbortHandler = void (*)(const char* message);
KTDB_API void ktrxSetAbortHandler(KtRxAbortHandler handler);
[[noreturn]] KTDB_API void ktrx_abort(const char* message);

class KTDB_API KtRxObject {
public:
    virtual ~KtRxObject();
    virtual KtRxClass* isA() const = 0;
    bool isKindOf(const KtRxClass* cls) const;
};

// ---- filing --------------------------------------------------------------

// Typed items read and written in sequence. The DXF filer maps unsigned
// 32-bit integers to group 90, signed ones to 91, byte blocks to 310 groups of
// at most 127 bytes, booleans to 290, points to 10/20/30, vectors to
// 11/21/31, reals to 40 and texts to 1.
class KTDB_API KtDbDwgFiler {
public:
    virtual ~KtDbDwgFiler();
    virtual Ostd::ErrorStatus filerStatus() const = 0;
    virtual bool isReading() const = 0;
    virtual Ostd::ErrorStatus writeUInt32(uint32_t v) = 0;
    virtual Ostd::ErrorStatus writeInt32(int32_t v) = 0;
    virtual Ostd::ErrorStatus writeBytes(const void* data, uint32_t size) = 0;
    virtual Ostd::ErrorStatus writeBool(bool v) = 0;
    virtual Ostd::ErrorStatus writePoint3d(const KtGePoint3d& p) = 0;
    virtual Ostd::ErrorStatus writeVector3d(const KtGeVector3d& v) = 0;
    virtual Ostd::ErrorStatus writeDouble(double v) = 0;
    virtual Ostd::ErrorStatus writeString(const std::string& s) = 0;
    // A read past the last item answers eEndOfFile and leaves the filer's
    // status alone, so optional trailing items can be tested for.
    virtual Ostd::ErrorStatus readUInt32(uint32_t* v) = 0;
    virtual Ostd::ErrorStatus readInt32(int32_t* v) = 0;
    virtual Ostd::ErrorStatus readBytes(void* data, uint32_t size) = 0;
    virtual Ostd::ErrorStatus readBool(bool* v) = 0;
    virtual Ostd::ErrorStatus readPoint3d(KtGePoint3d* p) = 0;
    virtual Ostd::ErrorStatus readVector3d(KtGeVector3d* v) = 0;
    virtual Ostd::ErrorStatus readDouble(double* v) = 0;
    virtual Ostd::ErrorStatus readString(std::string* s) = 0;
    // Byte-block items still unread, counted before the first read; bounds
    // what a reader may ask for.
    virtual uint64_t bytesAvailable() const = 0;
};

// ---- identifiers and objects --------------------------------------------

using KtDbHandle = uint64_t;

class KTDB_API KtDbObjectId {
public:
    KtDbObjectId() = default;
    KtDbObjectId(KtDbDatabase* db, KtDbHandle h) : m_db(db), m_handle(h) {}
    static const KtDbObjectId kNull;
    bool isNull() const { return m_handle == 0 || m_db == nullptr; }
    KtDbHandle handle() const { return m_handle; }
    KtDbDatabase* database() const { return m_db; }
    bool operator==(const KtDbObjectId& o) const { return m_db == o.m_db && m_handle == o.m_handle; }
    bool operator!=(const KtDbObjectId& o) const { return !(*this == o); }
    bool operator<(const KtDbObjectId& o) const;

private:
    KtDbDatabase* m_db = nullptr;
    KtDbHandle m_handle = 0;
};

// Result buffers: a linked chain of typed values (system variables,
// extended entity data with group codes 1000 and up). Strings are malloc'd
// and freed with the chain by ktutRelRb.
struct resbuf {
    resbuf* rbnext = nullptr;
    short restype = 0;
    union {
        double rreal;
        double rpoint[3];
        short rint;
        int32_t rlong;
        char* rstring;
    } resval{};
};

KTDB_API resbuf* ktutNewRb(int type);
KTDB_API int ktutRelRb(resbuf* rb);
// Whether a buffer of that type holds a string.
KTDB_API bool ktutIsTextType(int type);

// One extended-data item as the drawing keeps it.
struct KtDbXDataItem {
    int code = 0;
    std::string text;
    double real[3] = {0, 0, 0};
    int32_t integer = 0;
};

namespace KtDb {
enum OpenMode { kForRead = 0, kForWrite = 1, kForNotify = 2 };
enum DwgVersion { kDHL_1015 = 23, kDHL_1018 = 25, kDHL_1021 = 27, kDHL_1024 = 29, kDHL_CURRENT = kDHL_1024 };
}  // namespace KtDb

class KTDB_API KtDbObject : public KtRxObject {
public:
    KtDbObject();
    ~KtDbObject() override;
    static KtRxClass* desc();
    KtRxClass* isA() const override;

    KtDbObjectId objectId() const { return m_id; }
    KtDbObjectId ownerId() const { return m_owner; }
    void setOwnerId(const KtDbObjectId& id) { m_owner = id; }
    KtDbDatabase* database() const { return m_id.database(); }
    bool isErased() const { return m_erased; }
    Ostd::ErrorStatus erase(bool erasing = true);
    bool isReadEnabled() const { return m_openMode >= 0; }
    bool isWriteEnabled() const { return m_openMode == KtDb::kForWrite; }
    // Open for writing now (the object must be open).
    Ostd::ErrorStatus upgradeOpen();
    void assertReadEnabled() const;
    void assertWriteEnabled(bool autoUndo = true, bool recordModified = true);
    void disableUndoRecording(bool disable) { m_undoOff = disable; }
    bool isUndoRecordingDisabled() const { return m_undoOff; }
    // Ends an open; an object that belongs to no database is deleted.
    Ostd::ErrorStatus close();

    virtual Ostd::ErrorStatus dwgInFields(KtDbDwgFiler* filer);
    virtual Ostd::ErrorStatus dwgOutFields(KtDbDwgFiler* filer) const;
    // A copy that belongs to no database; null for classes that cannot.
    virtual KtDbObject* clone() const { return nullptr; }
    virtual Ostd::ErrorStatus subSetAttributes(void* traits) const;

    // Extended data: the chain starts with a 1001 item naming a registered
    // application; the object keeps a copy, and items of an application
    // given again replace its earlier ones.
    Ostd::ErrorStatus setXData(const resbuf* chain);
    const std::vector<KtDbXDataItem>& xdata() const { return m_xdata; }

    // Whether p is a live object of this process.
    static bool isLive(const void* p);

private:
    friend class KtDbDatabase;
    friend class KtDbDxfIO;
    friend Ostd::ErrorStatus ktdbOpenObject(KtDbObject*&, const KtDbObjectId&, KtDb::OpenMode, bool);
    KtDbObjectId m_id, m_owner;
    int m_openMode = -1;
    int m_openCount = 0;
    bool m_erased = false;
    bool m_undoOff = false;
    std::vector<KtDbXDataItem> m_xdata;
};

struct KTDB_API KtCmColor {
    enum Method { kByLayer = 192, kByBlock = 193, kByColor = 194, kByACI = 195 };
    int method = kByLayer;
    int index = 256;
    uint8_t red = 0, green = 0, blue = 0;
    void setRGB(uint8_t r, uint8_t g, uint8_t b);
    void setColorIndex(int aci);
    bool operator==(const KtCmColor& c) const;
};

class KtGiWorldDraw;
class KtGiViewportDraw;
class KtDbGripData;
using KtDbGripDataPtrArray = std::vector<KtDbGripData*>;
using KtDbVoidPtrArray = std::vector<void*>;
using KtGePoint3dArray = std::vector<KtGePoint3d>;
using KtDbIntArray = std::vector<int>;

class KTDB_API KtDbEntity : public KtDbObject {
public:
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    KtDbObjectId layerId() const { return m_layer; }
    Ostd::ErrorStatus setLayer(const KtDbObjectId& layer);
    const KtCmColor& color() const { return m_color; }
    void setColor(const KtCmColor& c) { m_color = c; }
    const std::string& linetype() const { return m_linetype; }
    void setLinetype(const std::string& name) { m_linetype = name; }
    int lineWeight() const { return m_lineWeight; }
    void setLineWeight(int w) { m_lineWeight = w; }
    bool visibility() const { return m_visible; }
    void setVisibility(bool v) { m_visible = v; }
    // The block record that holds the entity (null before it is appended).
    KtDbObjectId blockId() const { return ownerId(); }
    // The DXF group codes of the entity's own subclasses; false when the
    // class has no DXF form of its own.
    virtual bool dxfOutGeometry(std::vector<std::pair<int, std::string>>& tags) const;
    // Takes the geometry groups read back (from the class's subclass marker
    // on); false when they make no entity of this class.
    virtual bool dxfInGeometry(const std::vector<std::pair<int, std::string>>& tags);
    // The world box of the entity; eInvalidExtents for classes without one.
    virtual Ostd::ErrorStatus getGeomExtents(KtGePoint3d& min, KtGePoint3d& max) const;

    virtual bool subWorldDraw(KtGiWorldDraw* wd);
    virtual void subViewportDraw(KtGiViewportDraw* vd);
    virtual uint32_t subViewportDrawLogicalFlags(KtGiViewportDraw* vd);
    virtual Ostd::ErrorStatus subGetGripPoints(KtDbGripDataPtrArray& grips, double viewUnitSize,
                                               int gripSize, const KtGeVector3d& viewDir, int flags) const;
    virtual Ostd::ErrorStatus subGetGripPoints(KtGePoint3dArray& points, KtDbIntArray& osnapModes,
                                               KtDbIntArray& geomIds) const;
    virtual Ostd::ErrorStatus subMoveGripPointsAt(const KtDbVoidPtrArray& appData,
                                                  const KtGeVector3d& offset, int flags);
    virtual Ostd::ErrorStatus subMoveGripPointsAt(const KtDbIntArray& indices, const KtGeVector3d& offset);

private:
    KtDbObjectId m_layer;
    KtCmColor m_color;
    std::string m_linetype = "ByLayer";
    int m_lineWeight = -1;
    bool m_visible = true;
};

// Opens id; for write also when it is open for read. Erased objects open
// only with openErased.
KTDB_API Ostd::ErrorStatus ktdbOpenObject(KtDbObject*& obj, const KtDbObjectId& id,
                                          KtDb::OpenMode mode, bool openErased = false);

template <class T>
Ostd::ErrorStatus ktdbOpenObject(T*& obj, const KtDbObjectId& id, KtDb::OpenMode mode,
                                 bool openErased = false)
{
    obj = nullptr;
    KtDbObject* o = nullptr;
    Ostd::ErrorStatus es = ktdbOpenObject(o, id, mode, openErased);
    if (es != Ostd::eOk)
        return es;
    if (!o->isKindOf(T::desc())) {
        o->close();
        return Ostd::eNotThatKindOfClass;
    }
    obj = static_cast<T*>(o);
    return Ostd::eOk;
}

// ---- dictionaries and layers ---------------------------------------------

class KTDB_API KtDbDictionary : public KtDbObject {
public:
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    ~KtDbDictionary() override;
    Ostd::ErrorStatus getAt(const std::string& key, KtDbObjectId& id) const;
    // Adds obj to the database and owns it; a key in use answers eDuplicateKey
    // and the caller keeps obj.
    Ostd::ErrorStatus setAt(const std::string& key, KtDbObject* obj, KtDbObjectId& id);
    Ostd::ErrorStatus remove(const std::string& key);
    const std::map<std::string, KtDbHandle>& entries() const { return m_entries; }

private:
    friend class KtDbDxfIO;
    std::map<std::string, KtDbHandle> m_entries;
};

class KTDB_API KtDbLayerTableRecord : public KtDbObject {
public:
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    std::string name;
    bool isLocked = false;
    bool isFrozen = false;
    bool isOff = false;
    // A layer of an attached drawing.
    bool isDependent = false;
    int colorIndex = 7;
};

// ---- the database ---------------------------------------------------------

struct KtDbRawObject;
class KtDbBlockTableRecord;

class KTDB_API KtDbRegAppTableRecord : public KtDbObject {
public:
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    std::string name;
};

class KTDB_API KtDbDatabase {
public:
    // With default content: layer "0", model and paper space, the named-object
    // dictionary.
    explicit KtDbDatabase(bool buildDefaultDrawing = true);
    ~KtDbDatabase();
    KtDbDatabase(const KtDbDatabase&) = delete;
    KtDbDatabase& operator=(const KtDbDatabase&) = delete;

    // Reads a DXF drawing of version AC1015 to AC1024. Share mode, code-page
    // conversion and password have no meaning here.
    Ostd::ErrorStatus readDwgFile(const char* path, int shareMode = 0, bool allowCPConversion = false,
                                  const char* password = nullptr);
    Ostd::ErrorStatus readDxfText(const char* data, size_t size);
    // Writes the drawing in the given version; a finished temporary replaces
    // the target, so a failed save leaves it alone. A write the system
    // refused leaves its reason in errno.
    Ostd::ErrorStatus saveAs(const char* path, KtDb::DwgVersion version = KtDb::kDHL_CURRENT);
    Ostd::ErrorStatus writeDxfText(std::string& out, KtDb::DwgVersion version) const;
    KtDb::DwgVersion originalFileVersion() const { return m_fileVersion; }

    KtDbObjectId namedObjectsDictionaryId() const;
    KtDbObjectId modelSpaceId() const;
    KtDbObjectId layerZeroId() const;
    // Adds obj (which the database then owns) and gives its id.
    Ostd::ErrorStatus addObject(KtDbObject* obj, KtDbObjectId& id, const KtDbObjectId& owner = KtDbObjectId());
    Ostd::ErrorStatus appendToModelSpace(KtDbEntity* ent, KtDbObjectId& id);
    Ostd::ErrorStatus addLayer(KtDbLayerTableRecord* layer, KtDbObjectId& id);
    Ostd::ErrorStatus getLayer(const std::string& name, KtDbObjectId& id) const;
    std::vector<KtDbObjectId> modelSpaceEntities() const;
    size_t foreignEntityCount() const;

    // The live records of exactly class T, in handle order.
    template <class T>
    std::vector<T*> recordsOf() const
    {
        std::vector<T*> out;
        for (auto& [h, o] : m_objects)
            if (o->isA() == T::desc() && !o->isErased())
                out.push_back(static_cast<T*>(o.get()));
        return out;
    }
    Ostd::ErrorStatus addRegApp(KtDbRegAppTableRecord* app, KtDbObjectId& id);
    Ostd::ErrorStatus getRegApp(const std::string& name, KtDbObjectId& id) const;
    // Block records in table order (model space first), erased ones left out.
    std::vector<KtDbObjectId> blockTableRecords() const;
    KtDbObjectId paperSpaceId() const;
    // The layout the drawing opens on (the layout manager's current one).
    KtDbObjectId currentLayoutId() const { return KtDbObjectId(const_cast<KtDbDatabase*>(this), m_currentLayout); }
    Ostd::ErrorStatus setCurrentLayout(const KtDbObjectId& layoutId);
    // The layer new entities go to (CLAYER); null when the drawing names none.
    KtDbObjectId currentLayerId() const
    {
        return m_currentLayer ? KtDbObjectId(const_cast<KtDbDatabase*>(this), m_currentLayer) : KtDbObjectId();
    }
    void setCurrentLayer(const KtDbObjectId& layer) { m_currentLayer = layer.handle(); }
    // Header values: MEASUREMENT (0 imperial, 1 metric), LUNITS, LWDISPLAY.
    int measurement() const { return m_measurement; }
    void setMeasurement(int m) { m_measurement = m; }
    int lunits() const { return m_lunits; }
    void setLunits(int u) { m_lunits = u; }
    bool lineWeightDisplay() const { return m_lwdisplay; }
    void setLineWeightDisplay(bool on) { m_lwdisplay = on; }
    // Circle sides of the "*ACTIVE" viewport table record.
    int activeViewportCircleSides() const { return m_activeCircleSides; }
    void setActiveViewportCircleSides(int n) { m_activeCircleSides = n; }
    KtDbObjectId layoutDictionaryId() const { return KtDbObjectId(const_cast<KtDbDatabase*>(this), m_layoutDict); }

    // The drawing's preview picture: a device-independent bitmap, written as
    // the file's THUMBNAILIMAGE section.
    Ostd::ErrorStatus setThumbnailBitmap(const void* bitmap, size_t size);
    const std::vector<uint8_t>& thumbnailBitmap() const { return m_thumbnail; }
    int insunits() const { return m_insunits; }
    void setInsunits(int u) { m_insunits = u; }
    bool undoRecording() const { return m_undoRecording; }
    void disableUndoRecording(bool disable) { m_undoRecording = !disable; }
    KtDbHandle handseed() const { return m_nextHandle; }

    // The box of every entity of model space that has one; (0,0,0) both when
    // none has.
    Ostd::ErrorStatus updateExt(bool exact = true);
    KtGePoint3d extmin() const { return m_extmin; }
    KtGePoint3d extmax() const { return m_extmax; }
    // View direction and twist of the "*Active" viewport table record.
    KtGeVector3d activeViewDirection() const { return m_activeViewDirection; }
    void setActiveViewDirection(const KtGeVector3d& v) { m_activeViewDirection = v; }
    double activeViewTwist() const { return m_activeViewTwist; }
    void setActiveViewTwist(double t) { m_activeViewTwist = t; }
    // Block records that are no layout (blocks for inserts), in table order.
    std::vector<KtDbObjectId> userBlocks() const;
    KtDbObjectId userBlockId(const std::string& name) const;
    Ostd::ErrorStatus addUserBlock(KtDbBlockTableRecord* block, KtDbObjectId& id);

    // The object of a handle, null when absent; for the stand-in's own use.
    KtDbObject* objectAt(KtDbHandle h) const;

private:
    friend class KtDbDxfIO;
    void clear();
    KtDbHandle newHandle() { return m_nextHandle++; }
    std::map<KtDbHandle, std::unique_ptr<KtDbObject>> m_objects;
    std::vector<KtDbHandle> m_modelSpace;  // entities in drawing order
    std::vector<std::unique_ptr<KtDbRawObject>> m_foreign;  // entities of classes unknown here
    friend class KtDbBlockTableRecord;
    KtDbHandle m_nod = 0, m_layerZero = 0;
    std::vector<KtDbHandle> m_blocks;  // block table order
    std::vector<KtDbHandle> m_userBlocks;
    KtGePoint3d m_extmin, m_extmax;
    KtGeVector3d m_activeViewDirection{0, 0, 1};
    double m_activeViewTwist = 0;
    KtDbHandle m_layoutDict = 0, m_currentLayout = 0, m_currentLayer = 0;
    int m_measurement = 0, m_lunits = 2, m_activeCircleSides = 100;
    bool m_lwdisplay = false;
    KtDbHandle m_nextHandle = 0x30;
    int m_insunits = 0;
    std::vector<uint8_t> m_thumbnail;
    bool m_undoRecording = true;
    KtDb::DwgVersion m_fileVersion = KtDb::kDHL_CURRENT;
};

// ---- runtime ----------------------------------------------------------------

class KTDB_API KtDbHostApplicationServices {
public:
    explicit KtDbHostApplicationServices(int createGlobals = 1);
    virtual ~KtDbHostApplicationServices();
    // Finds a file the runtime needs: the found path into out (bufferLength
    // units with the terminator), status 76 when there is none. The base
    // looks for the name as given.
    virtual Ostd::ErrorStatus findFile(char16_t* out, int bufferLength, const char16_t* fileName,
                                       KtDbDatabase* db = nullptr, int hint = 0);
    virtual Ostd::ErrorStatus getRoamableRootFolder(const char16_t*& folder);
    virtual Ostd::ErrorStatus getLocalRootFolder(const char16_t*& folder);
    // Loads the module an application name stands for; the runtime asks when
    // a drawing names classes nobody registered. The base loads it.
    virtual bool loadApp(const char16_t* appName, int reason, bool printit, bool asCmd);
    KtDbDatabase* workingDatabase() const { return m_working; }
    void setWorkingDatabase(KtDbDatabase* db) { m_working = db; }

private:
    KtDbDatabase* m_working = nullptr;
};

KTDB_API Ostd::ErrorStatus ktdbSetHostApplicationServices(KtDbHostApplicationServices* services);
KTDB_API KtDbHostApplicationServices* ktdbHostApplicationServices();
KTDB_API Ostd::ErrorStatus ktdbValidateSetup(int languageId);
KTDB_API void ktdbCleanUp();
KTDB_API bool ktdbIsModelerStarted();
// Factor from one insertion unit (DXF INSUNITS code) to another; 0 when
// either has no length.
KTDB_API double ktdbUnitsConversion(int from, int to);
KTDB_API void ktdbModelerEnd();
// Loads a module by path and calls its ktrxEntryPoint with message 1; unload
// calls it with 2 and frees the library.
KTDB_API bool ktrxLoadModule(const char* path, bool printit = false, bool asCmd = false);
KTDB_API bool ktrxUnloadModule(const char* path, bool asCmd = false);
// UTF-16 to UTF-8 and back, for the runtime's file names.
KTDB_API std::string ktdbUtf8(const char16_t* text);
KTDB_API std::u16string ktdbUtf16(const std::string& text);

// Test hook: a save or read of this path (empty: none) answers the sharing
// violation.
KTDB_API void ktdbTestSetSharingViolationPath(const char* path);

// ---- runtime services -------------------------------------------------------

// Named service objects of the runtime's "ServiceDictionary"; the runtime
// owns what is registered until it is removed.
KTDB_API KtRxObject* ktrxRegisterService(const char* name);
KTDB_API bool ktrxServiceIsRegistered(const char* name);
// Takes the service out of the dictionary; the caller deletes it.
KTDB_API KtRxObject* ktrxRemoveService(const char* name);
KTDB_API bool ktrxUnlockApplication(void* appId);
KTDB_API bool ktrxRegisterAppMDIAware(void* appId);
