/*
 * Supplies what the concrete layer effects share: stored settings with their schema, undo and
 * copying, a convolution kernel derived from size and softness, and the damage that marks the
 * owning layer for redrawing. setColor and an undo that alters something both end in txnModify,
 * which raises the revision and damages the layer. The kernel is built lazily: changes only set
 * m_kernelStale, and getKernel rebuilds when it is set. An AtLevel scope puts filters at a reduced
 * level, where lengths are divided by a power of two and the kernel has to be built anew.
 */
#include "AddIns/Illustration/EffectFilters/EffectFilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/PropertyMembers.h"
#include "Kernel/Transactions/Transactions.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"

namespace epIllustration {

namespace {

// A function-local static exists from its first use, whatever the order of static initialisation.
// It stays null until registerType fills it.
kr::Reference<epKernel::EntityType>& filterTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

bool pendingLayerDamage(epKernel::Group* owner, bool entire)
{
    return entire ? layerGroupItemDamageEntireTile(owner) : layerGroupItemDamageCurrentTile(owner, true);
}

// Never null: it starts at the default and setLayerDamageHook turns a null into that default, so
// damageLayer can call it without a test.
LayerDamageHook& damageHook()
{
    static LayerDamageHook h = &pendingLayerDamage;
    return h;
}

}  // namespace

// Returns the former hook so that a caller can put it back afterwards; passing null brings back
// the default.
LayerDamageHook setLayerDamageHook(LayerDamageHook hook)
{
    const LayerDamageHook old = damageHook();
    damageHook() = hook ? hook : &pendingLayerDamage;
    return old;
}

// Declares two layouts of the entity: a read-only first version holding just the enabled flag, and
// the second version, which is the one written.
struct EffectFilterSchema {
    static void add(epKernel::AddIn* addIn)
    {
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, epKernel::eSchemaVersion1, epKernel::eSchemaReadOnly, filterTypeRef().get(), true);
        const int refFlags = epKernel::kMemberPersistent | epKernel::kMemberTransacted | epKernel::kMemberObsolete;
        // The old flag is read by reference through _io_setEnabled instead of being written to the
        // member's offset.
        r1->addMember(new epKernel::PropRefMemberDesc<bool, EffectFilter>(
            krString::CString("m_enabled"), "Bool", addIn, 0, &EffectFilter::_io_setEnabled, refFlags));
        kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
            2, epKernel::eSchemaVersion2, epKernel::eSchemaWritten, filterTypeRef().get(), true);
        const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        // Each entry ties a name and a type string to a byte offset, so the string has to change
        // together with the member's C++ type. A new setting needs an entry here and a line each
        // in cache, restore and deepCopy.
        r2->addExplicitMemDesc("m_enabled", "Bool", int64_t(offsetof(EffectFilter, m_enabled)), -1, flags);
        r2->addExplicitMemDesc("m_lightDirection", "Int", int64_t(offsetof(EffectFilter, m_lightDirection)), -1,
                               flags);
        r2->addExplicitMemDesc("m_offsetDistance", "Int", int64_t(offsetof(EffectFilter, m_offsetDistance)), -1,
                               flags);
        r2->addExplicitMemDesc("m_offsetSize", "Int", int64_t(offsetof(EffectFilter, m_offsetSize)), -1, flags);
        r2->addExplicitMemDesc("m_softness", "Int", int64_t(offsetof(EffectFilter, m_softness)), -1, flags);
        r2->addExplicitMemDesc("m_opacity", "Int", int64_t(offsetof(EffectFilter, m_opacity)), -1, flags);
        r2->addExplicitMemDesc("m_noise", "Int", int64_t(offsetof(EffectFilter, m_noise)), -1, flags);
        r2->addExplicitMemDesc("m_color", "PaintColor", int64_t(offsetof(EffectFilter, m_color)), -1, flags);
        r2->addExplicitMemDesc("m_blendMode", "Int", int64_t(offsetof(EffectFilter, m_blendMode)), -1, flags);
#pragma GCC diagnostic pop
    }
};

// ---- undo ----------------------------------------------------------------------------------

kr::Reference<epKernel::ITxnState> EffectFilter::EffectFilterTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new EffectFilterTxnState());
}

EffectFilter::EffectFilterTxnState::~EffectFilterTxnState() = default;

bool EffectFilter::EffectFilterTxnState::cache(void* object, ETxnStateType type)
{
    if (!EntityTxnState::cache(object, type))
        return false;
    // The void pointer is taken back to TransactedObject first and only then down to the filter. A
    // direct cast would go wrong if that base does not sit at the start of the object.
    auto* f = static_cast<EffectFilter*>(static_cast<epKernel::TransactedObject*>(object));
    m_enabled = f->m_enabled;
    m_lightDirection = f->m_lightDirection;
    m_offsetDistance = f->m_offsetDistance;
    m_offsetSize = f->m_offsetSize;
    m_softness = f->m_softness;
    m_opacity = f->m_opacity;
    m_noise = f->m_noise;
    m_color = f->m_color;
    m_blendMode = f->m_blendMode;
    return true;
}

bool EffectFilter::EffectFilterTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    // Nothing to restore for this status counts as success, not as failure.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!EntityTxnState::restore(object, status, type))
        return false;
    auto* f = static_cast<EffectFilter*>(static_cast<epKernel::TransactedObject*>(object));
    // Swapping instead of assigning leaves the replaced values in this state, so the same object
    // can serve the opposite step, undo or redo.
    std::swap(m_enabled, f->m_enabled);
    std::swap(m_lightDirection, f->m_lightDirection);
    std::swap(m_offsetDistance, f->m_offsetDistance);
    std::swap(m_offsetSize, f->m_offsetSize);
    std::swap(m_softness, f->m_softness);
    std::swap(m_opacity, f->m_opacity);
    std::swap(m_noise, f->m_noise);
    std::swap(m_color, f->m_color);
    std::swap(m_blendMode, f->m_blendMode);
    // After the swap the state holds the values from before, so comparing it with the filter tells
    // what the restore changed.
    const bool kernelChanged = m_offsetSize != f->m_offsetSize || m_softness != f->m_softness;
    // The state does not keep the kernel, so a changed size or softness has to force a rebuild.
    if (kernelChanged)
        f->m_kernelStale = true;
    const bool colorChanged =
        m_color.r != f->m_color.r || m_color.g != f->m_color.g || m_color.b != f->m_color.b || m_color.a != f->m_color.a;
    // Layer damage and notification follow only if some setting really differs; restoring equal
    // values stays silent.
    if (m_enabled != f->m_enabled || kernelChanged || colorChanged || m_lightDirection != f->m_lightDirection ||
        m_offsetDistance != f->m_offsetDistance || m_opacity != f->m_opacity || m_noise != f->m_noise ||
        m_blendMode != f->m_blendMode) {
        f->txnModify();
        f->modified(Entity::eVisibility, nullptr);
    }
    return true;
}

// ---- type and construction -----------------------------------------------------------------

bool EffectFilter::registerType(epKernel::AddIn* addIn)
{
    // No creator: only the concrete filters are made or read.
    if (!epDC::dcRegisterEntityType(filterTypeRef(), "EffectFilter", addIn, "Entity", nullptr))
        return false;
    // Has to follow a successful registration, since the schema is attached to the type that
    // filterTypeRef then holds.
    EffectFilterSchema::add(addIn);
    return true;
}

const epKernel::EntityType& EffectFilter::type()
{
    // Before registration the plain Entity type stands in, so the reference returned is never made
    // from a null one.
    return filterTypeRef().isNull() ? *Entity::type() : *filterTypeRef();
}

const epKernel::EntityType& EffectFilter::getType() const { return type(); }

EffectFilter* EffectFilter::getAsEffectFilter(epKernel::Entity* entity) { return dynamic_cast<EffectFilter*>(entity); }

// Shared by both constructors. It runs while the base is being built, so a derived constructor can
// define its own undo state creator afterwards.
void EffectFilter::init()
{
    m_color.Set(0.0f, 0.0f, 0.0f, 1.0f);
    defineTxnStateCreator(&EffectFilterTxnState::create);
}

EffectFilter::EffectFilter() { init(); }

EffectFilter::EffectFilter(epKernel::IPFContext& context) : Entity(context) { init(); }

EffectFilter::~EffectFilter() = default;

// ---- settings ------------------------------------------------------------------------------

void EffectFilter::setEnabled(bool enabled) { changeSetting(m_enabled, enabled); }

void EffectFilter::setLightDirection(int v) { changeSetting(m_lightDirection, int32_t(v)); }

void EffectFilter::setOffsetDistance(int v) { changeSetting(m_offsetDistance, int32_t(v)); }

void EffectFilter::setOffsetSize(int v)
{
    // Marked before the change, so that whatever reads the kernel in the course of it gets a new
    // one. It is marked even when the size stays the same, which costs only a rebuild.
    m_kernelStale = true;
    changeSetting(m_offsetSize, int32_t(std::clamp(v, 0, effectlimits::kMaxSize)));
}

// Unlike the size, the value is stored as given; generateKernel limits it to 0 to 100 when it uses
// it.
void EffectFilter::setSoftness(int v)
{
    m_kernelStale = true;
    changeSetting(m_softness, int32_t(v));
}

void EffectFilter::setOpacity(int v) { changeSetting(m_opacity, int32_t(v)); }

void EffectFilter::setNoise(int v) { changeSetting(m_noise, int32_t(v)); }

void EffectFilter::setColor(PaintColor c)
{
    // Clamping comes before the comparison, so a colour out of range that clamps to the present
    // one counts as no change and opens no transaction.
    c.Clamp();
    if (c.r == m_color.r && c.g == m_color.g && c.b == m_color.b && c.a == m_color.a)
        return;
    // Comes before the write, so that undo can capture the old colour.
    transact(1);
    m_color = c;
    txnModify();
    modified(Entity::eVisibility, nullptr);
}

void EffectFilter::setBlendMode(int32_t mode) { changeSetting(m_blendMode, mode); }

// ---- kernel --------------------------------------------------------------------------------

ConvolutionKernel* EffectFilter::getKernel() { return m_kernelStale ? generateKernel() : m_kernel.get(); }

// Builds the kernel for the current size, softness and level, or returns the present one if it is
// still valid.
ConvolutionKernel* EffectFilter::generateKernel()
{
    if (!m_kernelStale && !m_kernel.isNull())
        return m_kernel.get();
    // A stored size is bounded here too: the file may ask for any.
    const int r = std::clamp(getOffsetSize(), 0, effectlimits::kMaxSize);
    const int s = std::clamp(getSoftness(), 0, 100);
    // The size shrinks with the level but stays fractional: 12 at level 2 gives a radius of 3, and
    // 5 gives 1.25.
    const float radius = static_cast<float>(r) / static_cast<float>(1 << m_level);
    m_kernel = kr::TempReference<ConvolutionKernel>(new ConvolutionKernel(-1.0f, radius, 0.33333334f));
    // Softness 100 would mean an exponent of 1, which changes no weight, so the pass is skipped.
    if (s != 100) {
        const int n = static_cast<int>(m_kernel->GetSize());
        std::vector<float> w(static_cast<size_t>(n) * static_cast<size_t>(n));
        m_kernel->getKernel(w.data());
        // The loops run from -h to h and reach index 2h, so n has to be odd. For n = 7, h is 3 and
        // the centre lies at 3 * 7 + 3 = 24.
        const int h = n / 2;
        // Exponents below 1 lift weights that lie between 0 and 1: at softness 50 a weight of 0.25
        // becomes 0.5. At 0 each weight inside the circle becomes 1, a flat disc, while the
        // corners outside keep theirs.
        const float p = static_cast<float>(s) / 100.0f;
        for (int dy = -h; dy <= h; ++dy)
            for (int dx = -h; dx <= h; ++dx)
                if (dx * dx + dy * dy <= h * h) {
                    float& v = w[static_cast<size_t>(dy + h) * static_cast<size_t>(n) + static_cast<size_t>(dx + h)];
                    v = std::pow(v, p);
                }
        m_kernel->setKernel(w.data(), n);
    }
    m_kernelStale = false;
    return m_kernel.get();
}

// ---- the filter interface ------------------------------------------------------------------

void EffectFilter::computeInputImageRectAndZoomFactor(const IntRect& outputRect, double outputZoom,
                                                      IntRect& inputRect, double& inputZoom) const
{
    // The default suits filters that need just the output area at the same zoom; one that reads
    // further has to override it.
    inputRect = outputRect;
    inputZoom = outputZoom;
}

// Leaving both tile sets alone means that a pixel depends on itself only, which is also what
// readsAround concludes from it.
void EffectFilter::evaluateTileSize(ilTileManager&, ilTileManager&) {}

bool EffectFilter::workRegion(const ilTileManager& need, ilTileManager& work, ilTileManager& reads)
{
    // evaluateTileSize may alter both its arguments, so it gets a copy of need, which is const.
    // What it makes of work is then also reported as the area read.
    ilTileManager viewable = need;
    work = need;
    evaluateTileSize(viewable, work);
    reads = work;
    return true;
}

void EffectFilter::damageLayer(bool entire)
{
    // A filter that belongs to no group has no layer to damage.
    if (epKernel::Group* owner = getMembership())
        damageHook()(owner, entire);
}

bool EffectFilter::readsAround()
{
    // What a pixel reads, probed on a tile.
    const ilTile probe(1024, 1024, 0, 64, 64, 1);
    ilTileManager viewable(probe), expanded(probe);
    evaluateTileSize(viewable, expanded);
    // An override that grows or moves either set makes its union differ from the probe; with the
    // empty base version both stay equal and the answer is false.
    return !(viewable.getUnionTile() == probe) || !(expanded.getUnionTile() == probe);
}

EffectFilter::AtLevel::AtLevel(const kr::vector<EffectFilter*>& filters, int level) : m_filters(filters)
{
    // Filters already at the level are passed over, so they keep a kernel that is still valid.
    for (EffectFilter* f : m_filters)
        if (f->m_level != level) {
            f->m_level = level;
            f->m_kernelStale = true;
        }
}

// Goes back to level 0, not to the level found at the start, so scopes over the same filter must
// not be nested.
EffectFilter::AtLevel::~AtLevel()
{
    for (EffectFilter* f : m_filters)
        if (f->m_level != 0) {
            f->m_level = 0;
            f->m_kernelStale = true;
        }
}

// Rounds to the nearest whole pixel, halves away from zero: at level 1, 5 becomes 3 and -5 becomes
// -3. Small values can vanish, as 1 at level 2 gives 0.
int EffectFilter::atLevel(int pixels) const
{
    if (m_level <= 0)
        return pixels;
    return static_cast<int>(std::lround(static_cast<double>(pixels) / static_cast<double>(1 << m_level)));
}

// The unrounded counterpart of atLevel: 5 at level 1 stays 2.5.
float EffectFilter::lengthAtLevel(float pixels) const
{
    return m_level <= 0 ? pixels : pixels / static_cast<float>(1 << m_level);
}

int EffectFilter::sizeAtLevel() const
{
    const int k = std::clamp(getOffsetSize(), 0, effectlimits::kMaxSize);
    // Rounds up, so a size above 0 never shrinks to nothing: 5 at level 2 gives (5 + 3) >> 2 = 2,
    // and 1 gives 1.
    return m_level <= 0 ? k : (k + (1 << m_level) - 1) >> m_level;
}

void EffectFilter::txnModify()
{
    // The revision rises even when the check below refuses the damage, so it can tell a changed
    // filter by itself.
    ++m_revision;
    if (canDoModification(true))
        damageLayer(true);
    Entity::txnModify();
}

void EffectFilter::deepCopy(epKernel::CloneContext& context)
{
    Entity::deepCopy(context);
    auto* source = dynamic_cast<EffectFilter*>(context.getSource());
    if (!source)
        return;
    // Fields are assigned directly, past the setters, so these lines open no transaction and
    // damage no layer.
    m_enabled = source->m_enabled;
    m_lightDirection = source->m_lightDirection;
    m_offsetDistance = source->m_offsetDistance;
    m_offsetSize = source->m_offsetSize;
    m_softness = source->m_softness;
    m_opacity = source->m_opacity;
    m_noise = source->m_noise;
    m_color = source->m_color;
    m_blendMode = source->m_blendMode;
    // The kernel travels with its stale flag, so the copy neither rebuilds a valid kernel nor
    // trusts an outdated one.
    m_kernel = source->m_kernel;
    m_kernelStale = source->m_kernelStale;
}

// The base yields a null reference, since only concrete filters can be cloned; each of those has
// to override this.
kr::Reference<epKernel::Entity> EffectFilter::clone(epKernel::CloneContext&) { return kr::Reference<epKernel::Entity>(); }

}  // namespace epIllustration
