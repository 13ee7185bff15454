/*
 * Holds the tolerances and sampling choices of a tessellation, tests chords, deviations and
 * normals against them, and compares, reports and completes whole sets of settings. Each tolerance
 * setter stores its value and runs updateValues, which refreshes the squares, radians and cosine
 * that the tests read. A negative tolerance means unset, and the tests treat it as no limit.
 * adjustProperties goes through the same setters, so what it fills in is clamped alike.
 */
#include "Tessellation/TessProperties.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Base/Linear/Line.h"
#include "Base/Linear/Range.h"
#include "Base/Linear/Tolerance.h"
#include "Base/OS/AppOutput.h"

namespace krTess {

// The derived members are absent from the initialiser list because updateValues assigns all five
// of them; with the tolerances unset they start at -1.
TessellationProperties::TessellationProperties(tessellationType type)
    : m_tessellationType(type),
      m_adaptive(true),
      m_sampleType(samplePerSpan),
      m_numSamples(0),
      m_chordalDeviation(-1.0),
      m_chordalDeviationMultiplier(1.0),
      m_maxChordLength(-1.0),
      m_minChordLength(-1.0),
      m_normalTolerance(-1.0),
      m_minSubdivisions(-1),
      m_maxSpanSubdivisions(10),
      m_generateStrips(true),
      m_surfaceBasedNormalAtSingularities(true)
{
    updateValues();
}

// The derived values are copied along with their sources, so they agree without another
// updateValues.
TessellationProperties::TessellationProperties(const TessellationProperties& other) = default;

// The reference count stays the target's.
TessellationProperties& TessellationProperties::operator=(const TessellationProperties& other) = default;

TessellationProperties::~TessellationProperties() = default;

void TessellationProperties::updateValues()
{
    // The minimum chord may be at most a quarter of the maximum, and the clamp runs first so that
    // the squares below match it. With a maximum of 8 and a minimum of 5 the stored minimum
    // becomes 2; raising the maximum later does not bring the 5 back.
    if (m_maxChordLength > 0.0 && m_minChordLength > 0.0 && m_minChordLength > 0.25 * m_maxChordLength)
        m_minChordLength = 0.25 * m_maxChordLength;
    m_chordalDeviationSquared = m_maxChordSquared = m_minChordSquared = -1.0;
    m_normalToleranceRadians = m_normalToleranceCosine = -1.0;
    if (m_chordalDeviation > 0.0)
        m_chordalDeviationSquared = m_chordalDeviation * m_chordalDeviation;
    if (m_maxChordLength > 0.0)
        m_maxChordSquared = m_maxChordLength * m_maxChordLength;
    if (m_minChordLength > 0.0)
        m_minChordSquared = m_minChordLength * m_minChordLength;
    if (m_normalTolerance > 0.0) {
        m_normalToleranceRadians = krLinear::toRadians(m_normalTolerance);
        m_normalToleranceCosine = std::cos(m_normalToleranceRadians);
    }
}

void TessellationProperties::setChordalDeviation(double d)
{
    m_chordalDeviation = d;
    updateValues();
}

void TessellationProperties::setMaxChordLength(double d)
{
    m_maxChordLength = d;
    updateValues();
}

void TessellationProperties::setMinChordLength(double d)
{
    m_minChordLength = d;
    updateValues();
}

void TessellationProperties::setNormalTolerance(double degrees)
{
    m_normalTolerance = degrees;
    updateValues();
}

void TessellationProperties::scaleTolerances(double s)
{
    if (std::fabs(s) < krLinear::epsilonTol)
        return;
    const double f = 1.0 / s;
    // Only positive tolerances are scaled, which keeps the -1 of an unset one. With s = 2 a
    // deviation of 0.5 becomes 0.25. Going through the setters instead would clamp the old minimum
    // against the new maximum halfway through.
    if (m_chordalDeviation > 0.0)
        m_chordalDeviation *= f;
    if (m_maxChordLength > 0.0)
        m_maxChordLength *= f;
    if (m_minChordLength > 0.0)
        m_minChordLength *= f;
    updateValues();
}

bool TessellationProperties::testMaxSpanSubdivision(int n) const
{
    // A limit of 0 or less means unlimited. With the default of 10, n = 10 still passes and 11 is
    // too many.
    return m_maxSpanSubdivisions > 0 && n > m_maxSpanSubdivisions;
}

bool TessellationProperties::testMaxChord(const krLinear::Point& a, const krLinear::Point& b) const
{
    if (m_maxChordLength < 0.0)
        return false;
    return (b - a).length2() > m_maxChordSquared;
}

bool TessellationProperties::testMinChord(const krLinear::Point& a, const krLinear::Point& b) const
{
    if (m_minChordLength < 0.0)
        return true;
    return !((b - a).length2() < m_minChordSquared);
}

bool TessellationProperties::testChordDev(const krLinear::Point& p0, const krLinear::Point& pm,
                                          const krLinear::Point& p1, double factor, double& maxDeviation) const
{
    if (m_chordalDeviation < 0.0)
        return false;
    // The distance is taken to the infinite line through p0 and p1, by removing from w its part
    // along dir. For p0 = (0,0,0), p1 = (10,0,0) and pm = (4,3,0), along is 4, off is (0,3,0) and
    // d is 3; factor 1 and a tolerance of 2 then give true.
    const krLinear::Normal dir(p1 - p0);
    double d;
    if (dir.isValid()) {
        const krLinear::Vector w = pm - p0;
        const double along = w[0] * dir[0] + w[1] * dir[1] + w[2] * dir[2];
        const krLinear::Vector off(w[0] - along * dir[0], w[1] - along * dir[1], w[2] - along * dir[2]);
        d = off.length();
    } else {
        d = (pm - p0).length();
    }
    // Only ever raised, so one variable passed through several calls gathers the largest
    // deviation; the caller must initialise it.
    if (d > maxDeviation)
        maxDeviation = d;
    return d > factor * m_chordalDeviation;
}

bool TessellationProperties::testChordDev(const krLinear::Point& p0, const krLinear::Point& p1,
                                          const krLinear::Point& p2, const krLinear::Point& p3,
                                          const krLinear::Point& q, double factor, double& deviation) const
{
    if (m_chordalDeviation < 0.0)
        return false;
    // The quadrilateral is cut along p0-p2, and q is measured against the half whose free corner,
    // p1 or p3, lies nearer; a tie takes p3.
    const krLinear::Plane plane = (q - p3).length2() > (q - p1).length2() ? krLinear::Plane(p0, p1, p2)
                                                                           : krLinear::Plane(p0, p2, p3);
    if (!plane.isValid())
        return false;
    // This signed distance overwrites the caller's value, unlike the running maximum of the other
    // overload.
    deviation = plane.eval(q);
    return std::fabs(deviation) > factor * m_chordalDeviation;
}

bool TessellationProperties::testNormalDev(const krLinear::Normal& first, const krLinear::Normal& second,
                                           double& minCosine) const
{
    if (m_normalToleranceCosine < 0.0 || !first.isValid() || !second.isValid())
        return false;
    // The absolute value makes normals 170 degrees apart count as 10 apart. A smaller cosine is a
    // wider angle: a tolerance of 10 degrees gives a limit of about 0.985, and normals 20 degrees
    // apart give 0.940, so the test is true.
    const double c = std::fabs(first[0] * second[0] + first[1] * second[1] + first[2] * second[2]);
    if (c < minCosine)
        minCosine = c;
    return c < m_normalToleranceCosine;
}

// ---- Tesselator ----

Tesselator::Tesselator(const TessellationProperties& properties) : TessellationProperties(properties) {}

Tesselator::~Tesselator() = default;

// ---- free functions ----

bool equivalent(const TessellationProperties& a, const TessellationProperties& b)
{
    // Lengths and angles match within epsilonTol, so this relation cannot serve as an ordering or
    // a hash key.
    const double eps = krLinear::epsilonTol;
    return a.getTessellationType() == b.getTessellationType() && a.isAdaptive() == b.isAdaptive() &&
           a.getSampleType() == b.getSampleType() && a.getNumSamples() == b.getNumSamples() &&
           std::fabs(a.getChordalDeviation() - b.getChordalDeviation()) < eps &&
           std::fabs(a.getMaxChordLength() - b.getMaxChordLength()) < eps &&
           std::fabs(a.getMinChordLength() - b.getMinChordLength()) < eps &&
           std::fabs(a.getNormalTolerance() - b.getNormalTolerance()) < eps &&
           a.getMinSubdivisions() == b.getMinSubdivisions() &&
           a.getMaxSpanSubdivisions() == b.getMaxSpanSubdivisions() &&
           a.getGenerateStrips() == b.getGenerateStrips() &&
           a.getSurfaceBasedNormalAtSingularities() == b.getSurfaceBasedNormalAtSingularities();
}

namespace {
void tessPropsAppend(std::string& text, const char* fmt, double value)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, value);
    text += buf;
}
void tessPropsAppend(std::string& text, const char* fmt, int value)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, value);
    text += buf;
}
}  // namespace

void reportProperties(const TessellationProperties& p, krOS::AppOutputStream& out)
{
    std::string text = "Tessellation settings: \n    ";
    if (p.isAdaptive()) {
        text += "adaptive";
        if (p.getChordalDeviation() > 0.0)
            tessPropsAppend(text, "; chord deviation = %.3f", p.getChordalDeviation());
        if (p.getMinChordLength() > 0.0)
            tessPropsAppend(text, "; min chord = %.3f", p.getMinChordLength());
        if (p.getMaxChordLength() > 0.0)
            tessPropsAppend(text, "; max chord = %.3f", p.getMaxChordLength());
        if (p.getNormalTolerance() > 0.0)
            tessPropsAppend(text, "; normal tol = %.1f", p.getNormalTolerance());
        if (p.getMinSubdivisions() >= 0)
            tessPropsAppend(text, "; min subdivisions = %d", p.getMinSubdivisions());
        if (p.getMaxSpanSubdivisions() > 0)
            tessPropsAppend(text, "; max span subdivisions = %d", p.getMaxSpanSubdivisions());
    } else {
        text += "non-adaptive";
        switch (p.getSampleType()) {
        case TessellationProperties::sampleEntireDomain:
            text += "; type = entire domain";
            break;
        case TessellationProperties::sampleG1Segments:
            text += "; type = g1 segments";
            break;
        case TessellationProperties::sampleAdaptiveMidPoints:
            text += "; type = adaptive mid-points";
            break;
        // sampleKnotValues has no case of its own and is reported as per span; with two samples
        // the suffix below tells more.
        default:
            text += "; type = per span";
            break;
        }
        tessPropsAppend(text, "; num samples = %d", p.getNumSamples());
        if ((p.getSampleType() == TessellationProperties::samplePerSpan ||
             p.getSampleType() == TessellationProperties::sampleKnotValues) &&
            p.getNumSamples() == 2)
            text += " (knot values)";
    }
    out.printf("%s\n", text.c_str());
}

void adjustProperties(TessellationProperties& p, const krLinear::Range3d& box)
{
    const double diagonal = (box.max() - box.min()).length();
    // Noted before the deviation is filled in, because the normal tolerance gets its default only
    // when the caller had given no deviation.
    const bool deviationWasSet = p.getChordalDeviation() > 0.0;
    if (p.getChordalDeviation() <= 0.0)
        p.setChordalDeviation(0.01 * diagonal);
    const double dev = p.getChordalDeviation();
    const double m = 0.1 * dev;

    // Read before the maximum changes, since setMaxChordLength may clamp the stored minimum.
    const double min0 = p.getMinChordLength();
    if (p.getMaxChordLength() >= 0.0 && (p.getMaxChordLength() < min0 || p.getMaxChordLength() < diagonal / 250.0)) {
        p.setMaxChordLength(diagonal / 250.0);
        p.setMinChordLength(min0);
    }
    if (min0 >= 0.0 && min0 > p.getMaxChordLength())
        p.setMinChordLength(0.1 * p.getMaxChordLength());
    // An unset minimum of -1 is below m too, so this also fills it in. The setter clamps again, so
    // a quarter of a set maximum wins over m.
    if (p.isAdaptive() && dev > 0.0 && p.getMinChordLength() < m)
        p.setMinChordLength(m);
    if (p.getNormalTolerance() <= 0.0 && !deviationWasSet)
        p.setNormalTolerance(10.0);

    if (p.getSampleType() == TessellationProperties::sampleKnotValues)
        p.setNumSamples(2);
    // Default settings, per span with 0 samples, are raised to 2 here and then become
    // sampleKnotValues below, which is why the count has to be settled before the type is looked
    // at.
    if (p.getNumSamples() < 2)
        p.setNumSamples(2);
    if (p.getSampleType() == TessellationProperties::samplePerSpan && p.getNumSamples() == 2)
        p.setSampleType(TessellationProperties::sampleKnotValues);
}

}  // namespace krTess
