// A fill's boundary loops and its result: a contour lists the segment names
// of one loop (and of its repaired loop), kept in step with the inputs of
// its curve-to-contour operator; a region holds the splines of its outer
// boundary and of each hole.
#pragma once

#include <cstdint>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "Base/Utility/Vector.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "curvewright_export.h"

namespace epKernel {
class AddIn;
class CloneContext;
class Entity;
class EntityType;
class Group;
class TransactedObjectVisitor;
}  // namespace epKernel

namespace epCommonModel {

class CurveToContourOperator;
class RegionOperator;
class SegmentName;
struct ContourAccess;
struct RegionAccess;

// Holds two separate name lists, original and repaired, as 64-bit ids instead of pointers, each
// with its own list of direction flags. Nothing here merges the two: a reader picks one. The
// matching code takes the repaired list as soon as it has one entry and the original list
// otherwise.
class CURVEWRIGHT_API Contour : public Geometry {
public:
    class ContourTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<Contour> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static Contour* getAsContour(epKernel::Entity* entity);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    int getNumNames() const { return m_names.size(); }
    int getNumRepairNames() const { return m_repairedNames.size(); }
    // Can be null even for a position below getNumNames, so callers test the result:
    // _getContourToOrdered skips such a position.
    SegmentName* getSegment(int i) const;
    SegmentName* getRepairSegment(int i) const;
    void addSegName(SegmentName* name);
    void addRepairSegName(SegmentName* name);
    void removeSegName(SegmentName* name);
    void removeRepairSegName(SegmentName* name);
    void removeAllNames();
    void removeAllRepairNames();
    // Hands out the member itself, not a copy: the reference must not outlive the contour, and
    // what it shows changes as names are added or removed.
    const kr::vector<uint64_t>& getNameIds() const { return m_names; }
    const kr::vector<uint64_t>& getRepairNameIds() const { return m_repairedNames; }

    // Tells only that at least one flag is stored, not that there is one for each name.
    bool gotDirs() const { return !m_dirs.empty(); }
    bool gotRepairedDirs() const { return !m_repairedDirs.empty(); }
    // True outside the list.
    bool getDir(int pos) const;
    bool getRepairedDir(int pos) const;
    // A position outside the names is ignored.
    void setDir(int pos, bool natural);
    void setRepairedDir(int pos, bool natural);

    // The curve-to-contour operator whose output this is, or null.
    CurveToContourOperator* getC2COp() const;

    void debugDump() const;
    void handleEntityId(epKernel::TransactedObjectVisitor& visitor) override;

    int getDim() const override { return 3; }
    // A contour refers to its segments by name and has no shape of its own to move, so mirror and
    // transform are empty. A caller that ignores these two flags gets neither an error nor a
    // change.
    bool supportsMirror() const override { return false; }
    void mirror(const krLinear::Plane&) override {}
    bool supportsTransform() const override { return false; }
    void transform(const krLinear::AffineMatrix&) override {}

    Contour();
    explicit Contour(epKernel::IPFContext& context);

protected:
    // Protected, so outside code can neither place a contour on the stack nor delete one directly;
    // create hands it out in a kr::Reference.
    ~Contour() override;
    void txnDestroy() override;
    void deepCopy(epKernel::CloneContext& context) override;
    CurveToContourOperator* findOrCreateC2COp();
    bool gotCurveAttached(epKernel::Entity* curve);

private:
    friend struct ContourAccess;
    // Takes the list as a parameter, so that one routine can serve both the original and the
    // repaired names.
    SegmentName* nameOf(const kr::vector<uint64_t>& list, int i) const;
    void addTo(kr::vector<uint64_t>& list, SegmentName* name);
    void removeFrom(kr::vector<uint64_t>& list, SegmentName* name);
    void refitInputs();

    kr::vector<uint64_t> m_names;
    // Goes with m_names by position. It may be shorter than the names, which is why getDir has an
    // answer for a position outside it.
    kr::vector<bool> m_dirs;
    // Once this is non-empty, the region matching reads it in place of m_names, so adding a single
    // repaired name switches the whole contour over.
    kr::vector<uint64_t> m_repairedNames;
    kr::vector<bool> m_repairedDirs;
};

// A cursor over one list of a contour; neighbours wrap round its ends.
class CURVEWRIGHT_API ContourSegmentAccessor {
public:
    enum EWhichList { eNames = 0, eRepairedNames = 1 };

    // Keeps a plain pointer and no reference: the contour must outlive the cursor. The position
    // starts at 0, so first() is needed only to start again.
    ContourSegmentAccessor(Contour* contour, EWhichList which) : m_contour(contour), m_which(which) {}
    // The position is kept, so after a switch to a shorter list the cursor may stand past its end;
    // call first() to start the new list.
    void setWhich(EWhichList which) { m_which = which; }
    EWhichList getWhich() const { return m_which; }
    void first() { m_location = 0; }
    // Has no upper limit. isPastEnd compares with >= and so stays true however far the cursor runs
    // on.
    void advance() { ++m_location; }
    bool isFirst() const { return m_location == 0; }
    int getLocation() const { return m_location; }
    Contour* getContour() const { return m_contour; }
    SegmentName* thisName() const;
    SegmentName* priorName() const;
    SegmentName* nextName() const;
    // With three segments this holds at position 2. On an empty list it is false at position 0,
    // where isFirst and isPastEnd are both true, so test isPastEnd before using the current name.
    bool isLast() const { return getNumSegs() == m_location + 1; }
    bool isPastEnd() const { return m_location >= getNumSegs(); }
    int getNumSegs() const;
    SegmentName* getSeg(int i) const;
    bool gotDirs() const;
    bool getDir(int i) const;
    void setDir(int i, bool natural);
    bool getThisDir() const { return getDir(m_location); }

private:
    bool repaired() const { return m_which != eNames; }
    Contour* m_contour;
    int m_location = 0;
    EWhichList m_which;
};

// Owns its splines by value: one list for the outer boundary and one list per hole. The two flags
// are stored apart from the splines and aren't worked out from them, so a region with boundaries
// can still be marked invalid.
class CURVEWRIGHT_API Region : public Geometry {
public:
    class RegionTxnState;
    using Splines = kr::vector<krNUX::nuxCompactSpline>;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<Region> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static Region* getAsRegion(epKernel::Entity* entity);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    bool getValid() const { return m_valid; }
    // Recorded even when unchanged; no modification is sent.
    void setValid(bool on);
    bool getKillMe() const { return m_killMe; }
    // Sets the flag and nothing else; unlike setValid, it records no change.
    void setKillMe(bool on) { m_killMe = on; }
    bool hasOuterBound() const { return !m_outerBound.empty(); }
    // Counts slots, empty ones too: a first spline added at index 2 makes this 3, with holes 0 and
    // 1 still empty.
    int getNumInnerBound() const { return m_innerBounds.size(); }
    // Append to out; the size of out after.
    int getOuterBound(kr::vector<const krNUX::nuxCompactSpline*>& out) const;
    // An index outside the inner boundaries appends nothing.
    int getInnerBound(int index, kr::vector<const krNUX::nuxCompactSpline*>& out) const;
    void addToOuterBounds(const krNUX::nuxCompactSpline& s);
    // Grows the inner boundaries to hold index; a negative index is ignored.
    void addToInnerBounds(int index, const krNUX::nuxCompactSpline& s);
    void clearOuterBounds();
    void clearInnerBounds();
    // Can be null. The matching code passes over a valid region that has no operator.
    RegionOperator* getRegionOperator() const;
    virtual void debugDumpNUXBounds() const;

    int getDim() const override { return 3; }
    bool supportsMirror() const override { return false; }
    void mirror(const krLinear::Plane&) override {}
    bool supportsTransform() const override { return false; }
    void transform(const krLinear::AffineMatrix&) override {}

    Region();
    explicit Region(epKernel::IPFContext& context);

protected:
    ~Region() override;
    void txnDestroy() override;
    void deepCopy(epKernel::CloneContext& context) override;

private:
    friend struct RegionAccess;
    // A new region starts invalid, and _getGoodOuterContours leaves it out until setValid(true).
    bool m_valid = false;
    bool m_killMe = false;
    Splines m_outerBound;
    kr::vector<Splines> m_innerBounds;
};

}  // namespace epCommonModel
