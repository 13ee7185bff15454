// The graph of a fill: a curve-to-contour operator ties the curves of a
// contour's names to the contour, and a region operator resolves its outer
// and inner contours' names against the current curves into the region's
// boundaries on every evaluation.
#pragma once

#include <cstdint>

#include "AddIns/CommonModel/Core/Directions.h"
#include "Base/Utility/Vector.h"
#include "Base/Utility/Set.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "curvewright_export.h"

namespace epCommonModel {

class Contour;
class ContourSegmentAccessor;
class Region;
class SegmentName;
struct SegmentNameData;

class CURVEWRIGHT_API CurveToContourOperator : public GeometricOperator {
public:
    static const krString::ConstantCString& s_roleInputCurve;
    static const krString::ConstantCString& s_roleOutputContour;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<CurveToContourOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    bool evaluate(epKernel::EvaluationContext* context) override;
    Contour* getContour() const;
    // The operators of a contour (by its output) and of a curve (by their
    // inputs); their number.
    static int getOperatorsForEntity(epKernel::Entity* entity, kr::vector<CurveToContourOperator*>& ops);
    // The curve inputs made those of the contour's names and repaired
    // names; false when the names use no curve.
    bool fixupInputs();

    CurveToContourOperator();
    explicit CurveToContourOperator(epKernel::IPFContext& context);

protected:
    ~CurveToContourOperator() override;
    void deepCopy(epKernel::CloneContext& context) override;
};

class CURVEWRIGHT_API RegionOperator : public GeometricOperator {
public:
    class RegionOperatorTxnState;

    static const krString::ConstantCString& s_outerContour;
    static const krString::ConstantCString& s_roleInnerContour;
    static const krString::ConstantCString& s_roleRegion;
    static const krString::ConstantCString& s_roleBaseCurve;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<RegionOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static RegionOperator* getAsRegionOperator(epKernel::Entity* entity);
    static RegionOperator* getOperatorForOuterContour(const Contour* contour);
    static RegionOperator* getOperatorForRegion(const Region* region);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    void setOuterContour(Contour* contour);
    Contour* getOuterContour() const;
    void setInnerContour(Contour* contour);
    int getNumInnerContours() const;
    Contour* getInnerContour(int i) const;
    void setRegion(Region* region);
    Region* getRegion() const;

    // Rebuilds the region; failure shows in its validity.
    bool evaluate(epKernel::EvaluationContext* context) override;
    void getKillListForEntity(epKernel::Entity* entity, kr::set<uint64_t>& ids) override;
    void regionOuterFromNameList(kr::vector<SegmentName*>&) {}

    // Resolves one name with the acceptance its neighbours give.
    static bool matchNames(SegmentName* name, SegmentName* before, SegmentName* after,
                           kr::vector<krNUX::nuxCompactSpline>& pieces, SegmentNameData& data);

    RegionOperator();
    explicit RegionOperator(epKernel::IPFContext& context);

protected:
    ~RegionOperator() override;
    void deepCopy(epKernel::CloneContext& context) override;
    bool doContour2(Region* region, ContourSegmentAccessor& accessor, bool outer, int inner);
    bool _doSpecial3Case(Region*, ContourSegmentAccessor&, bool, int, bool&) { return false; }
    void dumpContourSplineInfo(const krNUX::nuxCompactSpline& s) const;
};

}  // namespace epCommonModel
