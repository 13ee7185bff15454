#include "AddIns/CommonModel/Core/CMNames.h"

#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#if KR_HAVE_KZR
#include "AddIns/CommonModel/KzrBridge/KzrSolvers.h"
#endif

// Every name of the library is made here, in one order: the add-in object
// first, then the kernel-object tags, then the stored types row by row with
// their roles, the document names, the preset types. Constructing the add-in
// registers it before any add-in of a library loaded after this one.
namespace epCommonModel {

namespace {

epKernel::AddIn s_commonModelAddIn("QuendrixQXD:CommonModel", onStartup, onShutdown);
#if KR_HAVE_KZR
// The constraint bridge comes last: it starts after the curve model, whose
// types and solvers it needs, and stops before it.
epKernel::AddIn s_kzrAddIn("QuendrixQXD:Kzr", epKzr::onStartup, epKzr::onShutdown);
#endif

}  // namespace

epKernel::AddIn* commonModelAddInObject()
{
    return &s_commonModelAddIn;
}

namespace names {

const krString::ConstantCString packetShell = krString::intern(krString::CString("kr.nux.shell"));
const krString::ConstantCString packetCompactSurface = krString::intern(krString::CString("kr.nux.compact_surface"));
const krString::ConstantCString kindShell = krString::intern("NUXShell");
const krString::ConstantCString kindFace = krString::intern("NUXFace");
const krString::ConstantCString kindSurface = krString::intern("NUXSurface");
const krString::ConstantCString kindBoundary = krString::intern("NUXBoundary");
const krString::ConstantCString kindTEdge = krString::intern("NUXTEdge");
const krString::ConstantCString kindCurve = krString::intern("NUXCurve");
const krString::ConstantCString kindSpline = krString::intern("NUXSpline");
const krString::ConstantCString polyline2dValueType = krString::intern("krGeom::Polyline2d");

namespace {

struct StoredTypeNames {
    krString::ConstantCString name;
    krString::ConstantCString parent;
};

// The two names of every stored class, in the order of the rows.
struct StoredTypeTable {
    StoredTypeNames rows[static_cast<int>(CMType::Count)];
    StoredTypeTable()
    {
        int i = 0;
#define CM_ROW(cls, name, parent) rows[i++] = {krString::intern(name), krString::intern(parent)};
        CM_STORED_TYPES(CM_ROW)
#undef CM_ROW
    }
};

const StoredTypeTable s_types;

}  // namespace

const krString::ConstantCString& typeName(CMType type)
{
    return s_types.rows[static_cast<int>(type)].name;
}

const krString::ConstantCString& parentTypeName(CMType type)
{
    return s_types.rows[static_cast<int>(type)].parent;
}

#define CM_ROLE_DEF(cls, name, text) const krString::ConstantCString name = krString::intern(text);
CM_ROLES(CM_ROLE_DEF)
#undef CM_ROLE_DEF

#define CM_DOC_DEF(name, text) const krString::IString name(text);
CM_DOCUMENT_NAMES(CM_DOC_DEF)
#undef CM_DOC_DEF

const krString::ConstantCString selectionEntityAttribute = krString::intern("SelectionEntityAttribute");
const krString::CString commandPresetType("CommandPreset");
const krString::CString colorPresetType("ColorPreset");

}  // namespace names

}  // namespace epCommonModel
