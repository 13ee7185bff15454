// Resampling of point streams: equal arc-length redistribution into a given
// number of points, and insertion of points into segments much longer than
// the stream's median segment.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

// Redistributes a 3D or 2D polyline into N points at equal arc-length
// spacing along it, keeping its first and last point. N below 2 keeps the
// input's own point count.
class TOLVANECM_API QuasiEquidistantPts {
public:
    QuasiEquidistantPts() = default;
    QuasiEquidistantPts(const kr::vector<krLinear::Point>& in, int numPoints);
    QuasiEquidistantPts(const kr::vector<krLinear::Point2>& in, int numPoints);
    QuasiEquidistantPts(const QuasiEquidistantPts&) = default;
    QuasiEquidistantPts& operator=(const QuasiEquidistantPts&) = default;
    virtual ~QuasiEquidistantPts();

    // Keeps N, clears, takes the input and resamples.
    void setInputPointStream(const kr::vector<krLinear::Point>& in);
    void setInputPointStream(const kr::vector<krLinear::Point2>& in);
    // Stores N and resamples the stream of the dimension in use.
    void setNumPoints(int numPoints);
    void clear();

    void getStream(kr::vector<krLinear::Point>& out) const { out = m_regular3; }
    void getStream(kr::vector<krLinear::Point2>& out) const { out = m_regular2; }
    kr::vector<krLinear::Point> getRegulareStream() const { return m_regular3; }
    double getInputStreamTotalDist() const { return m_totalLength; }

    void nearEquiDistantPnts();
    void nearEquiDistantPnts2D();

private:
    kr::vector<krLinear::Point> m_input3;
    kr::vector<krLinear::Point> m_regular3;
    kr::vector<krLinear::Point2> m_input2;
    kr::vector<krLinear::Point2> m_regular2;
    int m_dimension = 3;
    double m_totalLength = 0.0;
    int m_numPoints = 0;
};

// Keeps every point of a 3D stream and inserts points into segments at
// least three median lengths long, two median lengths apart.
class TOLVANECM_API MedianPointInsertion {
public:
    MedianPointInsertion() = default;
    explicit MedianPointInsertion(const kr::vector<krLinear::Point>& in);
    MedianPointInsertion(const MedianPointInsertion&) = default;
    MedianPointInsertion& operator=(const MedianPointInsertion&) = default;
    virtual ~MedianPointInsertion();

    void setInputPointStream(const kr::vector<krLinear::Point>& in);
    void clear();
    void insertPoints();
    // A median length of 0 (half the points coincide) inserts nothing.
    static void insertPoints(const kr::vector<krLinear::Point>& in, kr::vector<krLinear::Point>& out,
                             double& totalLength, double& medianLength);

    kr::vector<krLinear::Point> getStream() const { return m_result; }
    double getInputStreamTotalDist() const { return m_totalLength; }
    double getInputStreamMedianDist() const { return m_medianLength; }

private:
    kr::vector<krLinear::Point> m_input;
    kr::vector<krLinear::Point> m_result;
    double m_totalLength = 0.0;
    double m_medianLength = 0.0;
};

} // namespace TolvaneCM
