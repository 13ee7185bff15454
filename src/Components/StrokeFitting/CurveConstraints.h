// Constraints of a constrained curve, each attached to a through-point
// index: the curve passes through a point (order 0), has a given tangent
// there (order 1) or a given curvature (order 2). A bare Constraint is a
// search key or a deletion request. Sets order constraints by (index,
// order) and hold at most one per key.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Base/Utility/Set.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

class TOLVANECM_API Constraint {
public:
    enum CONSTRAINTTYPE : int32_t {
        CT_KEY = 0,
        CT_THROUGH = 1,
        CT_TANGENT_DIRECTION = 2,
        CT_TANGENT_VECTOR = 3,
        CT_CURVATURE = 4,
        CT_SECOND_DERIVATIVE = 5
    };

    Constraint(CONSTRAINTTYPE type, int index, int order, bool markedForDelete, bool floating)
        : m_type(type), m_index(index), m_order(order), m_markedForDelete(markedForDelete), m_floating(floating)
    {
    }
    Constraint(int index, int order) : Constraint(CT_KEY, index, order, false, false) {}
    Constraint(const Constraint&) = default;
    Constraint& operator=(const Constraint&) = default;
    virtual ~Constraint();
    // A new object of the same class, owned by the caller.
    virtual Constraint* Clone() const;

    CONSTRAINTTYPE GetType() const { return m_type; }
    void SetType(CONSTRAINTTYPE t) { m_type = t; }
    int GetIndex() const { return m_index; }
    void SetIndex(int i) { m_index = i; }
    int GetOrder() const { return m_order; }
    void SetOrder(int o) { m_order = o; }
    void MarkForDelete(bool on) { m_markedForDelete = on; }
    bool MarkedForDelete() const { return m_markedForDelete; }
    void SetFloating(bool on) { m_floating = on; }
    bool IsFloating() const { return m_floating; }

    // By index, then by order: the key.
    bool operator<(const Constraint& o) const
    {
        return m_index != o.m_index ? m_index < o.m_index : m_order < o.m_order;
    }

protected:
    CONSTRAINTTYPE m_type;
    int m_index;
    int m_order;
    bool m_markedForDelete;
    bool m_floating;
};

// Orders sets of owned constraint pointers by the pointed-to keys.
struct TOLVANECM_API ConstraintLess {
    bool operator()(const Constraint* a, const Constraint* b) const { return *a < *b; }
};

// An ordered set of constraints, at most one per key; the set's owner
// deletes them.
using ConstraintSet = kr::set<Constraint*, ConstraintLess>;

class TOLVANECM_API ThroughConstraint : public Constraint {
public:
    explicit ThroughConstraint(bool markedForDelete = false, bool floating = false)
        : Constraint(CT_THROUGH, 0, 0, markedForDelete, floating)
    {
    }
    ThroughConstraint(int index, const krLinear::Point& point, bool markedForDelete, bool floating)
        : Constraint(CT_THROUGH, index, 0, markedForDelete, floating), m_point(point)
    {
    }
    ThroughConstraint(const ThroughConstraint&) = default;
    ThroughConstraint& operator=(const ThroughConstraint&) = default;
    ~ThroughConstraint() override;
    Constraint* Clone() const override;

    const krLinear::Point& GetPoint() const { return m_point; }
    void SetPoint(const krLinear::Point& p) { m_point = p; }

private:
    krLinear::Point m_point = krLinear::Point(0.0, 0.0, 0.0);
};

class TOLVANECM_API TangentConstraint : public Constraint {
public:
    explicit TangentConstraint(bool markedForDelete = false, bool floating = false);
    // Type 2 (direction only: the solver picks the magnitude) or 3 (the
    // first derivative itself); a deletion request reads (1, 1, 1).
    TangentConstraint(int index, const krLinear::Vector& tangent, bool directionOnly, bool markedForDelete,
                      bool floating);
    TangentConstraint(const TangentConstraint&) = default;
    TangentConstraint& operator=(const TangentConstraint&) = default;
    ~TangentConstraint() override;
    Constraint* Clone() const override;

    const krLinear::Vector& GetTangent() const { return m_tangent; }
    void SetTangent(const krLinear::Vector& t) { m_tangent = t; }

private:
    krLinear::Vector m_tangent = krLinear::Vector(0.0, 0.0, 0.0);
};

class TOLVANECM_API CurvatureConstraint : public Constraint {
public:
    explicit CurvatureConstraint(bool markedForDelete = false, bool floating = false);
    // The curvature vector: towards the centre, as long as the curvature.
    CurvatureConstraint(int index, const krLinear::Vector& normal, bool markedForDelete, bool floating);
    CurvatureConstraint(const CurvatureConstraint&) = default;
    CurvatureConstraint& operator=(const CurvatureConstraint&) = default;
    ~CurvatureConstraint() override;
    Constraint* Clone() const override;

    const krLinear::Vector& GetNormal() const { return m_normal; }
    void SetNormal(const krLinear::Vector& n) { m_normal = n; }
    bool GetHasHint() const { return m_hasHint; }
    void SetHasHint(bool on) { m_hasHint = on; }
    // Stores the direction of the full second derivative and sets the hint.
    void SetHintDirection(const krLinear::Vector& d)
    {
        m_hintDirection = d;
        m_hasHint = true;
    }
    // Null without a hint.
    const krLinear::Vector* GetHintDirection() const { return m_hasHint ? &m_hintDirection : nullptr; }

private:
    krLinear::Vector m_normal = krLinear::Vector(0.0, 0.0, 0.0);
    bool m_hasHint = false;
    krLinear::Vector m_hintDirection = krLinear::Vector(0.0, 0.0, 0.0);
};

} // namespace TolvaneCM
