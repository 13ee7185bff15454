/*
 * Gives smoothing and fitting code a single way to reach 2D and 3D points. A constructor sets one
 * of two pointers, and the accessors branch on m_curve3. No points are copied into the wrapper, so
 * the wrapped vector must outlive it, and writes and resizes land directly in that vector.
 */
#include "StrokeFitting/PolylineWrapper.h"

#include <cassert>

namespace TolvaneCM {

// The const forms keep a writable pointer so that one member serves both;
// the mark says the sequence must not be written through this wrapper.
PolylineWrapper::PolylineWrapper(kr::vector<krLinear::Point>* curve) : m_curve3(curve) {}
PolylineWrapper::PolylineWrapper(const kr::vector<krLinear::Point>* curve)
    : m_curve3(const_cast<kr::vector<krLinear::Point>*>(curve)), m_readOnly(true)
{
}
PolylineWrapper::PolylineWrapper(kr::vector<krLinear::Point2>* curve) : m_curve2(curve) {}
PolylineWrapper::PolylineWrapper(const kr::vector<krLinear::Point2>* curve)
    : m_curve2(const_cast<kr::vector<krLinear::Point2>*>(curve)), m_readOnly(true)
{
}

int PolylineWrapper::size() const
{
    // With both pointers null the size is 0. The indexed accessors make no such test, so they need
    // a non-null sequence and an i below size().
    if (m_curve3)
        return m_curve3->size();
    return m_curve2 ? m_curve2->size() : 0;
}

double PolylineWrapper::operator()(int i, int j) const
{
    assert(j >= 0 && j < dimension());
    return m_curve3 ? (*m_curve3)[i][j] : (*m_curve2)[i][j];
}

void PolylineWrapper::get(int i, krLinear::Point2& p) const
{
    if (m_curve3) {
        const krLinear::Point& q = (*m_curve3)[i];
        p.set(q[0], q[1]);
    } else {
        p = (*m_curve2)[i];
    }
}

void PolylineWrapper::get(int i, krLinear::Point& p) const
{
    if (m_curve3)
        p = (*m_curve3)[i];
    else
        p.set((*m_curve2)[i]);
}

krLinear::Point PolylineWrapper::get(int i) const
{
    krLinear::Point p;
    get(i, p);
    return p;
}

// Const because the wrapper's own pointers stay as they are: a const wrapper can still write
// points, and m_readOnly is what marks a sequence as input.
void PolylineWrapper::set(int i, const krLinear::Point& p) const
{
    assert(!m_readOnly);
    if (m_curve3)
        (*m_curve3)[i] = p;
    else
        (*m_curve2)[i].set(p[0], p[1]);
}

void PolylineWrapper::set(int i, const krLinear::Point2& p) const
{
    assert(!m_readOnly);
    if (m_curve3)
        (*m_curve3)[i].set(p);
    else
        (*m_curve2)[i] = p;
}

void PolylineWrapper::resize(int n) const
{
    assert(!m_readOnly);
    if (m_curve3)
        m_curve3->setSize(n);
    else if (m_curve2)
        m_curve2->setSize(n);
}

} // namespace TolvaneCM
