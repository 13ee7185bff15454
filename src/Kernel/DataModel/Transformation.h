// An affine placement with its inverse and determinant computed on first
// demand and kept until the matrix changes.
#pragma once

#include "Base/Linear/Matrix.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class DOCFRAME_API Transformation : public epSupport::ReferenceCount {
public:
    Transformation();
    Transformation(const Transformation& other);
    Transformation& operator=(const Transformation& other);
    ~Transformation() override;

    // A matrix within the linear tolerance of the identity is stored as the
    // exact identity.
    void setTransform(const krLinear::AffineMatrix& m);
    void setIdentity();
    void setInvalid();
    bool isValid() const { return m_valid; }
    bool isIdentity() const { return m_identity; }
    const krLinear::AffineMatrix& getTransform() const { return m_transform; }
    // The inverse; a singular transform has none and gives the identity
    // (see isInvertible).
    const krLinear::AffineMatrix& getInverse() const;
    // False when the transform is singular, so that getInverse is no inverse.
    bool isInvertible() const;
    double det3x3() const;
    bool hasMirror() const { return det3x3() < 0.0; }

private:
    krLinear::AffineMatrix m_transform;
    mutable krLinear::AffineMatrix m_inverse;
    mutable double m_determinant;
    bool m_valid;
    mutable bool m_inverseCached;
    mutable bool m_determinantCached;
    bool m_identity;
    mutable bool m_singular;
};

}  // namespace epKernel
