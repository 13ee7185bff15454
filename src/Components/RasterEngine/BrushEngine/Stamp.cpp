/*
 * Setters normalise an incoming value, compare it with the stored one and pass a change code to
 * notify_observers, which counts the change and then either stays quiet under suspension or calls
 * notify. Paint objects take a second path: the stamp attaches itself to those it holds, so an
 * edit inside one arrives through update and leaves again as the stamp's own notice. Each place
 * that fills or empties a paint slot must therefore keep attach and detach paired. A process-wide
 * switch can force full opacity, in which case checkOpacity and set_opacity keep the requested
 * value aside.
 */
#include "RasterEngine/BrushEngine/Stamp.h"

#include <cmath>

#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"
#include "RasterEngine/ImageGraph/ilConstImg.h"

namespace {

inline float stampClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Rounds to the nearest 1/steps, halves away from zero. The int cast truncates towards zero, so
// the half is subtracted for negatives. With 8 steps, 5.07 becomes 40.56, then 41.06, then 41,
// giving 5.125. Both step counts in use are powers of two, so the reciprocal is exact.
inline float stampQuantize(float v, float steps)
{
    float x = v * steps;
    x = x > 0 ? x + 0.5f : x - 0.5f;
    return float(int(x)) * (1.0f / steps);
}

// Truncates rather than rounds: 0.5 gives 127, and only a full 1 reaches 255.
inline uint8_t stampByte(float c) { return uint8_t(int(stampClamp(c, 0, 1) * 255.0f)); }

}  // namespace

float Stamp::QuantizeRadius(float r) { return stampQuantize(r, 8.0f); }
float Stamp::QuantizeOpacity(float o) { return stampQuantize(o, 256.0f); }

kr::Reference<ImagePaintObj> Stamp::colorSource(float r, float g, float b, float a)
{
    // Four bytes in the system's order: red, green, blue, alpha.
    const uint8_t bytes[4] = {stampByte(r), stampByte(g), stampByte(b), stampByte(a)};
    ilConstImg* img = new ilConstImg(ilPixel(ilTypeUChar, 4, bytes));
    img->setColorModel(ilModelRGBA);
    return kr::Reference<ImagePaintObj>(new ImagePaintObj(kr::Reference<ilImage>(img)));
}

// Bypasses init and relies on the member defaults. Only the source needs attaching, as the other
// two slots start empty.
Stamp::Stamp()
    : m_profile(new Poly1D(1, 0, 1.42525f, -7.01f, 4.587f, 0, 0, 0)), m_source(colorSource(0, 0, 0, 1))
{
    m_source->attach(this);
}

Stamp::Stamp(float radius, kr::Reference<ImagePaintObj> source, SrcToStampMethod method,
             kr::Reference<GenericFunction> profile, kr::Reference<ImagePaintObj> mask, float opacity, int sides,
             float squish, float angle, int sepAlpha, int noise)
    : m_radius(radius), m_profile(profile), m_mask(mask), m_sides(sides), m_source(source), m_method(method),
      m_sepAlpha(sepAlpha != 0), m_noise(noise != 0), m_squish(squish), m_angle(angle), m_opacity(opacity),
      m_realOpacity(0)
{
    checkOpacity();
    init();
}

// The copy shares the paint objects and profile with the original but registers itself separately
// as an observer of the paint objects. Suspension depth, last code and change count are not taken
// over.
Stamp::Stamp(const Stamp& o)
    : kr::ReferenceCount(o), Observable(o), Observer(o), m_radius(o.m_radius), m_profile(o.m_profile),
      m_mask(o.m_mask), m_sides(o.m_sides), m_source(o.m_source), m_sourceTransp(o.m_sourceTransp),
      m_method(o.m_method), m_sepAlpha(o.m_sepAlpha), m_noise(o.m_noise), m_squish(o.m_squish), m_angle(o.m_angle),
      m_maxRadius(o.m_maxRadius), m_xform(o.m_xform), m_opacity(o.m_opacity), m_realOpacity(o.m_realOpacity),
      m_munged(o.m_munged)
{
    // The forced-opacity switch may have moved since the original last looked, so the copied
    // opacity is brought into line with it.
    checkOpacity();
    attachSources();
    m_offsetX = o.m_offsetX;
    m_offsetY = o.m_offsetY;
}

Stamp::~Stamp()
{
    // The paint objects can outlive the stamp through other references, and would otherwise keep
    // notifying a destroyed observer.
    for (ImagePaintObj* p : {m_source.get(), m_sourceTransp.get(), m_mask.get()})
        if (p)
            p->detach(this);
}

void Stamp::attachSources()
{
    for (ImagePaintObj* p : {m_source.get(), m_sourceTransp.get(), m_mask.get()})
        if (p)
            p->attach(this);
}

void Stamp::init()
{
    attachSources();
    m_radius = QuantizeRadius(stampClamp(m_radius, 0, 512));
    m_opacity = QuantizeOpacity(stampClamp(m_opacity, 0, 1));
    m_squish = stampClamp(m_squish, 0, 2);
    m_xform.setIdentity();
}

// Keeps this stamp's own observers, suspension depth and change count, and announces ParamAll once
// at the end, when all fields agree.
void Stamp::copy(const Stamp& o)
{
    m_radius = o.m_radius;
    m_sides = o.m_sides;
    m_method = o.m_method;
    m_opacity = o.m_opacity;
    m_squish = o.m_squish;
    m_angle = o.m_angle;
    m_maxRadius = o.m_maxRadius;
    m_offsetX = o.m_offsetX;
    m_offsetY = o.m_offsetY;
    m_noise = o.m_noise;
    m_xform = o.m_xform;
    m_realOpacity = o.m_realOpacity;
    m_munged = o.m_munged;
    m_sepAlpha = o.m_sepAlpha;
    m_profile = o.m_profile;
    auto take = [this](kr::Reference<ImagePaintObj>& slot, const kr::Reference<ImagePaintObj>& s) {
        // The same object in both stamps keeps its existing registration.
        if (slot.get() == s.get())
            return;
        // Detach comes before the assignment, which may release the last reference to the old
        // object.
        if (slot)
            slot->detach(this);
        slot = s;
        if (slot)
            slot->attach(this);
    };
    take(m_source, o.m_source);
    take(m_sourceTransp, o.m_sourceTransp);
    take(m_mask, o.m_mask);
    m_radius = QuantizeRadius(m_radius);
    m_opacity = QuantizeOpacity(m_opacity);
    m_realOpacity = QuantizeOpacity(m_realOpacity);
    checkOpacity();
    notify_observers(ParamAll);
}

// Suspensions nest: from a depth of 2 the first call only lowers it to 1, and the second
// announces. The codes dropped meanwhile were not recorded, so ParamAll stands for them, even if
// nothing changed. A call without a matching suspend resets the depth to 0 silently.
void Stamp::ResumeNotifies()
{
    if (--m_suspend > 0)
        return;
    if (m_suspend < 0) {
        m_suspend = 0;
        return;
    }
    m_updated = ParamAll;
    notify();
}

void Stamp::notify_observers(StampParam p)
{
    // Counted before the suspension test, so changes() moves even when observers hear nothing.
    ++m_changes;
    if (m_suspend > 0)
        return;
    m_updated = p;
    notify();
}

// Switches between the requested and the forced opacity. With 0.25 requested, turning the force on
// stores 0.25 in m_realOpacity and makes m_opacity 1; turning it off puts 0.25 back.
void Stamp::checkOpacity()
{
    if (ImageCoreForceFullOpacity()) {
        // The requested value is already saved; saving again would overwrite it with the forced 1.
        if (m_munged)
            return;
        m_realOpacity = m_opacity;
        m_munged = true;
        m_opacity = 1;
        notify_observers(ParamOpacity);
        return;
    }
    if (m_munged && m_opacity != m_realOpacity) {
        m_opacity = m_realOpacity;
        notify_observers(ParamOpacity);
    }
    m_munged = false;
    m_realOpacity = 0;
}

void Stamp::set_radius(float r)
{
    if (r <= 0)
        r = 0.01f;
    if (r > 512)
        r = 512;
    // Compared after rounding, so a move from 5.0 to 5.05 lands on 5.0 again and announces
    // nothing.
    r = QuantizeRadius(r);
    if (r != m_radius) {
        m_radius = r;
        notify_observers(ParamRadius);
    }
    checkOpacity();
}

void Stamp::set_squish(float s)
{
    s = stampClamp(s, -1, 2);
    if (s != m_squish) {
        m_squish = s;
        notify_observers(ParamSquish);
    }
}

void Stamp::set_angle(float a)
{
    // fmod keeps the sign of its argument, so -90 stays -90 and becomes 270 below, while 725
    // becomes 5.
    float w = std::fmod(a, 360.0f);
    if (w < 0)
        w += 360.0f;
    // NaN and infinite angles have no direction: they are taken as 0.
    if (!std::isfinite(w))
        w = 0;
    if (w != m_angle) {
        m_angle = w;
        notify_observers(ParamAngle);
    }
}

void Stamp::set_opacity(float o)
{
    float q = QuantizeOpacity(stampClamp(o, 0, 1));
    float real = m_realOpacity;
    bool munged = m_munged;
    // Under force, a request of 0.3 is kept as 77/256 in m_realOpacity while m_opacity stays 1.
    // All three fields are compared below, so a new request is still announced although the
    // effective opacity does not move.
    if (ImageCoreForceFullOpacity()) {
        real = q;
        munged = true;
        q = 1;
    }
    if (q == m_opacity && real == m_realOpacity && munged == m_munged)
        return;
    m_opacity = q;
    m_realOpacity = QuantizeOpacity(real);
    m_munged = munged;
    notify_observers(ParamOpacity);
}

// Stores the given state without consulting the force switch; a later checkOpacity may still
// change it.
void Stamp::set_opacity(float o, float real, bool munged)
{
    const float q = QuantizeOpacity(stampClamp(o, 0, 1));
    const float r = QuantizeOpacity(stampClamp(real, 0, 1));
    if (q == m_opacity && r == m_realOpacity && munged == m_munged)
        return;
    m_opacity = q;
    m_realOpacity = r;
    m_munged = munged;
    notify_observers(ParamOpacity);
}

void Stamp::set_sides(int n)
{
    if (n != m_sides) {
        m_sides = n;
        notify_observers(ParamSides);
    }
}

void Stamp::set_method(SrcToStampMethod m)
{
    if (m != m_method) {
        m_method = m;
        notify_observers(ParamMethod);
    }
}

void Stamp::set_source_offset(int x, int y)
{
    if (x != m_offsetX || y != m_offsetY) {
        m_offsetX = x;
        m_offsetY = y;
        notify_observers(ParamSourceOffset);
    }
}

void Stamp::set_xform(const Matrix2D& m)
{
    // Matrices are not compared, so setting an equal one is announced too.
    m_xform = m;
    notify_observers(ParamXform);
}

void Stamp::set_identity_xform()
{
    m_xform.setIdentity();
    notify_observers(ParamXform);
}

void Stamp::set_profile(kr::Reference<GenericFunction> p)
{
    // Compares identity, not shape: an equal function in another object counts as a change, and an
    // in-place edit of the held one goes unnoticed, since the stamp does not observe its profile.
    if (p.get() == m_profile.get())
        return;
    m_profile = p;
    notify_observers(ParamProfile);
}

// Moves the registration along with the slot but announces nothing; the callers do, even when the
// object is the same.
void Stamp::replaceSource(kr::Reference<ImagePaintObj>& slot, kr::Reference<ImagePaintObj> s)
{
    if (s.get() == slot.get())
        return;
    if (slot)
        slot->detach(this);
    if (s)
        s->attach(this);
    slot = s;
}

void Stamp::set_source(kr::Reference<ImagePaintObj> s)
{
    replaceSource(m_source, s);
    notify_observers(ParamSource);
}

void Stamp::set_source_transp(kr::Reference<ImagePaintObj> s)
{
    replaceSource(m_sourceTransp, s);
    notify_observers(ParamSourceTransp);
}

void Stamp::set_stamp_mask(kr::Reference<ImagePaintObj> s)
{
    replaceSource(m_mask, s);
    notify_observers(ParamMask);
}

void Stamp::set_color(float r, float g, float b, float a)
{
    // A new paint object is built on each call, so repeating the same colour still replaces the
    // source.
    replaceSource(m_source, colorSource(r, g, b, a));
    notify_observers(ParamSource);
}

void Stamp::set_transp_color(float r, float g, float b, float a)
{
    replaceSource(m_sourceTransp, colorSource(r, g, b, a));
    notify_observers(ParamSourceTransp);
}

void Stamp::update(Observable* o)
{
    // The null test matters because an empty slot also compares equal to null. The first matching
    // slot decides the code.
    if (o && o == static_cast<Observable*>(m_source.get()))
        notify_observers(ParamSource);
    else if (o && o == static_cast<Observable*>(m_sourceTransp.get()))
        notify_observers(ParamSourceTransp);
    else if (o && o == static_cast<Observable*>(m_mask.get()))
        notify_observers(ParamMask);
}

namespace {
kr::TempReference<ilImage> stampFull(const kr::Reference<ImagePaintObj>& p)
{
    return p ? kr::TempReference<ilImage>(p->image(0, 0).get()) : nullptr;
}
}  // namespace

kr::TempReference<ilImage> Stamp::get_il_source() const { return stampFull(m_source); }
kr::TempReference<ilImage> Stamp::get_il_source_transp() const { return stampFull(m_sourceTransp); }
kr::TempReference<ilImage> Stamp::get_il_stamp_mask() const { return stampFull(m_mask); }

// Asks for the image at the size of the tip's unrotated bounds, rounded up to whole pixels: radius
// 5.125 and squish 0.5 give 11 by 6. Angle and transform play no part.
kr::TempReference<ilImage> Stamp::sized(const kr::Reference<ImagePaintObj>& p) const
{
    if (!p)
        return nullptr;
    const int w = int(std::ceil(2.0f * m_radius));
    const int h = int(std::ceil(2.0f * m_radius * m_squish));
    return kr::TempReference<ilImage>(p->image(w, h).get());
}

kr::TempReference<ilImage> Stamp::get_il_source_size() const { return sized(m_source); }
kr::TempReference<ilImage> Stamp::get_il_stamp_mask_size() const { return sized(m_mask); }

int64_t Stamp::mem_used() const
{
    // A paint object shared by several stamps is counted in full by each of them.
    return int64_t(sizeof(Stamp)) + (m_source ? m_source->mem_used() : 0) +
           (m_sourceTransp ? m_sourceTransp->mem_used() : 0);
}
