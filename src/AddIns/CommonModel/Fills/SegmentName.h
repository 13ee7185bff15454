// The stored name of one boundary segment of a fill: the curve it lies on,
// the curves whose crossings bound it, where along the curve it lay (as
// fractions of the curve's domain) and a bias point inside it, so that the
// same piece can be found again after the curves are edited.
#pragma once

#include "AddIns/CommonModel/Core/Geometry.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace epKernel {
class AddIn;
class CloneContext;
class Entity;
class EntityType;
class Group;
}  // namespace epKernel

namespace epDC {
class DCGroup;
}

namespace epCommonModel {

class CurveSegmentData;

// The design-capture group an entity belongs to, or null.
CURVEWRIGHT_API epDC::DCGroup* fillGroupOf(const epKernel::Entity* e);

// The stored members, one block for the entity and its undo state.
struct SegmentNameFields {
    int m_Isect0Ct = 0;
    int m_Isect0Idx = 0;
    bool m_gotISectCurve0 = false;
    double m_percentParam0 = 0.0;
    krLinear::Point m_p0{0.0, 0.0, 0.0};
    bool m_alongCurve0 = true;
    int m_bCurveTan0 = 0;
    int m_Isect1Ct = 0;
    int m_Isect1Idx = 0;
    bool m_gotISectCurve1 = false;
    double m_percentParam1 = 1.0;
    krLinear::Point m_p1{0.0, 0.0, 0.0};
    bool m_alongCurve1 = false;
    int m_bCurveTan1 = 0;
    bool m_valid = true;
    bool m_positiveSide = true;
    double m_param = 0.5;
    krLinear::Point m_point{0.0, 0.0, 0.0};
};

class CURVEWRIGHT_API SegmentName : public Geometry {
public:
    class SegmentNameTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<SegmentName> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static SegmentName* getAsSegmentName(epKernel::Entity* entity);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    bool get0Isect() const { return m_f.m_gotISectCurve0; }
    int get0IsectCt() const { return m_f.m_Isect0Ct; }
    int get0IsectIdx() const { return m_f.m_Isect0Idx; }
    double get0Param() const { return m_f.m_percentParam0; }
    const krLinear::Point& get0Point() const { return m_f.m_p0; }
    bool get0Along() const { return m_f.m_alongCurve0; }
    int get0CurveTan() const { return m_f.m_bCurveTan0; }
    bool get1Isect() const { return m_f.m_gotISectCurve1; }
    int get1IsectCt() const { return m_f.m_Isect1Ct; }
    int get1IsectIdx() const { return m_f.m_Isect1Idx; }
    double get1Param() const { return m_f.m_percentParam1; }
    const krLinear::Point& get1Point() const { return m_f.m_p1; }
    bool get1Along() const { return m_f.m_alongCurve1; }
    int get1CurveTan() const { return m_f.m_bCurveTan1; }
    bool getCurveSide() const { return m_f.m_positiveSide; }
    double getBiasParam() const { return m_f.m_param; }
    const krLinear::Point& getBiasPoint() const { return m_f.m_point; }
    bool getValid() const { return m_f.m_valid; }

    void set0ISect(bool on);
    void set0IsectCt(int n);
    void set0IsectIdx(int i);
    void set0Param(double f);
    void set0Point(const krLinear::Point& p);
    void set0Along(bool on);
    void set0CurveTan(int sign);
    void set1ISect(bool on);
    void set1IsectCt(int n);
    void set1IsectIdx(int i);
    void set1Param(double f);
    void set1Point(const krLinear::Point& p);
    void set1Along(bool on);
    void set1CurveTan(int sign);
    void setCurveSide(bool positive);
    void setBiasParam(double f);
    void setBiasPoint(const krLinear::Point& p);
    void setValid(bool on);

    // The end point of the lower (higher) fraction; a tie gives the start
    // (the end).
    const krLinear::Point& getMinParamPoint() const;
    const krLinear::Point& getMaxParamPoint() const;

    void setBaseCurve(epKernel::Entity* curve);
    void setISect0(epKernel::Entity* curve);
    void setISect1(epKernel::Entity* curve);
    void setResolvedName(SegmentName* name);
    epKernel::Entity* getBaseCurve() const;
    epKernel::Entity* getISect0() const;
    epKernel::Entity* getISect1() const;
    SegmentName* getResolvedName() const;
    SegmentName* findOrCreateResolvedName();

    // Every name using the curve, once per role under which it uses it.
    static int getAllNamesForCurve(epKernel::Entity* curve, kr::vector<SegmentName*>& out);
    static int getBaseNamesForCurve(epKernel::Entity* curve, kr::vector<SegmentName*>& out);

    void debugDump() const;

    int getDim() const override { return 3; }
    bool supportsMirror() const override { return false; }
    void mirror(const krLinear::Plane&) override {}
    bool supportsTransform() const override { return false; }
    void transform(const krLinear::AffineMatrix&) override {}

    SegmentName();
    explicit SegmentName(epKernel::IPFContext& context);

protected:
    ~SegmentName() override;
    void txnDestroy() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;
    void initFromData(CurveSegmentData* data);

private:
    friend struct SegmentNameAccess;
    void attach(const krString::ConstantCString& role, epKernel::Entity* entity);
    epKernel::Entity* lookup(const krString::ConstantCString& role) const;
    template <class T>
    void store(T& member, const T& value);

    SegmentNameFields m_f;
};

}  // namespace epCommonModel
