/*
 * Fills surface samples with position and normals, marks those at poles, and links neighbours into
 * chains sorted by parameter. A sample's uv must be in place before any of these steps, since all
 * of them read it. Evaluation and pole tests only add flag bits, so a sample that is to be used
 * afresh needs a reset first.
 */
#include "Tessellation/TessSurfaceSample.h"

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"

namespace krTess {

namespace {

// The kernel's machine tolerance, changed for one evaluation and restored
// on every path.
class SampleMachTolGuard {
public:
    explicit SampleMachTolGuard(double value) : m_saved(NUX_tol_mach10) { NUX_tol_mach10 = value; }
    ~SampleMachTolGuard() { NUX_tol_mach10 = m_saved; }
    SampleMachTolGuard(const SampleMachTolGuard&) = delete;
    SampleMachTolGuard& operator=(const SampleMachTolGuard&) = delete;

private:
    double m_saved;
};

krLinear::Normal sampleCrossNormal(const double* a, const double* b, bool flip)
{
    krLinear::Normal n(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
    if (flip)
        n.reverse();
    return n;
}

}  // namespace

SurfaceSample::SurfaceSample()
    : flags(0),
      uv(0.0, 0.0),
      position(0.0, 0.0, 0.0),
      visited(false),
      classification(3),
      right(nullptr),
      left(nullptr),
      above(nullptr),
      below(nullptr),
      rightEdgeDone(false),
      topEdgeDone(false),
      index(-1)
{
    normal.setInvalid();
    normalLowerV.setInvalid();
    normalLowerU.setInvalid();
    normalLowerUV.setInvalid();
}

SurfaceSample::~SurfaceSample() = default;

// Leaves uv, position and normals as they were, but with flags at 0 the sample no longer counts as
// initialized.
void SurfaceSample::reset()
{
    flags = 0;
    visited = false;
    classification = 3;
    for (kr::Reference<kr::ReferenceCount>& a : attachments)
        a = nullptr;
    right = left = above = below = nullptr;
    rightEdgeDone = topEdgeDone = false;
    index = -1;
}

// uv is not copied, so the target keeps its own parameters. Its links are cleared rather than
// taken over, since the source's neighbours do not point back to it.
void SurfaceSample::copyFrom(const SurfaceSample& other)
{
    position = other.position;
    normal = other.normal;
    classification = other.classification;
    index = other.index;
    flags = other.flags | kInitialized;
    visited = false;
    right = left = above = below = nullptr;
}

void SurfaceSample::set(const krNUX::nuxCompactSurface& surface, krNUX::nuxCompactSurfaceEval* ctx, bool flipNormal,
                        bool normalTest, bool bothU, bool bothV)
{
    double p[4] = {0, 0, 0, 0}, du[4] = {0, 0, 0, 0}, dv[4] = {0, 0, 0, 0}, n[4] = {0, 0, 0, 0};
    int status;
    {
        // The inner block limits the changed tolerance to this call; the second evaluation further
        // down runs under the restored value.
        SampleMachTolGuard guard(1e-10);
        status = surface.evalNormal(ctx, uv[0], uv[1], p, du, dv, n);
    }
    position.set(p[0], p[1], p[2]);
    if (status == -1)
        normal.set(n[0], n[1], n[2]);
    else
        normal.set(krLinear::Promise(), n[0], n[1], n[2]);
    if (flipNormal)
        normal.reverse();
    if (!normalTest) {
        flags |= kInitialized;
        return;
    }
    // All three start as the main normal, so they hold usable values when no second evaluation is
    // requested.
    normalLowerV = normalLowerU = normalLowerUV = normal;
    if (bothU || bothV) {
        double q[4] = {0, 0, 0, 0}, lu[4] = {0, 0, 0, 0}, lv[4] = {0, 0, 0, 0};
        double* out[3] = {q, lu, lv};
        surface.eval_n(ctx, uv[0], uv[1], false, false, out, 1);
        // Each side normal swaps in the lower derivative for the direction it names. With du = (1,
        // 0, 0) and lv = (0, 0, 1), unflipped, normalLowerV is (0, -1, 0).
        normalLowerV = sampleCrossNormal(du, lv, flipNormal);
        normalLowerU = sampleCrossNormal(lu, dv, flipNormal);
        normalLowerUV = sampleCrossNormal(lu, lv, flipNormal);
        if (bothU)
            flags |= kBothUNormals;
        if (bothV)
            flags |= kBothVNormals;
    }
    flags |= kInitialized;
}

void SurfaceSample::setPoles(const krNUX::nuxCompactSurface& surface)
{
    double umin, umax, vmin, vmax;
    surface.getUDomain(umin, umax);
    surface.getVDomain(vmin, vmax);
    if (surface.atPole(uv[0], (vmin + vmax) / 2.0))
        flags |= kUPole;
    if (surface.atPole((umin + umax) / 2.0, uv[1]))
        flags |= kVPole;
}

namespace {

// The chain merge of setSampleAbove / setSampleRight over one direction.
template <SurfaceSample* SurfaceSample::*Up, SurfaceSample* SurfaceSample::*Down, int Axis>
void sampleLinkChains(SurfaceSample* a, SurfaceSample* b)
{
    // Climbs from a to the first sample not below b and puts b before it: with a at 0, the next at
    // 1 and b at 0.5, the chain becomes 0, 0.5, 1. a itself is not compared with b, so b has to
    // lie further along the axis.
    SurfaceSample* s = a;
    while (SurfaceSample* t = s->*Up) {
        if (t == b)
            return;
        if (b->uv[Axis] > t->uv[Axis]) {
            s = t;
            continue;
        }
        b->*Up = t;
        t->*Down = b;
        s->*Up = b;
        b->*Down = s;
        return;
    }
    // Here a's chain has ended below b, so b's chain is walked down to its lowest member above s.
    // With s at 0 and b at 1 over 0.5 and -1, the result is -1, 0, 0.5, 1.
    while (b->*Down && s->uv[Axis] < (b->*Down)->uv[Axis])
        b = b->*Down;
    s->*Up = b;
    if (SurfaceSample* r = b->*Down) {
        // s takes r as its lower neighbour only if it has none or r is the nearer one.
        if (!(s->*Down) || (s != r && (s->*Down)->uv[Axis] < r->uv[Axis])) {
            s->*Down = r;
            r->*Up = s;
        }
    }
    b->*Down = s;
}

}  // namespace

void SurfaceSample::setSampleAbove(SurfaceSample* s)
{
    sampleLinkChains<&SurfaceSample::above, &SurfaceSample::below, 1>(this, s);
}

void SurfaceSample::setSampleRight(SurfaceSample* s)
{
    sampleLinkChains<&SurfaceSample::right, &SurfaceSample::left, 0>(this, s);
}

}  // namespace krTess
