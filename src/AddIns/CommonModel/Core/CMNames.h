// The names the curve model is stored and wired under: stored type names
// with their parents, role names of operands, the fixed entities of a model
// document and the tags of kernel objects. Every text is file format: its
// letters, case and blanks matter. All are made when the library loads.
#pragma once

#include "Base/Utility/Intern.h"
#include "Base/Utility/String.h"
#include "curvewright_export.h"

namespace epKernel {
// Only pointers to an add-in pass through this header, so the forward declaration is enough. A
// source file that constructs an add-in or calls into one needs the full type from
// Kernel/ExtensionSystem/AddIn.h, as CMNames.cpp does.
class AddIn;
}

namespace epCommonModel {

// Stored classes in the order their names are made: class, stored type
// name, parent type name.
#define CM_STORED_TYPES(X)                                                                            \
    X(AffineTransformInstance, "epCommonModel::AffineTransformInstance", "Instance")                 \
    X(Axis3dTransformInstance, "epCommonModel::Axis3dTransformInstance", "Instance")                 \
    X(OrderedGroup, "epCommonModel::OrderedGroup", "Group")                                          \
    X(CommonModelDocument, "epCommonModel::CommonModelDocument", "Document")                         \
    X(ModelDocument, "epCommonModel::ModelDocument", "epCommonModel::CommonModelDocument")           \
    X(ModelEntity, "epCommonModel::ModelEntity", "Entity")                                           \
    X(ModelOperator, "epCommonModel::ModelOperator", "epDC::DCOperator")                             \
    X(CoincidentPointPointOperator, "epCommonModel::CoincidentPointPointOperator",                   \
      "epCommonModel::GeometricOperator")                                                            \
    X(CoincidentCurvePointOperator, "epCommonModel::CoincidentCurvePointOperator",                   \
      "epCommonModel::GeometricOperator")                                                            \
    X(MirrorCoincidentCurvePointOperator, "epCommonModel:: MirrorCoincidentCurvePointOperator",      \
      "epCommonModel::MirrorOperator")                                                               \
    X(MirrorPointPlaneOperator, "epCommonModel::MirrorPointPlaneOperator", "epCommonModel::MirrorOperator") \
    X(MirrorDirectionPlaneOperator, "epCommonModel::MirrorDirectionPlaneOperator",                   \
      "epCommonModel::MirrorOperator")                                                               \
    X(MirrorNurbsCurvePlaneOperator, "epCommonModel::MirrorNurbsCurvePlaneOperator",                 \
      "epCommonModel::MirrorOperator")                                                               \
    X(MirrorConstrainedCurvePlaneOperator, "epCommonModel::MirrorConstrainedCurvePlaneOperator",     \
      "epCommonModel::MirrorOperator")                                                               \
    X(MirrorOperator, "epCommonModel::MirrorOperator", "epCommonModel::SymmetricOperator")           \
    X(PointOnPlaneOperator, "epCommonModel::PointOnPlaneOperator", "epCommonModel::GeometricOperator") \
    X(VectorOnPlaneOperator, "epCommonModel::VectorOnPlaneOperator", "epCommonModel::GeometricOperator") \
    X(NurbsCurveOnPlaneOperator, "epCommonModel::NurbsCurveOnPlaneOperator",                         \
      "epCommonModel::GeometricOperator")                                                            \
    X(ConstrainedCurveOnPlaneOperator, "epCommonModel::ConstrainedCurveOnPlaneOperator",             \
      "epCommonModel::GeometricOperator")                                                            \
    X(SymmetricOperator, "epCommonModel::SymmetricOperator", "epCommonModel::GeometricOperator")     \
    X(GroundOperator, "epCommonModel::GroundOperator", "epCommonModel::GeometricOperator")           \
    X(KCurveOperator, "epCommonModel::KCurveOperator", "epCommonModel::GeometricOperator")           \
    X(RegionOperator, "epCommonModel::RegionOperator", "epCommonModel::GeometricOperator")           \
    X(CurveToContourOperator, "epCommonModel::CurveToContourOperator", "epCommonModel::GeometricOperator") \
    X(Geometry, "epCommonModel::Geometry", "epCommonModel::ModelEntity")                             \
    X(Point3d, "epCommonModel::Point3d", "epCommonModel::Geometry")                                  \
    X(Curve, "epCommonModel::Curve", "epCommonModel::Geometry")                                      \
    X(NurbsCurve, "epCommonModel::NurbsCurve", "epCommonModel::BoundedCurve")                        \
    X(Polyline2d, "epCommonModel::Polyline2d", "epCommonModel::Geometry")                            \
    X(SegmentName, "epCommonModel::SegmentName", "epCommonModel::Geometry")                          \
    X(Contour, "epCommonModel::Contour", "epCommonModel::Geometry")                                  \
    X(Region, "epCommonModel::Region", "epCommonModel::Geometry")                                    \
    X(BasicMaterialEntity, "epCommonModel::BasicMaterialEntity", "epCommonModel::MaterialEntity")    \
    X(MaterialEntity, "epCommonModel::MaterialEntity", "epCommonModel::ModelEntity")                 \
    X(BoundedCurve, "epCommonModel::BoundedCurve", "epCommonModel::Curve")                           \
    X(BoundedSurface, "epCommonModel::BoundedSurface", "epCommonModel::Surface")                     \
    X(ConstrainedCurveOperator, "epCommonModel::ConstrainedCurveOperator",                           \
      "epCommonModel::PointSequenceOperator")                                                        \
    X(DesignBlock, "epCommonModel::DesignBlock", "epCommonModel::Geometry")                          \
    X(DesignBlockOperator, "epCommonModel::DesignBlockOperator", "epCommonModel::GeometricOperator") \
    X(Direction3d, "epCommonModel::Direction3d", "epCommonModel::Geometry")                          \
    X(GeometricOperator, "epCommonModel::GeometricOperator", "epCommonModel::ModelOperator")         \
    X(GeometricInfo, "epCommonModel::GeometricInfo", "epCommonModel::ModelEntity")                   \
    X(ConstrainedCurvePointInfo, "epCommonModel::ConstrainedCurvePointInfo",                         \
      "epCommonModel::GeometricInfo")                                                                \
    X(GroundPlane, "epCommonModel::GroundPlane", "epCommonModel::ParamClippedPlane")                 \
    X(NurbsSurface, "epCommonModel::NurbsSurface", "epCommonModel::BoundedSurface")                  \
    X(Plane, "epCommonModel::Plane", "epCommonModel::Surface")                                       \
    X(PlaneOnCurveOperator, "epCommonModel::PlaneOnCurveOperator", "epCommonModel::GeometricOperator") \
    X(ParamClippedPlane, "epCommonModel::ParamClippedPlane", "epCommonModel::Plane")                 \
    X(VolumeClippedPlane, "epCommonModel::VolumeClippedPlane", "epCommonModel::Plane")               \
    X(ModelCache, "epCommonModel::ModelCache", "epCommonModel::Geometry")                            \
    X(ConstrainedCurveCache, "epCommonModel::ConstrainedCurveCache", "epCommonModel::ModelCache")    \
    X(PointSequenceOperator, "epCommonModel::PointSequenceOperator", "epCommonModel::GeometricOperator") \
    X(Surface, "epCommonModel::Surface", "epCommonModel::Geometry")                                  \
    X(WorkPlane, "epCommonModel::WorkPlane", "epCommonModel::ModelEntity")                           \
    X(ColorGallery, "ColorGallery", "PresetGallery")                                                 \
    X(CommandPreset, "CommandPreset", "Preset")                                                      \
    X(ColorPreset, "ColorPreset", "Preset")                                                          \
    X(Vector3d, "epCommonModel::Vector3d", "epCommonModel::ModelEntity")                             \
    X(Axis3d, "epCommonModel::Axis3d", "epCommonModel::ModelEntity")                                 \
    X(Real, "epCommonModel::Real", "epCommonModel::ModelEntity")

// Role names by the class whose operands they name, in table order: the
// class, the constant's name, its text.
#define CM_ROLES(X)                                                           \
    X(CoincidentPointPointOperator, roleCoincidentConstraint, "coincident")   \
    X(CoincidentCurvePointOperator, roleCoincidentCurvePoint, "coincidentPoint") \
    X(CoincidentCurvePointOperator, roleCoincidentCurveCurve, "coincidentCurve") \
    X(MirrorOperator, roleSymmetryPlane, "symmetryPlane")                     \
    X(PointOnPlaneOperator, rolePOPPlane, "POPPlane")                         \
    X(PointOnPlaneOperator, rolePOPPoint, "POPPoint")                         \
    X(VectorOnPlaneOperator, roleVOPPlane, "VOPPlane")                        \
    X(VectorOnPlaneOperator, roleVOPVector, "VOPVector")                      \
    X(NurbsCurveOnPlaneOperator, roleNOPPlane, "NOPPlane")                    \
    X(NurbsCurveOnPlaneOperator, roleNOPCurve, "NOPCurve")                    \
    X(ConstrainedCurveOnPlaneOperator, roleCOPPlane, "COPPlane")              \
    X(ConstrainedCurveOnPlaneOperator, roleCOPConsCurve, "COPConsCurve")      \
    X(SymmetricOperator, roleSymmetricSibling, "sibling")                     \
    X(GroundOperator, roleGroundedObject, "groundedObject")                   \
    X(KCurveOperator, rolePin, "pin")                                         \
    X(KCurveOperator, roleNurbsCurve, "nurbsCurve")                           \
    X(KCurveOperator, roleTess, "tessellation")                               \
    X(RegionOperator, outerContour, "outerContor")                            \
    X(RegionOperator, roleInnerContour, "innerContour")                       \
    X(RegionOperator, roleRegionBaseCurve, "BaseCurve")                       \
    X(RegionOperator, roleRegion, "Region")                                   \
    X(CurveToContourOperator, roleInputCurve, "inputCurve")                   \
    X(CurveToContourOperator, roleOutputContour, "outputContour")             \
    X(SegmentName, roleBaseCurve, "baseCurve")                                \
    X(SegmentName, roleISect0, "isect0")                                      \
    X(SegmentName, roleISect1, "isect1")                                      \
    X(SegmentName, roleLastResolvedName, "lastResolvedName")                  \
    X(Contour, roleConCurve, "constituentCurve")                              \
    X(DesignBlockOperator, RoleAxis, "axis")                                  \
    X(DesignBlockOperator, RoleWorkPlane, "workPlane")                        \
    X(DesignBlockOperator, RoleDataModelCurve, "dmCurve")                     \
    X(DesignBlockOperator, RoleDesignBlock, "designBlock")                    \
    X(DesignBlockOperator, RoleClippedPlane, "clippedPlane")                  \
    X(DesignBlockOperator, RolePierce, "pierce")                              \
    X(DesignBlockOperator, RoleClippedPlaneValid, "ClippedPlaneValid")        \
    X(DesignBlockOperator, RoleActivePlaneIndex, "ActivePlaneIndex")          \
    X(DesignBlockOperator, RoleActivePlaneEnabled, "ActivePlaneEnabled")      \
    X(DesignBlockOperator, RoleAmbientSize, "AmbientSize")                    \
    X(DesignBlockOperator, RoleOriginCrosshair, "OriginCrosshair")            \
    X(GeometricInfo, roleInfo, "info")                                        \
    X(PlaneOnCurveOperator, roleCurve, "curve")                               \
    X(PlaneOnCurveOperator, rolePlane, "plane")                               \
    X(ModelCache, roleCachedData, "cachedData")                               \
    X(PointSequenceOperator, rolePoint, "pt")                                 \
    X(PointSequenceOperator, roleTangent, "tangent")                          \
    X(PointSequenceOperator, roleCurvature, "curvature")                      \
    X(PointSequenceOperator, roleResult, "result")                            \
    X(WorkPlane, roleUDir, "u_direction")                                     \
    X(WorkPlane, roleVDir, "v_direction")

// The fixed entities of a model document.
#define CM_DOCUMENT_NAMES(X)                         \
    X(designBlockOpName, u"DesignBlockOp")           \
    X(designBlockName, u"DesignBlock")               \
    X(groundPlaneName, u"GroundPlane")               \
    X(originTransformName, u"OriginTransform")       \
    X(originSymTransformName, u"SymOriginTransform") \
    X(originAxis3d, u"OriginAxis3d")                 \
    X(symmAxis3d, u"SymmetryAxis3d")                 \
    X(symmDefaultPlane, u"symmDefaultPlane")         \
    X(modelAxis3d, u"ModelAxis3d")                   \
    X(rootGroupName, u"RootGroup")                   \
    X(modelGroupName, u"ModelGroup")                 \
    X(designBlockAxis3dName, u"DesignBlockAxis3d")

// An enumerator's value is its row position in CM_STORED_TYPES, and typeName() and
// parentTypeName() use that value directly as an index into a table filled from the same rows.
// AffineTransformInstance is 0, Axis3dTransformInstance 1 and OrderedGroup 2. Inserting or moving
// a row renumbers the ones after it, so the numbers must not be kept anywhere that outlives a
// build; the stored texts are the lasting identity. Code that uses the enum has to be rebuilt
// together with the library after such a change.
enum class CMType : int {
// Takes the class column alone and drops the two texts. The row macro in CMNames.cpp does the
// reverse: it drops the class and interns the texts. The two stay aligned because both walk the
// same list from the top.
#define CM_ENUM(cls, name, parent) cls,
    // Each row expands to its class name and a comma, so Count lands directly after the last row
    // and equals the number of rows. It sizes the name table and names no class: passing it to
    // typeName() would index one past the end, and the lookup has no range check.
    CM_STORED_TYPES(CM_ENUM)
#undef CM_ENUM
        Count
};

namespace names {

// Stored type name and parent type name of a class.
CURVEWRIGHT_API const krString::ConstantCString& typeName(CMType type);
// Returns a reference into a table that is filled while the library's static objects are
// constructed. A static initializer in another source file has no guaranteed order against that
// and must not call it. The parent is a text, not a row link: NurbsCurve names
// "epCommonModel::BoundedCurve", whose row comes later, and Instance, Group, Document, Entity and
// Preset have no row in the table at all. Table order is therefore not an order in which base
// types can be registered before derived ones.
CURVEWRIGHT_API const krString::ConstantCString& parentTypeName(CMType type);

// The class column is dropped, so it serves only as a guide to the reader: the constants share the
// one namespace, and two classes cannot both have a constant called rolePlane. The row for
// GeometricInfo becomes a declaration of roleInfo. The extern matters because a const object at
// namespace scope otherwise has internal linkage, and the definition in CMNames.cpp would then be
// invisible to other sources.
#define CM_ROLE_DECL(cls, name, text) extern CURVEWRIGHT_API const krString::ConstantCString name;
// CMNames.cpp expands the same list into the definitions, so one new row both declares a role and
// gives it its text. Uniqueness is needed for the constant, not for a likeness of texts:
// "BaseCurve" of RegionOperator and "baseCurve" of SegmentName differ only in case and are two
// different roles. Changing a text changes what operands are stored under, whereas renaming a
// constant affects source code only.
CM_ROLES(CM_ROLE_DECL)
#undef CM_ROLE_DECL

#define CM_DOC_DECL(name, text) extern CURVEWRIGHT_API const krString::IString name;
CM_DOCUMENT_NAMES(CM_DOC_DECL)
#undef CM_DOC_DECL

// Packet types whose presence means the kernel's readers are registered.
extern CURVEWRIGHT_API const krString::ConstantCString packetShell;
// A dotted packet name, "kr.nux.compact_surface", which is a different set of names from the kind
// tags below. Neither it nor packetShell has a row in the stored type table, so no CMType value
// leads to it.
extern CURVEWRIGHT_API const krString::ConstantCString packetCompactSurface;
// Value-type names of the kinds a shared kernel object is written as, in
// the order they are tried.
extern CURVEWRIGHT_API const krString::ConstantCString kindShell;
// The kind tags are separate constants, not a table, so nothing ties a new one to a place in the
// order. Declarations here and definitions in CMNames.cpp both run from shell through face,
// surface, boundary and edge to curve and spline; keep a new tag in the matching place in both.
extern CURVEWRIGHT_API const krString::ConstantCString kindFace;
extern CURVEWRIGHT_API const krString::ConstantCString kindSurface;
extern CURVEWRIGHT_API const krString::ConstantCString kindBoundary;
extern CURVEWRIGHT_API const krString::ConstantCString kindTEdge;
extern CURVEWRIGHT_API const krString::ConstantCString kindCurve;
extern CURVEWRIGHT_API const krString::ConstantCString kindSpline;
// Its text is "krGeom::Polyline2d", the geometry value. The stored entity that
// typeName(CMType::Polyline2d) names is "epCommonModel::Polyline2d". The two differ only in their
// prefix and cannot stand in for each other.
extern CURVEWRIGHT_API const krString::ConstantCString polyline2dValueType;
// Interned like the role names, but it stands outside CM_ROLES, so its declaration here and its
// definition in CMNames.cpp have to be edited separately.
extern CURVEWRIGHT_API const krString::ConstantCString selectionEntityAttribute;
// Preset types, the same texts as the stored type names.
extern CURVEWRIGHT_API const krString::CString commandPresetType;
// The text is written out a second time in CMNames.cpp and not taken from the ColorPreset row, so
// a change to one has to be made in the other as well. Unlike the type names and roles it is a
// plain CString that is not interned, and it carries no "epCommonModel::" prefix. The same holds
// for commandPresetType.
extern CURVEWRIGHT_API const krString::CString colorPresetType;

}  // namespace names

// The add-in object "QuendrixQXD:CommonModel", registered at load.
CURVEWRIGHT_API epKernel::AddIn* commonModelAddInObject();

}  // namespace epCommonModel
