/*
 * Turns curves and surfaces into display geometry on demand and keeps the results until the entity
 * changes. A curve request goes from the manager to the curve's own cache object, which looks for
 * a record with equivalent settings and computes what that record lacks. Surfaces go straight from
 * the map to the tessellator. The first cached result for an entity also connects the shared
 * listener to its modification and destruction signals, and those signals empty or remove the
 * entry. The maps are keyed by raw pointers, so an entry must be gone before its entity is.
 */
#include "AddIns/CommonModel/Display/TessellationManager.h"

#include <cstdio>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/NurbsSurface.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/DataModel/Entity.h"
#include "Tessellation/TessCurve.h"
#include "Tessellation/TessProperties.h"
#include "Tessellation/TessSurface.h"
#include "Tessellation/TessResults.h"

namespace epCommonModel {

namespace {

// One test for three cases: a null curve, a curve of another class and an invalid NURBS curve all
// come back as null.
const NurbsCurve* validNurbs(const BoundedCurve* curve)
{
    const auto* nurbs = dynamic_cast<const NurbsCurve*>(curve);
    return nurbs && nurbs->isValid() ? nurbs : nullptr;
}

void reportFailure()
{
    std::fputs("Tessellation failed in NurbsCurveDraw!\n", stdout);
}

// Records keep a copy of their settings that nobody changes, so records of
// equivalent settings share one copy instead of one per curve. The last few
// distinct settings are kept.
kr::Reference<krTess::TessellationProperties> tessManagerSettingsCopy(const krTess::TessellationProperties& settings)
{
    // At most eight copies are kept and the oldest goes first, whether or not it was used lately.
    // Records hold their own references, so dropping a copy here leaves them intact and merely
    // ends the sharing for later records.
    static std::vector<kr::Reference<krTess::TessellationProperties>> copies;
    for (const kr::Reference<krTess::TessellationProperties>& c : copies)
        if (krTess::equivalent(*c, settings))
            return c;
    if (copies.size() >= 8)
        copies.erase(copies.begin());
    copies.push_back(kr::Reference<krTess::TessellationProperties>(new krTess::TessellationProperties(settings)));
    return copies.back();
}

}  // namespace

// ---- BoundedCurveTessellation ----------------------------------------------------------

BoundedCurveTessellation::BoundedCurveTessellation(BoundedCurve* curve) : m_curve(curve) {}

BoundedCurveTessellation::~BoundedCurveTessellation() = default;

// Settings are compared by content, so two callers with separate but equivalent objects reach the
// same record. The records sit in a list because a reference to one must stay valid while others
// are appended. `settings` must not be null here; the callers test it first.
BoundedCurveTessellation::Record& BoundedCurveTessellation::getCurveData(krTess::TessellationProperties* settings)
{
    for (Record& r : m_records)
        if (krTess::equivalent(*r.settings, *settings))
            return r;
    // A copy: later changes to the caller's settings must not reach it.
    m_records.push_back(Record{tessManagerSettingsCopy(*settings), nullptr, kr::Reference<krGeom::CompactMesh>(),
                               kr::Reference<krGeom::Polyline>()});
    return m_records.back();
}

const krTess::CurveData* BoundedCurveTessellation::getTessellation(krTess::TessellationProperties* settings)
{
    const NurbsCurve* nurbs = validNurbs(m_curve);
    if (!nurbs || !settings)
        return nullptr;
    Record& r = getCurveData(settings);
    // After a failure the record stays in the list with no curve data, which is what makes the
    // next request compute again.
    if (!r.curveData) {
        krTess::TesselateCurve tessellator(nurbs->getSpline(), *settings);
        if (!tessellator.compute()) {
            reportFailure();
            return nullptr;
        }
        const krTess::CurveData& data = tessellator.getCurveData();
        // The tessellator gives up its result here and the record's shared pointer takes it over,
        // so the data outlives this local object. The reference has to be fetched before the
        // release.
        tessellator.releaseCurveData();
        r.curveData.reset(const_cast<krTess::CurveData*>(&data));
    }
    return r.curveData.get();
}

kr::Reference<krGeom::CompactMesh> BoundedCurveTessellation::getMesh(krTess::TessellationProperties* settings)
{
    // Runs first because it also rejects null settings and invalid curves; past this point the
    // record exists and holds curve data, and the lookup below finds that same record.
    const krTess::CurveData* data = getTessellation(settings);
    if (!data)
        return kr::Reference<krGeom::CompactMesh>();
    Record& r = getCurveData(settings);
    if (r.mesh.isNull())
        r.mesh = kr::Reference<krGeom::CompactMesh>(krTess::createMesh(data));
    return r.mesh;
}

krGeom::Polyline* BoundedCurveTessellation::getPolyline(krTess::TessellationProperties* settings)
{
    const NurbsCurve* nurbs = validNurbs(m_curve);
    if (!nurbs || !settings)
        return nullptr;
    // The polyline comes from its own adaptive pass over the spline, not from the curve data, so
    // either can be present in a record without the other. Points and parameters are kept; knots
    // and multiplicities are dropped.
    Record& r = getCurveData(settings);
    if (r.polyline.isNull()) {
        kr::vector<krLinear::Point> points;
        kr::vector<double> params, knots;
        kr::vector<int> multiplicities;
        if (!krTess::tesselate_spline_adaptive(nurbs->getSpline(), *settings, points, params, knots,
                                               multiplicities)) {
            reportFailure();
            return nullptr;
        }
        kr::Reference<krGeom::Polyline> line(new krGeom::Polyline());
        line->initialize(points, params);
        r.polyline = line;
    }
    return r.polyline.get();
}

void BoundedCurveTessellation::clear()
{
    // Raw pointers handed out earlier end here, while a mesh that a caller holds by reference
    // lives on.
    m_records.clear();
}

// ---- TessellationManager ---------------------------------------------------------------

TessellationManager::TessellationManager()
{
    // Must be set before the listener is connected to a signal, since its handlers call through
    // `owner`.
    m_listener.owner = this;
}

TessellationManager::~TessellationManager()
{
    m_defaults = kr::Reference<krTess::TessellationProperties>();
    m_curves.clear();
    m_surfaces.clear();
}

TessellationManager& TessellationManager::getInstance()
{
    static TessellationManager instance;
    return instance;
}

krTess::TessellationProperties* TessellationManager::getDefaultProperties()
{
    // Made on first use. Callers get the shared object itself, not a copy, so changing it changes
    // the defaults for later requests; existing curve records keep the copy they were made with.
    if (m_defaults.isNull()) {
        m_defaults = kr::Reference<krTess::TessellationProperties>(
            new krTess::TessellationProperties(krTess::TessellationProperties::tessellateToMesh));
        m_defaults->setIsAdaptive(true);
        m_defaults->setChordalDeviation(0.01);
        m_defaults->setNormalTolerance(2.0);
    }
    return m_defaults.get();
}

// An entry is made for whatever curve is asked about, even one that yields no tessellation.
// Connecting only when the entry is new keeps it at one connection per signal and curve.
kr::Reference<BoundedCurveTessellation> TessellationManager::getCurveTess(BoundedCurve* curve)
{
    auto found = m_curves.find(curve);
    if (found != m_curves.end())
        return found->second;
    kr::Reference<BoundedCurveTessellation> made(new BoundedCurveTessellation(curve));
    m_curves.emplace(curve, made);
    const epSupport::ReferenceCount* base = curve;
    base->destructionSignal.connect(&m_listener, &Listener::onDestroyed);
    curve->getSignal().connect(&m_listener, &Listener::onModified);
    return made;
}

BoundedCurveTessellation* TessellationManager::findCurve(const BoundedCurve* curve) const
{
    auto found = m_curves.find(curve);
    return found == m_curves.end() ? nullptr : found->second.get();
}

const krTess::CurveData* TessellationManager::getCurveTessellation(BoundedCurve* curve,
                                                                   krTess::TessellationProperties* settings)
{
    if (!curve)
        return nullptr;
    return getCurveTess(curve)->getTessellation(settings);
}

const krTess::CurveData* TessellationManager::getCurveTessellation(BoundedCurve* curve)
{
    return getCurveTessellation(curve, getDefaultProperties());
}

kr::Reference<krGeom::CompactMesh> TessellationManager::getCurveMesh(BoundedCurve* curve,
                                                                   krTess::TessellationProperties* settings)
{
    if (!curve)
        return kr::Reference<krGeom::CompactMesh>();
    return getCurveTess(curve)->getMesh(settings);
}

kr::Reference<krGeom::CompactMesh> TessellationManager::getCurveMesh(BoundedCurve* curve)
{
    return getCurveMesh(curve, getDefaultProperties());
}

const krGeom::Polyline* TessellationManager::getCurveTessPolyline(BoundedCurve* curve,
                                                                  krTess::TessellationProperties* settings)
{
    if (!curve)
        return nullptr;
    return getCurveTess(curve)->getPolyline(settings);
}

const krGeom::Polyline* TessellationManager::getCurveTessPolyline(BoundedCurve* curve)
{
    return getCurveTessPolyline(curve, getDefaultProperties());
}

void TessellationManager::entityModified(epKernel::EntityModification& modification)
{
    // Other kinds of change, such as `eAppearance`, leave the geometry as it was, so recolouring
    // an entity costs no new tessellation.
    switch (modification.getType()) {
    case epKernel::Entity::eShape:
    case epKernel::Entity::eValue:
    case epKernel::Entity::eChildValue:
        clearEntity(modification.getEntity());
        break;
    default:
        break;
    }
}

// The two kinds are treated differently. A curve keeps its entry and its connections and loses
// just the records. A surface loses the entry, so it must be disconnected too:
// `getSurfaceTessellation` connects again with the next mesh, and the listener would otherwise be
// connected twice.
void TessellationManager::clearEntity(epKernel::Entity* entity)
{
    if (auto* curve = dynamic_cast<BoundedCurve*>(entity)) {
        auto found = m_curves.find(curve);
        if (found != m_curves.end())
            found->second->clear();
    } else if (auto* surface = dynamic_cast<NurbsSurface*>(entity)) {
        auto found = m_surfaces.find(surface);
        if (found == m_surfaces.end())
            return;
        const epSupport::ReferenceCount* base = surface;
        base->destructionSignal.disconnect(&m_listener);
        surface->getSignal().disconnect(&m_listener);
        m_surfaces.erase(found);
    }
}

kr::Reference<krGeom::CompactMesh> TessellationManager::getSurfaceTessellation(NurbsSurface* surface)
{
    if (!surface)
        return kr::Reference<krGeom::CompactMesh>();
    auto found = m_surfaces.find(surface);
    if (found != m_surfaces.end())
        return found->second;
    krTess::TesselateSurface tessellator(surface->getSurface(), *getDefaultProperties(), false);
    if (!tessellator.compute())
        return kr::Reference<krGeom::CompactMesh>();
    kr::Reference<krGeom::CompactMesh> mesh = tessellator.getMesh();
    // Nothing is stored or connected before this test passes, so a surface has connections exactly
    // as long as it has an entry.
    if (mesh.isNull() || mesh->getNumVertices() == 0)
        return kr::Reference<krGeom::CompactMesh>();
    m_surfaces.emplace(surface, mesh);
    const epSupport::ReferenceCount* base = surface;
    base->destructionSignal.connect(&m_listener, &Listener::onDestroyed);
    surface->getSignal().connect(&m_listener, &Listener::onModified);
    return mesh;
}

void TessellationManager::entityDestroyed(const epSupport::ReferenceCount* object)
{
    // The signal fires before the object is taken apart.
    if (auto* surface = dynamic_cast<const NurbsSurface*>(object)) {
        auto entry = m_surfaces.find(surface);
        if (entry == m_surfaces.end())
            return;
        object->destructionSignal.disconnect(&m_listener);
        // The destruction signal passes a const object, but the surface's own signal is reached
        // through a non-const one.
        const_cast<NurbsSurface*>(surface)->getSignal().disconnect(&m_listener);
        m_surfaces.erase(entry);
        return;
    }
    // An object that is neither surface nor curve casts to null here. Null is never a key, because
    // the public getters turn it away, so the search finds nothing and the function returns.
    auto found = m_curves.find(dynamic_cast<const BoundedCurve*>(object));
    if (found == m_curves.end())
        return;
    object->destructionSignal.disconnect(&m_listener);
    found->first->getSignal().disconnect(&m_listener);
    // Last, because the lines above still read the key through `found`.
    m_curves.erase(found);
}

}  // namespace epCommonModel
