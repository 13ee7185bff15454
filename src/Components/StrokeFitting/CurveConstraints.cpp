/*
 * Builds and clones the constraint classes. For a deletion request the tangent and curvature
 * constructors store one common marker vector in place of the value, while a through constraint
 * keeps the point it was given. Each Clone copies its own class, so constraints held by base
 * pointer can be duplicated without losing their point, vector or hint.
 */
#include "StrokeFitting/CurveConstraints.h"

namespace TolvaneCM {

using krLinear::Vector;

namespace {
// This value alone does not identify a deletion request: a real tangent may also be (1, 1, 1), and
// MarkForDelete sets the flag without writing the vector.
const Vector kConstraintDeletedValue(1.0, 1.0, 1.0);
}

Constraint::~Constraint() = default;
Constraint* Constraint::Clone() const { return new Constraint(*this); }

ThroughConstraint::~ThroughConstraint() = default;
Constraint* ThroughConstraint::Clone() const { return new ThroughConstraint(*this); }

TangentConstraint::TangentConstraint(bool markedForDelete, bool floating)
    : Constraint(CT_TANGENT_DIRECTION, 0, 1, markedForDelete, floating)
{
    if (markedForDelete)
        m_tangent = kConstraintDeletedValue;
}

TangentConstraint::TangentConstraint(int index, const Vector& tangent, bool directionOnly, bool markedForDelete,
                                     bool floating)
    : Constraint(directionOnly ? CT_TANGENT_DIRECTION : CT_TANGENT_VECTOR, index, 1, markedForDelete, floating),
      m_tangent(markedForDelete ? kConstraintDeletedValue : tangent)
{
}

TangentConstraint::~TangentConstraint() = default;
Constraint* TangentConstraint::Clone() const { return new TangentConstraint(*this); }

CurvatureConstraint::CurvatureConstraint(bool markedForDelete, bool floating)
    : Constraint(CT_CURVATURE, 0, 2, markedForDelete, floating)
{
    if (markedForDelete)
        m_normal = kConstraintDeletedValue;
}

CurvatureConstraint::CurvatureConstraint(int index, const Vector& normal, bool markedForDelete, bool floating)
    : Constraint(CT_CURVATURE, index, 2, markedForDelete, floating),
      m_normal(markedForDelete ? kConstraintDeletedValue : normal)
{
}

CurvatureConstraint::~CurvatureConstraint() = default;
Constraint* CurvatureConstraint::Clone() const { return new CurvatureConstraint(*this); }

} // namespace TolvaneCM
