/*
 * Picks pixels whose hue, saturation and lightness fall into source ranges and changes them
 * channel by channel, by mapping to a target range, by a shift or by an adjustment. buildTables
 * turns the settings into four-point bands, replace tests and changes one colour with them, and
 * evaluateFilter runs that over the damaged tiles, weighted by the selection mask if there is a
 * usable one. The setters record a transaction before they write, and the transaction state swaps
 * settings and mask on undo and redo. The schema stores the same members by offset.
 */
#include "AddIns/Illustration/EffectFilters/ColorReplaceEffectFilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/EffectFilters/EffectFilterPattern.h"
#include "AddIns/Illustration/EffectFilters/FilterPixels.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/Transactions/Transactions.h"
#include "RasterEngine/ImageGraph/ColorSpaces.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// A hue end as the hue wheel hands it may be any multiple of 360 away; grey
// (-1) is kept as it is.
float wrapHue(float v)
{
    // Exactly -1 passes through and NaN or infinity becomes 0. The loops that bring two hue ends
    // together would never finish on an infinite value.
    if (v == -1.0f || !std::isfinite(v))
        return std::isfinite(v) ? v : 0.0f;
    // fmod keeps the sign, so -30 stays -30 and needs the added turn to become 330; 730 becomes
    // 10.
    v = std::fmod(v, 360.0f);
    return v < 0 ? v + 360.0f : v;
}

} // namespace

bool ColorReplaceEffectFilter::Settings::operator==(const Settings& o) const
{
    // Floats are compared exactly; settings that differ by a rounding step count as different.
    for (int c = 0; c < 3; ++c)
        if (sourceRange[c][0] != o.sourceRange[c][0] || sourceRange[c][1] != o.sourceRange[c][1] ||
            targetRange[c][0] != o.targetRange[c][0] || targetRange[c][1] != o.targetRange[c][1] ||
            sourceChannel[c] != o.sourceChannel[c] || replaceMode[c] != o.replaceMode[c] ||
            mapFrom[c] != o.mapFrom[c] || shift[c] != o.shift[c] || adjust[c] != o.adjust[c])
            return false;
    return tolerance == o.tolerance;
}

// Of the three revisions only the last is written; the first two are for reading. Revisions 2 and
// 3 share addSettings, so a change there also changes how files of revision 2 are read. A new
// stored member needs a revision of its own, as the mask has.
struct ColorReplaceSchema {
    static void add(epKernel::AddIn*)
    {
        // The oldest layout held none of the settings.
        epKernel::MemberDescHelper::registerEntitySchema(
            1, epKernel::eSchemaVersion1, epKernel::eSchemaReadOnly,
            effectpattern::typeSlot<ColorReplaceEffectFilter>().get(), true);
        // The settings alone: what the earlier build wrote, read as it stands.
        kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
            2, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaReadOnly,
            effectpattern::typeSlot<ColorReplaceEffectFilter>().get(), true);
        addSettings(r2.get());
        // The settings and the selection mask.
        kr::Reference<epKernel::MemberDescHelper> r3 = epKernel::MemberDescHelper::registerEntitySchema(
            3, static_cast<epKernel::ESchemaVersion>(5), epKernel::eSchemaWritten,
            effectpattern::typeSlot<ColorReplaceEffectFilter>().get(), true);
        addSettings(r3.get());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        r3->addExplicitMemDesc("m_selectionMask", "ILWQMImageRef",
                               int64_t(offsetof(ColorReplaceEffectFilter, m_mask)), -1, kFlags);
#pragma GCC diagnostic pop
    }

    static constexpr int kFlags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;

    static void addSettings(epKernel::MemberDescHelper* r)
    {
        const int flags = kFlags;
        using S = ColorReplaceEffectFilter::Settings;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        const int64_t base = int64_t(offsetof(ColorReplaceEffectFilter, m_s));
#pragma GCC diagnostic pop
        const char* ch = "HSL";
        char name[48];
        for (int c = 0; c < 3; ++c)
            for (int e = 0; e < 2; ++e) {
                // Builds names such as m_sourceRangeH0 or m_targetRangeL1. The ranges are three
                // pairs of floats in a row, so lightness (c = 2) with e = 1 is float 2 * 2 + 1 =
                // 5, 20 bytes past the start of the array.
                std::snprintf(name, sizeof name, "m_sourceRange%c%d", ch[c], e);
                r->addExplicitMemDesc(name, "Float",
                                      base + int64_t(offsetof(S, sourceRange)) +
                                          int64_t(sizeof(float)) * (2 * c + e),
                                      -1, flags);
                std::snprintf(name, sizeof name, "m_targetRange%c%d", ch[c], e);
                r->addExplicitMemDesc(name, "Float",
                                      base + int64_t(offsetof(S, targetRange)) +
                                          int64_t(sizeof(float)) * (2 * c + e),
                                      -1, flags);
            }
        for (int c = 0; c < 3; ++c) {
            std::snprintf(name, sizeof name, "m_sourceChannel%c", ch[c]);
            r->addExplicitMemDesc(name, "Int",
                                  base + int64_t(offsetof(S, sourceChannel)) + int64_t(sizeof(int32_t)) * c,
                                  -1, flags);
            std::snprintf(name, sizeof name, "m_replaceMode%c", ch[c]);
            r->addExplicitMemDesc(name, "Int",
                                  base + int64_t(offsetof(S, replaceMode)) + int64_t(sizeof(int32_t)) * c, -1,
                                  flags);
            std::snprintf(name, sizeof name, "m_mapFrom%c", ch[c]);
            r->addExplicitMemDesc(
                name, "Int", base + int64_t(offsetof(S, mapFrom)) + int64_t(sizeof(int32_t)) * c, -1, flags);
            // The stored names are not always the members' names: shift is stored as
            // m_targetShift, adjust as m_targetAdjust and tolerance as m_sourceToleranceRange.
            // Renaming a member leaves files readable; changing one of these strings does not.
            std::snprintf(name, sizeof name, "m_targetShift%c", ch[c]);
            r->addExplicitMemDesc(name, "Float",
                                  base + int64_t(offsetof(S, shift)) + int64_t(sizeof(float)) * c, -1, flags);
            std::snprintf(name, sizeof name, "m_targetAdjust%c", ch[c]);
            r->addExplicitMemDesc(
                name, "Float", base + int64_t(offsetof(S, adjust)) + int64_t(sizeof(float)) * c, -1, flags);
        }
        r->addExplicitMemDesc("m_sourceToleranceRange", "Float", base + int64_t(offsetof(S, tolerance)), -1,
                              flags);
    }
};

kr::Reference<epKernel::ITxnState> ColorReplaceEffectFilter::ColorReplaceEFTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new ColorReplaceEFTxnState());
}

ColorReplaceEffectFilter::ColorReplaceEFTxnState::~ColorReplaceEFTxnState() = default;

bool ColorReplaceEffectFilter::ColorReplaceEFTxnState::cache(void* object, ETxnStateType type)
{
    if (!EffectFilterTxnState::cache(object, type))
        return false;
    // The void pointer is taken back to TransactedObject first and then down to the filter. A
    // direct cast would be wrong wherever that base does not sit at the start of the object.
    auto* f = static_cast<ColorReplaceEffectFilter*>(static_cast<epKernel::TransactedObject*>(object));
    m_settings = f->m_s;
    m_mask = f->m_mask;
    return true;
}

bool ColorReplaceEffectFilter::ColorReplaceEFTxnState::restore(void* object, ETxnStateStatus status,
                                                               ETxnStateType type)
{
    // Nothing to restore for this status and type counts as success, not as failure.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    auto* f = static_cast<ColorReplaceEffectFilter*>(static_cast<epKernel::TransactedObject*>(object));
    // Taken before the base class restores its part, which may change whether the filter is
    // enabled.
    const bool wasEnabled = f->enabled();
    if (!EffectFilterTxnState::restore(object, status, type))
        return false;
    // Swapping leaves the replaced values in this state, so the next restore in the other
    // direction finds them here.
    std::swap(m_settings, f->m_s);
    std::swap(m_mask, f->m_mask);
    // The layer looks different if the filter was on before or is on now; one that was off on both
    // sides needs no redraw.
    if (wasEnabled || f->enabled())
        f->damageLayer(false);
    return true;
}

bool ColorReplaceEffectFilter::registerType(epKernel::AddIn* addIn)
{
    // Static because its address is handed over at registration and has to stay valid afterwards.
    static epKernel::Creator<ColorReplaceEffectFilter> creator;
    if (!epDC::dcRegisterEntityType(effectpattern::typeSlot<ColorReplaceEffectFilter>(),
                                    "ColorReplaceEffectFilter", addIn, "EffectFilter", &creator))
        return false;
    // Comes after the type registration, since each revision is attached to the type found in the
    // slot.
    ColorReplaceSchema::add(addIn);
    return true;
}

KR_EFFECT_FILTER_COMMON(ColorReplaceEffectFilter, "ColorReplaceEffectFilter")

ColorReplaceEffectFilter* ColorReplaceEffectFilter::getAsColorReplaceEffectFilter(epKernel::Entity* entity)
{
    return dynamic_cast<ColorReplaceEffectFilter*>(entity);
}

ColorReplaceEffectFilter::ColorReplaceEffectFilter()
{
    // Set in both constructors, so a filter built from a context records the same state as one
    // built plainly.
    defineTxnStateCreator(&ColorReplaceEFTxnState::create);
}

ColorReplaceEffectFilter::ColorReplaceEffectFilter(epKernel::IPFContext& context) : EffectFilter(context)
{
    defineTxnStateCreator(&ColorReplaceEFTxnState::create);
}

// The setters call this before they write; called after the write, the record would already hold
// the new value and undo would change nothing.
void ColorReplaceEffectFilter::record()
{
    transact(1);
}

// The ends are stored in the order given, and the first may be the larger. The mapping tables sort
// them later and keep each source end with its target end.
void ColorReplaceEffectFilter::setRange(float (&range)[2], float first, float second)
{
    record();
    range[0] = first;
    range[1] = second;
}

void ColorReplaceEffectFilter::setValue(float& field, float v)
{
    record();
    field = v;
}

// Both values change under one record, so undo takes them back together. c is the channel, 0 to 2
// for hue, saturation and lightness.
void ColorReplaceEffectFilter::setMode(int c, EReplaceMode mode, EHSLChannel from)
{
    record();
    m_s.replaceMode[c] = mode;
    m_s.mapFrom[c] = from;
}

void ColorReplaceEffectFilter::setSourceChannel(bool h, bool s, bool l)
{
    record();
    m_s.sourceChannel[0] = h;
    m_s.sourceChannel[1] = s;
    m_s.sourceChannel[2] = l;
}

void ColorReplaceEffectFilter::getSourceChannel(bool& h, bool& s, bool& l) const
{
    h = m_s.sourceChannel[0] != 0;
    s = m_s.sourceChannel[1] != 0;
    l = m_s.sourceChannel[2] != 0;
}

void ColorReplaceEffectFilter::setSelectionMask(kr::TempReference<ilSmartImage> mask)
{
    // Setting the mask already in use leaves no record and sends no notice.
    if (mask.get() == ilSmartImage::As_ilSmartImage(m_mask.get()))
        return;
    transact(1);
    m_mask = kr::TempReference<ilWQMImage>(mask.get());
    txnModify();
    modified(Entity::eVisibility, nullptr);
}

kr::TempReference<ilSmartImage> ColorReplaceEffectFilter::getSelectionMask() const
{
    // A document may hold another kind of image under the name: not used.
    return kr::TempReference<ilSmartImage>(ilSmartImage::As_ilSmartImage(m_mask.get()));
}

// Back to the default settings without a mask. Unlike the setters, this makes no transaction
// record itself.
void ColorReplaceEffectFilter::reset()
{
    m_mask = nullptr;
    m_s = Settings();
}

void ColorReplaceEffectFilter::deepCopy(epKernel::CloneContext& context)
{
    EffectFilter::deepCopy(context);
    auto* source = dynamic_cast<ColorReplaceEffectFilter*>(context.getSource());
    if (!source)
        return;
    // A copied layer keeps its replacement, mask included.
    m_s = source->m_s;
    m_mask = source->m_mask;
}

// ---- the mapping ---------------------------------------------------------------------------

void ColorReplaceEffectFilter::initializeHMapping(Tables& m) const
{
    // The tolerance is a fraction of the full range; for hue that is the wheel, so 0.1 means 36
    // degrees.
    const float T = m_s.tolerance * 360.0f;
    float a = wrapHue(m_s.sourceRange[0][0]), b = wrapHue(m_s.sourceRange[0][1]);
    // Brings the ends within half a turn of each other, so the band runs the short way round. For
    // 350 to 10, the difference of 340 moves a to -10, and the band is -10 to 10 instead of nearly
    // the whole wheel.
    while (b - a > 180)
        b -= 360;
    while (a - b > 180)
        a -= 360;
    // Remembered because the target ends must be exchanged too; sorting the source alone would
    // turn the mapping round.
    const bool swapped = a > b;
    if (swapped)
        std::swap(a, b);
    float* s = m.s[0];
    // Four points make three bands: a rising edge, the core and a falling edge. For -10 to 10 with
    // 10 degrees of tolerance they are -20, -10, 10 and 20.
    s[0] = a - T;
    s[1] = a;
    s[2] = b;
    s[3] = b + T;
    float c = wrapHue(m_s.targetRange[0][0]), d = wrapHue(m_s.targetRange[0][1]);
    while (d - c > 180)
        d -= 360;
    while (c - d > 180)
        c -= 360;
    // Follows the source's exchange and not the target's own order, so a target that runs
    // downwards is kept as such.
    if (swapped)
        std::swap(c, d);
    float* t = m.t[0];
    t[0] = c - T;
    t[1] = c;
    t[2] = d;
    t[3] = d + T;
    // Bounded: T is a fraction of the wheel as the tool sets it.
    for (int guard = 0; t[1] - t[0] > 180 && guard < 64; ++guard)
        t[0] += 360;
    // The gap between an outer point and its core point is T to begin with, so none of these loops
    // runs while T stays within 180 degrees.
    for (int guard = 0; t[1] - t[0] < -180 && guard < 64; ++guard)
        t[0] -= 360;
    for (int guard = 0; t[3] - t[2] > 180 && guard < 64; ++guard)
        t[3] -= 360;
    for (int guard = 0; t[3] - t[2] < -180 && guard < 64; ++guard)
        t[3] += 360;
}

// The same four points as for hue, but on a straight scale from 0 to 1 with nothing to wrap. Here
// c is 1 for saturation or 2 for lightness.
void ColorReplaceEffectFilter::initializeSLMapping(Tables& m, int c) const
{
    const float T = m_s.tolerance;
    float a = m_s.sourceRange[c][0], b = m_s.sourceRange[c][1];
    const bool swapped = a > b;
    if (swapped)
        std::swap(a, b);
    float cc = m_s.targetRange[c][0], d = m_s.targetRange[c][1];
    if (swapped)
        std::swap(cc, d);
    const float s[4] = {a - T, a, b, b + T}, t[4] = {cc - T, cc, d, d + T};
    for (int i = 0; i < 4; ++i) {
        // Widening can leave the scale: 0.05 to 0.3 with tolerance 0.1 starts at -0.05, which
        // becomes 0. An edge band may shrink to no width this way, a case mapRange handles apart.
        m.s[c][i] = std::clamp(s[i], 0.0f, 1.0f);
        m.t[c][i] = std::clamp(t[i], 0.0f, 1.0f);
    }
}

namespace {

int bandIndex(const float s[4], float v)
{
    // The bands are half-open, so the last point belongs to none of them and is tested first;
    // without this, a value exactly at the end would count as outside. If all four points are
    // equal, the answer is 2.
    if (v == s[3])
        return 2;
    for (int k = 0; k < 3; ++k)
        if (s[k] <= v && v < s[k + 1])
            return k;
    // Outside the bands, or in none of them because the value is not a number.
    return 3;
}

bool inRange(const float s[4], float v)
{
    return s[0] <= v && v <= s[3];
}

} // namespace

bool ColorReplaceEffectFilter::isValidSelectedPixel(bool useH, bool useS, bool useL, const Tables& m,
                                                    const float hsl[3], int index[3])
{
    // -1 marks a channel that takes no part in the selection; mapRange leaves the value alone for
    // it. With no channel in use, every pixel is selected.
    index[0] = index[1] = index[2] = -1;
    if (useH) {
        const float h = hsl[0];
        // A hue band may reach below 0 or above 360, so the hue is tried a turn down and a turn up
        // as well. Hue 355 misses the band -20 to 20, but -5 lies in it.
        const float cands[3] = {h, h - 360, h + 360};
        int found = -1;
        for (int i = 0; i < 3 && found < 0; ++i)
            if (inRange(m.s[0], cands[i]))
                found = i;
        if (found < 0)
            return false;
        // The index belongs to the turn that fitted; the hue itself is unchanged, and replace
        // moves it into that turn later.
        index[0] = bandIndex(m.s[0], cands[found]);
    }
    for (int c = 1; c < 3; ++c) {
        const bool use = c == 1 ? useS : useL;
        if (!use)
            continue;
        // The channels in use must all agree; one miss rejects the pixel.
        if (!inRange(m.s[c], hsl[c]))
            return false;
        index[c] = bandIndex(m.s[c], hsl[c]);
    }
    return true;
}

// Maps x through band k and leaves out unchanged for an index outside 0 to 2, such as the -1 of a
// channel not in use.
void ColorReplaceEffectFilter::mapRange(float& out, const float s[4], const float t[4], float x, int k)
{
    if (k < 0 || k > 2)
        return;
    // A band without width would divide by zero below. It takes the target's core point on its
    // side instead.
    if (s[k] == s[k + 1]) {
        out = k == 2 ? t[2] : t[1];
        return;
    }
    // u runs from 0 to 1 across the band, and m is the same position in the target band.
    const float u = (x - s[k]) / (s[k + 1] - s[k]);
    const float m = t[k] + u * (t[k + 1] - t[k]);
    // The core takes the mapped value whole, while the edges blend it with x so that no step shows
    // at the tolerance limit. With source 0.1 to 0.2 and target 0.5 to 0.6, x = 0.15 in band 0
    // gives u = 0.5, m = 0.55 and a result of 0.35. In band 2 the weights run the other way.
    if (k == 1)
        out = m;
    else if (k == 0)
        out = (1 - u) * x + u * m;
    else
        out = (1 - u) * m + u * x;
}

void ColorReplaceEffectFilter::buildTables(Tables& m) const
{
    initializeHMapping(m);
    initializeSLMapping(m, 1);
    initializeSLMapping(m, 2);
}

// For a single colour: the tables are built anew on each call. A loop over pixels builds them once
// and uses the overload that takes them.
bool ColorReplaceEffectFilter::replace(float& r, float& g, float& b) const
{
    Tables m;
    buildTables(m);
    return replace(m, r, g, b);
}

bool ColorReplaceEffectFilter::replace(const Tables& m, float& r, float& g, float& b) const
{
    RGB rgb{r, g, b};
    HSL hsl;
    RGBtoHSL(&rgb, &hsl);
    float v[3] = {hsl.hue, hsl.saturation, hsl.lightness};
    int idx[3];
    // A colour outside the selection returns false with r, g and b untouched.
    if (!isValidSelectedPixel(m_s.sourceChannel[0] != 0, m_s.sourceChannel[1] != 0, m_s.sourceChannel[2] != 0,
                              m, v, idx))
        return false;
    // Fetches the value, band index and source points of the channel a mapping reads from. The
    // clamp keeps a stored channel number within the arrays. v holds the current values: hue is
    // replaced first, so a saturation mapped from hue reads the new hue.
    auto fromValue = [&](int from, int& k, const float*& s) {
        const int c = std::clamp(from, 0, 2);
        k = idx[c];
        s = m.s[c];
        return v[c];
    };
    // Hue.
    float& h = v[0];
    switch (m_s.replaceMode[0]) {
    case kReplaceMap: {
        const float* sH = m.s[0];
        const float* tH = m.t[0];
        // A source that is one single hue has no position inside a band to map, so the hue takes
        // the middle of the target's core. The comparisons a turn away are needed because the band
        // may lie off the range 0 to 360.
        if (sH[0] == sH[3] && (h == sH[0] || h - 360 == sH[0] || h + 360 == sH[0])) {
            h = (tH[1] + tH[2]) / 2;
            break;
        }
        if (idx[0] >= 0 && idx[0] <= 2) {
            // Moves the hue into the turn in which its band was found: 355 in the core -10 to 10
            // becomes -5. The guard ends the loop even if the value never gets there.
            for (int guard = 0; h < sH[idx[0]] && guard < 4; ++guard)
                h += 360;
            for (int guard = 0; h > sH[idx[0] + 1] && guard < 4; ++guard)
                h -= 360;
        }
        // A grey target without tolerance: the hue becomes -1, the mark for no hue, instead of
        // being interpolated. Any tolerance would have moved t[0] away from -1.
        if (m_s.mapFrom[0] == kChannelHue && tH[0] == -1 && tH[1] == -1 && tH[2] == -1 && tH[3] == -1) {
            h = -1;
        } else {
            int k;
            const float* s;
            const float x = fromValue(m_s.mapFrom[0], k, s);
            mapRange(h, s, tH, x, k);
        }
        for (int guard = 0; h > 360 && guard < 8; ++guard)
            h -= 360;
        // -1 is left as it is, because here it means grey; a turn added to it would make it hue
        // 359.
        for (int guard = 0; h != -1 && h < 0 && guard < 8; ++guard)
            h += 360;
        break;
    }
    case kReplaceShift:
        h += m_s.shift[0];
        break;
    case kReplaceAdjust:
        h += m_s.adjust[0];
        break;
    default:
        break;
    }
    // Saturation, then lightness.
    for (int c = 1; c < 3; ++c) {
        float& x = v[c];
        switch (m_s.replaceMode[c]) {
        case kReplaceMap:
            // The source is a single value, so there is nothing to interpolate and the middle of
            // the target's core is used.
            if (m.s[c][0] == m.s[c][3] && x == m.s[c][0]) {
                x = (m.t[c][1] + m.t[c][2]) / 2;
            } else {
                int k;
                const float* s;
                const float from = fromValue(m_s.mapFrom[c], k, s);
                mapRange(x, s, m.t[c], from, k);
            }
            break;
        case kReplaceShift:
            x = std::clamp(x + m_s.shift[c], 0.0f, 1.0f);
            break;
        case kReplaceAdjust: {
            const float a = m_s.adjust[c];
            // A positive amount goes that share of the way to 1 and a negative one that share of
            // the way to 0: 0.4 becomes 0.7 at 0.5 and 0.2 at -0.5.
            x = std::clamp(a > 0 ? x + (1 - x) * a : x + x * a, 0.0f, 1.0f);
            break;
        }
        default:
            break;
        }
    }
    HSL out{v[0], v[1], v[2]};
    HSLtoRGB(&out, &rgb);
    r = rgb.red;
    g = rgb.green;
    b = rgb.blue;
    return true;
}

// True when no channel's mode can move a value. It ignores which channels select pixels, since a
// selected pixel would come out the same anyway.
bool ColorReplaceEffectFilter::changesNothing() const
{
    Tables m;
    buildTables(m);
    for (int c = 0; c < 3; ++c) {
        switch (m_s.replaceMode[c]) {
        case kReplaceMap:
            // The same bands on both sides (as the tolerance widens them)
            // give every value back; a grey target makes hues grey.
            if (m_s.mapFrom[c] != c || (c == 0 && m.t[0][1] == -1.0f && m.t[0][2] == -1.0f))
                return false;
            // Compares the finished tables and not the settings, so ranges written differently
            // still match: 360 to 390 wraps to the same points as 0 to 30.
            for (int i = 0; i < 4; ++i)
                if (m.s[c][i] != m.t[c][i])
                    return false;
            break;
        case kReplaceShift:
            if (m_s.shift[c] != 0)
                return false;
            break;
        case kReplaceAdjust:
            if (m_s.adjust[c] != 0)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

void ColorReplaceEffectFilter::evaluateFilter(Image* image)
{
    // A replacement that keeps every value leaves the pixels exact: the
    // way through HSL and the truncated bytes loses a level.
    if (!enabled() || !image || changesNothing())
        return;
    kr::TempReference<ilWQMImage> raster = image->getWQMImage(false);
    // Only a paged image can be asked for its content's bounds.
    ilSmartImage* pixels = raster.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(raster.get());
    if (!pixels || pixels->getNumChans() != 4)
        return;
    // Done before the bounds are read, so that they follow the content; the mask gets the same
    // treatment below.
    pixels->ForceShrinkAttempt(false);
    ilTile bounds = pixels->getBounds();
    ilSmartImage* mask = nullptr;
    if (ilSmartImage* held = ilSmartImage::As_ilSmartImage(m_mask.get())) {
        held->ForceShrinkAttempt(false);
        const ilTile mb = held->getBounds();
        // A mask counts only if it has content and a single channel. Its bounds then replace the
        // image's, so pixels beyond it are never visited. Any other mask is passed over and the
        // whole content gets the full replacement.
        if (mb.nx > 0 && mb.ny > 0 && mb.nz > 0 && held->getNumChans() == 1) {
            bounds = mb;
            mask = held;
        }
    }
    Tables m;
    buildTables(m);
    filterpixels::WordCache cache;
    for (const ilTile& t : image->getExpandedDamageTile().getTiles()) {
        ilTile p(0, 0, 0, 0, 0, 1);
        // p receives the overlap of the damaged tile and the bounds; an empty one has nothing to
        // do.
        if (!t.intersects(bounds, &p) || p.nx <= 0 || p.ny <= 0)
            continue;
        const size_t count = static_cast<size_t>(p.nx) * static_cast<size_t>(p.ny);
        // A weight of 255 means full replacement, which is what holds for every pixel when there
        // is no mask.
        std::vector<uint8_t> px(count * 4), weight(count, 255);
        // This image is a view onto px, so the copy below fills the vector directly and changes to
        // px are what goes back at the end. px has to outlive it.
        kr::TempReference<ilZTMemoryImg> scratch(
            new ilZTMemoryImg(px.data(), ilSize(p.nx, p.ny, 1, 4), ilTypeUChar, ilOrderInterleaved, false));
        scratch->copyTile3D(0, 0, 0, p.nx, p.ny, 1, pixels, p.x, p.y, 0);
        if (mask) {
            kr::TempReference<ilZTMemoryImg> w(new ilZTMemoryImg(weight.data(), ilSize(p.nx, p.ny, 1, 1),
                                                                 ilTypeUChar, ilOrderInterleaved, false));
            w->copyTile3D(0, 0, 0, p.nx, p.ny, 1, mask, p.x, p.y, 0);
        }
        for (size_t i = 0; i < count; ++i) {
            uint8_t* q = &px[i * 4];
            // Transparent pixels have no colour to replace, and the division by alpha below needs
            // a value above 0.
            if (q[3] == 0)
                continue;
            // A pixel's replacement depends on the pixel and its weight alone.
            const uint32_t word = filterpixels::loadWord(q);
            // The pixel sits in the low 32 bits and the weight above it, so one colour under two
            // weights gets two entries. The weight is widened before the shift, as an int cannot
            // be shifted by 32.
            const uint64_t key = uint64_t(word) | uint64_t(weight[i]) << 32;
            filterpixels::storeWord(q, cache.get(key, [&] {
                uint8_t r[4];
                filterpixels::storeWord(r, word);
                const int A = r[3];
                float c[3];
                for (int k = 0; k < 3; ++k)
                    c[k] = std::min(255.0f, float(r[k]) * 255.0f / float(A)) / 255.0f;
                // replace overwrites its arguments; c keeps the original colour for the blend.
                float n[3] = {c[0], c[1], c[2]};
                if (replace(m, n[0], n[1], n[2])) {
                    // The mask's weight mixes the new colour with the old, and multiplying by
                    // alpha returns to premultiplied bytes. With c = 0.2, n = 0.8 and weight 51, w
                    // is 0.2 and the channel becomes about 0.32 before alpha.
                    const float w = float(weight[i]) / 255.0f;
                    for (int k = 0; k < 3; ++k)
                        r[k] = static_cast<uint8_t>(std::clamp((n[k] * w + c[k] * (1 - w)) * float(A), 0.0f, 255.0f));
                }
                return filterpixels::loadWord(r);
            }));
        }
        // The tile is written back in one piece once its pixels are finished, to the place it was
        // read from.
        pixels->copyTile3D(p.x, p.y, 0, p.nx, p.ny, 1, scratch.get(), 0, 0, 0, nullptr, 1);
    }
}

} // namespace epIllustration
