/*
 * Starts and stops the illustration library as a kernel add-in and lends the raster engine the
 * host functions it calls for memory figures, timers and curve geometry. Loading the library makes
 * one add-in object that carries the two free callbacks; the start-up callback makes the manager,
 * which fills the engine's callback table, runs the registration table and then sets up vector
 * services, presets and brushes. The shutdown callback undoes this in reverse: presets go first,
 * then the add-in pointer, then the manager. The add-in pointer and the manager reference are
 * process-wide state that the accessors at the end read, so both answer null outside that span.
 */
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include <sys/resource.h>

#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreset.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/FillPreset.h"
#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/BrushesAndPresets/PresetGalleries.h"
#include "AddIns/Illustration/BrushesAndPresets/StoredImageTypes.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/FrisketLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/Exchange/ImageFileFilter.h"
#include "AddIns/Illustration/Exchange/SvgExport.h"
#include "AddIns/Illustration/Exchange/VandrelFileFilter.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/LineSegments.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/ComponentLayer.h"
#include "AddIns/Illustration/DocumentModel/ObjectLayer.h"
#include "AddIns/Illustration/DocumentModel/UnderlayLayer.h"
#include "AddIns/Illustration/DocumentModel/TiledImage.h"
#include "AddIns/Illustration/EffectFilters/ColorCorrectionEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ColorReplaceEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/DodgeBurnEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "AddIns/Illustration/EffectFilters/InnerShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SharpenBlurEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SymmetryEffectFilter.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorContent/VectorUnderlayLayer.h"
#include "AddIns/Illustration/VectorContent/VectorConnections.h"
#include "AddIns/Illustration/VectorUtilities/VectorTextUtil.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorContent/VectorStrokeAttributeType.h"
#include "AddIns/Illustration/EffectFilters/InnerGlowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EmbossEffectFilter.h"
#include "AddIns/Illustration/GraphOperators/BlendOperator.h"
#include "AddIns/Illustration/GraphOperators/IllustrationOperator.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/OpacityOperator.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/TextToImageOperator.h"
#include "AddIns/Illustration/GraphOperators/TextToVectorFillOperator.h"
#include "AddIns/Illustration/GraphOperators/VectorFillToMaskOperator.h"
#include "AddIns/Illustration/GraphOperators/PageMaskOperators.h"
#include "AddIns/Illustration/GraphOperators/ProxyOperator.h"
#include "AddIns/Illustration/GraphOperators/RasterizeVectorOperators.h"
#include "AddIns/Illustration/GraphOperators/SimpleBlendOperator.h"
#include "Base/OS/DebugChannel.h"
#include "Base/OS/SysInfo.h"
#include "Kernel/DataModel/KernelDebug.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_ptdir.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"

namespace epIllustration {

namespace {

// Borrowed, not owned: AddInObject deletes the add-in. Manager::onStartup sets the pointer and
// Manager::onShutdown clears it, so it says whether the add-in is running, not whether the object
// exists.
epKernel::AddIn* g_addIn = nullptr;
// Returns the reference itself rather than a copy, because start-up and shutdown assign through
// it.
kr::Reference<Manager>& managerRef()
{
    // As a function-local static it is built on the first call, so it does not depend on the order
    // in which the library's globals are initialised.
    static kr::Reference<Manager> m;
    return m;
}

// ---- host services of the raster engine -------------------------------------------------

extern "C" int imageCoreStartTimer(int, void (*)(void*), void*) { return -1; }
// Pairs with a start that hands out no timer: it answers -1 and never keeps or calls the callback,
// so there is nothing to cancel here.
extern "C" void imageCoreStopTimer(int) {}
// The pages' budget follows the memory the process can have: under a limit
// on its address space (a small machine, a user's ulimit) that is the room
// the limit leaves beside what the program already maps (its libraries,
// stacks and heaps take a good part of it), however much the machine
// holds, less what the toolkit needs to build a window and say a message
// (it does not survive an allocation that fails inside it); pages past the
// budget go back to their stored form or to swap instead of taking that.
// The budget counts expanded pages only: the stored form a page keeps for
// the next save and the page's pictures on the screen (two of its size)
// come beside it, so that 128 MB left a large page's window, and the file
// dialogs opened beside it, no room at all; twice that leaves them theirs.
constexpr uint64_t kIllustrationToolkitRoomKB = uint64_t(256) << 10;

// Works in kilobytes throughout. With a limit set, physical memory of 8000000 and room for
// 1000000, it keeps 1000000 - 262144 = 737856 and answers that; with no limit it answers 8000000
// unchanged.
uint64_t illustrationAddInMemoryKB(uint64_t physical)
{
    rlimit limit {};
    // The soft limit is what binds the process, so only rlim_cur is tested. A failed query counts
    // as no limit. The limit's value is not used further: it only decides whether the address
    // space matters at all.
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return physical;
    const uint64_t room = krOS::sysInfo().availVirtualMemory();
    // The comparison comes before the subtraction because the values are unsigned: a room of
    // 200000 would otherwise wrap round to a huge number instead of giving 0.
    const uint64_t kept = room > kIllustrationToolkitRoomKB ? room - kIllustrationToolkitRoomKB : 0;
    // The smaller figure wins, so a generous address-space limit on a small machine still cannot
    // push the answer above the physical memory.
    return std::min(physical, kept);
}
// Under a tight limit this and the available figure can be equal, since both are capped by the
// same remaining room. The total is therefore not a constant of the machine: it can shrink as the
// process maps more.
extern "C" int imageCoreTotalMemoryKB()
{
    const uint64_t kb = illustrationAddInMemoryKB(krOS::sysInfo().totalPhysicalMemory());
    // The engine takes an int, so the figure is capped at 2147483647 KB, just under 2 TB. Without
    // the cap a figure of 3000000000 would turn negative in the cast.
    return kb > 0x7fffffffu ? 0x7fffffff : static_cast<int>(kb);
}
// Starts from the physical memory free at the moment of the call, so repeated calls may differ;
// the address-space cap and the int cap apply as for the total.
extern "C" int imageCoreAvailableMemoryKB()
{
    const uint64_t kb = illustrationAddInMemoryKB(krOS::sysInfo().availPhysicalMemory());
    return kb > 0x7fffffffu ? 0x7fffffff : static_cast<int>(kb);
}
extern "C" bool imageCoreFullOpacity() { return true; }

// The engine names the kernel's curves by a type of its own.
NUX_CURVE* asCurve(nux_curve* c) { return reinterpret_cast<NUX_CURVE*>(c); }

extern "C" nux_curve* imageCoreCurveFromSpline(nux_spline* s)
{
    // Both casts only change the type's name and convert no data, so they hold only while the
    // engine's and the kernel's names stand for the same objects.
    return reinterpret_cast<nux_curve*>(nux_crv_bs(reinterpret_cast<NUX_SPLINE*>(s)));
}
extern "C" int imageCoreCurveIsClosed(nux_curve* c) { return nux_q_crv_clsd(asCurve(c)); }
extern "C" void imageCoreDeleteCurve(nux_curve** c) { nux_delete(c); }
extern "C" double imageCoreCurveLength(nux_curve* c, double tolerance, int* status)
{
    return nux_len_crv(asCurve(c), tolerance, status);
}
extern "C" int imageCoreCurveTangent(nux_curve* c, double t, double tangent[3])
{
    return Nux_evaluate_crv_tangent(c, t, tangent);
}
// The engine passes the point and the starting parameter as const, while the kernel call is given
// local copies. Anything it writes to them stays here; only the length goes back through the
// caller's pointer.
extern "C" int imageCoreCurveLengthToPoint(nux_curve* c, const double point[3], const double* parameter,
                                           double* length)
{
    double p[3] = {point[0], point[1], point[2]};
    // The 0.0 is just a filler: with no parameter given, the next call passes null rather than &t,
    // so the kernel can tell a missing parameter from a parameter of zero.
    double t = parameter ? *parameter : 0.0;
    return Nux_get_crv_length_to_pt(c, p, parameter ? &t : nullptr, length);
}
extern "C" int imageCoreCurvePointAtLength(nux_curve* c, double length, double tolerance, double point[3],
                                           double* parameter, int* status)
{
    return nux_crvp_fs_crv(asCurve(c), length, tolerance, point, parameter, status);
}
// Here the parameter pointer goes through uncopied, so what the kernel writes there reaches the
// engine, unlike in imageCoreCurveLengthToPoint.
extern "C" int imageCoreCurveClosestPoint(nux_curve* c, const double point[3], int useGuess, double* parameter)
{
    return rma_clspt_crv(c, point, useGuess, parameter);
}

// In registration order; classes and filters of parts not in the library
// yet take the pending entry.
const Manager::Registration kRegistrations[] = {
    {"ILTileType", &ILTileType::registerType},
    {"ILPixelType", &ILPixelType::registerType},
    {"ILImageType", &ILImageType::registerType},
    {"ILImageParcelType", &ILImageParcelType::registerType},
    {"ILWQMImageType", &ILWQMImageType::registerType},
    {"ILWQMImageParcelType", &ILWQMImageParcelType::registerType},
    {"ILMemImageType", &ILMemImageType::registerType},
    {"ILMemImageParcelType", &ILMemImageParcelType::registerType},
    {"ILWQMImageRefType", &ILWQMImageRefType::registerType},
    {"ILSmartImageType", &ILSmartImageType::registerType},
    {"ILSmartImageParcelType", &ILSmartImageParcelType::registerType},
    {"LineSegType", &LineSegType::registerType},
    {"PaintColorType", &PaintColorType::registerType},
    {"Rect8fType", &Rect8fType::registerType},
    {"VectorStrokeAttributeType", &VectorStrokeAttributeType::registerType},
    {"BrushParamsType", &BrushParamsType::registerType},
    {"BrushTipDefinitionType", &BrushTipDefinitionType::registerType},
    {"WarpEngineType", &WarpEngineType::registerType},
    {"ColorSequenceType", &ColorSequenceType::registerType},
    {"Illustration", &Illustration::registerType},
    {"LayerGroupItem", &LayerGroupItem::registerType},
    {"LayerGroupItemInstance", &LayerGroupItemInstance::registerType},
    {"LayerGroup", &LayerGroup::registerType},
    {"RootLayerGroup", &RootLayerGroup::registerType},
    {"Layer", &Layer::registerType},
    {"BackgroundLayer", &BackgroundLayer::registerType},
    {"Canvas", &Canvas::registerType},
    {"PaintLayer", &PaintLayer::registerType},
    {"ObjectLayer", &ObjectLayer::registerType},
    {"VectorLayer", &VectorLayer::registerType},
    {"VectorUnderlayLayer", &VectorUnderlayLayer::registerType},
    {"FrisketLayerGroup", &FrisketLayerGroup::registerType},
    {"UnderlayLayer", &UnderlayLayer::registerType},
    {"ComponentLayer", &ComponentLayer::registerType},
    {"Image", &Image::registerType},
    {"TiledImage", &TiledImage::registerType},
    {"MaskImage", &MaskImage::registerType},
    {"LineSegments", &LineSegments::registerType},
    {"IllustrationOperator", &IllustrationOperator::registerType},
    {"LayerProcessingOperator", &LayerProcessingOperator::registerType},
    {"OpacityOperator", &OpacityOperator::registerType},
    {"ProxyOperator", &ProxyOperator::registerType},
    {"TransformWarpOperator", &TransformWarpOperator::registerType},
    {"FillWarpOperator", &FillWarpOperator::registerType},
    {"BlendOperator", &BlendOperator::registerType},
    {"SimpleBlendOperator", &SimpleBlendOperator::registerType},
    {"MaskToLineSegmentOperator", &MaskToLineSegmentOperator::registerType},
    {"AddOnMaskOperator", &AddOnMaskOperator::registerType},
    {"RasterizeVectorOperator", &RasterizeVectorOperator::registerType},
    {"RasterizeVectorStrokesOperator", &RasterizeVectorStrokesOperator::registerType},
    {"Viewport", &Viewport::registerType},
    {"Object", &Object::registerType},
    {"VectorStroke", &VectorStroke::registerType},
    {"FontInfo", &FontInfo::registerType},
    {"VectorText", &VectorText::registerType},
    {"FillInfo", &FillInfo::registerType},
    {"TextFillInfo", &TextFillInfo::registerType},
    {"VectorFillRegion", &VectorFillRegion::registerType},
    {"VectorFillDescription", &VectorFillDescription::registerType},
    {"NurbsCurveLoop", &NurbsCurveLoop::registerType},
    {"VectorFillToMaskOperator", &VectorFillToMaskOperator::registerType},
    {"TextToVectorFillOperator", &TextToVectorFillOperator::registerType},
    {"TextToImageOperator", &TextToImageOperator::registerType},
    {"EffectOperator", &EffectOperator::registerType},
    {"EffectFilter", &EffectFilter::registerType},
    {"ShadowEffectFilter", &ShadowEffectFilter::registerType},
    {"InnerShadowEffectFilter", &InnerShadowEffectFilter::registerType},
    {"EmbossEffectFilter", &EmbossEffectFilter::registerType},
    {"InnerGlowEffectFilter", &InnerGlowEffectFilter::registerType},
    {"ColorReplaceEffectFilter", &ColorReplaceEffectFilter::registerType},
    {"ColorCorrectionEffectFilter", &ColorCorrectionEffectFilter::registerType},
    {"DodgeBurnEffectFilter", &DodgeBurnEffectFilter::registerType},
    {"SharpenBlurEffectFilter", &SharpenBlurEffectFilter::registerType},
    {"SymmetryEffectFilter", &SymmetryEffectFilter::registerType},
    {"BrushTipDefinition", &BrushTipDefinition::registerType},
    {"BrushDefinition", &BrushDefinition::registerType},
    {"BuiltInBrushDefinition", &BuiltInBrushDefinition::registerType},
    {"CustomBrushDefinition", &CustomBrushDefinition::registerType},
    {"VectorStrokeAttributeBase", &VectorStrokeAttributeBase::registerType},
    {"BuiltInVectorStrokeAttribute", &BuiltInVectorStrokeAttribute::registerType},
    {"CustomVectorStrokeAttribute", &CustomVectorStrokeAttribute::registerType},
    {"BrushGallery", &BrushGallery::registerType},
    {"BrushPreset", &BrushPreset::registerType},
    {"BuiltInBrushPreset", &BuiltInBrushPreset::registerType},
    {"CustomBrushPreset", &CustomBrushPreset::registerType},
    {"FillGallery", &FillGallery::registerType},
    {"FillPreset", &FillPreset::registerType},
    {"VandrelFileFilter", &VandrelFileFilter::registerFilterOf},
    {"ImageFileFilter", &ImageFileFilter::registerFilterOf},
    {"SvgFileFilter", &SvgFileFilter::registerFilterOf},
};

// Made while the library loads, so that it is registered before the
// kernel starts its add-ins; gone when the library unloads.
struct AddInObject {
    // Owned by this object; the global pointer and the manager's m_addIn only borrow it, so
    // neither may be used after the library unloads.
    epKernel::AddIn* addIn;
    AddInObject() : addIn(new epKernel::AddIn("QuendrixQXD:Illustration", &onAddInStartup, &onAddInShutdown)) {}
    ~AddInObject() { delete addIn; }
};

// The load-time initialiser and getIllustrationAddInObject both come through here, so whichever
// runs first builds the object and the other gets the same one.
AddInObject& addInObject()
{
    static AddInObject object;
    return object;
}

// The explicit call of the load-time initialiser.
__attribute__((constructor)) void makeIllustrationAddIn() { addInObject(); }

}  // namespace

// The way in for other code, since the constructor is protected; the reference it returns governs
// the manager's lifetime.
kr::Reference<Manager> Manager::create(epKernel::AddIn* addIn) { return kr::Reference<Manager>(new Manager(addIn)); }

// Leaves m_addIn alone, as the manager does not own it. The preset clean-up is not done here
// either: it needs onShutdown to be called before the last reference goes.
Manager::~Manager() = default;

const Manager::Registration* Manager::registrations(int& count)
{
    // Worked out from the array's size, so a new row is counted without another edit; the table's
    // 90 rows give 90.
    count = static_cast<int>(sizeof kRegistrations / sizeof kRegistrations[0]);
    return kRegistrations;
}

// The order matters. The add-in pointer is set first so that getAddIn answers during the later
// steps, and the language package is loaded before anything that may look up a text.
void Manager::onStartup()
{
    g_addIn = m_addIn;
    // Without a package every lookup falls back to its English default.
    if (m_addIn)
        m_addIn->loadLanguagePackage();
    // Comes ahead of registration and the brush work, so that any engine call made from those
    // steps finds its host functions in place.
    initializeImageCore();
    registerTypes();
    connectVectorServices();
    connectVectorTextUtilServices();
    loadPresets();
    createBrushes();
    buildBrushCatalogue();
}

void Manager::onShutdown()
{
    // Runs while getAddIn still answers, so the clean-up can reach the add-in; clearing the
    // pointer first would take that away.
    cleanUpPresetManager();
    g_addIn = nullptr;
}

void Manager::registerTypes()
{
    // Calls run from the top of the table down, so a row's place decides when the kernel learns of
    // the class: value types come before the document and its layers. The results are not looked
    // at, and a false answer does not stop the rows after it.
    for (const Registration& r : kRegistrations)
        r.call(m_addIn);
}

// Writes into the engine's one shared table through a reference. Only the entries named here are
// set, and each function must keep the exact signature of its slot.
void Manager::initializeImageCore()
{
    ImageCoreCallbacks& cb = ImageCoreCB();
    cb.startTimer = &imageCoreStartTimer;
    cb.stopTimer = &imageCoreStopTimer;
    cb.totalMemoryKB = &imageCoreTotalMemoryKB;
    cb.availableMemoryKB = &imageCoreAvailableMemoryKB;
    cb.forceFullOpacity = &imageCoreFullOpacity;
    cb.curveFromSpline = &imageCoreCurveFromSpline;
    cb.curveIsClosed = &imageCoreCurveIsClosed;
    cb.deleteCurve = &imageCoreDeleteCurve;
    cb.curveLength = &imageCoreCurveLength;
    cb.curveTangent = &imageCoreCurveTangent;
    cb.curveLengthToPoint = &imageCoreCurveLengthToPoint;
    cb.curvePointAtLength = &imageCoreCurvePointAtLength;
    cb.curveClosestPoint = &imageCoreCurveClosestPoint;
}

void onAddInStartup(epKernel::AddIn* addIn)
{
    epKernel::debugAddIns().print("Illustration::onStartup()\n");
    // A second start-up never initialises the add-in again.
    if (managerRef().isNull()) {
        // Stored before onStartup is called, so getManager already answers for code that runs
        // during start-up.
        managerRef() = Manager::create(addIn);
        managerRef()->onStartup();
    }
    // Stands outside the guard, so a repeated start-up asks again. It only ever switches the
    // channel on; a negative answer leaves an enabled channel as it is.
    if (epKernel::shouldDebugModule("blend"))
        debugBlend().enable(true);
}

void onAddInShutdown()
{
    epKernel::debugAddIns().print("Illustration::onShutdown()\n");
    // Covers a shutdown without a start-up and a second shutdown in a row: both print the message
    // and do nothing more.
    if (managerRef().isNull())
        return;
    managerRef()->onShutdown();
    // Dropped only after onShutdown has returned, so getManager works during the clean-up. With
    // the reference null again, a later start-up makes a new manager and runs every step afresh.
    managerRef() = nullptr;
}

epKernel::AddIn* getAddIn() { return g_addIn; }

// Unlike getAddIn, this does not depend on start-up: it answers the object before, during and
// after the add-in's run.
epKernel::AddIn* getIllustrationAddInObject() { return addInObject().addIn; }

Manager* getManager() { return managerRef().get(); }

krOS::DebugChannel& debugBlend()
{
    // Only the pointer is static and the channel is never deleted, so it stays usable while other
    // statics are being destroyed at unload.
    static krOS::DebugChannel* channel = new krOS::DebugChannel();
    return *channel;
}

krString::CString createGUIDString()
{
    krOS::Uuid id;
    // The zeros are what gets printed if generate fails, as get is then skipped.
    unsigned int w[4] = {0, 0, 0, 0};
    if (id.generate())
        id.get(w);
    // Four groups of eight digits, three hyphens and the closing null take 36 characters, so 40 is
    // enough. Each word is padded to full width: 0x1a2b prints as 00001a2b. The grouping differs
    // from the usual 8-4-4-4-12 form of a UUID.
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%08x-%08x-%08x", w[0], w[1], w[2], w[3]);
    return krString::CString(text);
}

// The first call decides the text for good, so it should come after the manager has loaded the
// language package. The reference returned is to the member and lasts as long as this object.
const krString::IString& LocalisedText::fill()
{
    if (!m_filled) {
        // m_text serves as both the fallback passed in and the place for the result, so the
        // English default is gone once a translation is found.
        m_text = epKernel::AddIn::LclzGetLocalizedString(getAddIn(), krString::CString(m_key), m_text);
        m_filled = true;
    }
    return m_text;
}

}  // namespace epIllustration
