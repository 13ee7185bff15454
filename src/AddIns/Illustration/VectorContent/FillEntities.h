// The stored entities of a vector layer's fills: its own kind of curve-model
// region, the description holding a fill's colour, and a loop of curves
// kept as graph edges of the loop on its curves.
#pragma once

#include "AddIns/CommonModel/Fills/Contour.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/Entity.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

namespace epCommonModel {
class NurbsCurve;
}
namespace epDC {
class DCGroup;
}

namespace epIllustration {

// A region of its own stored type, so that fills are told from other
// regions; it adds nothing to the region.
class DRAWDECK_API VectorFillRegion : public epCommonModel::Region {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static VectorFillRegion* getAsVectorFillRegion(epKernel::Entity* entity);
    // Null when the group refuses the type.
    static kr::Reference<VectorFillRegion> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    VectorFillRegion();
    explicit VectorFillRegion(epKernel::IPFContext& context);

protected:
    ~VectorFillRegion() override;
};

class DRAWDECK_API VectorFillDescription : public epKernel::Entity {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static VectorFillDescription* getAsVectorFillDescription(epKernel::Entity* entity);
    static kr::Reference<VectorFillDescription> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void deepCopy(epKernel::CloneContext& context) override;

    ilPixel getColor() const { return m_color; }

    VectorFillDescription();
    // Made for reading: an empty colour until the stored one is read.
    explicit VectorFillDescription(epKernel::IPFContext& context);

protected:
    ~VectorFillDescription() override;

private:
    friend struct FillDescriptionAccess;
    // Recorded only when it changes the colour.
    void setColor(const ilPixel& pixel);

    ilPixel m_color;
};

class DRAWDECK_API NurbsCurveLoop : public epKernel::Entity {
public:
    static const krString::ConstantCString& s_roleLoopCrv();

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static NurbsCurveLoop* getAsNurbsCurveLoop(epKernel::Entity* entity);
    static kr::Reference<NurbsCurveLoop> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    // Outside a design-capture group every call answers as for an empty
    // loop. A new curve takes the index after the largest one in use.
    bool insertCurve(epCommonModel::NurbsCurve* curve);
    void removeAllCurves();
    int getNumCurves() const;
    epCommonModel::NurbsCurve* getCurve(int index) const;
    // Each curve starts within the tolerance of where the one before ended,
    // and the last ends within it of the first's start.
    bool isValid(double tolerance) const;

    NurbsCurveLoop();
    explicit NurbsCurveLoop(epKernel::IPFContext& context);

protected:
    ~NurbsCurveLoop() override;

private:
    epDC::DCGroup* graph() const;
};

}  // namespace epIllustration
