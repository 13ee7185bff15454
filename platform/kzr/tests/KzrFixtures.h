// Bodies made the way the constraint bridge makes them, simple external
// curves, and reactors and testers that record what the solver does.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "kzr/Kzr.h"

namespace kzrtest {

// The bridge's flag words: the first try, and the retry after a failure.
constexpr unsigned kFirstTry = 0x2002;
// Holds both bits of kFirstTry (0x2000 and 0x2) and adds 0x40000 and 0x4, so the retry still
// solves and notifies as the first try does.
constexpr unsigned kRetry = 0x42006;

// The image of the body's local origin. transformBy changes the point it is called on, so it works
// on a copy of the shared kOrigin.
inline KZRMPoint3d placed(const KZRRigidBody* b)
{
    KZRMPoint3d p = KZRMPoint3d::kOrigin;
    return p.transformBy(b->getState().t());
}

// A vector takes only the turn of the placement and not its shift, so moving a plane body leaves
// this result as it was.
inline KZRMVector3d zOf(const KZRRigidBody* b)
{
    KZRMVector3d v = KZRMVector3d::kZAxis;
    return v.transformBy(b->getState().t());
}

// A right-handed frame with the given unit Z.
inline KZRMMatrix3d frameFromNormal(const KZRMVector3d& n)
{
    const KZRMVector3d axes[3] = {KZRMVector3d::kXAxis, KZRMVector3d::kYAxis, KZRMVector3d::kZAxis};
    // The longest of the three cross products is kept, because the one with an axis parallel to n
    // is zero and has no direction. For a unit n the squared lengths add up to 2, so the longest
    // is at least 2/3. With n = (0, 0, 1) the X product (0, 1, 0) wins, since the equally long Y
    // product does not beat it.
    KZRMVector3d best = n.crossProduct(axes[0]);
    for (int i = 1; i < 3; ++i) {
        const KZRMVector3d c = n.crossProduct(axes[i]);
        if (c.lengthSqrd() > best.lengthSqrd())
            best = c;
    }
    const KZRMVector3d x = best.normal();
    // Already unit length, as n and x are perpendicular units. The order n by x is what makes x by
    // y equal n; swapped, the frame would be left-handed.
    const KZRMVector3d y = n.crossProduct(x);
    KZRMMatrix3d f;
    return f.setCoordSystem(KZRMPoint3d::kOrigin, x, y, n);
}

// Owns one system and hands out raw pointers to bodies that belong to it, so they are good until
// the system is cleared or the scene ends. The tolerance it sets is a static of KZRSystem and so
// holds for every system in the process.
class Scene {
public:
    Scene() : sys(KZRSystem::createKZRSystem()) { KZRSystem::mLinTolerence = 1e-7; }
    ~Scene() { delete sys; }

    KZRRigidBody* point(const KZRMPoint3d& p)
    {
        KZRMMatrix3d f;
        f.setToTranslation(p);
        KZRRigidBody* b = nullptr;
        // EXPECT rather than ASSERT here and in the makers below: a fatal assertion can only be
        // used in a function that returns void.
        EXPECT_EQ(sys->createRigidBody(b, nextId++, f, p), kzrDone);
        return b;
    }
    KZRRigidBody* direction(const KZRMVector3d& v)
    {
        KZRRigidBody* b = nullptr;
        EXPECT_EQ(sys->createRigidBody(b, nextId++, frameFromNormal(v.normal()), KZRMPoint3d::kOrigin), kzrDone);
        return b;
    }
    // A work plane body; fixed unless told otherwise, as the bridge grounds
    // work planes.
    KZRRigidBody* plane(const KZRMPoint3d& o, const KZRMVector3d& n, bool fixed = true)
    {
        KZRMMatrix3d f = frameFromNormal(n.normal());
        // Has to follow the building of the frame, which places it at the origin; only the
        // translation is replaced and the turn is kept.
        f.setTranslation(o.asVector());
        KZRRigidBody* b = nullptr;
        EXPECT_EQ(sys->createRigidBody(b, nextId++, f, KZRMPoint3d::kOrigin), kzrDone);
        // A failed expectation does not leave the function, so the pointer is tested before use.
        if (b)
            b->setFixed(fixed, 0, 0);
        return b;
    }
    // Placed at the identity and held, so a curve's own coordinates are also world coordinates.
    KZRRigidBody* curveBody()
    {
        KZRRigidBody* b = nullptr;
        EXPECT_EQ(sys->createRigidBody(b, nextId++, KZRMMatrix3d::kIdentity, KZRMPoint3d::kOrigin), kzrDone);
        if (b)
            b->setFixed(true, 0, 0);
        return b;
    }

    KZRStatus coincide(KZRRigidBody* a, KZRRigidBody* b)
    {
        // The points go in crossed, b's before a's. The closing 3 ties all three coordinates; a 2
        // there ties x and y only.
        return sys->addCoincidence(last, a, b, placed(b), placed(a), 0, 0, 0.0, 3);
    }
    KZRStatus onPlane(KZRRigidBody* p, KZRRigidBody* pl)
    {
        // The plane is read from the body's placement at the time of the call, so position the
        // body first.
        const KZRMPoint3d o = placed(pl);
        return sys->addPointOnPlane(last, 0, o, p, pl, placed(p), KZRMPlane(o, zOf(pl)), 0, 0, 0.0, 0);
    }
    KZRStatus mirror(KZRRigidBody* a, KZRRigidBody* b, KZRRigidBody* pl)
    {
        return sys->addSymmetricPoints(last, a, b, placed(a), placed(b), pl, KZRMPlane(placed(pl), zOf(pl)));
    }

    KZRSystem* sys;
    int nextId = 1;
    // What the last of the helpers above added.
    KZRConstraint* last = nullptr;
};

// Counts its own deletion.
struct Lifetime {
    // The counter may be null. Otherwise it must outlive the object, so tests declare it ahead of
    // the Scene whose system does the deleting.
    explicit Lifetime(int* counter) : deleted(counter) {}
    ~Lifetime()
    {
        if (deleted)
            ++*deleted;
    }
    int* deleted;
};

// Records every message; `onNotify` may act on the system.
class RecordingReactor : public KZRBodyReactor, public KZRReactor {
public:
    explicit RecordingReactor(int* deleted = nullptr) : life(deleted) {}
    int notify(KZRMessage m) override
    {
        // Stored before the callback runs, so inside onNotify the current message is
        // messages.back() and a size of 1 means the first one.
        messages.push_back(int(m));
        if (onNotify)
            onNotify(*this);
        return 0;
    }
    std::vector<int> messages;
    std::function<void(RecordingReactor&)> onNotify;
    Lifetime life;
};

class FlagTester : public KZRExtRigidTester {
public:
    FlagTester(bool* rigidFlag, int* deleted = nullptr) : rigid(rigidFlag), life(deleted) {}
    // Read through the pointer on each call, which lets a reactor change the answer in the middle
    // of a solve.
    bool isRigid() override { return *rigid; }
    bool* rigid;
    Lifetime life;
};

// The line p0 + t d over [0, 1].
class LineCurve : public KZRExtCurve {
public:
    LineCurve(const KZRMPoint3d& p0, const KZRMVector3d& d, int* deleted = nullptr) : p0(p0), d(d), life(deleted) {}
    void evalDerivative(double t, KZRMPoint3d& p, KZRMVector3d& d1) override
    {
        p = p0 + d * t;
        d1 = d;
    }
    void update(bool clamp) override
    {
        if (clamp)
            mParam = std::fmin(1.0, std::fmax(0.0, mParam));
        mPoint = p0 + d * mParam;
        mDeriv1 = d;
        mDeriv2 = KZRMVector3d();
    }
    KZRMPoint3d evalPointAt(double t) override { return p0 + d * t; }
    void getDomain(double& s, double& e) override
    {
        s = 0.0;
        e = 1.0;
    }
    void prepare(int) override { ++prepares; }
    void project() override
    {
        ++projects;
        // Takes mPoint as input, and update then overwrites it with the point found. From (15, 3,
        // 0) on the line from the origin along (10, 0, 0) this gives 150 / 100 = 1.5, clamped to
        // 1, hence (10, 0, 0). d must not be zero.
        mParam = (mPoint - p0).dotProduct(d) / d.lengthSqrd();
        update(true);
    }
    // Public so that a reactor can reshape the line between passes.
    KZRMPoint3d p0;
    KZRMVector3d d;
    int prepares = 0;
    int projects = 0;
    Lifetime life;
};

// The circle of radius r about c in the z = c.z plane, t in [0, 2 pi].
class CircleCurve : public KZRExtCurve {
public:
    CircleCurve(const KZRMPoint3d& c, double r) : c(c), r(r) {}
    void evalDerivative(double t, KZRMPoint3d& p, KZRMVector3d& d1) override
    {
        p = at(t);
        d1 = KZRMVector3d(-r * std::sin(t), r * std::cos(t), 0.0);
    }
    void update(bool clamp) override
    {
        if (clamp)
            mParam = std::fmin(2.0 * M_PI, std::fmax(0.0, mParam));
        evalDerivative(mParam, mPoint, mDeriv1);
        mDeriv2 = KZRMVector3d(-r * std::cos(mParam), -r * std::sin(mParam), 0.0);
    }
    KZRMPoint3d evalPointAt(double t) override { return at(t); }
    void getDomain(double& s, double& e) override
    {
        s = 0.0;
        e = 2.0 * M_PI;
    }
    void prepare(int) override {}
    void project() override
    {
        // atan2 answers in [-pi, pi], so negative angles are raised by a full turn into the
        // domain: -pi/2 becomes 3 pi/2. Without that, update would clamp them to 0. The height of
        // mPoint plays no part.
        double a = std::atan2(mPoint.y - c.y, mPoint.x - c.x);
        if (a < 0.0)
            a += 2.0 * M_PI;
        mParam = a;
        update(true);
    }
    KZRMPoint3d at(double t) const { return KZRMPoint3d(c.x + r * std::cos(t), c.y + r * std::sin(t), c.z); }
    KZRMPoint3d c;
    double r;
};

} // namespace kzrtest
