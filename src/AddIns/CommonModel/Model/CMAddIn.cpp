/*
 * Connects the curve model to the host kernel and takes it out again. Start-up keeps the add-in
 * pointer, loads the language package and the resources, registers the types and then hands three
 * new solvers to the solver manager. The pointer is the state shared between the callbacks and
 * getAddIn. Shut-down clears it and empties three helper slots of the sketch context, but it does
 * not undo the registrations.
 */
#include "AddIns/CommonModel/Model/CMAddIn.h"

#include <cstdio>

#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ModelOperator.h"
#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Core/BoundingBox.h"
#include "AddIns/CommonModel/Core/ClippedPlanes.h"
#include "AddIns/CommonModel/Core/DesignBlock.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/GeometryValueTypes.h"
#include "AddIns/CommonModel/Core/Instances.h"
#include "AddIns/CommonModel/Core/Materials.h"
#include "AddIns/CommonModel/Core/ModelCaches.h"
#include "AddIns/CommonModel/Core/ModelEntity.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/NurbsSurface.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Core/PlaneOnCurveOperator.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Core/Presets.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/ValueEntities.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/CommonModel/Fills/RegionOperators.h"
#include "AddIns/CommonModel/Fills/SegmentName.h"
#include "AddIns/CommonModel/Model/CommonModelDocument.h"
#include "AddIns/CommonModel/Model/DesignBlockOperator.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "Base/OS/Filename.h"
#include "Kernel/DataModel/KernelDebug.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/Support/ApplicationFiles.h"
#include "Kernel/Support/Resources.h"
#include "StrokeFitting/SketchInterfaces.h"

namespace epCommonModel {

namespace {

// Borrowed: the code here stores and clears the pointer but never deletes it.
epKernel::AddIn* s_addIn = nullptr;

}  // namespace

epKernel::AddIn* getAddIn()
{
    return s_addIn;
}

// A class has to come after the class it names as its parent, so a new entry belongs below its
// base and not simply at the end. The results of the calls are not looked at, so a refused
// registration does not stop the ones after it.
void registerCurveModelTypes(epKernel::AddIn* addIn)
{
    ParametricDomainType::registerType(addIn);
    BoundingBoxType::registerType(addIn);
    registerNUXValueTypes(addIn);
    Polyline2dType::registerType(addIn);
    // Stored classes, bases first. The classes built by other parts of the
    // curve model join this list at their place in the order.
    CommonModelDocument::registerType(addIn);
    // Must follow CommonModelDocument, whose type this class uses as its parent.
    ModelDocument::registerType(addIn);
    ModelEntity::registerType(addIn);
    Geometry::registerType(addIn);
    GeometricInfo::registerType(addIn);
    ModelOperator::registerType(addIn);
    GeometricOperator::registerType(addIn);
    ModelCache::registerType(addIn);
    PointSequenceOperator::registerType(addIn);
    Curve::registerType(addIn);
    Surface::registerType(addIn);
    BoundedCurve::registerType(addIn);
    BoundedSurface::registerType(addIn);
    Plane::registerType(addIn);
    MaterialEntity::registerType(addIn);
    ColorPreset::registerType(addIn);
    ColorGallery::registerType(addIn);
    CommandPreset::registerType(addIn);
    NurbsCurve::registerType(addIn);
    NurbsSurface::registerType(addIn);
    Point3d::registerType(addIn);
    Vector3d::registerType(addIn);
    Axis3d::registerType(addIn);
    ParamClippedPlane::registerType(addIn);
    PlaneOnCurveOperator::registerType(addIn);
    VolumeClippedPlane::registerType(addIn);
    GroundPlane::registerType(addIn);
    WorkPlane::registerType(addIn);
    DesignBlock::registerType(addIn);
    DesignBlockOperator::registerType(addIn);
    Direction3d::registerType(addIn);
    ConstrainedCurvePointInfo::registerType(addIn);
    ConstrainedCurveCache::registerType(addIn);
    Polyline2d::registerType(addIn);
    BasicMaterialEntity::registerType(addIn);
    Real::registerType(addIn);
    AffineTransformInstance::registerType(addIn);
    Axis3dTransformInstance::registerType(addIn);
    OrderedGroup::registerType(addIn);
    SegmentName::registerType(addIn);
    Contour::registerType(addIn);
    Region::registerType(addIn);
    RegionOperator::registerType(addIn);
    CurveToContourOperator::registerType(addIn);
    // The last two calls each register a group of classes through a function of their own.
    registerKCurveTypes(addIn);
    registerConstraintTypes(addIn);
}

// Takes over the solvers in every case, so a caller can pass newly made objects and forget them:
// with a manager they are handed on, without one they are deleted here.
void registerCurveModelSolvers(epDC::SolverManager* manager, epDC::DCSolver* constrainedCurve, epDC::DCSolver* kCurve,
                               epDC::DCSolver* region)
{
    if (!manager) {
        // The manager would have owned them.
        delete constrainedCurve;
        delete kCurve;
        delete region;
        return;
    }
    // Each solver is tested on its own. If the first is null, the announcement is dropped too, and
    // the other two still register in their order.
    if (constrainedCurve) {
        manager->registerSolver(constrainedCurve);
        std::printf("\n solverMgr->registerSolver \n");
        // Flushed at once, so the announcement appears even when stdout is buffered.
        std::fflush(stdout);
    }
    if (kCurve)
        manager->registerSolver(kCurve);
    if (region)
        manager->registerSolver(region);
}

void onStartup(epKernel::AddIn* addIn)
{
    // Stored before the null test: starting with null clears an earlier pointer and does nothing
    // else.
    s_addIn = addIn;
    if (!addIn)
        return;
    addIn->loadLanguagePackage();
    epKernel::debugAddIns().print("CommonModel::onStartup()\n");
    // The switch has to be set before loadResources runs, or the loading below would not be
    // covered by the debug output.
    if (epKernel::shouldDebugModule("resources"))
        epSupport::debugRES().enable(true);
    const krString::IString folder =
        krOS::Filename::join(epSupport::ApplicationFiles::getInstance().getResourceLocation(), krString::IString(u"ui"));
    epSupport::ResourceManager::getInstance().loadResources(folder, krString::CString("ui"));
    registerCurveModelTypes(addIn);
    epDC::SolverManager* manager = epDC::SolverManager::getSolverManager();
    // The solvers are created only when there is a manager, so this path never needs the deleting
    // branch of registerCurveModelSolvers.
    if (manager)
        registerCurveModelSolvers(manager, new ConstrainedCurveSolver(), new KCurveSolver(), new RegionSolver());
}

void onShutdown()
{
    // Cleared first, so getAddIn already answers null while the rest of the shut-down runs.
    s_addIn = nullptr;
    TolvaneCM::ContextManager& context = TolvaneCM::ContextManager::instance();
    // The context manager is one shared instance that is not destroyed here. Empty references
    // replace the three helpers so that it does not keep them past the shut-down.
    context.setViewProjector(kr::Reference<TolvaneCM::IViewProjector>());
    context.setInferenceHelper(kr::Reference<TolvaneCM::IInferenceHelper>());
    context.setStateHelper(kr::Reference<TolvaneCM::IStateHelper>());
    epKernel::debugAddIns().print("CommonModel::onShutdown()\n");
}

}  // namespace epCommonModel
