// A non-owning view of a 2D or 3D point sequence as an n×d matrix, so that
// one code path of the smoothers and fitters reads and writes either kind.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

class TOLVANECM_API PolylineWrapper {
public:
    explicit PolylineWrapper(kr::vector<krLinear::Point>* curve);
    explicit PolylineWrapper(const kr::vector<krLinear::Point>* curve);
    explicit PolylineWrapper(kr::vector<krLinear::Point2>* curve);
    explicit PolylineWrapper(const kr::vector<krLinear::Point2>* curve);
    PolylineWrapper(const PolylineWrapper&) = default;
    PolylineWrapper& operator=(const PolylineWrapper&) = default;

    // 3 for a 3D sequence, else 2.
    int dimension() const { return m_curve3 ? 3 : 2; }
    int size() const;

    // The referenced sequence of that kind; null for a wrapper of the other kind.
    kr::vector<krLinear::Point>* getCurve() { return m_curve3; }
    const kr::vector<krLinear::Point>* getCurve() const { return m_curve3; }
    kr::vector<krLinear::Point2>* getCurve2D() { return m_curve2; }
    const kr::vector<krLinear::Point2>* getCurve2D() const { return m_curve2; }

    // Coordinate j (0 x, 1 y, 2 z) of point i; j below dimension().
    double operator()(int i, int j) const;
    void get(int i, krLinear::Point2& p) const;
    void get(int i, krLinear::Point& p) const;
    krLinear::Point get(int i) const;

    // A 2D sequence drops z; a 3D one takes z = 0 from a 2D point.
    void set(int i, const krLinear::Point& p) const;
    void set(int i, const krLinear::Point2& p) const;
    // Resizes the referenced sequence; new points are uninitialised.
    void resize(int n) const;

    bool isReadOnly() const { return m_readOnly; }

private:
    kr::vector<krLinear::Point>* m_curve3 = nullptr;
    kr::vector<krLinear::Point2>* m_curve2 = nullptr;
    bool m_readOnly = false;
};

} // namespace TolvaneCM
