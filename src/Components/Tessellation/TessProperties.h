// Settings of one tessellation: adaptive tolerances or fixed sample
// placement, with the chord and normal tests the samplers apply; and the
// common base of the tessellators, which are themselves such settings.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "facetor_export.h"

namespace krLinear {
class Range3d;
}
namespace krOS {
class AppOutputStream;
}

namespace krTess {

class FACETOR_API TessellationProperties : public kr::ReferenceCount {
public:
    // The tessellators accept only tessellateToMesh.
    enum tessellationType : int32_t {
        tessellateNone = 0,
        tessellateToMesh = 1,
    };
    // Placement of samples when not adaptive.
    enum sampleType : int32_t {
        sampleEntireDomain = 1,
        sampleG1Segments = 2,
        samplePerSpan = 3,
        sampleKnotValues = 4,
        sampleAdaptiveMidPoints = 5,
    };

    explicit TessellationProperties(tessellationType type = tessellateToMesh);
    TessellationProperties(const TessellationProperties& other);
    TessellationProperties& operator=(const TessellationProperties& other);
    ~TessellationProperties() override;

    tessellationType getTessellationType() const { return m_tessellationType; }
    bool isAdaptive() const { return m_adaptive; }
    sampleType getSampleType() const { return m_sampleType; }
    int getNumSamples() const { return m_numSamples; }
    double getChordalDeviation() const { return m_chordalDeviation; }
    double getChordalDeviationMultiplier() const { return m_chordalDeviationMultiplier; }
    double getMaxChordLength() const { return m_maxChordLength; }
    double getMinChordLength() const { return m_minChordLength; }
    double getNormalTolerance() const { return m_normalTolerance; }
    int getMinSubdivisions() const { return m_minSubdivisions; }
    int getMaxSpanSubdivisions() const { return m_maxSpanSubdivisions; }
    bool getGenerateStrips() const { return m_generateStrips; }
    bool getSurfaceBasedNormalAtSingularities() const { return m_surfaceBasedNormalAtSingularities; }

    // Derived values; -1 when their source is unset.
    double getChordalDeviationSquared() const { return m_chordalDeviationSquared; }
    double getMaxChordSquared() const { return m_maxChordSquared; }
    double getMinChordSquared() const { return m_minChordSquared; }
    double getNormalToleranceRadians() const { return m_normalToleranceRadians; }
    double getNormalToleranceCosine() const { return m_normalToleranceCosine; }

    // These recompute the derived values.
    void setChordalDeviation(double d);
    void setMaxChordLength(double d);
    void setMinChordLength(double d);
    void setNormalTolerance(double degrees);

    void setTessellationType(tessellationType t) { m_tessellationType = t; }
    void setIsAdaptive(bool b) { m_adaptive = b; }
    void setSampleType(sampleType t) { m_sampleType = t; }
    void setNumSamples(int n) { m_numSamples = n; }
    void setChordalDeviationMultiplier(double m) { m_chordalDeviationMultiplier = m; }
    void setMinSubdivisions(int n) { m_minSubdivisions = n; }
    void setMaxSpanSubdivisions(int n) { m_maxSpanSubdivisions = n; }
    void setGenerateStrips(bool b) { m_generateStrips = b; }
    void setSurfaceBasedNormalAtSingularities(bool b) { m_surfaceBasedNormalAtSingularities = b; }

    // Divides the set length tolerances by s; nothing for s near 0.
    void scaleTolerances(double s);

    bool testMaxSpanSubdivision(int n) const;
    // True when the chord a-b is too long.
    bool testMaxChord(const krLinear::Point& a, const krLinear::Point& b) const;
    // True when the chord a-b is long enough to be split further.
    bool testMinChord(const krLinear::Point& a, const krLinear::Point& b) const;
    // True when pm lies too far from the chord p0-p1.
    bool testChordDev(const krLinear::Point& p0, const krLinear::Point& pm, const krLinear::Point& p1, double factor,
                      double& maxDeviation) const;
    // True when q lies too far from the quadrilateral p0 p1 p2 p3.
    bool testChordDev(const krLinear::Point& p0, const krLinear::Point& p1, const krLinear::Point& p2,
                      const krLinear::Point& p3, const krLinear::Point& q, double factor, double& deviation) const;
    // True when the two directions differ by more than the normal tolerance
    // (opposite directions count as parallel).
    bool testNormalDev(const krLinear::Normal& first, const krLinear::Normal& second, double& minCosine) const;

protected:
    void updateValues();

private:
    tessellationType m_tessellationType;
    bool m_adaptive;
    sampleType m_sampleType;
    int32_t m_numSamples;
    double m_chordalDeviation;
    double m_chordalDeviationMultiplier;
    double m_maxChordLength;
    double m_minChordLength;
    double m_normalTolerance;
    int32_t m_minSubdivisions;
    int32_t m_maxSpanSubdivisions;
    bool m_generateStrips;
    bool m_surfaceBasedNormalAtSingularities;
    double m_chordalDeviationSquared;
    double m_maxChordSquared;
    double m_minChordSquared;
    double m_normalToleranceRadians;
    double m_normalToleranceCosine;
};

// The common base of the tessellators: a copy of the caller's settings and
// a computation.
class FACETOR_API Tesselator : public TessellationProperties {
public:
    Tesselator(const Tesselator& other) = default;
    ~Tesselator() override;
    virtual bool compute() = 0;

protected:
    explicit Tesselator(const TessellationProperties& properties);
};

FACETOR_API bool equivalent(const TessellationProperties& a, const TessellationProperties& b);
// One line describing the settings.
FACETOR_API void reportProperties(const TessellationProperties& p, krOS::AppOutputStream& out);
// Fills unset tolerances from the size of a model's box.
FACETOR_API void adjustProperties(TessellationProperties& p, const krLinear::Range3d& box);

}  // namespace krTess
