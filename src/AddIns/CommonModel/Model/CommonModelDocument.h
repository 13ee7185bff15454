// The curve model's documents: a new one receives its root and model
// groups, the origin, model and symmetry axes, the instances that place the
// model, a ground plane, the default symmetry plane and an inactive mirror
// behaviour, and finds them again by their fixed names.
#pragma once

#include "Base/Utility/String.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/DataModel/Group.h"
#include "curvewright_export.h"

namespace epDC {
class DCGroup;
}

namespace epCommonModel {

class Axis3d;
class Axis3dTransformInstance;
class DesignBlockOperator;

class CURVEWRIGHT_API CommonModelDocument : public epKernel::Document {
public:
    static const krString::IString& s_rootGroupName;
    static const krString::IString& s_modelGroupName;
    static const krString::IString& s_originAxis3d;
    static const krString::IString& s_modelAxis3d;
    static const krString::IString& s_symmAxis3d;
    static const krString::IString& s_originTransformName;
    static const krString::IString& s_originSymTransformName;
    static const krString::IString& s_symmDefaultPlane;
    static const krString::IString& s_groundPlaneName;
    static const krString::IString& s_designBlockOpName;
    static const krString::IString& s_designBlockName;
    static const krString::IString& s_designBlockAxis3dName;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;

    virtual epKernel::EntityOccurrence<epDC::DCGroup> getModelGroup(
        const epKernel::EntityOccurrence<CommonModelDocument>& occ);
    virtual epDC::DCGroup* getModelGroup() const;
    virtual Axis3dTransformInstance* getModelInstance() const;
    Axis3dTransformInstance* getDefaultSymModelInstance() const;

    Axis3d* getOriginAxis() const;
    epKernel::EntityOccurrence<Axis3d> getOriginAxis(const epKernel::EntityOccurrence<CommonModelDocument>& occ) const;
    Axis3d* getModelAxis() const;
    Axis3d* getSymmetryAxis() const;
    epKernel::EntityOccurrence<Axis3d> getSymmetryAxis(const epKernel::EntityOccurrence<CommonModelDocument>& occ) const;
    // An instance of the model group in the default group, mirrored in the
    // axis; the group holds it.
    Axis3dTransformInstance* createSymmetricInstance(Axis3d* axis);
    void toggleSymmetry(bool on);
    bool getSymmetryActive() const;

    // A group read in full has its graph's derived entities rebuilt.
    bool load(epKernel::Group* group, epKernel::IPFReader* reader) override;
    using epKernel::Document::load;

protected:
    CommonModelDocument();
    explicit CommonModelDocument(epKernel::IPFContext& context);
    ~CommonModelDocument() override;
    virtual void commonInit(epDC::DCGroup* root);
    void updateInstance(epKernel::Instance*& cached, const krString::IString& name) const;
    bool topInstanceModified(epKernel::Instance* instance) const;

private:
    struct DeletionClient : krRTB::SignalClient {
        CommonModelDocument* owner = nullptr;
        void onDeleted(const epSupport::ReferenceCount* object);
    };
    void watch(epKernel::Instance* instance) const;
    epKernel::Entity* findInDefaultGroup(const krString::IString& name) const;

    mutable epKernel::Instance* m_modelInstance = nullptr;
    mutable epKernel::Instance* m_symModelInstance = nullptr;
    mutable Axis3d* m_originAxis = nullptr;
    mutable Axis3d* m_symmetryAxis = nullptr;
    mutable Axis3d* m_modelAxis = nullptr;
    mutable DeletionClient m_deletion;
};

class CURVEWRIGHT_API ModelDocument : public CommonModelDocument {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static ModelDocument* getAsModelDocument(epKernel::Entity* entity);
    // Filled by commonInit; the flags are not used.
    static kr::Reference<ModelDocument> create(int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    // The design-block operator with its axis and block in the model
    // group; null without a model group.
    DesignBlockOperator* addDesignBlock();

protected:
    friend class epKernel::SummaryCreator<ModelDocument>;
    ModelDocument();
    explicit ModelDocument(epKernel::IPFContext& context);
    ~ModelDocument() override;
};

}  // namespace epCommonModel
