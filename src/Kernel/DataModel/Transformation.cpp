#include "Kernel/DataModel/Transformation.h"

#include "Base/Linear/Tolerance.h"

namespace epKernel {

Transformation::Transformation()
    : m_transform(krLinear::AffineMatrix::Identity), m_inverse(krLinear::AffineMatrix::Identity),
      m_determinant(0.0), m_valid(false), m_inverseCached(false), m_determinantCached(false), m_identity(false),
      m_singular(false)
{
}

Transformation::Transformation(const Transformation& other)
    : epSupport::ReferenceCount(other), m_transform(other.m_transform), m_inverse(other.m_inverse),
      m_determinant(other.m_determinant), m_valid(other.m_valid), m_inverseCached(other.m_inverseCached),
      m_determinantCached(other.m_determinantCached), m_identity(other.m_identity), m_singular(other.m_singular)
{
}

Transformation& Transformation::operator=(const Transformation& other)
{
    m_transform = other.m_transform;
    m_inverse = other.m_inverse;
    m_determinant = other.m_determinant;
    m_valid = other.m_valid;
    m_inverseCached = other.m_inverseCached;
    m_determinantCached = other.m_determinantCached;
    m_identity = other.m_identity;
    m_singular = other.m_singular;
    return *this;
}

Transformation::~Transformation() = default;

void Transformation::setTransform(const krLinear::AffineMatrix& m)
{
    m_identity = krLinear::equivalent(m, krLinear::AffineMatrix::Identity, krLinear::epsilonTol);
    if (m_identity) {
        setIdentity();
        return;
    }
    m_transform = m;
    m_valid = true;
    m_inverseCached = false;
    m_determinantCached = false;
    m_singular = false;
}

void Transformation::setIdentity()
{
    m_transform = krLinear::AffineMatrix::Identity;
    m_inverse = krLinear::AffineMatrix::Identity;
    m_determinant = 1.0;
    m_valid = m_inverseCached = m_determinantCached = m_identity = true;
    m_singular = false;
}

void Transformation::setInvalid()
{
    m_valid = m_inverseCached = m_determinantCached = false;
}

const krLinear::AffineMatrix& Transformation::getInverse() const
{
    if (m_inverseCached)
        return m_inverse;
    krLinear::AffineMatrix inverse = m_transform;
    if (!inverse.invert()) {
        // No inverse exists: nothing is cached, the answer is the identity
        // and isInvertible() says so.
        m_singular = true;
        return krLinear::AffineMatrix::Identity;
    }
    m_singular = false;
    m_inverse = inverse;
    m_inverseCached = true;
    return m_inverse;
}

bool Transformation::isInvertible() const
{
    getInverse();
    return !m_singular;
}

double Transformation::det3x3() const
{
    if (!m_determinantCached) {
        m_determinant = m_transform.det3x3();
        m_determinantCached = true;
    }
    return m_determinant;
}

}  // namespace epKernel
