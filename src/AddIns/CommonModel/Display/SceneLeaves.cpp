/*
 * Turns curves, points, planes, surfaces and grids into draw items. An update checks that the
 * entity can be shown, picks its colours and line styles, then creates or refreshes the items that
 * getItems hands out. Curve and point styles come from process-wide caches keyed by group path and
 * filled on first use, so leaves with the same colour scheme share one table; planes and grids
 * read their colours at construction. Where the shader asks for the default state scheme, curve
 * and point leaves derive the state from the entity and write it to the shader before colouring
 * the items.
 */
#include "AddIns/CommonModel/Display/SceneLeaves.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "AddIns/CommonModel/Core/ClippedPlanes.h"
#include "AddIns/CommonModel/Core/DesignBlock.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/NurbsSurface.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "AddIns/CommonModel/Display/TessellationManager.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/Support/Resources.h"
#include "Kernel/Transactions/LineDrawData.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

namespace epCommonModel {

namespace {

// The order is the index stateIndex returns, and so the position in a style table. Swapping two
// names here without changing that switch would, for example, give selected curves the rollover
// style. Each name is also the last part of a resource path.
const char* const kCurveStates[5] = {"inactive", "active", "rollover", "pierce", "coincident"};
// Same first four positions as the curve names, so stateIndex serves both tables.
const char* const kPointStates[4] = {"inactive", "active", "rollover", "pierce"};

krString::CString cs(const char* text)
{
    return krString::CString(text);
}

// Group ui|epCommonModel|Point3dDraw with state active looks up
// ui|epCommonModel|Point3dDraw|active. The result can be null and the readers below dereference
// their node, so callers test it first. A path longer than 511 characters is cut.
epSupport::ResourceNode* stateNode(const krString::CString& group, const char* state)
{
    char path[512];
    std::snprintf(path, sizeof path, "%s|%s", group.asChar(), state);
    return epSupport::ResourceManager::getInstance().findClosestNode(cs(path));
}

// Missing keys read as opaque black, a solid line of width 1 and 0: the
// resource files are expected to be complete, and a gap must not crash.
krUtil::Color8 colorOf(epSupport::ResourceNode* node, const char* key)
{
    const epSupport::ResourceColor* c = node->findColor(cs(key));
    return c ? c->getRGBA() : krUtil::Color8(0, 0, 0, 255);
}

krRen::LineStyle styleOf(epSupport::ResourceNode* node, const char* key)
{
    const epSupport::ResourceLineStyle* s = node->findLineStyle(cs(key));
    return s ? s->getStyle() : krRen::LineStyle();
}

double valueOf(epSupport::ResourceNode* node, const char* key)
{
    const epSupport::ResourceValue* v = node->findValue(cs(key));
    return v ? v->getValue() : 0.0;
}

// Any value without a case of its own reads as inactive, so the result stays within 0 to 4
// whatever state a shader holds.
int stateIndex(int state)
{
    switch (state) {
    case DrawItem::eRollover: return 2;
    case DrawItem::eActive: return 1;
    case DrawItem::ePierce: return 3;
    case DrawItem::eCoincident: return 4;
    default: return 0;
    }
}

krUtil::Color toColor(const krUtil::Color8& c)
{
    return krUtil::Color(c);
}

}  // namespace

// Reduces a stipple pattern to one of three draw item styles. 0xFCFC has six bits set and two
// clear, twice over, and becomes dashed; 0xAAAA sets every other bit and becomes dotted. Other
// patterns draw solid, so a new one in the resource files needs a case here.
DrawItem::ELineStyle lineStyleOf(const krRen::LineStyle& style)
{
    if (!style.isStippled())
        return DrawItem::eSolid;
    switch (style.getStipplePattern()) {
    case 0xFCFC: return DrawItem::eDashed;
    case 0xAAAA: return DrawItem::eDotted;
    default: return DrawItem::eSolid;
    }
}

namespace {

// Holds both curve and segment tables, told apart by their paths. Callers keep references to the
// tables, which works because inserting into a std::map does not move its existing elements; a
// container that relocates them would leave those references dangling.
std::map<std::string, CurveStyleTable>& curveTables()
{
    static std::map<std::string, CurveStyleTable> cache;
    return cache;
}

}  // namespace

// The call to get comes first because it fills the cache entry for the segment path, including its
// valid flag. The curve argument may itself be an entry of the same map and still be copied
// afterwards, since the insertion leaves it in place.
const CurveStyleTable& CurveStyleTable::segmentTable(const krString::CString& group, const CurveStyleTable& curve)
{
    char path[512];
    std::snprintf(path, sizeof path, "%s|segment", group.asChar());
    get(cs(path));
    // A group without segment styles draws segments like its curves; the
    // copy is what the path answers from then on.
    CurveStyleTable& table = curveTables()[path];
    // One missing state is enough to clear valid, and then the whole table is replaced, including
    // any segment states that were found.
    if (!table.valid)
        table = curve;
    return table;
}

// Answers from the cache, or loads all five states of the group on first request. Later changes to
// the resources do not reach a group that has been loaded.
const CurveStyleTable& CurveStyleTable::get(const krString::CString& group)
{
    std::map<std::string, CurveStyleTable>& cache = curveTables();
    const std::string key = group.asChar();
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    // The entry is in the cache before it is filled, so a group whose nodes are missing is
    // remembered as well and its lookups are not repeated.
    CurveStyleTable& table = cache[key];
    for (int i = 0; i < 5; ++i) {
        epSupport::ResourceNode* node = stateNode(group, kCurveStates[i]);
        if (!node) {
            // The entry keeps its default values, and the loop goes on so that the remaining
            // states still load.
            table.valid = false;
            continue;
        }
        CurveStyle& e = table.entries[i];
        e.color = colorOf(node, "col");
        e.style = styleOf(node, "style");
        // Adding 0.5 before the cast rounds to the nearest whole number, so a stored 0.9999 gives
        // 1 and not 0. A missing key gives 0, the plain line.
        e.effect = static_cast<int>(valueOf(node, "effect") + 0.5);
        if (e.effect != 1)
            continue;
        // Slot 0 is the line itself and the halo pairs take slots 1 to 5, so the arrays need six
        // slots. Reading stops at the first number that lacks a colour or a style: with pairs 1, 2
        // and 4 present, haloCount becomes 3 and pair 4 is not used.
        e.haloColor[0] = e.color;
        e.haloStyle[0] = e.style;
        int layers = 1;
        for (int layer = 1; layer <= 5; ++layer) {
            char colKey[32], styleKey[32];
            std::snprintf(colKey, sizeof colKey, "halo_col%d", layer);
            std::snprintf(styleKey, sizeof styleKey, "halo_style%d", layer);
            const epSupport::ResourceColor* c = node->findColor(cs(colKey));
            const epSupport::ResourceLineStyle* s = node->findLineStyle(cs(styleKey));
            if (!c || !s)
                break;
            e.haloColor[layer] = c->getRGBA();
            e.haloStyle[layer] = s->getStyle();
            ++layers;
        }
        e.haloCount = layers;
    }
    return table;
}

const CurveStyle& CurveStyleTable::forState(int state) const
{
    return entries[stateIndex(state)];
}

// Works like the curve cache, with four states and a map of its own. A state without a node keeps
// the default entry.
const PointStyleTable& PointStyleTable::get(const krString::CString& group)
{
    static std::map<std::string, PointStyleTable> cache;
    const std::string key = group.asChar();
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    PointStyleTable& table = cache[key];
    for (int i = 0; i < 4; ++i) {
        epSupport::ResourceNode* node = stateNode(group, kPointStates[i]);
        if (!node)
            continue;
        PointStyle& e = table.entries[i];
        e.color = colorOf(node, "col");
        e.representation = static_cast<int>(valueOf(node, "pointRep") + 0.5);
        e.size = static_cast<float>(valueOf(node, "size"));
        // The fill is read for representation 1 alone, the case in which the point leaf draws a
        // filled disk.
        if (e.representation == 1)
            e.fill = colorOf(node, "fill_col");
    }
    return table;
}

const PointStyle& PointStyleTable::forState(int state) const
{
    // Points have no coincident style.
    const int i = stateIndex(state);
    // eCoincident maps to 4, one past the last point entry, and so reads the inactive style.
    return entries[i < 4 ? i : 0];
}

// ---- curve ---------------------------------------------------------------------

namespace {

// One switch for all curve leaves in the process. Setting it redraws nothing by itself: a leaf
// reads it in updateItems, so its comb appears or goes at its next update.
bool s_combVisible = false;

const krString::CString& defaultCurveGroup()
{
    static const krString::CString group("ui|epCommonModel|NurbsCurveDraw");
    return group;
}

}  // namespace

NurbsCurveLeaf::NurbsCurveLeaf(epKernel::Entity* entity, epKernel::SceneView* parent, epKernel::SceneView* root)
    : DrawSceneLeaf(entity, parent, root)
{
}

NurbsCurveLeaf::~NurbsCurveLeaf() = default;

bool NurbsCurveLeaf::getCurvatureCombVisibility()
{
    return s_combVisible;
}

void NurbsCurveLeaf::setCurvatureCombVisibility(bool on)
{
    s_combVisible = on;
}

// Null when the leaf has no entity or the entity is not a curve, so callers either test the result
// or run after isValid.
NurbsCurve* NurbsCurveLeaf::curve() const
{
    return dynamic_cast<NurbsCurve*>(getEntityPtr());
}

// Besides deciding whether the curve shows, this is the null check for the curve and its shader
// that updateItems relies on. The always and never modes override the curve's own visibility;
// modes without a case of their own also require it to be selectable.
bool NurbsCurveLeaf::isValid() const
{
    const NurbsCurve* c = curve();
    if (!c || !c->isValid() || !c->getShader())
        return false;
    switch (c->getShader()->getDisplayMode()) {
    case Shader::eAlwaysDisplay: return true;
    case Shader::eNeverDisplay: return false;
    case Shader::eVisibleDisplay: return c->isVisible();
    default: return c->isVisible() && c->isSelectable();
    }
}

void NurbsCurveLeaf::dropItems()
{
    m_solid = kr::Reference<DrawItem>();
    m_comb = kr::Reference<DrawItem>();
    m_halos.clear();
}

// Derives the state from the curve, writes colour and state to the shader, and returns the
// matching style. The tests run in order of priority: a selected curve that is also pierced shows
// as pierced, and the coincident style shows only when nothing else applies. With the selection
// effect disabled, selection and candidate are passed over and the coincident test still runs.
const CurveStyle& NurbsCurveLeaf::chooseDefaultState(Shader& shader, const CurveStyleTable& table)
{
    const NurbsCurve* c = curve();
    DrawItem::EState state = DrawItem::eDefaultState;
    const SelectionEntityAttribute* selection = SelectionEntityAttribute::of(c);
    const bool effect = selection && !selection->isSelectionEffectDisabled();
    if (c->isPierce())
        state = DrawItem::ePierce;
    else if (effect && selection->entitySelected())
        state = DrawItem::eActive;
    else if (effect && selection->entityCandidate())
        state = DrawItem::eRollover;
    else if (c->isCoincidentWithActivePlane())
        state = DrawItem::eCoincident;
    const CurveStyle& entry = table.forState(state);
    shader.setColor(toColor(entry.color));
    shader.setState(state);
    // Comes after both writes so that the reset covers them.
    shader.resetDirty();
    styleSegments(table);
    return entry;
}

// Colours the curve's segments one by one from the segment table of the same group, falling back
// to the curve's own table. It runs as part of chooseDefaultState, so segment styles are refreshed
// when the default state is worked out.
void NurbsCurveLeaf::styleSegments(const CurveStyleTable& curveTable)
{
    NurbsCurve* c = curve();
    CurveSegmentManager* manager = c ? c->getCurveSegmentManager() : nullptr;
    CurveSegments* segments = manager ? manager->getSegments(CurveOcc(getEntity().getOccurrence(), c)) : nullptr;
    // A null curve leaves the manager and the segments null too, so this return also guards the
    // uses of c below.
    if (!segments || segments->getNumSegments() == 0)
        return;
    const krString::CString& group =
        c->getShader()->getColorScheme().isEmpty() ? defaultCurveGroup() : c->getShader()->getColorScheme();
    const CurveStyleTable& table = CurveStyleTable::segmentTable(group, curveTable);
    const SelectionEntityAttribute* selection = SelectionEntityAttribute::of(c);
    const bool effect = selection && !selection->isSelectionEffectDisabled();
    for (int i = 0; i < segments->getNumSegments(); ++i) {
        CurveSegmentDrawItem* item = segments->getCurveSegment(i);
        const epKernel::SelectionSubItem* sub = item->getSelectionSubItem();
        DrawItem::EState state = DrawItem::eDefaultState;
        // Being present under the true flag wins over the false one, so a sub-item found under
        // both draws as active. Without a selection attribute or a sub-item the segment keeps the
        // default state.
        if (selection && sub && selection->isSubItemPresent(true, sub) && effect)
            state = DrawItem::eActive;
        else if (selection && sub && selection->isSubItemPresent(false, sub) && effect)
            state = DrawItem::eRollover;
        const CurveStyle& entry = table.forState(state);
        item->lineStyle(lineStyleOf(entry.style), entry.style.getWidth());
        item->color(toColor(entry.color), state);
    }
}

// A null result means that tessellation failed and that the leaf's items are already gone, so
// callers must return without touching m_solid or m_halos.
kr::Reference<krGeom::CompactMesh> NurbsCurveLeaf::getMesh()
{
    kr::Reference<krGeom::CompactMesh> mesh = TessellationManager::getInstance().getCurveMesh(curve());
    if (!mesh) {
        std::fputs("NurbsCurve tessellation failed!\n", stdout);
        dropItems();
    }
    return mesh;
}

// The mesh is fetched only for a new shape or a missing item. Colour and line style are set on
// every call, so a change of state alone costs no tessellation.
void NurbsCurveLeaf::solidStep(const CurveStyle& entry, Shader& shader)
{
    if (isNewShape() || !m_solid) {
        kr::Reference<krGeom::CompactMesh> mesh = getMesh();
        if (!mesh)
            return;
        m_solid = createDrawItem(DrawItem::eNoEffect, DrawItem::eSlab3);
        m_solid->mesh(mesh.get());
    }
    // With syncing on, the table's colour replaces the shader's before it is read back below; with
    // it off, a colour set on the shader by other code is what gets drawn.
    if (shader.syncColorWithState())
        shader.setColor(toColor(entry.color));
    krUtil::Color color;
    shader.getColor(color);
    m_solid->color(color, shader.getState());
    m_solid->lineStyle(lineStyleOf(entry.style), entry.style.getWidth());
}

void NurbsCurveLeaf::haloStep(const CurveStyle& entry, Shader& shader)
{
    // A differing count means the state moved to a style with another number of layers. Going from
    // three layers to two, for instance, rebuilds both items, since layers are not added or
    // removed singly. All layers draw the same mesh and differ only in colour and width.
    if (isNewShape() || m_halos.size() != entry.haloCount) {
        m_halos.clear();
        kr::Reference<krGeom::CompactMesh> mesh = getMesh();
        if (!mesh)
            return;
        for (int i = 0; i < entry.haloCount; ++i) {
            m_halos.push_back(createDrawItem(DrawItem::eNoEffect, DrawItem::eSlab3));
            m_halos.back()->mesh(mesh.get());
        }
    }
    // Every layer keeps the main line's dash.
    const DrawItem::ELineStyle dash = lineStyleOf(entry.style);
    for (int i = 0; i < m_halos.size(); ++i) {
        m_halos[i]->color(toColor(entry.haloColor[i]), shader.getState());
        m_halos[i]->lineStyle(dash, entry.haloStyle[i].getWidth());
    }
}

// Samples the curve at 101 parameters and gives each sample a tooth that points to the centre of
// curvature and grows with the curvature. Starts and ends stay parallel arrays, which the caller
// relies on when it pairs them by index.
void NurbsCurveLeaf::combLines(const NurbsCurve& curve, kr::vector<krLinear::PointFlt>& starts,
                               kr::vector<krLinear::PointFlt>& ends)
{
    starts.clear();
    ends.clear();
    const krNUX::nuxCompactSpline& spline = curve.getSpline();
    double lo = 0.0, hi = 1.0;
    spline.getDomain(lo, hi);
    // The last sample takes hi itself, because the computed sum could round to just outside the
    // domain. For a domain of 0 to 2, i = 50 gives t = 1.
    for (int i = 0; i <= 100; ++i) {
        // Across the spline's own domain, whatever its parameters.
        const double t = i == 100 ? hi : lo + (hi - lo) * (i / 100.0);
        double p[4] = {0, 0, 0, 0}, d1[4] = {0, 0, 0, 0}, d2[4] = {0, 0, 0, 0};
        spline.eval(t, p, d1, d2);
        const krLinear::Point at(p[0], p[1], p[2]);
        const krLinear::Vector first(d1[0], d1[1], d1[2]);
        const krLinear::Vector second(d2[0], d2[1], d2[2]);
        // Starting the tip on the curve gives a sample with no usable direction a line of zero
        // length, so it still pushes a pair and the arrays keep equal length.
        krLinear::Point tip = at;
        const double speed = first.length();
        if (speed > krLinear::epsilonTol) {
            const krLinear::Vector binormal = krLinear::cross(first, second);
            // Curvature is |C' x C''| / |C'|^3, which does not depend on how fast the parameter
            // runs; the test on speed keeps the divisor away from zero. For a circle of radius 2
            // at unit angular speed both derivatives have length 2, so k = 4 / 8 = 0.5 and the
            // tooth is 0.3 * 0.5 + 0.001 = 0.151 long.
            const double k = binormal.length() / (speed * speed * speed);
            // The cross product in this order lies in the plane of the bend, at right angles to
            // the tangent and on the inner side. Swapping the operands would turn the teeth
            // outward.
            const krLinear::Vector towardCentre = krLinear::cross(binormal, first);
            const double len = towardCentre.length();
            // A straight stretch has no centre of curvature: no tooth.
            if (len > krLinear::epsilonTol)
                tip = at + towardCentre * ((0.3 * k + 0.001) / len);
        }
        starts.push_back(krLinear::PointFlt(static_cast<float>(at[0]), static_cast<float>(at[1]),
                                            static_cast<float>(at[2])));
        ends.push_back(krLinear::PointFlt(static_cast<float>(tip[0]), static_cast<float>(tip[1]),
                                          static_cast<float>(tip[2])));
    }
}

// Brings the main line or its halo layers up to date first, then the comb. A curve that fails
// isValid loses all its items.
void NurbsCurveLeaf::updateItems()
{
    if (!isValid()) {
        dropItems();
        return;
    }
    NurbsCurve* c = curve();
    Shader& shader = *c->getShader();
    const krString::CString& group =
        shader.getColorScheme().isEmpty() ? defaultCurveGroup() : shader.getColorScheme();
    const CurveStyleTable& table = CurveStyleTable::get(group);
    // With the default scheme the state is worked out here and stored in the shader, so the
    // getState calls in solidStep and haloStep see the new value. Otherwise the state already in
    // the shader selects the style.
    const CurveStyle& entry = shader.isUseDefaultStateColorScheme() ? chooseDefaultState(shader, table)
                                                                    : table.forState(shader.getState());
    // Each branch drops the items of the other, or a curve whose state changes from halo to plain
    // would be drawn both ways.
    if (entry.effect == 0) {
        m_halos.clear();
        solidStep(entry, shader);
    } else if (entry.effect == 1) {
        m_solid = kr::Reference<DrawItem>();
        haloStep(entry, shader);
    }
    if (!isValid())
        return;
    if (!s_combVisible) {
        m_comb = kr::Reference<DrawItem>();
        return;
    }
    chooseDefaultState(shader, table);
    kr::vector<krLinear::PointFlt> starts, ends;
    combLines(*c, starts, ends);
    kr::vector<epKernel::LineDrawData> lines;
    for (int i = 0; i < starts.size(); ++i)
        lines.push_back(epKernel::LineDrawData(starts[i], ends[i]));
    kr::Reference<krGeom::CompactMesh> mesh(epKernel::createMesh(lines));
    // The comb is built anew on each update while it is visible, and takes the inactive colour
    // whatever state the curve is in.
    m_comb = createDrawItem(DrawItem::eEffect1, DrawItem::eSlab3);
    m_comb->color(toColor(table.entries[0].color), DrawItem::eDefaultState);
    m_comb->mesh(mesh.get());
}

// Items are made lazily: showing a leaf that has none runs a full update, while hiding one does
// nothing.
void NurbsCurveLeaf::updateVisibility(bool visible)
{
    if (!m_solid && !m_comb && m_halos.empty()) {
        if (visible)
            updateItems();
        return;
    }
    const NurbsCurve* c = curve();
    // In the always-display mode a request to hide still leaves the items visible.
    const bool always = isValid() && c->getShader()->getDisplayMode() == Shader::eAlwaysDisplay;
    kr::set<kr::Reference<DrawItem>> items;
    getItems(items);
    for (const kr::Reference<DrawItem>& item : items)
        item->visible(always || visible);
}

// Adds to the caller's set without clearing it, so items already collected there stay.
void NurbsCurveLeaf::getItems(kr::set<kr::Reference<DrawItem>>& items)
{
    if (m_solid)
        items.insert(m_solid);
    if (m_comb)
        items.insert(m_comb);
    for (const kr::Reference<DrawItem>& halo : m_halos)
        items.insert(halo);
}

// ---- point ---------------------------------------------------------------------

Point3dLeaf::Point3dLeaf(epKernel::Entity* entity, epKernel::SceneView* parent, epKernel::SceneView* root)
    : DrawSceneLeaf(entity, parent, root)
{
}

Point3dLeaf::~Point3dLeaf() = default;

// Draws the point as a single vertex or as a filled disk with a circle around it, depending on the
// representation in its style. An invisible point, or one without a shader, loses both items.
void Point3dLeaf::updateItems()
{
    Point3d* point = dynamic_cast<Point3d*>(getEntityPtr());
    Shader* shader = point ? point->getShader() : nullptr;
    if (!point || !shader || !point->isVisible()) {
        m_first = m_second = kr::Reference<DrawItem>();
        return;
    }
    static const krString::CString defaultGroup("ui|epCommonModel|Point3dDraw");
    const krString::CString& group = shader->getColorScheme().isEmpty() ? defaultGroup : shader->getColorScheme();
    const PointStyleTable& table = PointStyleTable::get(group);
    const PointStyle* entry;
    if (shader->isUseDefaultStateColorScheme()) {
        const SelectionEntityAttribute* selection = SelectionEntityAttribute::of(point);
        DrawItem::EState state = DrawItem::eDefaultState;
        if (point->isPierce())
            state = DrawItem::ePierce;
        else if (selection && selection->entitySelected())
            state = DrawItem::eActive;
        else if (selection && selection->entityCandidate())
            state = DrawItem::eRollover;
        // Writing the state to the shader here matters for the code below, which colours the items
        // with shader->getState() in both schemes.
        entry = &table.forState(state);
        shader->setColor(toColor(entry->color));
        shader->setState(state);
        shader->resetDirty();
    } else {
        entry = &table.forState(shader->getState());
    }
    const krLinear::Point& at = point->evalPoint();
    krUtil::Color color;
    if (entry->representation == 0) {
        // Drops the circle left from an earlier disk style; without this a point that changes
        // representation would keep its outline.
        m_second = kr::Reference<DrawItem>();
        // The position is baked into the mesh, so the mesh is made again on each update even when
        // the item is reused.
        const krGeom::MeshVertex v{static_cast<float>(at[0]), static_cast<float>(at[1]), static_cast<float>(at[2])};
        kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh(1, &v));
        if (shader->syncColorWithState())
            shader->setColor(toColor(entry->color));
        if (!m_first)
            m_first = createDrawItem(DrawItem::eNoEffect, DrawItem::eSlab3);
        shader->getColor(color);
        m_first->color(color, shader->getState());
        m_first->mesh(mesh.get());
    } else if (entry->representation == 1) {
        kr::Reference<krGeom::CompactMesh> disk(new krGeom::CompactMesh());
        kr::Reference<krGeom::CompactMesh> circle(new krGeom::CompactMesh());
        krGeom::constructDisk(at, entry->size, 2, 10, *disk);
        krGeom::constructCircle(at, entry->size, 2, 10, *circle);
        if (!m_first)
            m_first = createDrawItem(DrawItem::eNoEffect, DrawItem::eSlab3);
        // The disk takes the table's fill colour, while the circle below takes the shader's
        // colour.
        m_first->color(toColor(entry->fill), shader->getState());
        m_first->mesh(disk.get());
        if (!m_second)
            m_second = createDrawItem(DrawItem::eNoEffect, DrawItem::eSlab3);
        shader->getColor(color);
        m_second->color(color, shader->getState());
        m_second->mesh(circle.get());
    }
}

// A point without items is built when it is first shown; once it has items the base class does the
// switching.
void Point3dLeaf::updateVisibility(bool visible)
{
    if (!m_first && !m_second) {
        if (visible)
            updateItems();
        return;
    }
    DrawSceneLeaf::updateVisibility(visible);
}

void Point3dLeaf::getItems(kr::set<kr::Reference<DrawItem>>& items)
{
    if (m_first)
        items.insert(m_first);
    if (m_second)
        items.insert(m_second);
}

// ---- plane ---------------------------------------------------------------------

PlaneLeaf::PlaneLeaf(epKernel::Entity* entity, epKernel::SceneView* parent, epKernel::SceneView* root)
    : DrawSceneLeaf(entity, parent, root)
{
    // The colours are read once per leaf, so a leaf that already exists keeps them if the
    // resources change.
    const epSupport::ResourceManager& r = epSupport::ResourceManager::getInstance();
    m_meshColor = r.findColor(cs("ui|epCommonModel|PlaneDraw"), cs("mesh"));
    m_edgeColor = r.findColor(cs("ui|epCommonModel|PlaneDraw"), cs("edge"));
    m_coincidentColor = r.findColor(cs("ui|epCommonModel|PlaneDraw|coincident"), cs("col"));
}

PlaneLeaf::~PlaneLeaf() = default;

// Both items are dropped before any test, so every early return leaves the plane undrawn,
// including the one for a missing tessellation.
void PlaneLeaf::updateItems()
{
    m_face = m_edge = kr::Reference<DrawItem>();
    Plane* plane = dynamic_cast<Plane*>(getEntityPtr());
    if (!plane || !plane->isVisible())
        return;
    const krGeom::CompactMesh* mesh = plane->getTessellation();
    if (!mesh)
        return;
    const krUtil::Color face =
        toColor(plane->isCoincidentWithActivePlane() ? m_coincidentColor : m_meshColor);
    m_face = createDrawItem(DrawItem::eEffect1, DrawItem::eSlab3);
    // The plane gives out its tessellation as const while mesh() takes a non-const pointer, hence
    // the cast.
    m_face->mesh(const_cast<krGeom::CompactMesh*>(mesh));
    m_face->color(face, DrawItem::eDefaultState);
    // The shader is given the chosen face colour as well, so reading its colour afterwards matches
    // what is drawn. A plane without a shader is still drawn.
    if (Shader* shader = plane->getShader()) {
        shader->setColor(face);
        shader->resetDirty();
    }
    kr::Reference<krGeom::CompactMesh> edges(epKernel::createMesh(plane->getEdges()));
    m_edge = createDrawItem(DrawItem::eEffect1, DrawItem::eSlab3);
    m_edge->mesh(edges.get());
    m_edge->color(toColor(m_edgeColor), DrawItem::eDefaultState);
}

void PlaneLeaf::getItems(kr::set<kr::Reference<DrawItem>>& items)
{
    if (m_face)
        items.insert(m_face);
    if (m_edge)
        items.insert(m_edge);
}

// ---- surface -------------------------------------------------------------------

NurbsSurfaceLeaf::NurbsSurfaceLeaf(epKernel::Entity* entity, epKernel::SceneView* parent, epKernel::SceneView* root)
    : DrawSceneLeaf(entity, parent, root)
{
}

NurbsSurfaceLeaf::~NurbsSurfaceLeaf() = default;

void NurbsSurfaceLeaf::dropItems()
{
    m_face = m_highlight = m_overlay = kr::Reference<DrawItem>();
}

void NurbsSurfaceLeaf::updateItems()
{
    epKernel::Entity* entity = getEntityPtr();
    if (entity && entity->isVisible())
        updateAppearance();
    else
        dropItems();
}

// Fetches the tessellation and hands it to the items that already exist. Items created later in
// updateAppearance take m_mesh themselves, which is why that method calls this one first.
void NurbsSurfaceLeaf::updateShape()
{
    m_mesh = TessellationManager::getInstance().getSurfaceTessellation(dynamic_cast<NurbsSurface*>(getEntityPtr()));
    if (!m_mesh) {
        std::fputs("Tessellation failed in NurbsSurfaceLeaf!\n", stdout);
        dropItems();
        return;
    }
    for (DrawItem* item : {m_face.get(), m_highlight.get(), m_overlay.get()})
        if (item)
            item->mesh(m_mesh.get());
}

// Builds up to three items over one mesh: a face that is always wanted, a highlight for a selected
// surface, and an overlay for a selected or candidate one.
void NurbsSurfaceLeaf::updateAppearance()
{
    updateShape();
    if (!m_face) {
        m_face = createDrawItem(DrawItem::eEffect1, DrawItem::eSlab3);
        m_face->color(krUtil::Color(0.57f, 0.57f, 0.6f, 1.0f), DrawItem::eDefaultState);
        m_face->mesh(m_mesh.get());
    }
    const SelectionEntityAttribute* selection = SelectionEntityAttribute::of(getEntityPtr());
    const bool selected = selection && selection->entitySelected();
    // Selection wins over candidate, so a surface that is both gets the stronger overlay.
    const bool candidate = !selected && selection && selection->entityCandidate();
    if (!selected)
        m_highlight = kr::Reference<DrawItem>();
    if (!selected && !candidate) {
        m_overlay = kr::Reference<DrawItem>();
        return;
    }
    if (selected && !m_highlight) {
        m_highlight = createDrawItem(DrawItem::eEffect1, DrawItem::eSlab2);
        m_highlight->color(krUtil::Color(1.0f, 1.0f, 0.0f, 1.0f), DrawItem::eDefaultState);
        m_highlight->mesh(m_mesh.get());
    }
    if (!m_overlay) {
        m_overlay = createDrawItem(DrawItem::eEffect1, DrawItem::eSlab1);
        m_overlay->mesh(m_mesh.get());
    }
    // The colour is set on each update because the overlay item is kept when a candidate becomes
    // selected: its alpha then goes from 0.25 to 0.5.
    m_overlay->color(selected ? krUtil::Color(1.0f, 1.0f, 0.0f, 0.5f) : krUtil::Color(0.75f, 0.75f, 0.0f, 0.25f),
                     DrawItem::eDefaultState);
}

void NurbsSurfaceLeaf::getItems(kr::set<kr::Reference<DrawItem>>& items)
{
    for (const kr::Reference<DrawItem>& item : {m_face, m_highlight, m_overlay})
        if (item)
            items.insert(item);
}

// ---- clipped plane and ground plane --------------------------------------------

namespace {

// Converts through krUtil::Color so that the mesh gets the same float components as the draw items
// coloured with toColor.
krGeom::MeshColour meshColour(const krUtil::Color8& c)
{
    const krUtil::Color f(c);
    return krGeom::MeshColour(f.r(), f.g(), f.b(), f.a());
}

}  // namespace

ParamClippedPlaneLeaf::ParamClippedPlaneLeaf(epKernel::Entity* entity, epKernel::SceneView* parent,
                                             epKernel::SceneView* root)
    : DrawSceneLeaf(entity, parent, root)
{
    const epSupport::ResourceManager& r = epSupport::ResourceManager::getInstance();
    m_meshColor = r.findColor(cs("ui|epCommonModel|ParamClippedPlaneDraw"), cs("mesh"));
    m_edgeColor = r.findColor(cs("ui|epCommonModel|ParamClippedPlaneDraw"), cs("edge"));
    m_translucentColor = r.findColor(cs("ui|epCommonModel|ParamClippedPlaneDraw"), cs("translucent_plane"));
    m_coincidentColor = r.findColor(cs("ui|epCommonModel|ParamClippedPlaneDraw|coincident"), cs("col"));
}

ParamClippedPlaneLeaf::~ParamClippedPlaneLeaf() = default;

// The grid is rebuilt whole on each update. Clearing first means that a plane turned invisible
// ends with no items.
void ParamClippedPlaneLeaf::updateItems()
{
    m_items.clear();
    ParamClippedPlane* plane = dynamic_cast<ParamClippedPlane*>(getEntityPtr());
    if (!plane || !plane->isVisible())
        return;
    kr::Reference<DrawItem> item = createDrawItem(DrawItem::eNoEffect, DrawItem::eSlab4);
    item->color(toColor(m_edgeColor), DrawItem::eDefaultState);
    // The edge colour goes into the mesh as well as onto the item, so a change to one has to be
    // made to the other.
    kr::Reference<krGeom::CompactMesh> mesh(epKernel::createMesh(plane->getGrid(), meshColour(m_edgeColor)));
    item->mesh(mesh.get());
    m_items.insert(item);
}

void ParamClippedPlaneLeaf::getItems(kr::set<kr::Reference<DrawItem>>& items)
{
    for (const kr::Reference<DrawItem>& item : m_items)
        items.insert(item);
}

GroundPlaneLeaf::GroundPlaneLeaf(epKernel::Entity* entity, epKernel::SceneView* parent, epKernel::SceneView* root)
    : DrawSceneLeaf(entity, parent, root)
{
    const epSupport::ResourceManager& r = epSupport::ResourceManager::getInstance();
    m_majorColor = r.findColor(cs("ui|epCommonModel|GroundPlaneDraw"), cs("major"));
    m_minorColor = r.findColor(cs("ui|epCommonModel|GroundPlaneDraw"), cs("minor"));
}

GroundPlaneLeaf::~GroundPlaneLeaf() = default;

// Major and minor lines become separate items because each set has its own colour. Both are
// rebuilt on each update, and a hidden plane is left with none.
void GroundPlaneLeaf::updateItems()
{
    m_items.clear();
    GroundPlane* plane = dynamic_cast<GroundPlane*>(getEntityPtr());
    if (!plane || !plane->isVisible())
        return;
    // Major lines first, then minor; an empty set makes no item.
    auto add = [this](const kr::vector<epKernel::FadedLineDrawData>& lines, const krUtil::Color8& colour) {
        if (lines.empty())
            return;
        kr::Reference<DrawItem> item = createDrawItem(DrawItem::eNoEffect, DrawItem::eSlab4);
        item->color(toColor(colour), DrawItem::eDefaultState);
        kr::Reference<krGeom::CompactMesh> mesh(epKernel::createMesh(lines, meshColour(colour)));
        item->mesh(mesh.get());
        m_items.insert(item);
    };
    add(plane->getMajorLines(), m_majorColor);
    add(plane->getMinorLines(), m_minorColor);
}

// The leaf keeps its own references in m_items, so emptying the caller's set does not take the
// grid away.
void GroundPlaneLeaf::getItems(kr::set<kr::Reference<DrawItem>>& items)
{
    for (const kr::Reference<DrawItem>& item : m_items)
        items.insert(item);
}

// ---- design block --------------------------------------------------------------

DesignBlockLeaf::DesignBlockLeaf(epKernel::Entity* entity, epKernel::SceneView* parent, epKernel::SceneView* root)
    : DrawSceneLeaf(entity, parent, root)
{
}

DesignBlockLeaf::~DesignBlockLeaf() = default;

}  // namespace epCommonModel
