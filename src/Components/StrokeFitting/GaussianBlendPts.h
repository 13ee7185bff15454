// Smoothing of a point stream by a discrete convolution with a short
// blending vector (a 7-tap Gaussian unless another is given). The first and
// the last point stay; near the ends the window is shifted inward, so the
// stream keeps its length and its end points.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

class TOLVANECM_API GaussianBlendPts {
public:
    GaussianBlendPts();
    explicit GaussianBlendPts(const kr::vector<krLinear::Point2>& in);
    GaussianBlendPts(const GaussianBlendPts&) = default;
    GaussianBlendPts& operator=(const GaussianBlendPts&) = default;
    virtual ~GaussianBlendPts();

    void setInputPointStream(const kr::vector<krLinear::Point2>& in);
    // Empties both streams; the blending vector stays.
    void clear();
    // An odd number of taps, at least 3; does not blend again. An empty
    // vector leaves streams unblended.
    void setBlendingVector(const kr::vector<double>& taps) { m_taps = taps; }
    kr::vector<krLinear::Point2> getRegulareStream() const { return m_regular; }
    void blendPts();
    // The blend of a stream shorter than the blending vector.
    void doSpecial();

private:
    void setupVec();

    kr::vector<krLinear::Point2> m_input;
    kr::vector<krLinear::Point2> m_regular;
    kr::vector<double> m_taps;
};

class TOLVANECM_API GaussianBlendPts3D {
public:
    GaussianBlendPts3D();
    explicit GaussianBlendPts3D(const kr::vector<krLinear::Point>& in);
    GaussianBlendPts3D(const GaussianBlendPts3D&) = default;
    GaussianBlendPts3D& operator=(const GaussianBlendPts3D&) = default;
    virtual ~GaussianBlendPts3D();

    void setInputPointStream(const kr::vector<krLinear::Point>& in);
    void clear();
    void setBlendingVector(const kr::vector<double>& taps) { m_taps = taps; }
    kr::vector<krLinear::Point> getRegulareStream() const { return m_regular; }
    void blendPts();
    void doSpecial();

private:
    void setupVec();

    kr::vector<krLinear::Point> m_input;
    kr::vector<krLinear::Point> m_regular;
    kr::vector<double> m_taps;
};

} // namespace TolvaneCM
