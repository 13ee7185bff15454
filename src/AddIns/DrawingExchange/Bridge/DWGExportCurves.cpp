/*
 * Writes illustration page records into a new drawing database and saves it as a drawing file.
 * exportCurves sets the units first, because they fix the scale that toOstd applies, then
 * exportPage adds the layers, prepares the one paper layout, appends the curves and fits the
 * viewport round them. exportLayout runs the same layer and curve steps on a block the caller
 * names. Curves become native circles, arcs, ellipses or lines where their analytic data allows,
 * otherwise splines, and each carries the marker data. m_dropped counts what was lost on the way
 * and decides the final status.
 */
#include "DWGExportCurves.h"

#include "AddIns/DrawingExchange/Bridge/DrawingWriterServices.h"
#include "AddIns/DrawingExchange/Bridge/HostApplicationService.h"
#include "AddIns/DrawingExchange/Filter/DWGOptions.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "Kernel/DataModel/Entity.h"
#include "Components/NurbsKernel/Classes/nuxCompactSpline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace epDWG {

// addRegApp registers this name and createXdata opens the marker with it. The two must stay the
// same, since extended data belongs to a registered application.
const char* const kSketchAppName = "ORVEL_SKETCH";
const char* const kSketchBuildId = "201108051851-000000";

namespace {

// Has two uses: setupLayout returns it when the drawing lacks a model or a paper layout, and
// exportCurves returns it after a completed save that left pages or curves out. The values 3 and
// 517 equal the importer's eNoLayout and eRuntimeNotStarted.
constexpr Ostd::ErrorStatus kNothingSuitable = 3;
constexpr Ostd::ErrorStatus kRuntimeNotStarted = 517;
constexpr Ostd::ErrorStatus kMissingRecord = 506;

std::string utf8(const krString::IString& s) { return s.isEmpty() ? std::string() : std::string(s.asUTF8()); }

KtGePoint3d pointOf(const krLinear::Point& p) { return {p[0], p[1], p[2]}; }
KtGeVector3d vectorOf(const krLinear::Vector& v) { return {v[0], v[1], v[2]}; }
KtGeVector3d vectorOf(const krLinear::Normal& n) { return {n[0], n[1], n[2]}; }

// The working database is the drawing only while it is written.
struct WorkingDrawing {
    // Borrowed; only db is owned, and the destructor deletes it on every way out of exportCurves,
    // early returns included.
    KtDbHostApplicationServices* services;
    KtDbDatabase* db;
    ~WorkingDrawing()
    {
        // Cleared before the delete, so that the services never hold a pointer to a destroyed
        // database.
        services->setWorkingDatabase(nullptr);
        delete db;
    }
};

// The record's spline: its native curve's, else the one its data makes.
bool recordSpline(const epIllustration::CurveInfo* curve, krNUX::nuxCompactSpline& out)
{
    return curve->getSpline(out) || curve->generateSpline(out);
}

// Maps a colour part from 0..1 to a byte by cutting off the fraction: 0.5 gives 127.5 and so 127,
// while 1.2 gives 306 and is held at 255.
uint8_t channel(float v)
{
    const double x = static_cast<double>(v) * 255.0;
    // Written as a negated test so that NaN, which fails every comparison, also ends as 0 and
    // never reaches the cast.
    if (!(x > 0))
        return 0;
    return x > 255.0 ? 255 : static_cast<uint8_t>(x);
}

}  // namespace

// From here on toOstd uses the matrix alone and ignores m_scale, even one that exportUnits sets
// later. The matrix must therefore contain the unit conversion itself.
void DWGExportCurves::setMatrix(const KtGeMatrix3d& m)
{
    m_matrix = m;
    m_hasMatrix = true;
}

KtGePoint3d DWGExportCurves::toOstd(const KtGePoint3d& p) const
{
    return m_hasMatrix ? m_matrix.apply(p) : KtGePoint3d(p.x * m_scale, p.y * m_scale, p.z * m_scale);
}

KtGeVector3d DWGExportCurves::toOstd(const KtGeVector3d& v) const
{
    return m_hasMatrix ? m_matrix.apply(v) : v * m_scale;
}

// A bare length has no direction, so with a matrix it is measured as the image of a vector along
// x. That suits a matrix that scales equally in all directions: one that doubles turns 5 into 10.
double DWGExportCurves::toOstd(double length) const
{
    return m_hasMatrix ? m_matrix.apply(KtGeVector3d(length, 0, 0)).length() : length * m_scale;
}

// The third number is read only for a spatial point. In a planar rational spline it is the weight,
// which createOstdSpline reads from the same place, and it must not end up as z.
KtGePoint3d DWGExportCurves::toOstd(const double* xyz, bool is3d) const
{
    return toOstd(KtGePoint3d(xyz[0], xyz[1], is3d ? xyz[2] : 0.0));
}

Ostd::ErrorStatus DWGExportCurves::exportCurves(const krString::IString& fileName,
                                                const kr::vector<kr::Reference<epIllustration::PageInfo>>& pages,
                                                DWGExportOptions* options, epKernel::FileFilterExecuteContext*)
{
    KtDbHostApplicationServices* services = ktdbHostApplicationServices();
    if (!isHostRuntimeStarted() || !services)
        return kRuntimeNotStarted;
    // Tested before the database is made, and needed because exportUnits reads the options without
    // a check of its own.
    if (!options)
        return Ostd::eInvalidInput;
    WorkingDrawing drawing{services, new KtDbDatabase(true)};
    KtDbDatabase& db = *drawing.db;
    services->setWorkingDatabase(&db);
    // Starts the count for this export; appendCurve and appendLayerCurves add to it and the final
    // status depends on it.
    m_dropped = 0;
    Ostd::ErrorStatus es = exportUnits(db, options);
    if (es != Ostd::eOk)
        return es;
    // An empty list is no failure: a drawing with units but no curves is still saved. When the
    // page fails, the return comes before saveDrawing and nothing is written.
    if (!pages.empty() && pages[0]) {
        es = exportPage(db, *pages[0], options);
        if (es != Ostd::eOk)
            return es;
    }
    const int32_t version = toDwgVersionCode(options->getVersion());
    setSmoothness(db);
    db.setLineWeightDisplay(true);
    // The stand-in writes no release older than AC1015: R14 saves go there.
    es = saveDrawing(db, fileName.asMultibyte(),
                     static_cast<KtDb::DwgVersion>(version < KtDb::kDHL_1015 ? KtDb::kDHL_1015 : version));
    if (es != Ostd::eOk)
        return es;
    // The drawing keeps what could be written, but a page or curve left out
    // is no success.
    if (pages.size() > 1 || m_dropped > 0)
        return kNothingSuitable;
    return Ostd::eOk;
}

// Sets the header units and m_scale, so it must run before anything calls toOstd. The source
// resolution is in units per inch: at 300 with inches chosen and a conversion factor of 1, m_scale
// is 1/300 and an x of 600 becomes 2.
Ostd::ErrorStatus DWGExportCurves::exportUnits(KtDbDatabase& db, DWGExportOptions* options)
{
    // Refuses zero, negative and NaN alike, since the next step divides by the resolution.
    if (!(options->getResolution() > 0))
        return Ostd::eInvalidInput;
    const double r = 1.0 / options->getResolution();
    int units = 4, measurement = 1, lunits = 2;
    if (options->getDimensionUnit() == DWGExportOptions::eArtworkUnitInches) {
        units = 1, measurement = 0, lunits = 4;
    } else if (options->getDimensionUnit() == DWGExportOptions::eArtworkUnitCM) {
        units = 5;
    }
    double f = ktdbUnitsConversion(1, units);
    // Without a usable factor the scale falls back to 1/resolution, so that the geometry does not
    // collapse to a point or turn over.
    if (!(f > 0))
        f = 1.0;
    m_scale = f * r;
    db.setMeasurement(measurement);
    db.setInsunits(units);
    db.setLunits(lunits);
    return Ostd::eOk;
}

Ostd::ErrorStatus DWGExportCurves::addRegApp(KtDbDatabase& db)
{
    KtDbObjectId id;
    Ostd::ErrorStatus es = db.getRegApp(kSketchAppName, id);
    // Found already (eOk) or a real failure: both go straight back. Only a missing key leads on to
    // making the record.
    if (es != Ostd::eKeyNotFound)
        return es;
    auto* app = new KtDbRegAppTableRecord;
    app->name = kSketchAppName;
    es = db.addRegApp(app, id);
    // The database takes the record over only when the add succeeds; until then it belongs to this
    // method.
    if (es != Ostd::eOk)
        delete app;
    return es;
}

// Builds a chain of application name, number and build text. The caller owns it: one chain serves
// all curves of an export and is released once after the last. Null means that memory ran out.
resbuf* DWGExportCurves::createXdata() const
{
    resbuf* app = ktutNewRb(1001);
    resbuf* number = ktutNewRb(1071);
    resbuf* build = ktutNewRb(1000);
    if (!app || !number || !build) {
        ktutRelRb(app);
        ktutRelRb(number);
        ktutRelRb(build);
        return nullptr;
    }
    app->resval.rstring = strdup(kSketchAppName);
    number->resval.rlong = 0;
    build->resval.rstring = strdup(kSketchBuildId);
    // Linked before the strings are checked, so that a failed strdup can release the whole chain
    // through its head.
    app->rbnext = number;
    number->rbnext = build;
    if (!app->resval.rstring || !build->resval.rstring) {
        ktutRelRb(app);
        return nullptr;
    }
    return app;
}

// Fills two lists in step: hostLayerIds[k] is the drawing layer for layerRecords[k]. Null records
// are skipped in both, so k is not the page's own layer index. The callers index both lists with
// one counter and depend on this.
Ostd::ErrorStatus DWGExportCurves::addLayers(KtDbDatabase& db, epIllustration::PageInfo& page,
                                             std::vector<epIllustration::LayerInfo*>& layerRecords,
                                             std::vector<KtDbObjectId>& hostLayerIds)
{
    std::vector<krString::IString> names, unique;
    for (int i = 0; i < page.getLayerInfoNum(); ++i) {
        epIllustration::LayerInfo* layer = page.getLayerInfo(i);
        if (!layer)
            continue;
        layerRecords.push_back(layer);
        names.push_back(layer->getName());
    }
    makeUniqueLayerNames(names, unique);
    // The names are matched to the records by position below, so a differing count would give
    // curves to the wrong layers.
    if (unique.size() != names.size())
        return Ostd::eInvalidInput;
    for (size_t k = 0; k < unique.size(); ++k) {
        const std::string name = utf8(unique[k]);
        KtDbObjectId id;
        Ostd::ErrorStatus es = db.getLayer(name, id);
        // A layer the drawing already has is reused as it stands; visibility is written only to
        // new records. Locking is left to exportPage, after the curves are in.
        if (es == Ostd::eOk) {
            hostLayerIds.push_back(id);
            continue;
        }
        if (es != Ostd::eKeyNotFound)
            return es;
        auto* record = new KtDbLayerTableRecord;
        record->name = name;
        record->isOff = !layerRecords[k]->getVisibility();
        es = db.addLayer(record, id);
        if (es != Ostd::eOk) {
            delete record;
            return es;
        }
        hostLayerIds.push_back(id);
    }
    return Ostd::eOk;
}

// Keeps the first paper layout it meets for the page, erases the further ones and hands the kept
// block's id back. The model layout stays and only lends its name, so that the page's name can be
// made distinct from it.
Ostd::ErrorStatus DWGExportCurves::setupLayout(KtDbDatabase& db, DWGExportOptions* options,
                                               const epIllustration::PageInfo& page, KtDbObjectId& layoutBlockId)
{
    std::vector<krString::IString> names;
    bool paperFound = false;
    for (const KtDbObjectId& bid : db.blockTableRecords()) {
        KtDbBlockTableRecord* block = nullptr;
        Ostd::ErrorStatus es = ktdbOpenObject(block, bid, KtDb::kForWrite);
        if (es != Ostd::eOk)
            return es;
        if (block->isLayout()) {
            KtDbLayout* layout = nullptr;
            es = ktdbOpenObject(layout, block->getLayoutId(), KtDb::kForRead);
            if (es != Ostd::eOk) {
                block->close();
                return es;
            }
            if (layout->modelType()) {
                names.emplace_back(layout->getLayoutName().c_str(), krString::UTF8Encoding);
            } else if (!paperFound) {
                paperFound = true;
                layoutBlockId = bid;
            } else {
                block->erase();
            }
            layout->close();
        }
        block->close();
    }
    if (names.empty() || !paperFound)
        return kNothingSuitable;
    // Goes in after the model layout's name. With one model layout the list is model name, page
    // name, which is why unique[1] below is the name for the page.
    names.push_back(page.getName());
    std::vector<krString::IString> unique;
    makeUniqueLayoutNames(names, unique);
    if (unique.size() < 2)
        return kNothingSuitable;
    // Records gathered from a page carry no size: the page itself has it.
    int pageWidth = 0, pageHeight = 0;
    page.getCanvasSize(pageWidth, pageHeight);
    // Asks the page's own entity only when a side is missing. If that fails too, both sides become
    // 0, so that half a size such as 800 by 0 is not passed on.
    if (auto* root = dynamic_cast<epKernel::Entity*>(page.getNativeObject());
        root && (pageWidth <= 0 || pageHeight <= 0) && !epIllustration::illustrationCanvasSize(*root, pageWidth, pageHeight))
        pageWidth = pageHeight = 0;
    return initializeLayout(layoutBlockId, options, unique[1], pageWidth, pageHeight);
}

Ostd::ErrorStatus DWGExportCurves::initializeLayout(const KtDbObjectId& layoutBlockId, DWGExportOptions* options,
                                                    const krString::IString& name, int pageWidth,
                                                    int pageHeight)
{
    KtDbBlockTableRecord* block = nullptr;
    Ostd::ErrorStatus es = ktdbOpenObject(block, layoutBlockId, KtDb::kForRead);
    if (es != Ostd::eOk)
        return es;
    // The block is needed only for its layout id and database, and is closed again before the
    // layout is opened for write.
    const KtDbObjectId layoutId = block->getLayoutId();
    KtDbDatabase* db = block->database();
    block->close();
    KtDbLayout* layout = nullptr;
    es = ktdbOpenObject(layout, layoutId, KtDb::kForWrite);
    if (es != Ostd::eOk)
        return es;
    es = layout->initialize(nullptr);
    if (es != Ostd::eOk) {
        layout->close();
        return es;
    }
    ktdbEndPlotInitialize();
    es = layout->setLayoutName(utf8(name));
    if (es != Ostd::eOk) {
        layout->close();
        return es;
    }
    double n = 1, d = 1;
    // If the print scale can't be read or its divisor is 0, the sheet size and margins are left
    // alone and the layout is still named and made current.
    if (layout->getCustomPrintScale(n, d) == Ostd::eOk && d != 0) {
        double toInches = 1.0 / 25.4;
        if (options->getDimensionUnit() == DWGExportOptions::eArtworkUnitInches)
            toInches = 1.0;
        else if (options->getDimensionUnit() == DWGExportOptions::eArtworkUnitCM)
            toInches = 1.0 / 2.54;
        // Turns the asked size into source units, so that toOstd can bring it back into drawing
        // units. For 21 cm at resolution 254 this gives 2100; with m_scale at 2.54/254 toOstd
        // returns 21.
        double cw = options->getWidth() * toInches * options->getResolution();
        double ch = options->getHeight() * toInches * options->getResolution();
        // No size asked for: the page's own, so that the sheet has a size
        // and the drawing opens again.
        if (!(cw > 0.0 && ch > 0.0) && pageWidth > 0 && pageHeight > 0) {
            cw = double(pageWidth);
            ch = double(pageHeight);
        }
        double w = toOstd(cw) * n / d;
        double h = toOstd(ch) * n / d;
        if (layout->plotPaperUnits() == 0)
            w *= 25.4, h *= 25.4;
        layout->setPaperSize(w, h);
        // One percent of the shorter side all round: a sheet of 210 by 297 gets margins of 2.1.
        const double m = 0.01 * std::min(w, h);
        layout->setMargins(m, m, m, m);
    }
    layout->close();
    return db->setCurrentLayout(layoutId);
}

// The application name is registered before any curve is made, because the marker that appendCurve
// attaches refers to it.
Ostd::ErrorStatus DWGExportCurves::addMarkerAndLayers(KtDbDatabase& db, epIllustration::PageInfo& page,
                                                      std::vector<epIllustration::LayerInfo*>& layerRecords,
                                                      std::vector<KtDbObjectId>& hostLayerIds)
{
    Ostd::ErrorStatus es = addRegApp(db);
    return es == Ostd::eOk ? addLayers(db, page, layerRecords, hostLayerIds) : es;
}

// Callers must test both results. A failed status means the block was not opened; eOk with null
// xdata means it was opened and closed again; only eOk with xdata leaves an open block to close
// and a chain to release.
Ostd::ErrorStatus DWGExportCurves::openBlockWithMarker(const KtDbObjectId& blockId, KtDbBlockTableRecord*& block,
                                                       resbuf*& xdata) const
{
    xdata = nullptr;
    Ostd::ErrorStatus es = ktdbOpenObject(block, blockId, KtDb::kForWrite);
    if (es != Ostd::eOk)
        return es;
    xdata = createXdata();
    if (!xdata) {
        // Nothing is appended without the marker.
        block->close();
        block = nullptr;
    }
    return Ostd::eOk;
}

// Appends the curves of one layer and widens the box, which is in source coordinates, by each
// one's spline bounds. appended counts the curves that widened the box, not those written: a curve
// without a usable spline may be in the drawing and still not count.
Ostd::ErrorStatus DWGExportCurves::appendLayerCurves(KtDbBlockTableRecord* block, epIllustration::LayerInfo& layer,
                                                     const KtDbObjectId& layerId, const resbuf* xdata,
                                                     double* boxMin, double* boxMax, int& appended)
{
    const int n = layer.getCurveInfoNum();
    for (int c = 0; c < n; ++c) {
        const epIllustration::CurveInfo* curve = layer.getCurveInfo(c);
        const int before = m_dropped;
        Ostd::ErrorStatus es = appendCurve(block, curve, layerId, xdata);
        if (es != Ostd::eOk) {
            // The rest of the layer is left out with it.
            m_dropped += n - c - (m_dropped > before ? 1 : 0);
            return es;
        }
        // appendCurve returned eOk but made nothing, so this curve must not widen the box.
        if (m_dropped > before)
            continue;
        krNUX::nuxCompactSpline spline;
        if (!recordSpline(curve, spline) || spline.getNumCVs() <= 0)
            continue;
        double lo[3], hi[3];
        spline.getBoundingBox(lo, hi);
        for (int q = 0; q < 2; ++q) {
            boxMin[q] = std::min(boxMin[q], lo[q]);
            boxMax[q] = std::max(boxMax[q], hi[q]);
        }
        ++appended;
    }
    return Ostd::eOk;
}

// The order matters: layers first, as curves need their ids; then the layout, which yields the
// block; then the curves, whose box sizes the viewport; locking last.
Ostd::ErrorStatus DWGExportCurves::exportPage(KtDbDatabase& db, epIllustration::PageInfo& page,
                                              DWGExportOptions* options)
{
    std::vector<epIllustration::LayerInfo*> layers;
    std::vector<KtDbObjectId> hostLayers;
    KtDbObjectId blockId;
    Ostd::ErrorStatus es = addMarkerAndLayers(db, page, layers, hostLayers);
    if (es == Ostd::eOk)
        es = setupLayout(db, options, page, blockId);
    if (es != Ostd::eOk)
        return es;
    KtDbBlockTableRecord* block = nullptr;
    resbuf* xdata = nullptr;
    es = openBlockWithMarker(blockId, block, xdata);
    if (es != Ostd::eOk || !xdata)
        return es;
    // Starts inside out, so that the first curve's bounds replace all four values.
    double boxMin[2] = {1e300, 1e300}, boxMax[2] = {-1e300, -1e300};
    int appended = 0;
    // The status is not tested here: a layer that fails has its lost curves in m_dropped, and the
    // following layers are still tried.
    for (size_t k = 0; k < layers.size(); ++k)
        appendLayerCurves(block, *layers[k], hostLayers[k], xdata, boxMin, boxMax, appended);
    ktutRelRb(xdata);
    KtGePoint3d maxPoint, minPoint;
    if (appended > 0) {
        maxPoint = toOstd(KtGePoint3d(boxMax[0], boxMax[1], 0));
        minPoint = toOstd(KtGePoint3d(boxMin[0], boxMin[1], 0));
    } else {
        // With no extent both corners coincide, and setupViewport then takes its default size.
        maxPoint = minPoint = toOstd(KtGePoint3d(0, 0, 0));
    }
    es = setupViewport(block, maxPoint, minPoint);
    if (es != Ostd::eOk) {
        block->close();
        return es;
    }
    // Locking waits until now because appendCurve opens its curves for write on these layers. A
    // layer that can't be opened just stays unlocked.
    for (size_t k = 0; k < layers.size(); ++k) {
        if (!layers[k]->getLockStatus())
            continue;
        KtDbLayerTableRecord* record = nullptr;
        if (ktdbOpenObject(record, hostLayers[k], KtDb::kForWrite) == Ostd::eOk) {
            record->isLocked = true;
            record->close();
        }
    }
    block->close();
    return Ostd::eOk;
}

// Appends to a block that exists already, without touching layout, viewport or locks. It doesn't
// set the units either, so m_scale or a matrix must be in place before the call.
Ostd::ErrorStatus DWGExportCurves::exportLayout(KtDbDatabase& db, const KtDbObjectId& blockId,
                                                epIllustration::PageInfo& page, bool useCurrentLayer)
{
    std::vector<epIllustration::LayerInfo*> layers;
    std::vector<KtDbObjectId> hostLayers;
    Ostd::ErrorStatus es = addMarkerAndLayers(db, page, layers, hostLayers);
    if (es != Ostd::eOk)
        return es;
    KtDbBlockTableRecord* block = nullptr;
    resbuf* xdata = nullptr;
    es = openBlockWithMarker(blockId, block, xdata);
    if (es != Ostd::eOk || !xdata)
        return es;
    KtDbObjectId common;
    if (useCurrentLayer) {
        // The drawing's current layer, else the first record's.
        common = db.currentLayerId();
        // common can stay null only if the page gave no layers, and then the loop below does not
        // run.
        if (common.isNull() && !hostLayers.empty())
            common = hostLayers.front();
    }
    double boxMin[2] = {1e300, 1e300}, boxMax[2] = {-1e300, -1e300};
    int appended = 0;
    for (size_t k = 0; k < layers.size(); ++k)
        appendLayerCurves(block, *layers[k], useCurrentLayer ? common : hostLayers[k], xdata, boxMin, boxMax,
                          appended);
    ktutRelRb(xdata);
    block->close();
    return Ostd::eOk;
}

// Has two kinds of failure. A curve that can't be built is counted and answered with eOk, so the
// layer goes on; any other status makes appendLayerCurves give up the rest of the layer.
Ostd::ErrorStatus DWGExportCurves::appendCurve(KtDbBlockTableRecord* block, const epIllustration::CurveInfo* curve,
                                               const KtDbObjectId& layerId, const resbuf* xdata)
{
    if (!block || !curve)
        return kMissingRecord;
    krNUX::nuxCompactSpline spline;
    // The result may be ignored: circles, arcs and lines don't use the spline, and
    // createOstdSpline turns down one without control points.
    recordSpline(curve, spline);
    KtDbCurve* host = createOstdCurve(curve->getAnalyticCurveData(), spline);
    if (!host) {
        std::printf("ostd spline created failed \n");
        std::fflush(stdout);
        ++m_dropped;
        return Ostd::eOk;
    }
    KtDbObjectId id;
    Ostd::ErrorStatus es = block->appendKtDbEntity(id, host);
    if (es != Ostd::eOk) {
        // Still owned here, as the block did not take it. After a successful append it must not be
        // deleted.
        delete host;
        return es;
    }
    host->setLayer(layerId);
    float r = 0, g = 0, b = 0, a = 1;
    curve->getColor(r, g, b, a);
    KtCmColor color;
    color.setRGB(channel(r), channel(g), channel(b));
    host->setColor(color);
    host->setLineWeight(lineWeightForWidth(curve->getWidth()));
    if (xdata) {
        KtDbObject* opened = nullptr;
        es = ktdbOpenObject(opened, id, KtDb::kForWrite);
        if (es == Ostd::eOk) {
            es = opened->setXData(xdata);
            opened->close();
        }
        // The curve is in the block by now but lacks its marker, so it counts as lost.
        if (es != Ostd::eOk)
            ++m_dropped;
    }
    return es;
}

// Picks the host curve by the type of the analytic data. Null data fails every cast and ends at
// the spline, as do types not listed. The caller owns the result, which is null if no spline can
// be made either.
KtDbCurve* DWGExportCurves::createOstdCurve(const epIllustration::IAnalyticCurveData* data,
                                            const krNUX::nuxCompactSpline& spline) const
{
    using namespace epIllustration;
    if (auto* c = dynamic_cast<const CircleData*>(data))
        return new KtDbCircle(toOstd(pointOf(c->center())), toOstd(vectorOf(c->normal())), toOstd(c->radius()));
    if (auto* arc = dynamic_cast<const ArcData*>(data))
        return new KtDbArc(toOstd(pointOf(arc->center())), toOstd(vectorOf(arc->normal())), toOstd(arc->radius()),
                           arc->startAngle(), arc->endAngle());
    if (auto* e = dynamic_cast<const EllipseData*>(data)) {
        // This vector gives both direction and size. A converted length of 10 with a ratio of 0.5
        // makes the half axes 10 and 5, which convertAngle needs to convert the end angles.
        const KtGeVector3d major = toOstd(vectorOf(e->majorAxis()));
        const double a = major.length();
        const double b = a * e->radiusRatio();
        auto* host = new KtDbEllipse(toOstd(pointOf(e->center())), toOstd(vectorOf(e->normal())), major,
                                     e->radiusRatio(), convertAngle(e->startAngle(), a, b, false),
                                     convertAngle(e->endAngle(), a, b, false));
        // An ellipse the host could not build is replaced by the curve's spline instead of being
        // dropped.
        if (!host->isNull())
            return host;
        delete host;
        return createOstdSpline(spline);
    }
    if (auto* l = dynamic_cast<const LineData*>(data))
        return new KtDbLine(toOstd(pointOf(l->startPoint())), toOstd(pointOf(l->endPoint())));
    return createOstdSpline(spline);
}

KtDbCurve* DWGExportCurves::createOstdSpline(const krNUX::nuxCompactSpline& s) const
{
    const int n = s.getNumCVs();
    if (n <= 0 || s.degree < 1)
        return nullptr;
    std::vector<KtGePoint3d> points;
    std::vector<double> weights, knots;
    for (int j = 0; j < n; ++j) {
        const double* cv = s.CV(j);
        points.push_back(toOstd(cv, s.dim == 3));
        // Weights follow the coordinates of a rational spline.
        weights.push_back(s.rational ? cv[s.dim] : 1.0);
    }
    // Knot indices start at -degree. A cubic with 4 spans runs from -3 to 7, which makes 11 knots,
    // the number that 7 control points of degree 3 require.
    for (int i = -s.degree; i <= s.numSpans + s.degree; ++i)
        knots.push_back(s.knot(i));
    // Form 1 sets only the first of the two form flags, form 2 sets both.
    auto* host = new KtDbSpline(s.degree, s.rational, s.form >= 1, s.form == 2, points, knots, weights, 0.0, 0.0);
    if (host->isNull()) {
        delete host;
        return nullptr;
    }
    return host;
}

Ostd::ErrorStatus DWGExportCurves::setupViewport(KtDbBlockTableRecord* block, const KtGePoint3d& maxPoint,
                                                 const KtGePoint3d& minPoint)
{
    if (!block)
        return kMissingRecord;
    KtDbViewport* viewport = nullptr;
    for (const KtDbObjectId& id : block->entities()) {
        KtDbObject* o = nullptr;
        if (ktdbOpenObject(o, id, KtDb::kForWrite) != Ostd::eOk)
            continue;
        if (o->isA() == KtDbViewport::desc()) {
            viewport = static_cast<KtDbViewport*>(o);
            // Leaves the loop with the viewport still open for write; it is closed after its
            // fields are set.
            break;
        }
        o->close();
    }
    if (!viewport)
        return Ostd::eOk;
    double dx = maxPoint.x - minPoint.x, dy = maxPoint.y - minPoint.y;
    // Each side is replaced by itself, so a single horizontal line keeps its width and takes only
    // the default height.
    if (dx < 1e-5)
        dx = 1600.0;
    if (dy < 1e-5)
        dy = 1200.0;
    const double w = 1.1 * dx, h = 1.1 * dy;
    viewport->width = w;
    viewport->height = h;
    viewport->customScale = 1.0;
    viewport->viewDirection = KtGeVector3d::kZAxis;
    viewport->viewHeight = 1.1 * h;
    viewport->viewCenter = {minPoint.x + 0.5 * w, minPoint.y + 0.5 * h};
    viewport->centerPoint = KtGePoint3d::kOrigin;
    viewport->circleSides = 1000;
    viewport->close();
    return Ostd::eOk;
}

void DWGExportCurves::setSmoothness(KtDbDatabase& db)
{
    db.setActiveViewportCircleSides(1000);
}

}  // namespace epDWG
