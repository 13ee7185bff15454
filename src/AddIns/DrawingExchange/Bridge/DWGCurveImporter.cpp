/*
 * Turns the layouts of a drawing database into page records, each holding layer records that hold
 * curve records in world coordinates with a matrix and a colour. open() reads the file once, or
 * takes the database handed over, and refuses drawings whose inserts would expand too far.
 * getPageInfo fills the layer maps first, then sends each entity through convertEntity, which
 * recurses through inserts and viewports; the maps are shared state and belong to one page at a
 * time. updatePageInfo works separately, giving a finished page its canvas size and view.
 */
#include "DWGCurveImporter.h"

#include "AddIns/DrawingExchange/Bridge/HostApplicationService.h"
#include "AddIns/DrawingExchange/Filter/DWGOptions.h"
#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "Components/NurbsKernel/C/curves/nux_spline.h"
#include "Components/NurbsKernel/Classes/nuxCompactSpline.h"
#include "ktdb/KtDbImport.h"
#include "ktdb/KtEd.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace epDWG {

using epIllustration::ArcData;
using epIllustration::CircleData;
using epIllustration::CurveInfo;
using epIllustration::EllipseData;
using epIllustration::LayerInfo;
using epIllustration::LineData;
using epIllustration::MergedData;
using epIllustration::PageInfo;
using epIllustration::PolylineData;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
// A bulge this slight bends its span less than a millionth of the span's
// length off the chord, and is drawn straight: as an arc its centre lies so
// far out that the arc's ends come back too far from the vertices to meet
// the next piece.
constexpr double kSlightestBulge = 1e-6;

// Closes an object opened for read when it goes out of scope.
template <class T>
struct Opened {
    // Stays null until open succeeds. It may also be set by hand to take over an object opened
    // elsewhere, as getLayoutExtents does, so that every return closes it.
    T* p = nullptr;
    Opened() = default;
    // Two holders of one pointer would close the object twice.
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    ~Opened()
    {
        if (p)
            p->close();
    }
    Ostd::ErrorStatus open(const KtDbObjectId& id) { return ktdbOpenObject(p, id, KtDb::kForRead); }
    T* operator->() const { return p; }
};

// The order of the operands sets the sign: with n as Z and ax as X, cross(n, ax) gives Y, which
// the plane axes below rely on for a right-handed frame.
KtGeVector3d cross(const KtGeVector3d& a, const KtGeVector3d& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The host's world-to-plane transform of the plane through origin with the
// normal: plane axes by the arbitrary-axis rule.
KtGeMatrix3d worldToPlane(const KtGePoint3d& origin, const KtGeVector3d& normal)
{
    KtGeVector3d n = normal.normal();
    // A direction without length has no plane, so the world's XY plane stands in. This also covers
    // a database that reports no view direction.
    if (n.length() == 0)
        n = KtGeVector3d::kZAxis;
    const KtGeVector3d ax = ktdbOcsXAxis(n), ay = cross(n, ax);
    KtGeMatrix3d m;
    const KtGeVector3d rows[3] = {ax, ay, n};
    const KtGeVector3d o = origin - KtGePoint3d::kOrigin;
    for (int r = 0; r < 3; ++r) {
        m.entry[r][0] = rows[r].x;
        m.entry[r][1] = rows[r].y;
        m.entry[r][2] = rows[r].z;
        // The rows hold the plane's axes, so the last column has to be the origin measured along
        // them, negated. With origin (0, 0, 5) and normal Z, the third row is 0, 0, 1, -5 and the
        // point (1, 2, 7) lands at (1, 2, 2).
        m.entry[r][3] = -rows[r].dotProduct(o);
    }
    return m;
}

std::string lowered(const krString::IString& s)
{
    // A null text counts as an empty one; building a std::string from a null pointer is undefined.
    std::string out = s.asUTF8() ? s.asUTF8() : "";
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

krString::IString wide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// Gives the counter-clockwise sweep by at most one correction of a full turn, so the angles must
// lie within about a turn of each other. From 350 to 10 degrees the difference is -340, and adding
// 360 gives 20. Equal angles give 0, and an exact full turn stays a full turn.
double sweepOf(double start, double end)
{
    double sweep = end - start;
    if (sweep < 0)
        sweep += kTwoPi;
    else if (sweep > kTwoPi)
        sweep -= kTwoPi;
    return sweep;
}

void pushRecord(LayerInfo* layer, uint64_t handle, epIllustration::IAnalyticCurveData* data,
                const HandleList& identifiers, const krLinear::AffineMatrix& transform, const float rgba[4])
{
    // Callers pass a null layer for geometry that has no record to go to, and null data where
    // nothing could be made; both are dropped here without an error.
    if (!layer || !data)
        return;
    kr::Reference<CurveInfo> record = CurveInfo::create(handle, data, identifiers);
    if (!record)
        return;
    // The data stays in its own coordinates; the placement by inserts and viewports travels in
    // this matrix, so the same curve can appear several times with different matrices.
    record->setMatrix(transform);
    record->setColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    layer->push(record);
}

}  // namespace

// ---- the importer ---------------------------------------------------------------------

DWGCurveImporter::DWGCurveImporter(const krString::IString& fileName, bool excludeListedLayers,
                                   const kr::vector<KtDbObjectId>& layerIds)
    : m_fileName(fileName), m_excludeListedLayers(excludeListedLayers)
{
    // The list is kept as a map for quick lookup, and a duplicate id does no harm. Whether it
    // names the layers to drop or the layers to keep is decided by m_excludeListedLayers in
    // filterLayer. The file itself is not read until open().
    for (const KtDbObjectId& id : layerIds)
        m_listedLayerIds[id] = true;
}

// Takes a database that is already loaded, so open() reads no file. The destructor deletes it when
// ownsDatabase is true; otherwise the caller must keep it alive for as long as the importer.
DWGCurveImporter::DWGCurveImporter(KtDbDatabase* db, bool ownsDatabase, bool excludeListedLayers,
                                   const kr::vector<KtDbObjectId>& layerIds)
    : m_database(db), m_ownsDatabase(ownsDatabase), m_excludeListedLayers(excludeListedLayers)
{
    for (const KtDbObjectId& id : layerIds)
        m_listedLayerIds[id] = true;
}

DWGCurveImporter::~DWGCurveImporter()
{
    if (m_database && m_ownsDatabase) {
        // The host is made to let go of the database before it is deleted, or its working database
        // would be a dangling pointer. Another working database set meanwhile is left alone.
        if (KtDbHostApplicationServices* services = ktdbHostApplicationServices())
            if (services->workingDatabase() == m_database)
                services->setWorkingDatabase(nullptr);
        delete m_database;
        m_database = nullptr;
    }
    delete m_projectPlane;
    releasePending();
}

// May be called any number of times: the methods that need the database call it first, and once a
// database is held it costs two tests. A failed read leaves m_database null, so a later call tries
// the file again, while a refusal by size is remembered in m_refusal.
Ostd::ErrorStatus DWGCurveImporter::open()
{
    // A refused drawing stays refused; a database handed over is counted too.
    if (!m_refusal.isEmpty())
        return eBlocksTooLarge;
    if (m_database) {
        // The flag is set before the count so that the blocks of a database handed over are walked
        // once and not on each later call.
        if (!m_blocksCounted) {
            m_blocksCounted = true;
            if (!blocksWithinLimit(*m_database))
                return eBlocksTooLarge;
        }
        return Ostd::eOk;
    }
    // The runtime must be running before a database object is created. This is tested after the
    // branch above because a database handed over needs no reading.
    if (!isHostRuntimeStarted())
        return eRuntimeNotStarted;
    auto* db = new KtDbDatabase(false);
    const char* path = m_fileName.asUTF8();
    // Others may read and write the file meanwhile.
    const Ostd::ErrorStatus es = db->readDwgFile(path ? path : "", 0x40, true, nullptr);
    // Noted before the early return below, so that a file that ends too soon can still be told
    // apart after the read has failed.
    m_endedEarly = es == Ostd::eEndOfFile;
    if (es != Ostd::eOk) {
        delete db;
        return es;
    }
    // Before anything walks the blocks (the extents do): a drawing whose
    // nesting would make more than the limit is refused here.
    m_blocksCounted = true;
    if (!blocksWithinLimit(*db)) {
        delete db;
        return eBlocksTooLarge;
    }
    // The member is set once the read and the count have both passed, so no other method sees a
    // database that is half read or too large.
    m_database = db;
    if (KtDbHostApplicationServices* services = ktdbHostApplicationServices())
        services->setWorkingDatabase(db);
    // getLayoutExtents takes the size of model space from the database's extents, so they are
    // brought up to date here. A database handed over skips this and its extents are used as they
    // stand.
    db->updateExt(true);
    return Ostd::eOk;
}

namespace {

// Adds without wrapping: a sum too large sticks at UINT64_MAX. A wrapped total could come out
// small and slip under the limit; UINT64_MAX - 2 plus 5 would wrap to 2, but gives UINT64_MAX
// here.
uint64_t addUpTo(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

std::string countText(uint64_t n)
{
    // UINT64_MAX is what the saturating sums end at, so it means at least that many, and the text
    // says so instead of quoting it as an exact count.
    return n == UINT64_MAX ? "more than " + std::to_string(n - 1) : std::to_string(n);
}

}  // namespace

// Adds up, for each layout, the entities its inserts would make and what its viewports show again
// of model space, without converting anything. The first layout that nests too deep or passes the
// limit puts its message in m_refusal and ends the count with false.
bool DWGCurveImporter::blocksWithinLimit(const KtDbDatabase& db)
{
    KtDbBlockExpansionCounter counter(db);
    // The tally for one block name within one layout, kept so that the refusal can name the block
    // to blame.
    struct Made {
        uint64_t entities = 0;
        int depth = 0, inserts = 0;
        bool tooDeep = false;
    };
    // What model space's inserts make each time a viewport shows it. Its
    // own curves count nowhere, as in model space itself: a layout may show
    // what model space holds; what multiplies it is what the limit is for.
    bool modelCounted = false;
    uint64_t modelMakes = 0;
    // Worked out on first use and then kept: several layouts may show model space through
    // viewports, and walking its inserts once is enough for them all.
    auto modelSpace = [&] {
        if (modelCounted)
            return modelMakes;
        modelCounted = true;
        if (const auto* model = dynamic_cast<const KtDbBlockTableRecord*>(db.objectAt(db.modelSpaceId().handle())))
            for (const KtDbObjectId& e : model->entities()) {
                const KtDbObject* o = db.objectAt(e.handle());
                if (o && o->isKindOf(KtDbBlockReference::desc()))
                    modelMakes =
                        addUpTo(modelMakes, counter.ofInsert(*static_cast<const KtDbBlockReference*>(o)).entities);
            }
        return modelMakes;
    };
    for (const KtDbObjectId& id : db.blockTableRecords()) {
        const auto* block = dynamic_cast<const KtDbBlockTableRecord*>(db.objectAt(id.handle()));
        // Blocks that are not layouts are not counted by themselves. Their contents count through
        // the inserts that reach them.
        if (!block || !block->isLayout())
            continue;
        const auto* layoutOf = dynamic_cast<const KtDbLayout*>(db.objectAt(block->getLayoutId().handle()));
        // The first viewport of a paper layout is the paper itself: it
        // shows nothing of model space.
        bool paperSeen = !layoutOf || layoutOf->modelType();
        std::map<std::string, Made> byBlock;
        uint64_t total = 0;
        // Entities add up over the inserts of a block while depth takes the largest. Two inserts
        // that make 100 entities each, nested 3 and 5 deep, leave 200 entities, depth 5 and 2
        // inserts.
        auto addInsert = [&](const KtDbBlockReference& ref) {
            const KtDbBlockExpansion x = counter.ofInsert(ref);
            total = addUpTo(total, x.entities);
            Made& m = byBlock[ref.blockName];
            m.entities = addUpTo(m.entities, x.entities);
            m.depth = std::max(m.depth, x.depth);
            m.tooDeep = m.tooDeep || x.tooDeep;
            ++m.inserts;
        };
        uint64_t viewports = 0;
        for (const KtDbObjectId& e : block->entities()) {
            const KtDbObject* o = db.objectAt(e.handle());
            if (o && o->isA() == KtDbViewport::desc()) {
                const auto* v = static_cast<const KtDbViewport*>(o);
                // The paper's own viewport is used up before its visibility is looked at, so a
                // hidden one does not cause the next, real viewport to be skipped.
                if (!paperSeen) {
                    paperSeen = true;
                    continue;
                }
                // convertEntity passes over invisible entities, so a hidden viewport makes neither
                // model space nor a clip boundary.
                if (!v->visibility())
                    continue;
                // A viewport that is off shows nothing of model space, but its boundary is still
                // drawn, as convertViewport does; the clip below is therefore counted either way.
                if (v->isOn)
                    ++viewports;
                // A clipped viewport draws its clip boundary, an insert too.
                const KtDbObject* clip = v->nonRectClip ? db.objectAt(v->clipEntity) : nullptr;
                if (clip && clip->isKindOf(KtDbBlockReference::desc()))
                    addInsert(*static_cast<const KtDbBlockReference*>(clip));
                continue;
            }
            if (o && o->isKindOf(KtDbBlockReference::desc()))
                addInsert(*static_cast<const KtDbBlockReference*>(o));
        }
        // Each viewport that is on makes model space again.
        const uint64_t each = viewports ? modelSpace() : 0;
        // Multiplies with the same ceiling as the sums: 3 viewports of 400000 entities give
        // 1200000, and a product past the range gives UINT64_MAX. Testing each first keeps the
        // division away from zero.
        const uint64_t shown = each && viewports > UINT64_MAX / each ? UINT64_MAX : viewports * each;
        total = addUpTo(total, shown);
        const std::string layout = layoutOf ? layoutOf->getLayoutName() : block->name;
        // A chain of inserts too long to walk: what lies below it would be
        // left out, so the drawing is refused rather than drawn in part.
        auto deep = byBlock.begin();
        while (deep != byBlock.end() && !deep->second.tooDeep)
            ++deep;
        if (deep != byBlock.end()) {
            const std::string text = "The drawing's blocks nest too deep to open in layout " + layout + ": block \"" +
                                     deep->first + "\" inserts blocks more than " +
                                     std::to_string(kKtDbDeepestInsert) + " deep, the most a layout may nest.";
            m_refusal = wide(text);
            std::printf("%s\n", text.c_str());
            std::fflush(stdout);
            return false;
        }
        // A total equal to the limit still passes.
        if (total <= kMaxExpandedEntities)
            continue;
        auto most = byBlock.begin();
        // The comparison is strict, so of blocks with equal counts the first in name order is
        // named.
        for (auto it = byBlock.begin(); it != byBlock.end(); ++it)
            if (it->second.entities > most->second.entities)
                most = it;
        std::string text = "The drawing's blocks would make " + countText(total) + " entities in layout " + layout +
                           ", more than the " + std::to_string(kMaxExpandedEntities) +
                           " a layout may make (more would take minutes to open): ";
        // Without any insert in the layout the excess can come from viewports alone. Otherwise the
        // larger single share is blamed: model space as shown through all viewports, or the block
        // with the most entities.
        if (most == byBlock.end() || shown > most->second.entities) {
            text += "model space, shown through " + std::to_string(viewports) + " viewport" +
                    (viewports == 1 ? "" : "s") + ", makes " + countText(shown) + " of them.";
        } else {
            const Made& m = most->second;
            text += "block \"" + most->first + "\", nested " + std::to_string(m.depth) + " deep";
            if (m.inserts > 1)
                text += " and inserted " + std::to_string(m.inserts) + " times";
            text += ", makes " + countText(m.entities) + " of them.";
        }
        m_refusal = wide(text);
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        return false;
    }
    return true;
}

// Opens the drawing on demand. The result is null when opening fails or the drawing is refused;
// otherwise the importer goes on holding the database, and the caller must not delete it.
KtDbDatabase* DWGCurveImporter::getDb() { return open() == Ostd::eOk ? m_database : nullptr; }

// ---- pages ----------------------------------------------------------------------------------

Ostd::ErrorStatus DWGCurveImporter::getAllPageInfo(PageList& pages, bool includeEmptyLayouts)
{
    if (Ostd::ErrorStatus es = open(); es != Ostd::eOk)
        return es;
    kr::vector<krString::IString> names;
    int active = -1;
    if (Ostd::ErrorStatus es = getLayoutNames(names, active, includeEmptyLayouts); es != Ostd::eOk)
        return es;
    Ostd::ErrorStatus status = Ostd::eOk;
    for (const krString::IString& name : names) {
        kr::Reference<PageInfo> page;
        status = getPageInfo(name, page);
        if (status == Ostd::eOk) {
            // A layout that cannot be converted is logged and left out, and the loop goes on, so
            // pages may hold fewer entries than there are names.
            pages.push_back(page);
        } else {
            std::printf("[ERROR]- getPageInfo %s in DWGCurveImporter::getAllPageInfo \n", name.asUTF8());
            std::fflush(stdout);
        }
    }
    return status;
}

Ostd::ErrorStatus DWGCurveImporter::getPageInfo(const krString::IString& layoutName, kr::Reference<PageInfo>& page)
{
    // A drawing refused says so, not that it has no such layout.
    if (Ostd::ErrorStatus es = open(); es != Ostd::eOk)
        return es;
    // Asked for open, so it has to be closed here. The status is kept in a local first, so the
    // close happens whether the conversion works or not.
    KtDbLayout* layout = getLayoutByName(layoutName, true);
    if (!layout)
        return eNoLayout;
    const Ostd::ErrorStatus es = getPageInfo(layout, layoutName, page);
    layout->close();
    return es;
}

Ostd::ErrorStatus DWGCurveImporter::getPageInfo(const KtDbObjectId& layoutId, kr::Reference<PageInfo>& page)
{
    if (Ostd::ErrorStatus es = open(); es != Ostd::eOk)
        return es;
    Opened<KtDbLayout> layout;
    if (Ostd::ErrorStatus es = layout.open(layoutId); es != Ostd::eOk)
        return es;
    // The layout stays open until this call returns, because the worker below reads it through a
    // plain pointer.
    return getPageInfo(layout.p, wide(layout->getLayoutName()), page);
}

Ostd::ErrorStatus DWGCurveImporter::getPageInfo(const KtDbLayout* layout, const krString::IString& name,
                                                kr::Reference<PageInfo>& page)
{
    page = PageInfo::create(layout->objectId().handle(), name);
    // The maps point into the records of the page built last. They are emptied before
    // convertLayers fills them again, or curves of this page would go to layers of an earlier one.
    m_layerInfoByLayerId.clear();
    m_layerColorByLayerId.clear();
    if (Ostd::ErrorStatus es = convertLayers(page, m_layerInfoByLayerId, m_layerColorByLayerId); es != Ostd::eOk)
        return es;
    Opened<KtDbBlockTableRecord> block;
    if (Ostd::ErrorStatus es = block.open(layout->getBlockTableRecordId()); es != Ostd::eOk)
        return es;
    const KtDbObjectId layerZeroId = m_database->layerZeroId();
    // Entities placed directly in the layout start from the identity, with no handles of inserts,
    // no parents and no frozen layers. Inserts and viewports extend or replace these on the way
    // down.
    const krLinear::AffineMatrix transform(1.0);
    const HandleList identifiers;
    const ParentList parents;
    const LayerIdSet frozenLayers;
    // The first viewport of a paper layout is the paper itself.
    bool viewportSeen = layout->modelType();
    Ostd::ErrorStatus status = Ostd::eOk;
    KtDbObjectId lastLayer;
    LayerInfo* record = nullptr;
    for (const KtDbObjectId& id : block->entities()) {
        Opened<KtDbEntity> entity;
        // An entity that cannot be opened ends the walk. What was converted before it stays in the
        // page, and the status tells the caller.
        if ((status = entity.open(id)) != Ostd::eOk)
            break;
        // The paper's viewport is skipped before the layer filter is asked. Were the filter first,
        // a paper viewport on a filtered layer would leave the flag unset and the next viewport
        // would be taken for the paper.
        if (!viewportSeen && entity->isA() == KtDbViewport::desc()) {
            viewportSeen = true;
            continue;
        }
        const KtDbObjectId layer = entity->layerId();
        if (filterLayer(layer))
            continue;
        // Neighbouring entities often share a layer, so the last lookup is reused. While record is
        // null the map is asked again.
        if (layer != lastLayer || !record) {
            auto it = m_layerInfoByLayerId.find(layer);
            record = it == m_layerInfoByLayerId.end() ? nullptr : it->second;
            lastLayer = layer;
        }
        // A layer without a record (one of an attached drawing) takes none.
        if (!record)
            continue;
        if ((status = convertEntity(entity.p, identifiers, parents, layerZeroId, transform, frozenLayers, record)) !=
            Ostd::eOk)
            break;
    }
    // Solids and surfaces gathered along the way are dealt with together after the entities. The
    // breaks in the loop also lead here, so the pending copies are released after a failure too.
    if (pendingShapeCount())
        convert3DSolid(nullptr, identifiers, parents, layerZeroId, transform, frozenLayers, record);
    return status;
}

// ---- layouts and layers ----------------------------------------------------------------------

KtDbLayout* DWGCurveImporter::getLayoutByName(const krString::IString& name, bool leaveOpen)
{
    // Calls open(), so a caller need not have opened the drawing. Null stands for no host
    // services, a drawing that would not open and a name not found alike.
    if (!ktdbHostApplicationServices() || open() != Ostd::eOk)
        return nullptr;
    // Layout names match without regard to case, as the host's do.
    const std::string wanted = lowered(name);
    for (const KtDbObjectId& b : m_database->blockTableRecords()) {
        Opened<KtDbBlockTableRecord> block;
        // Blocks and layouts that cannot be opened are passed over, so one damaged entry does not
        // hide the layouts after it.
        if (block.open(b) != Ostd::eOk || !block->isLayout())
            continue;
        KtDbLayout* layout = nullptr;
        if (ktdbOpenObject(layout, block->getLayoutId(), KtDb::kForRead) != Ostd::eOk)
            continue;
        if (lowered(wide(layout->getLayoutName())) == wanted) {
            // With leaveOpen the caller takes over the duty to close the layout. Without it the
            // pointer is already closed, and serves to show that the layout exists.
            if (!leaveOpen)
                layout->close();
            return layout;
        }
        layout->close();
    }
    return nullptr;
}

bool DWGCurveImporter::isModelSpace(const krString::IString& name)
{
    KtDbLayout* layout = getLayoutByName(name, true);
    // A name that matches no layout answers false, the same as a paper layout, so callers that
    // must tell them apart have to look the layout up first.
    if (!layout)
        return false;
    const bool model = layout->modelType();
    layout->close();
    return model;
}

// Appends the block of each layout and leaves earlier entries in place. Unlike most entry points
// it does not open the drawing first, so the database must already be held. An error in one block
// or layout ends the search.
Ostd::ErrorStatus DWGCurveImporter::getLayoutBlockIds(kr::vector<KtDbObjectId>& blockIds, bool includeEmptyLayouts)
{
    if (!m_database)
        return eNoDatabase;
    for (const KtDbObjectId& id : m_database->blockTableRecords()) {
        Opened<KtDbBlockTableRecord> block;
        if (Ostd::ErrorStatus es = block.open(id); es != Ostd::eOk)
            return es;
        if (!block->isLayout())
            continue;
        // When empty layouts are wanted the layout object is not opened at all, so its extents and
        // paper size play no part.
        if (includeEmptyLayouts) {
            blockIds.push_back(id);
            continue;
        }
        Opened<KtDbLayout> layout;
        if (Ostd::ErrorStatus es = layout.open(block->getLayoutId()); es != Ostd::eOk)
            return es;
        double width = 0, height = 0;
        if (layout->modelType()) {
            krLinear::Point2 lo, hi;
            // getLayoutExtents gives a rectangle of zero size for a model space without drawable
            // entities, which is how an empty one is told from the rest here.
            if (Ostd::ErrorStatus es = getLayoutExtents(wide(layout->getLayoutName()), lo, hi); es != Ostd::eOk)
                return es;
            width = hi[0] - lo[0];
            height = hi[1] - lo[1];
            // A model space of one horizontal or vertical line has curves.
            if (width > 0.0 || height > 0.0)
                blockIds.push_back(id);
            continue;
        }
        layout->getPaperSize(width, height);
        // A sheet without a height shows nothing.
        if (height > 0.0)
            blockIds.push_back(id);
    }
    return Ostd::eOk;
}

Ostd::ErrorStatus DWGCurveImporter::getLayoutNames(kr::vector<krString::IString>& names, int& activeIndex,
                                                   bool includeEmptyLayouts)
{
    // Stays -1 when no layout is current or when the current one was left out as empty, so callers
    // must allow for it.
    activeIndex = -1;
    if (Ostd::ErrorStatus es = open(); es != Ostd::eOk)
        return es;
    kr::vector<KtDbObjectId> ids;
    if (Ostd::ErrorStatus es = getLayoutBlockIds(ids, includeEmptyLayouts); es != Ostd::eOk)
        return es;
    KtDbObjectId current;
    {
        // The inner scope closes the current layout before the loop opens layouts again. If it
        // cannot be opened, current keeps its default value and the names are still listed.
        Opened<KtDbLayout> layout;
        if (layout.open(m_database->currentLayoutId()) == Ostd::eOk)
            current = layout->getBlockTableRecordId();
    }
    // Names are gathered apart and added to the caller's at the end, so the index below can count
    // the caller's own entries first.
    kr::vector<krString::IString> listed;
    for (const KtDbObjectId& id : ids) {
        Opened<KtDbBlockTableRecord> block;
        Opened<KtDbLayout> layout;
        Ostd::ErrorStatus es = block.open(id);
        if (es == Ostd::eOk)
            es = layout.open(block->getLayoutId());
        if (es != Ostd::eOk) {
            // On failure the whole list is emptied, including names the caller had put there
            // before.
            names.clear();
            activeIndex = -1;
            return es;
        }
        listed.push_back(wide(layout->getLayoutName()));
        // The index counts in the final list: with 2 names already there, a current layout found
        // third gives 2 + 3 - 1 = 4.
        if (id == current)
            activeIndex = static_cast<int>(names.size() + listed.size()) - 1;
    }
    names.insert(names.end(), listed.begin(), listed.end());
    return Ostd::eOk;
}

// Makes a record in the page for each layer that passes the filter and fills both maps. It must
// run before any entity is converted: entities find their record through layerInfos, and by-layer
// colours come from layerColors.
Ostd::ErrorStatus DWGCurveImporter::convertLayers(kr::Reference<PageInfo> page,
                                                  std::map<KtDbObjectId, LayerInfo*>& layerInfos,
                                                  std::map<KtDbObjectId, unsigned int>& layerColors)
{
    if (!m_database)
        return eNoDatabase;
    const KtDbObjectId layerZeroId = m_database->layerZeroId();
    const ParentList noParents;
    const std::map<KtDbObjectId, unsigned int> noColours;
    for (KtDbLayerTableRecord* l : m_database->recordsOf<KtDbLayerTableRecord>()) {
        const KtDbObjectId id = l->objectId();
        if (filterLayer(id))
            continue;
        Opened<KtDbLayerTableRecord> layer;
        if (Ostd::ErrorStatus es = layer.open(id); es != Ostd::eOk)
            return es;
        // Layers of attached drawings get no record, and so their entities are passed over later
        // when no record is found.
        if (layer->isDependent)
            continue;
        kr::Reference<LayerInfo> record = LayerInfo::create(id.handle(), wide(layer->name));
        // The page must take the record before the local reference ends with this pass of the
        // loop, because the map keeps a plain pointer to it.
        page->push(record);
        layerInfos[id] = record.get();
        // A frozen layer that is on is shown.
        record->setVisibility(!layer->isOff);
        record->setLockStatus(layer->isLocked);
        KtCmColor colour;
        colour.setColorIndex(layer->colorIndex);
        unsigned int rgba = 0;
        // A layer's colour is resolved without an entity or parents. An index that stands for by
        // layer or by block therefore has nothing to follow and comes out opaque black.
        getRGBA(colour, nullptr, noParents, layerZeroId, noColours, rgba);
        layerColors[id] = rgba;
    }
    return Ostd::eOk;
}

Ostd::ErrorStatus DWGCurveImporter::getLayers(kr::vector<krString::IString>& names, kr::vector<uint64_t>& handles)
{
    if (Ostd::ErrorStatus es = open(); es != Ostd::eOk)
        return es;
    for (KtDbLayerTableRecord* l : m_database->recordsOf<KtDbLayerTableRecord>()) {
        Opened<KtDbLayerTableRecord> layer;
        if (Ostd::ErrorStatus es = layer.open(l->objectId()); es != Ostd::eOk)
            return es;
        if (layer->isDependent)
            continue;
        // Both lists grow together, so an index in names is the same layer's index in handles. The
        // layer filter is not applied: the lists show what can be chosen.
        names.push_back(wide(layer->name));
        handles.push_back(l->objectId().handle());
    }
    return Ostd::eOk;
}

Ostd::ErrorStatus DWGCurveImporter::findLayer(const uint64_t& handle, KtDbObjectId& id)
{
    if (Ostd::ErrorStatus es = open(); es != Ostd::eOk)
        return es;
    KtDbObject* o = m_database->objectAt(handle);
    // An erased object counts as not found, and id is then left as the caller set it.
    if (!o || o->isErased())
        return Ostd::eKeyNotFound;
    id = o->objectId();
    return Ostd::eOk;
}

// True means leave the layer out. Excluding drops the listed layers, otherwise the unlisted ones
// are dropped; so an empty list drops nothing in the first case and every layer in the second.
bool DWGCurveImporter::filterLayer(const KtDbObjectId& layerId) const
{
    const bool listed = m_listedLayerIds.count(layerId) != 0;
    return m_excludeListedLayers ? listed : !listed;
}

// ---- viewports and coordinates --------------------------------------------------------------

krLinear::AffineMatrix DWGCurveImporter::convertMatrix(const KtGeMatrix3d& m)
{
    // The host's matrix has its axes in columns and its translation in the fourth column. The
    // target takes twelve numbers with the axes one after another and the translation last, so the
    // 3 by 3 part is transposed. A shift by (5, 6, 7) ends in places 9, 10 and 11.
    double rows[12];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rows[i * 3 + j] = m.entry[j][i];
    for (int j = 0; j < 3; ++j)
        rows[9 + j] = m.entry[j][3];
    return krLinear::AffineMatrix(rows);
}

// Builds the map from model space to paper: onto the view plane through the target, turned by the
// twist, scaled about the view centre, then moved so that the view centre falls on the viewport's
// centre.
KtGeMatrix3d DWGCurveImporter::getViewportMatrix(const KtGePoint3d& target, const KtGeVector3d& direction,
                                                 const KtGePoint2d& viewCenter, const KtGePoint3d& centerPoint,
                                                 const double& twist, const double& scale, bool)
{
    // Perspective views are taken as parallel ones.
    const KtGeMatrix3d w = worldToPlane(target, direction);
    const KtGeMatrix3d r = KtGeMatrix3d::rotation(twist, KtGeVector3d::kZAxis);
    // Scaling about the view centre keeps that point fixed, so the shift below can be the plain
    // difference of the two centres, whatever the scale.
    const KtGeMatrix3d s = KtGeMatrix3d::scaling(scale, KtGePoint3d(viewCenter.x, viewCenter.y, 0));
    const KtGeMatrix3d t =
        KtGeMatrix3d::translation(KtGeVector3d(centerPoint.x - viewCenter.x, centerPoint.y - viewCenter.y, 0));
    // The rightmost factor acts first. From above with no twist, view centre (10, 0), paper centre
    // (100, 50) and scale 0.5, the point (14, 0) is scaled to (12, 0) and moved by (90, 50) to
    // (102, 50).
    return t * s * r * w;
}

double DWGCurveImporter::getViewportScale(const KtDbViewport* viewport)
{
    // A missing viewport leaves sizes as they are.
    if (!viewport)
        return 1.0;
    // The result is paper length for a model length of 1, as getViewportMatrix uses it: with 0.5 a
    // line of 10 spans 5 on the sheet. Numbers without a case of their own take the viewport's
    // custom scale.
    switch (viewport->standardScale) {
    case 2: case 34: return 1.0;
    case 3: case 33: return 0.5;
    case 4: case 32: return 0.25;
    case 6: return 0.125;
    case 7: return 0.1;
    case 8: case 29: return 0.0625;
    case 9: return 0.05;
    case 10: return 1.0 / 30;
    case 11: return 0.025;
    case 12: return 0.02;
    case 13: return 0.01;
    case 14: return 2.0;
    case 15: return 4.0;
    case 16: return 8.0;
    case 17: return 10.0;
    case 18: return 100.0;
    case 19: return 1.0 / 1536;
    case 20: return 1.0 / 768;
    case 21: return 1.0 / 384;
    case 22: return 1.0 / 192;
    case 23: return 1.0 / 128;
    case 24: return 1.0 / 96;
    case 25: return 1.0 / 64;
    case 26: return 1.0 / 48;
    case 27: return 1.0 / 32;
    case 28: return 1.0 / 24;
    case 30: return 1.0 / 12;
    default: return viewport->customScale;
    }
}

Ostd::ErrorStatus DWGCurveImporter::convertViewport(const KtDbViewport* viewport, const HandleList& identifiers,
                                                    const ParentList& parents, const KtDbObjectId& layerZeroId,
                                                    const krLinear::AffineMatrix& transform, LayerInfo* layerRecord)
{
    Ostd::ErrorStatus status = Ostd::eOk;
    // A viewport that is off shows no model space, yet its border below is still converted.
    if (viewport->isOn) {
        const KtGeMatrix3d v = getViewportMatrix(viewport->viewTarget, viewport->viewDirection, viewport->viewCenter,
                                                 viewport->centerPoint, viewport->twistAngle,
                                                 getViewportScale(viewport), viewport->perspective);
        // Works on a copy, because the border further down lies on the paper and needs the
        // transform without the viewport's view.
        krLinear::AffineMatrix c = transform;
        c *= convertMatrix(v);
        const KtGePlane plane(KtGePoint3d::kOrigin, viewport->viewDirection);
        // The plane is copied, so passing a local is fine. It stays in force after this call until
        // another plane is set.
        SetProjectPlane(&plane);
        Opened<KtDbBlockTableRecord> model;
        if (Ostd::ErrorStatus es = model.open(m_database->modelSpaceId()); es != Ostd::eOk)
            return es;
        LayerIdSet frozen;
        // Viewports store bare handles, while entities are compared by id, so each handle is
        // joined with the database. These layers are hidden in this viewport alone.
        for (KtDbHandle h : viewport->frozenLayers)
            frozen[KtDbObjectId(m_database, h)] = true;
        // Model space starts with an empty parent chain, since its entities lie in no insert:
        // by-block colours must not reach inserts on the paper. The layer record is null because
        // convertBlock looks one up for each entity.
        status = convertBlock(model.p, identifiers, ParentList(), layerZeroId, c, frozen, nullptr);
    }
    HandleList own = identifiers;
    // The border's identifiers end with the viewport's handle. Curves of model space above got the
    // list without it.
    own.push_back(viewport->objectId().handle());
    if (!viewport->nonRectClip) {
        const KtGePoint3d& cp = viewport->centerPoint;
        // Half sizes are made positive so that the corners keep their order. A centre of (10, 5)
        // with width 8 and height 4 gives x from 6 to 14 and y from 3 to 7. The first corner is
        // repeated as the fifth point to close the rectangle.
        const double hw = std::fabs(viewport->width * 0.5), hh = std::fabs(viewport->height * 0.5);
        const kr::vector<krLinear::Point> points = {
            convertPoint({cp.x - hw, cp.y - hh, cp.z}), convertPoint({cp.x + hw, cp.y - hh, cp.z}),
            convertPoint({cp.x + hw, cp.y + hh, cp.z}), convertPoint({cp.x - hw, cp.y + hh, cp.z}),
            convertPoint({cp.x - hw, cp.y - hh, cp.z})};
        float rgba[4];
        colourOf(viewport, parents, layerZeroId, rgba);
        // No curve is named, so the record's handle is 0; the viewport is still known by the last
        // entry of own.
        addPolylineCurveInfo(points, nullptr, own, transform, rgba, layerRecord);
    } else {
        KtDbObject* clip = nullptr;
        // With a clip entity that cannot be opened, the viewport gets no border, and that is not
        // an error.
        if (ktdbOpenObject(clip, KtDbObjectId(m_database, viewport->clipEntity), KtDb::kForRead) == Ostd::eOk) {
            if (clip->isKindOf(KtDbEntity::desc()))
                status = convertEntity(static_cast<const KtDbEntity*>(clip), own, ParentList(), layerZeroId, transform,
                                       LayerIdSet(), layerRecord);
            clip->close();
        }
    }
    return status;
}

void DWGCurveImporter::addPolylineCurveInfo(const kr::vector<krLinear::Point>& points, const KtDbCurve* curve,
                                            const HandleList& identifiers, const krLinear::AffineMatrix& transform,
                                            const float rgba[4], LayerInfo* layerRecord)
{
    kr::Reference<PolylineData> data = PolylineData::create(points);
    // Handle 0 marks an outline that belongs to no curve of the drawing, such as a viewport's
    // border.
    pushRecord(layerRecord, curve ? curve->objectId().handle() : 0, data.get(), identifiers, transform, rgba);
}

// Keeps a copy, so the caller's plane may go at once. Null drops the plane, and GetProjectPlane
// then falls back to the active view.
void DWGCurveImporter::SetProjectPlane(const KtGePlane* plane)
{
    delete m_projectPlane;
    m_projectPlane = plane ? new KtGePlane(*plane) : nullptr;
}

KtGePlane DWGCurveImporter::GetProjectPlane() const
{
    if (m_projectPlane)
        return *m_projectPlane;
    // Without a database the direction has no length, which the last line of this method turns
    // into the Z axis.
    const KtGeVector3d direction = m_database ? m_database->activeViewDirection() : KtGeVector3d();
    KtGeMatrix3d ucs;
    ktedGetCurrentUCS(ucs);
    const KtGeVector3d normal = ucs.apply(direction);
    // Without an active view the world's XY plane.
    return KtGePlane(ucs.apply(KtGePoint3d::kOrigin), normal.length() > 0 ? normal : KtGeVector3d::kZAxis);
}

// Finds the point by walking along the arbitrary axes of the normal and then along the normal
// itself by the elevation. With normal Z, the point (3, 4) at elevation 2 becomes (3, 4, 2).
Ostd::ErrorStatus DWGCurveImporter::convertEcs2Wcs(const KtGePoint2d& point, KtGePoint3d& result,
                                                   const KtGeVector3d& normal, const double& elevation)
{
    KtGeVector3d n = normal;
    // A normal too short to give a direction is replaced before it is normalised, since dividing
    // by such a length would blow up or give no number.
    if (n.length() <= KtGeContext::gTol.equalVector)
        n = KtGeVector3d::kZAxis;
    n = n.normal();
    const KtGeVector3d ax = ktdbOcsXAxis(n), ay = cross(n, ax);
    const KtGePoint3d p = KtGePoint3d::kOrigin + ax * point.x + ay * point.y + n * elevation;
    // Infinite or undefined coordinates in the input surface here, and result is left untouched in
    // that case.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        return eNoWorldPoint;
    result = p;
    return Ostd::eOk;
}

// ---- extents, size and placement ------------------------------------------------------------

Ostd::ErrorStatus DWGCurveImporter::getLayoutExtents(const krString::IString& layoutName, krLinear::Point2& min,
                                                     krLinear::Point2& max)
{
    KtDbLayout* found = getLayoutByName(layoutName, true);
    if (!found)
        return eNoLayout;
    Opened<KtDbLayout> layout;
    // The layout came open from the lookup; handing it to the holder closes it on each of the
    // returns below.
    layout.p = found;
    if (!layout->modelType()) {
        double w = 0, h = 0;
        layout->getPaperSize(w, h);
        min = krLinear::Point2(0, 0);
        // A quarter turn swaps the sides.
        max = layout->plotRotation == 1 ? krLinear::Point2(h, w) : krLinear::Point2(w, h);
        return Ostd::eOk;
    }
    Opened<KtDbBlockTableRecord> block;
    if (Ostd::ErrorStatus es = block.open(layout->getBlockTableRecordId()); es != Ostd::eOk)
        return es;
    // Looks for one entity that has extents, and stops there. The database's extents say nothing
    // useful about a model space without any, so that case is answered with a zero rectangle
    // instead.
    bool any = false;
    for (const KtDbObjectId& id : block->entities()) {
        Opened<KtDbEntity> entity;
        if (Ostd::ErrorStatus es = entity.open(id); es != Ostd::eOk)
            return es;
        KtGePoint3d lo, hi;
        if (entity->getGeomExtents(lo, hi) == Ostd::eOk) {
            any = true;
            break;
        }
    }
    if (!any) {
        min = max = krLinear::Point2(0, 0);
        return Ostd::eOk;
    }
    const KtGePoint3d e0 = m_database->extmin(), e1 = m_database->extmax();
    // Projects onto the plane of the active view first and turns by the view's twist after, so the
    // rectangle is measured as the view shows it.
    const KtGeMatrix3d view = KtGeMatrix3d::rotation(m_database->activeViewTwist(), KtGeVector3d::kZAxis) *
                              worldToPlane(KtGePoint3d::kOrigin, m_database->activeViewDirection());
    bool first = true;
    // The bits of i pick the corner: 5 takes the largest x, the smallest y and the largest z. All
    // eight are needed, since after turning the box any corner may be the outermost.
    for (int i = 0; i < 8; ++i) {
        const KtGePoint3d c = view.apply(KtGePoint3d(i & 1 ? e1.x : e0.x, i & 2 ? e1.y : e0.y, i & 4 ? e1.z : e0.z));
        // The first corner starts the rectangle. Starting from zero instead would stretch it to
        // the origin.
        if (first) {
            min = max = krLinear::Point2(c.x, c.y);
            first = false;
            continue;
        }
        min = krLinear::Point2(std::min(min[0], c.x), std::min(min[1], c.y));
        max = krLinear::Point2(std::max(max[0], c.x), std::max(max[1], c.y));
    }
    return Ostd::eOk;
}

Ostd::ErrorStatus DWGCurveImporter::getPageSize(const krString::IString& layoutName, const double& resolution,
                                                double& width, double& height)
{
    krLinear::Point2 lo, hi;
    if (Ostd::ErrorStatus es = getLayoutExtents(layoutName, lo, hi); es != Ostd::eOk)
        return es;
    width = hi[0] - lo[0];
    height = hi[1] - lo[1];
    // Model space keeps drawing units, as it has no sheet to measure.
    if (isModelSpace(layoutName))
        return Ostd::eOk;
    // Paper sizes are in millimetres, so 25.4 brings them to inches and the resolution to dots:
    // 254 mm at 52 dots per inch gives 520.
    width = width / 25.4 * resolution;
    height = height / 25.4 * resolution;
    return Ostd::eOk;
}

Ostd::ErrorStatus DWGCurveImporter::getPaperPlotScale(const krString::IString& layoutName, double& scale)
{
    // Set first, so that model space and a name not found both leave 1 behind, the latter with an
    // error status.
    scale = 1.0;
    KtDbLayout* found = getLayoutByName(layoutName, true);
    if (!found)
        return eNoLayout;
    Opened<KtDbLayout> layout;
    layout.p = found;
    if (layout->modelType())
        return Ostd::eOk;
    double s = 1.0;
    Ostd::ErrorStatus status = Ostd::eOk;
    if (layout->useStandardScale) {
        double factor = 1.0;
        status = layout->getStdScale(factor);
        // The scale is turned round into drawing units for one unit of paper: a standard factor of
        // 0.5 gives 2. The custom branch has the same sense, where a = 1 and b = 50 give 50.
        s = 1.0 / factor;
    } else {
        double a = 0, b = 0;
        status = layout->getCustomPrintScale(a, b);
        if (status == Ostd::eOk)
            s = b / a;
    }
    // The constant is 1 / 25.4. It cancels the 25.4 in updatePageInfo, so with paper unit 0 and s
    // = 1 the view scale there comes out as the plain resolution.
    scale = s * (layout->plotPaperUnits() == 0 ? 0.03937007874015748 : 1.0);
    return status;
}

// Gives a converted page its canvas size and its view. A negative fitScale asks for the scale and
// the page size in the options; a positive one fits the canvas to the layout's extents. On false
// the page may already have its canvas size but no new view.
bool DWGCurveImporter::updatePageInfo(kr::Reference<PageInfo> page, const DWGImportOptions* options,
                                      const double& fitScale)
{
    if (!page)
        return false;
    const krString::IString name = page->getName();
    krLinear::Point2 lo, hi;
    if (getLayoutExtents(name, lo, hi) != Ostd::eOk)
        return false;
    const double resolution = options ? options->getResolution() : 52.0;
    double scale = fitScale;
    const bool fromOptions = fitScale < 0.0 && options;
    if (fromOptions)
        scale = options->getScaleFactor();
    // Written as a negation so that an undefined number is refused along with zero and negative
    // scales. A negative fitScale without options also ends here.
    if (!(scale > 0.0))
        return false;
    if (fromOptions) {
        int x = 0, y = 0;
        options->getPageSize(x, y);
        page->setCanvasSize(x, y);
    } else {
        double w = 0, h = 0;
        if (getPageSize(name, resolution, w, h) != Ostd::eOk)
            return false;
        // The extents are what the file says: a sheet no canvas size can hold
        // gives no page.
        const double cwd = w / scale + 0.5, chd = h / scale + 0.5;
        // Tested before the casts, as turning a double outside the range of int into one is
        // undefined. The negated form also catches sizes that are not numbers.
        if (!(cwd < 2147483647.0 && chd < 2147483647.0))
            return false;
        // Adding 0.5 before the cut rounds to the nearest: 519.6 becomes 520.1 and then 520. A
        // side under half a dot gives 0, and the canvas then keeps the size it had, as for a model
        // space of one straight horizontal line.
        const int cw = cwd >= 1.0 ? static_cast<int>(cwd) : 0, ch = chd >= 1.0 ? static_cast<int>(chd) : 0;
        if (cw >= 1 && ch >= 1)
            page->setCanvasSize(cw, ch);
    }
    double viewScale = 1.0, twist = 0.0;
    KtGeVector3d direction(0, 0, 1);
    const bool model = isModelSpace(name);
    if (model) {
        // Model space is shown as its active view sees it. Paper keeps the straight view from
        // above set before.
        direction = m_database->activeViewDirection();
        twist = m_database->activeViewTwist();
    } else {
        double paperScale = 1.0;
        if (getPaperPlotScale(name, paperScale) != Ostd::eOk)
            return false;
        // Dots for one drawing unit on the sheet: undo the plot scale, turn millimetres into
        // inches, multiply by the resolution. With a paper scale of 1 at 52 dots per inch this is
        // about 2.047.
        viewScale = 1.0 / paperScale / 25.4 * resolution;
    }
    // The same divisor shrinks the canvas above, so the drawing and its page stay in proportion.
    viewScale = viewScale / scale;
    kr::Reference<epIllustration::PageViewPortInfo> view = epIllustration::PageViewPortInfo::create();
    view->setProjectPlane(krLinear::Point(0, 0, 0), convertNormal(direction));
    view->setTwist(twist);
    const KtGeVector3d d = direction.normal();
    // The up vector is the view plane's own Y axis, from the same arbitrary-axis rule as
    // worldToPlane, so the page and the extents agree on which way is up.
    const KtGeVector3d up = cross(d, ktdbOcsXAxis(d)).normal();
    view->setUpVector(convertVector(up));
    // Model space is moved so that the lower left corner of its extents lands on the page's
    // origin. Paper uses the layout's lower limits instead.
    double tx = -lo[0], ty = -lo[1];
    if (!model) {
        KtDbLayout* layout = getLayoutByName(name, true);
        if (!layout)
            return false;
        tx = -layout->limitsMin.x;
        ty = -layout->limitsMin.y;
        layout->close();
    }
    // A view-plane point p lands at (p + t) * viewScale.
    krLinear::AffineMatrix m(viewScale);
    // The matrix gives out its own storage here, so writing through row changes m.
    double* row = m;
    // The shift is multiplied by the scale because it is applied after scaling: with p = 12, t =
    // -2 and scale 3, 36 - 6 equals (12 - 2) * 3 = 30.
    row[9] = tx * viewScale;
    row[10] = ty * viewScale;
    row[11] = 0;
    view->setMatrix(m);
    page->setViewPort(view.get());
    return true;
}

bool DWGCurveImporter::updateAllPageInfo(const PageList& pages, DWGImportOptions* options)
{
    std::vector<double> scales;
    // Without fit scales no page is touched, and the caller learns of it.
    if (!options || !options->computeAllFitScales(scales) || scales.empty())
        return false;
    // Scales belong to the listed names: a page takes the one of its own
    // layout, so that a dropped layout shifts no other page's scale.
    const std::vector<krString::IString>& names = options->getSourceNames();
    for (const kr::Reference<PageInfo>& page : pages) {
        if (!page)
            continue;
        // A page whose name is not in the list is left at a scale of 1.
        double scale = 1.0;
        // Both lengths are tested because the two lists may differ. The first matching name
        // decides.
        for (size_t j = 0; j < names.size() && j < scales.size(); ++j)
            if (names[j] == page->getName()) {
                scale = scales[j];
                break;
            }
        // The result is not looked at, so a page that cannot be updated does not keep the others
        // from their scales.
        updatePageInfo(page, options, scale);
    }
    return true;
}

// ---- entities, blocks and colours ------------------------------------------------------------

void DWGCurveImporter::getRGBA(const KtCmColor& color, const KtDbEntity* entity, const ParentList& parents,
                               const KtDbObjectId& layerZeroId, const std::map<KtDbObjectId, unsigned int>& layerColors,
                               unsigned int& rgba)
{
    // Resolves a colour to alpha, red, green and blue from the highest byte down. Cases that find
    // no colour leave 0 here and so end as opaque black.
    rgba = 0;
    auto fromParent = [&]() {
        const KtDbEntity* parent = parents.back();
        // The parent is resolved among its own parents. The chain gets one shorter each time, so
        // the recursion ends.
        const ParentList outer(parents.begin(), parents.end() - 1);
        getRGBA(parent->color(), parent, outer, layerZeroId, layerColors, rgba);
    };
    switch (color.method) {
    case KtCmColor::kByLayer:
        if (!entity)
            break;
        // Inside an insert, layer zero means the insert's layer: a by-layer line there takes the
        // insert's colour, and if the insert is by layer too, that of the layer the insert lies
        // on. Outside inserts layer zero has its own colour.
        if (!parents.empty() && entity->layerId() == layerZeroId) {
            fromParent();
        } else if (auto it = layerColors.find(entity->layerId()); it != layerColors.end()) {
            rgba = it->second;
        }
        break;
    case KtCmColor::kByBlock:
        // By block outside any insert has nothing to refer to and stays black.
        if (!parents.empty())
            fromParent();
        break;
    case KtCmColor::kByColor:
        // Red 255, green 128 and blue 0 give 0xFF8000, and with the alpha added below 0xFFFF8000.
        rgba = static_cast<unsigned int>(color.red) << 16 | static_cast<unsigned int>(color.green) << 8 | color.blue;
        break;
    case KtCmColor::kByACI:
        // Index 7 is drawn black on the page, not white.
        rgba = color.index == 7 ? 0u : ktcmLookUpRGB(color.index & 0xFF);
        break;
    default:
        break;
    }
    // Every colour leaves here fully opaque, so 0 is not mistaken for transparent.
    rgba |= 0xFF000000u;
}

void DWGCurveImporter::getRGBA(const KtCmColor& color, const KtDbEntity* entity, const ParentList& parents,
                               const KtDbObjectId& layerZeroId, const std::map<KtDbObjectId, unsigned int>& layerColors,
                               float& red, float& green, float& blue, float& alpha)
{
    unsigned int rgba = 0;
    getRGBA(color, entity, parents, layerZeroId, layerColors, rgba);
    // Each byte is divided by 255, so 0xFFFF8000 gives red 1, green about 0.502, blue 0 and alpha
    // 1.
    red = static_cast<float>(((rgba >> 16) & 0xFF) / 255.0);
    green = static_cast<float>(((rgba >> 8) & 0xFF) / 255.0);
    blue = static_cast<float>((rgba & 0xFF) / 255.0);
    alpha = static_cast<float>(((rgba >> 24) & 0xFF) / 255.0);
}

void DWGCurveImporter::colourOf(const KtDbEntity* entity, const ParentList& parents, const KtDbObjectId& layerZeroId,
                                float rgba[4]) const
{
    // Uses the layer colours of the page in hand, so convertLayers must have filled the map
    // before.
    getRGBA(entity->color(), entity, parents, layerZeroId, m_layerColorByLayerId, rgba[0], rgba[1], rgba[2], rgba[3]);
}

// Chooses by exact class, not by kind, so a derived class needs a branch of its own, as the helix
// has beside the spline. Lines, circles, arcs and ellipses leave their data for the shared end of
// the method; the other kinds return early and push their own records.
Ostd::ErrorStatus DWGCurveImporter::convertEntity(const KtDbEntity* entity, const HandleList& identifiers,
                                                  const ParentList& parents, const KtDbObjectId& layerZeroId,
                                                  const krLinear::AffineMatrix& transform,
                                                  const LayerIdSet& frozenLayers, LayerInfo* layerRecord)
{
    // Hidden entities are passed over without an error. A hidden insert drops out with its whole
    // contents when it comes through here.
    if (!entity || !entity->visibility())
        return Ostd::eOk;
    const KtRxClass* cls = entity->isA();
    kr::Reference<epIllustration::IAnalyticCurveData> data;
    if (cls == KtDbLine::desc()) {
        const auto* line = static_cast<const KtDbLine*>(entity);
        data = LineData::create(convertPoint(line->startPoint), convertPoint(line->endPoint));
    } else if (cls == KtDbCircle::desc()) {
        const auto* circle = static_cast<const KtDbCircle*>(entity);
        data = CircleData::create(convertPoint(circle->center), convertNormal(circle->normal),
                                  convertLength(circle->radius));
    } else if (cls == KtDbArc::desc()) {
        const auto* arc = static_cast<const KtDbArc*>(entity);
        // The record's angles count from the arc's start point.
        data = ArcData::create(convertPoint(arc->center), convertNormal(arc->normal), convertLength(arc->radius), 0.0,
                               sweepOf(arc->startAngle, arc->endAngle), convertPoint(arc->startPointOf()));
    } else if (cls == KtDbEllipse::desc()) {
        const auto* ellipse = static_cast<const KtDbEllipse*>(entity);
        const double a = ellipse->majorAxis.length(), b = ellipse->radiusRatio * a;
        // The host answers polar angles; they become parameters again.
        const double s = epIllustration::convertAngle(ellipse->startAngle(), a, b, true);
        double e = epIllustration::convertAngle(ellipse->endAngle(), a, b, true);
        // The end must not lie before the start: parameters 5 and 1 become 5 and about 7.283, the
        // piece that runs through zero.
        if (s > e)
            e += kTwoPi;
        data = EllipseData::create(convertPoint(ellipse->center), convertNormal(ellipse->normal),
                                   convertVector(ellipse->majorAxis), ellipse->radiusRatio, s, e);
    } else if (cls == KtDbSpline::desc() || cls == KtDbHelix::desc()) {
        // The source id is given apart from the spline because convertSplineForm passes a
        // temporary spline and wants the polyline's handle on the record.
        return convertSpline(static_cast<const KtDbSpline*>(entity), entity->objectId(), identifiers, parents,
                             layerZeroId, transform, layerRecord);
    } else if (cls == KtDbPolyline::desc()) {
        return convertPolyline(static_cast<const KtDbPolyline*>(entity), identifiers, parents, layerZeroId, transform,
                               layerRecord);
    } else if (cls == KtDb2dPolyline::desc()) {
        return convert2DPolyline(static_cast<const KtDb2dPolyline*>(entity), identifiers, parents, layerZeroId,
                                 transform, layerRecord);
    } else if (cls == KtDb3dPolyline::desc()) {
        return convert3DPolyline(static_cast<const KtDb3dPolyline*>(entity), identifiers, parents, layerZeroId,
                                 transform, layerRecord);
    } else if (cls == KtDbLeader::desc()) {
        return Ostd::eOk;  // leaders are not imported
    } else if (cls == KtDbViewport::desc()) {
        return convertViewport(static_cast<const KtDbViewport*>(entity), identifiers, parents, layerZeroId, transform,
                               layerRecord);
    } else if (cls == KtDbBlockReference::desc()) {
        return convertBlockRef(static_cast<const KtDbBlockReference*>(entity), identifiers, parents, layerZeroId,
                               transform, frozenLayers, layerRecord);
    } else {
        // Solids, surfaces and meshes are classes the drawing keeps opaque
        // here; nothing else is imported.
        return Ostd::eOk;
    }
    if (data) {
        float rgba[4];
        colourOf(entity, parents, layerZeroId, rgba);
        pushRecord(layerRecord, entity->objectId().handle(), data.get(), identifiers, transform, rgba);
    }
    return Ostd::eOk;
}

// Adds one level of nesting: the block's entities are converted with the insert's transform, with
// its handle at the end of the identifiers and with the insert as the last parent, which by-block
// and layer zero colours look to.
Ostd::ErrorStatus DWGCurveImporter::convertBlockRef(const KtDbBlockReference* ref, const HandleList& identifiers,
                                                    const ParentList& parents, const KtDbObjectId& layerZeroId,
                                                    const krLinear::AffineMatrix& transform,
                                                    const LayerIdSet& frozenLayers, LayerInfo* layerRecord)
{
    // An insert of a block the drawing lacks draws nothing, as its count
    // says, and the rest of the drawing comes in.
    if (ref->blockTableRecord().isNull())
        return Ostd::eOk;
    Opened<KtDbBlockTableRecord> block;
    if (Ostd::ErrorStatus es = block.open(ref->blockTableRecord()); es != Ostd::eOk)
        return es;
    // A block that holds an insert of itself would not end: that insert is
    // left out. A chain past the deepest insert is refused before the walk;
    // a database handed over uncounted stops there too.
    if (parents.size() >= kKtDbDeepestInsert)
        return Ostd::eOk;
    // The chain is searched for the same block, not the same insert. If A holds B and B holds A,
    // the inner insert of A is dropped, and A and B are each drawn once along the chain.
    for (const KtDbEntity* p : parents)
        if (p->isA() == KtDbBlockReference::desc() &&
            static_cast<const KtDbBlockReference*>(p)->blockTableRecord() == block->objectId())
            return Ostd::eOk;
    krLinear::AffineMatrix m = transform;
    // The insert's own placement has to act before the transform that holds outside it, so it goes
    // in ahead of that and not after.
    m.preMult(convertMatrix(ref->blockTransform()));
    // Copies are extended, so the lists are unchanged for the next entity at the caller's level.
    // Handles run from the outermost insert inwards.
    HandleList ids = identifiers;
    ids.push_back(ref->objectId().handle());
    ParentList chain = parents;
    // A plain pointer is kept, so the insert must stay open until the block is done; the caller's
    // holder sees to that.
    chain.push_back(ref);
    return convertBlock(block.p, ids, chain, layerZeroId, m, frozenLayers, layerRecord);
}

// Converts the contents of a block for an insert or of model space for a viewport. The layer
// record handed in is not used, since the entities of one block may lie on different layers.
Ostd::ErrorStatus DWGCurveImporter::convertBlock(const KtDbBlockTableRecord* block, const HandleList& identifiers,
                                                 const ParentList& parents, const KtDbObjectId& layerZeroId,
                                                 const krLinear::AffineMatrix& transform,
                                                 const LayerIdSet& frozenLayers, LayerInfo*)
{
    // Attached drawings and unloaded blocks bring in nothing, and that counts as success.
    if (block->isUnloaded || block->isFromExternalReference || block->isFromOverlayReference)
        return Ostd::eOk;
    Ostd::ErrorStatus status = Ostd::eOk;
    KtDbObjectId lastLayer;
    LayerInfo* record = nullptr;
    // Tells a layer not yet looked up from one looked up without finding a record, so a run of
    // entities on a layer without a record costs one search.
    bool looked = false;
    for (const KtDbObjectId& id : block->entities()) {
        Opened<KtDbEntity> entity;
        if ((status = entity.open(id)) != Ostd::eOk)
            return status;
        const KtDbObjectId layer = entity->layerId();
        // Frozen layers come from the viewport being shown and reach nested blocks too, as the set
        // is passed down unchanged.
        if (filterLayer(layer) || frozenLayers.count(layer))
            continue;
        // Each entity goes to its own layer's record.
        if (!looked || layer != lastLayer) {
            auto it = m_layerInfoByLayerId.find(layer);
            record = it == m_layerInfoByLayerId.end() ? nullptr : it->second;
            lastLayer = layer;
            looked = true;
        }
        if (!record)
            continue;
        // Curves and inserts are taken, and other kinds are passed over. Each gets the record of
        // its own layer, looked up above.
        if (entity->isKindOf(KtDbCurve::desc()))
            status = convertEntity(entity.p, identifiers, parents, layerZeroId, transform, frozenLayers, record);
        else if (entity->isKindOf(KtDbBlockReference::desc()))
            status = convertBlockRef(static_cast<const KtDbBlockReference*>(entity.p), identifiers, parents,
                                     layerZeroId, transform, frozenLayers, record);
        // The first failure ends this block and is handed up, so it also ends the blocks around
        // it.
        if (status != Ostd::eOk)
            return status;
    }
    return status;
}

// ---- solids and surfaces -----------------------------------------------------------------------

Ostd::ErrorStatus DWGCurveImporter::convert3DSolid(const KtDbEntity*, const HandleList&, const ParentList&,
                                                   const KtDbObjectId&, const krLinear::AffineMatrix&,
                                                   const LayerIdSet&, LayerInfo*)
{
    // The modeller gives the shapes' visible edges; a shape without a body
    // has none.
    const bool started = QLT::modeller::is_started();
    // The modeller is started here and stopped below when it was not already running. One that
    // somebody else started is left running.
    if (!started)
        QLT::modeller::start();
    Ostd::ErrorStatus status = Ostd::eOk;
    std::size_t bodies = 0;
    for (auto* pending : {&m_pendingSolids, &m_pendingSurfaces})
        for (auto& [copy, target] : *pending)
            if (copy && QLT::modeller::body_of(copy))
                ++bodies;
    (void)bodies;
    // The copies are deleted while the modeller still runs, before the stop below, as they may
    // hold its bodies.
    releasePending();
    if (!started) {
        QLT::modeller::stop();
        QLT::modeller::terminate();
    }
    return status;
}

namespace {
KtGePoint3d host(const QLT::position& p) { return {p.x, p.y, p.z}; }
KtGeVector3d hostVector(const QLT::vector& v) { return {v.x, v.y, v.z}; }
// New silhouette curves start by layer.
void byLayer(KtDbEntity* e)
{
    KtCmColor c;
    c.setColorIndex(256);
    e->setColor(c);
}
}  // namespace

Ostd::ErrorStatus DWGCurveImporter::modeler_solprof_qlt_line(const QLT::position* p0, const QLT::position* p1,
                                                             KtDbEntity*& result)
{
    result = nullptr;
    // Points closer than 1e-7 make no line: result stays null and the status is an error.
    // Otherwise the caller owns the new line.
    if ((*p1 - *p0).len() < 1e-7)
        return 153;
    auto* line = new KtDbLine(host(*p0), host(*p1));
    byLayer(line);
    result = line;
    return Ostd::eOk;
}

// Makes a circle, an arc or an ellipse from the modeller's ellipse between two parameters. On
// return the caller owns result.
Ostd::ErrorStatus DWGCurveImporter::modeler_solprof_qlt_ellipse(const QLT::ellipse_const_xs& ellipse, double t0,
                                                                double t1, KtDbEntity*& result)
{
    result = nullptr;
    // Ends that coincide or lie a full turn apart both mean the whole curve, so from 1 to 1 + 2 pi
    // becomes 0 to 2 pi. The tests for a full circle below rely on this.
    if (std::fabs(t0 - t1) < 1e-10 || std::fabs(std::fabs(t0 - t1) - kTwoPi) < 1e-10) {
        t0 = 0;
        t1 = kTwoPi;
    }
    const KtGeVector3d n = hostVector(QLT::normalise(ellipse.normal));
    const KtGePoint3d c = host(ellipse.centre);
    KtDbCurve* made = nullptr;
    // A ratio of 1 within 1e-10 is a true circle, which gets the simpler classes.
    if (std::fabs(ellipse.radius_ratio - 1) < 1e-10) {
        const double r = ellipse.major.len();
        if ((t0 < 1e-10 && t1 > kTwoPi - 1e-10) || (t1 < 1e-10 && t0 > kTwoPi - 1e-10)) {
            made = new KtDbCircle(c, n, r);
        } else {
            // Arc angles count from the normal's arbitrary axis.
            KtGeVector3d x = std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64 ? KtGeVector3d(n.z, 0, -n.x)
                                                                                  : KtGeVector3d(-n.y, n.x, 0);
            const double lx = x.length();
            // The length is replaced by 1 when it is next to nothing, which avoids a division by
            // zero.
            x = x / (lx < 1e-7 ? 1.0 : lx);
            KtGeVector3d m = hostVector(ellipse.major);
            const double lm = m.length();
            m = m / (lm < 1e-7 ? 1.0 : lm);
            // Rounding can push the product of two unit vectors just past 1, where acos gives no
            // number; hence the clamp.
            double alpha = std::acos(std::clamp(x.dotProduct(m), -1.0, 1.0));
            // The modeller counts from the major axis, the host from x. With the major axis a
            // quarter turn counter-clockwise from x, alpha becomes -pi/2, and taking it away moves
            // a start of 0 to pi/2.
            if (cross(x, m).dotProduct(n) > 0)
                alpha = -alpha;
            if (std::fabs(alpha) > 1e-7) {
                t0 -= alpha;
                t1 -= alpha;
            }
            made = new KtDbArc(c, n, r, t0, t1);
        }
    } else {
        auto* e = new KtDbEllipse(c, n, hostVector(ellipse.major), ellipse.radius_ratio, 0, kTwoPi);
        // The values are parameters of the ellipse and not polar angles, so they go straight into
        // the parameter fields of an ellipse first made whole.
        e->startParam = t0;
        e->endParam = t1;
        made = e;
    }
    byLayer(made);
    result = made;
    return Ostd::eOk;
}

// Projects an ellipse along direction onto the plane through root. The projected axes are in
// general no longer at right angles, so the rest of the method finds the true axes of the same
// ellipse; the longer one ends up in major.
void DWGCurveImporter::projectEllipseData(const QLT::position& root, const QLT::unit_vector& normal,
                                          const QLT::unit_vector& direction, QLT::position& centre, QLT::vector& major,
                                          QLT::vector& minor)
{
    const QLT::vector& n = normal;
    const QLT::vector& d = direction;
    // Must not be zero: a direction that lies in the plane never meets it. The caller passes the
    // plane's normal for both, which gives 1.
    const double dn = d % n;
    // The distance to go back along the direction. With the root at the origin, both vectors along
    // Z and the centre at (1, 2, 5), s is 5 and the centre lands at (1, 2, 0).
    const double s = (n % (centre - root)) / dn;
    centre = centre - d * s;
    major = major - d * ((major % n) / dn);
    minor = minor - d * ((minor % n) / dn);
    // The longer vector is taken as the base, so ax below is the larger length and the division by
    // it is the steadier one.
    if (minor.len() > major.len())
        std::swap(major, minor);
    const double ax = major.len();
    // Both vectors have vanished, so there is no direction to build on.
    if (ax == 0)
        return;
    const QLT::vector x = major * (1.0 / ax);
    const QLT::vector y = QLT::normalise(n * x);
    // The shorter vector in the frame of the longer. The curve is then (ax cos t + bx sin t, by
    // sin t).
    const double bx = minor % x, by = minor % y;
    // No part along major means the two already stand at right angles and are the true axes.
    if (std::fabs(bx) <= 1e-10)
        return;
    // Both vectors lie on one line, so the ellipse is flattened to a segment. Its half length is
    // the largest value of ax cos t + bx sin t: ax = 4 and bx = 3 give 5. A minor of zero length
    // marks this case.
    if (std::fabs(by) <= 1e-10) {
        const double tau = std::atan(bx / ax);
        major = x * (std::cos(tau) * ax + std::sin(tau) * bx);
        minor = QLT::vector();
        return;
    }
    const double den = by * by - bx * bx - ax * ax;
    // The direction of one true axis follows from tan(2 phi) = 2 bx by / (ax² + bx² - by²). When
    // the divisor vanishes the axes lie at 45 degrees, and the quotient is not formed.
    const double phi = std::fabs(den) <= 1e-20 ? kPi / 4 : 0.5 * std::atan(-2 * bx * by / den);
    QLT::vector q[2];
    for (int k = 0; k < 2; ++k) {
        const double p = phi + k * kPi / 2;
        // Finds the parameter whose point lies in direction p. The sine of p is not zero here,
        // since bx and by both passed their tests. For ax = 2 and bx = by = 1 the two half-axes
        // come out near 2.288 and 0.874.
        const double theta = std::atan(1.0 / (std::cos(p) / std::sin(p) * by / ax - bx / ax));
        q[k] = x * (std::cos(theta) * ax + std::sin(theta) * bx) + y * (std::sin(theta) * by);
    }
    // The order matters to the caller, which forms the ratio as minor over major and needs it to
    // be at most 1.
    if (q[1].len() > q[0].len()) {
        major = q[1];
        minor = q[0];
    } else {
        major = q[0];
        minor = q[1];
    }
}

// Turns a piece of an edge curve into a host entity, projected onto the plane if asked. Type 1 is
// made into a line and type 2 into a circle, arc or ellipse; a null result goes with an error
// status.
Ostd::ErrorStatus DWGCurveImporter::modeler_solprof_convert_curve(const QLT::curve& edgeCurve, double t0, double t1,
                                                                  bool project, const KtGePlane& plane,
                                                                  KtDbEntity*& result)
{
    result = nullptr;
    QLT::position p0 = edgeCurve.evaluate(t0), p1 = edgeCurve.evaluate(t1);
    const QLT::plane_xs k = QLT::plane_xs::make({plane.origin.x, plane.origin.y, plane.origin.z},
                                                {plane.normal.x, plane.normal.y, plane.normal.z});
    switch (edgeCurve.type()) {
    case 1:
        if (project) {
            p0 = k.point_perp(p0);
            p1 = k.point_perp(p1);
        }
        if ((p0 - p1).len() < 1e-10)
            return 153;
        result = new KtDbLine(host(p0), host(p1));
        byLayer(result);
        break;
    case 2: {
        const QLT::ellipse_xs& e = edgeCurve.ellipse;
        if (!project) {
            modeler_solprof_qlt_ellipse(e, t0, t1, result);
            break;
        }
        QLT::position q0 = k.point_perp(p0), q1 = k.point_perp(p1);
        const QLT::unit_vector en = QLT::normalise(e.normal);
        // The ellipse stands upright on the plane and is seen edge on, so it becomes a straight
        // line between its projected ends.
        if (std::fabs(en % k.get_normal()) < 1e-7)
            return modeler_solprof_qlt_line(&q0, &q1, result);
        QLT::position c = e.centre;
        // The minor axis is not stored; it is the normal crossed with the major axis, shortened by
        // the ratio.
        QLT::vector m = e.major, mi = (en * e.major) * e.radius_ratio;
        if (QLT::is_null(QLT::normalise(m)) || QLT::is_null(QLT::normalise(mi)))
            return 153;
        projectEllipseData(k.get_root_point(), k.get_normal(), k.get_normal(), c, m, mi);
        // Leaves result null, which the last line of the method reports as an error.
        if (m.len() < 1e-7)
            break;
        const QLT::ellipse_xs projected = QLT::ellipse_xs::make(c, k.get_normal(), m, mi.len() / m.len());
        // The projected ellipse takes the plane's normal. If the original turned the other way,
        // its parameters now run backwards, and swapping the ends keeps the same piece instead of
        // the rest of the ellipse.
        if (projected.normal % en < 0)
            std::swap(q0, q1);
        modeler_solprof_qlt_ellipse(projected, projected.param(q0), projected.param(q1), result);
        break;
    }
    default:
        // Procedural curves need the modeller's approximations, which this
        // kernel does not make.
        return 3;
    }
    return result ? Ostd::eOk : 3;
}

void DWGCurveImporter::releasePending()
{
    // The copies are owned by these lists, their targets are not. Clearing afterwards lets the
    // destructor call this again after convert3DSolid without deleting twice.
    for (auto* pending : {&m_pendingSolids, &m_pendingSurfaces}) {
        for (auto& [copy, target] : *pending)
            delete copy;
        pending->clear();
    }
}

// ---- splines and polylines ------------------------------------------------------------------------

Ostd::ErrorStatus DWGCurveImporter::convertSpline(const KtDbSpline* spline, const KtDbObjectId& sourceId,
                                                  const HandleList& identifiers, const ParentList& parents,
                                                  const KtDbObjectId& layerZeroId,
                                                  const krLinear::AffineMatrix& transform, LayerInfo* layerRecord)
{
    if (spline->isNull())
        return Ostd::eOk;
    const int form = spline->periodic ? 2 : spline->closed ? 1 : 0;
    // The kernel call takes this count less the degree: 7 control points at degree 3 give 4. Host
    // knots for that spline number 7 + 3 + 1 = 11, of which the middle 9 are used.
    const int count = static_cast<int>(spline->controlPoints.size());
    std::vector<double> points;
    for (const KtGePoint3d& p : spline->controlPoints) {
        points.push_back(p.x);
        points.push_back(p.y);
        points.push_back(p.z);
    }
    // The kernel takes the knots without the host's first and last.
    nux_spline* made = nux_bs_from_array(nullptr, 0, spline->degree, count - spline->degree, spline->rational ? 1 : 0,
                                         points.data(), spline->rational ? spline->weights.data() : nullptr, form,
                                         spline->knots.data() + 1);
    // A spline the kernel will not build is left out, and the rest of the drawing goes on.
    if (!made)
        return Ostd::eOk;
    const krNUX::nuxCompactSpline compact(made);
    nux_db_bs(&made);
    kr::Reference<epIllustration::SplineData> data = epIllustration::SplineData::create(compact);
    float rgba[4];
    // The colour is read from the spline, while the handle comes from sourceId; for a spline made
    // from a polyline this works because convertSplineForm copies colour and layer first.
    colourOf(spline, parents, layerZeroId, rgba);
    pushRecord(layerRecord, sourceId.handle(), data.get(), identifiers, transform, rgba);
    return Ostd::eOk;
}

// A polyline of straight spans becomes one polyline record. One with arcs becomes a single merged
// record whose pieces keep the order of the spans, with neighbouring straight spans gathered in
// one run.
Ostd::ErrorStatus DWGCurveImporter::convertPolyline(const KtDbPolyline* polyline, const HandleList& identifiers,
                                                    const ParentList& parents, const KtDbObjectId& layerZeroId,
                                                    const krLinear::AffineMatrix& transform, LayerInfo* layerRecord)
{
    float rgba[4];
    colourOf(polyline, parents, layerZeroId, rgba);
    Ostd::ErrorStatus status = Ostd::eOk;
    const unsigned n = polyline->numVerts();
    if (polyline->isOnlyLines()) {
        kr::vector<krLinear::Point> points;
        for (unsigned i = 0; i < n; ++i) {
            KtGePoint3d world;
            // Points read before a failure are still recorded, and the status is passed on.
            if ((status = polyline->getPointAt(i, world)) != Ostd::eOk)
                break;
            points.push_back(convertPoint(world));
        }
        // The record has no flag for being closed, so the first point is repeated at the end.
        if (polyline->closed && !points.empty())
            points.push_back(points.front());
        addPolylineCurveInfo(points, polyline, identifiers, transform, rgba, layerRecord);
        return status;
    }
    kr::Reference<MergedData> merged = MergedData::create();
    kr::vector<krLinear::Point> run;
    // Ends the current run and empties it, so the next straight span starts afresh with its own
    // first point.
    auto flush = [&]() {
        merged->add(kr::Reference<epIllustration::IAnalyticCurveData>(PolylineData::create(run).get()));
        run.clear();
    };
    for (unsigned i = 0; i < n && status == Ostd::eOk; ++i) {
        KtDbPolyline::SegType kind = polyline->segType(i);
        if (kind == KtDbPolyline::kArc && std::fabs(polyline->vertices[i].bulge) < kSlightestBulge)
            kind = KtDbPolyline::kLine;
        if (kind == KtDbPolyline::kLine) {
            KtGePoint3d s, e;
            // The remainder leads the last span of a closed polyline back to the first vertex:
            // with 4 vertices, span 3 ends at vertex 0.
            if ((status = polyline->getPointAt(i, s)) != Ostd::eOk ||
                (status = polyline->getPointAt((i + 1) % n, e)) != Ostd::eOk)
                break;
            // The start is needed for the first span of a run alone; later spans begin where the
            // one before ended.
            if (run.empty())
                run.push_back(convertPoint(s));
            run.push_back(convertPoint(e));
        } else if (kind == KtDbPolyline::kArc) {
            KtGePoint3d centre, start;
            KtGeVector3d normal;
            double radius = 0, a0 = 0, a1 = 0;
            if ((status = polyline->getArcSegAt(i, centre, normal, radius, a0, a1, start)) != Ostd::eOk)
                break;
            // The straight run before the arc is stored first, or the pieces would be out of
            // order.
            if (!run.empty())
                flush();
            merged->add(kr::Reference<epIllustration::IAnalyticCurveData>(
                ArcData::create(convertPoint(centre), convertNormal(normal), radius, 0.0, sweepOf(a0, a1),
                                convertPoint(start))
                    .get()));
        }
    }
    if (!run.empty()) {
        KtGePoint3d start;
        // The closing span has usually brought the run back to the start already; the comparison
        // prevents a second copy of that point.
        if (polyline->closed && polyline->getStartPoint(start) == Ostd::eOk &&
            !krLinear::equivalent(convertPoint(start), run.back(), krLinear::epsilonTol))
            run.push_back(convertPoint(start));
        flush();
    }
    // A polyline that gave no pieces gets no record.
    if (merged->size() > 0)
        pushRecord(layerRecord, polyline->objectId().handle(), merged.get(), identifiers, transform, rgba);
    return status;
}

Ostd::ErrorStatus DWGCurveImporter::convertSplineForm(const KtDbCurve* polyline, KtDbSpline* spline,
                                                      const HandleList& identifiers, const ParentList& parents,
                                                      const KtDbObjectId& layerZeroId,
                                                      const krLinear::AffineMatrix& transform, LayerInfo* layerRecord)
{
    // The record is the polyline's, in its colour.
    std::unique_ptr<KtDbSpline> held(spline);
    // The fresh spline needs the polyline's colour and layer, because convertSpline resolves the
    // colour from the spline it is given.
    held->setColor(polyline->color());
    held->setLayer(polyline->layerId());
    return convertSpline(held.get(), polyline->objectId(), identifiers, parents, layerZeroId, transform, layerRecord);
}

Ostd::ErrorStatus DWGCurveImporter::convert2DPolyline(const KtDb2dPolyline* polyline, const HandleList& identifiers,
                                                      const ParentList& parents, const KtDbObjectId& layerZeroId,
                                                      const krLinear::AffineMatrix& transform, LayerInfo* layerRecord)
{
    // Types above 1 are fetched as a spline; types 0 and 1 go vertex by vertex with their bulges.
    // If no spline can be had, the polyline is left out without an error.
    if (polyline->polyType() > 1) {
        KtDbSpline* spline = nullptr;
        if (polyline->getSpline(spline) != Ostd::eOk || !spline)
            return Ostd::eOk;
        return convertSplineForm(polyline, spline, identifiers, parents, layerZeroId, transform, layerRecord);
    }
    float rgba[4];
    colourOf(polyline, parents, layerZeroId, rgba);
    const auto& vertices = polyline->vertices;
    const size_t n = vertices.size();
    const KtGeVector3d normal = polyline->normal.normal();
    auto same = [](const krLinear::Point& a, const krLinear::Point& b) { return krLinear::equivalent(a, b, 1e-6); };
    kr::Reference<MergedData> merged = MergedData::create();
    kr::vector<krLinear::Point> run;
    // Unlike the one in convertPolyline, this does not empty the run; the loop does so itself,
    // also for runs too short to store.
    auto flush = [&]() {
        merged->add(kr::Reference<epIllustration::IAnalyticCurveData>(PolylineData::create(run).get()));
    };
    for (size_t i = 0; i < n; ++i) {
        // The last vertex of an open polyline starts no span: its bulge
        // bends nothing.
        const double b = i + 1 < n || polyline->closed ? vertices[i].bulge : 0.0;
        const krLinear::Point here = convertPoint(vertices[i].position);
        if (std::fabs(b) < kSlightestBulge) {
            // Only the start of a straight span is added. Its end comes with the next vertex, or
            // after the loop. Vertices within 1e-6 of the last point are not repeated.
            if (run.empty() || !same(run.back(), here))
                run.push_back(here);
            continue;
        }
        if (!run.empty()) {
            // An arc starts here, so the straight run must be led up to this vertex before it is
            // stored. A run that is still a single point makes no piece.
            if (!same(run.back(), here))
                run.push_back(here);
            if (run.size() > 1)
                flush();
        }
        run.clear();
        // The arc runs counter-clockwise about the normal.
        const KtGePoint3d s = b > 0 ? vertices[i].position : vertices[(i + 1) % n].position;
        // A negative bulge bends the other way, so the ends are exchanged and the arc can still be
        // described counter-clockwise about the same normal.
        const KtGePoint3d e = b > 0 ? vertices[(i + 1) % n].position : vertices[i].position;
        // The bulge is the tangent of a quarter of the arc's angle: 1 gives a half circle, and
        // about 0.4142 a quarter circle.
        const double theta = 4 * std::atan(std::fabs(b));
        const KtGeVector3d c = e - s;
        const double l = c.length();
        const double r = std::fabs(0.5 * l / std::sin(theta / 2));
        // The distance from the chord's middle to the centre. For a half circle both terms are
        // equal and rounding can make the difference negative, hence the floor at 0. A chord of 2
        // with a quarter circle gives r of about 1.414 and h = 1.
        const double h = std::sqrt(std::max(0.0, r * r - l * l / 4));
        const KtGePoint3d mid = s + c * 0.5;
        KtGeVector3d d = cross(normal, c);
        // Up to half a turn the centre lies to the left of the chord, past it to the right. A
        // quarter circle from (0, 0) to (2, 0) about Z has its centre at (1, 1).
        if (theta > kPi)
            d = -d;
        d = d.normal();
        const KtGePoint3d centre = mid + d * h;
        merged->add(kr::Reference<epIllustration::IAnalyticCurveData>(
            ArcData::create(convertPoint(centre), convertNormal(normal), r, 0.0, theta, convertPoint(s)).get()));
    }
    if (!run.empty()) {
        KtGePoint3d start;
        // The last straight span of a closed polyline has no later vertex to supply its end, so
        // the start point is added here.
        if (polyline->closed && polyline->getStartPoint(start) == Ostd::eOk)
            run.push_back(convertPoint(start));
        // After an arc the last vertex of an open polyline stands alone in the run; it is the
        // arc's end and makes no piece of its own.
        if (run.size() > 1)
            flush();
    }
    if (merged->size() > 0)
        pushRecord(layerRecord, polyline->objectId().handle(), merged.get(), identifiers, transform, rgba);
    return Ostd::eOk;
}

Ostd::ErrorStatus DWGCurveImporter::convert3DPolyline(const KtDb3dPolyline* polyline, const HandleList& identifiers,
                                                      const ParentList& parents, const KtDbObjectId& layerZeroId,
                                                      const krLinear::AffineMatrix& transform, LayerInfo* layerRecord)
{
    // Any type but 0 is fetched as a spline. The plain type has no bulges, so its vertices can go
    // straight into one polyline record.
    if (polyline->polyType() != 0) {
        KtDbSpline* spline = nullptr;
        if (polyline->getSpline(spline) != Ostd::eOk || !spline)
            return Ostd::eOk;
        return convertSplineForm(polyline, spline, identifiers, parents, layerZeroId, transform, layerRecord);
    }
    kr::vector<krLinear::Point> points;
    for (const KtDbPolylineVertex& v : polyline->vertices)
        points.push_back(convertPoint(v.position));
    if (points.empty())
        return Ostd::eOk;
    KtGePoint3d start;
    if (polyline->closed && polyline->getStartPoint(start) == Ostd::eOk)
        points.push_back(convertPoint(start));
    // A single point draws nothing and gets no record.
    if (points.size() >= 2) {
        float rgba[4];
        colourOf(polyline, parents, layerZeroId, rgba);
        addPolylineCurveInfo(points, polyline, identifiers, transform, rgba, layerRecord);
    }
    return Ostd::eOk;
}

}  // namespace epDWG
