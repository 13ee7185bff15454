// Plain exports for the ribbon's managed side, one per operation and one per
// record field, with the managed side's error callbacks.
#include "RibbonInterop.h"

#include "OrvelIllustrationEditor.h"

#include <cstdint>

namespace {

using ExceptionCallback = void (*)(const char* message);
using ArgumentCallback = void (*)(const char* message, const char* paramName);
using StringCallback = char* (*)(const char* text);
using WStringCallback = void* (*)(const char16_t* text);

ExceptionCallback g_exceptions[11] = {};
ArgumentCallback g_argument = nullptr, g_argumentNull = nullptr, g_argumentOutOfRange = nullptr;
StringCallback g_string = nullptr;
// Null until the managed side registers it; until then strTabId_get returns null.
WStringCallback g_wstring = nullptr;

// Reports a null argument to the managed side and returns normally, so each caller has to return
// by itself afterwards. Without a registered callback the report is dropped.
void argumentNull(const char* message)
{
    if (g_argumentNull)
        g_argumentNull(message, nullptr);
}

// Ids from the ribbon are plain numbers and are resolved against the working database. With no
// services or no database the result is a default id, and callers rely on the status of the open
// that follows.
KtDbObjectId idOf(uint64_t value)
{
    KtDbHostApplicationServices* services = ktdbHostApplicationServices();
    KtDbDatabase* db = services ? services->workingDatabase() : nullptr;
    return db ? KtDbObjectId(db, value) : KtDbObjectId();
}

uint32_t flag(bool b) { return b ? 1u : 0u; }

void post(uint32_t message, intptr_t lparam, bool* posted = nullptr)
{
    // Posting does not wait for the message to be handled, so anything lparam points to must
    // outlive the calling export. posted tells the caller whether it still owns the payload.
    bool ok = ktPostMessage(kdsw_ostdMainWnd(), message, static_cast<uintptr_t>(kInteropToken), lparam);
    if (posted)
        *posted = ok;
}

ResizeData* readCanvas(const ZKPWOrvelIllustrationEditor* canvas)
{
    // The caller owns the record and frees it through CSharp_delete_ResizeData. A null canvas
    // yields the defaults: paper size 0 by 0, 96 DPI, all switches on.
    auto* r = new ResizeData;
    if (!canvas)
        return r;
    KtGePoint3d o;
    KtGeVector3d x, y;
    canvas->getOrientation(o, x, y);
    // Paper size is not stored on its own but is the length of each edge vector: (30, 0, 0) gives
    // 30, and (3, 4, 0) gives 5.
    r->m_paperSizeX = x.length();
    r->m_paperSizeY = y.length();
    int w = 0, h = 0;
    canvas->getImageSize(w, h);
    r->m_pixelSizeX = w;
    r->m_pixelSizeY = h;
    // Only two codes leave here: 1 for millimeters and 0 for anything else, so a canvas in pixels
    // also reads as 0.
    r->m_unit = canvas->getUnit() == KtDbPlotSettings::kMillimeters ? 1 : 0;
    r->m_isLockAspectRatio = canvas->getIsLockRation();
    r->m_isVectorUnderlayOn = canvas->m_isVectorUnderlayOn;
    r->m_isVectorUnderlayMerge = canvas->m_isVectorUnderlayMerge;
    r->m_isVectorUnderlayHiddenLineOn = canvas->m_isVectorUnderlayHiddenLineOn;
    r->m_isPaintUnderlayOn = canvas->m_isPaintUnderlayOn;
    r->m_isPaintUnderlayMerge = canvas->m_isPaintUnderlayMerge;
    r->m_isBackgroundlayerTransparence = canvas->m_isBackgroundlayerTransparence;
    return r;
}

// Pixel sizes cut toward zero; values outside the integer range are clamped
// rather than left to undefined conversion.
int toPixels(double v)
{
    // NaN is the one value unequal to itself; it would slip past both range checks below, so it is
    // caught first and becomes 0.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    // In range by now: 640.9 becomes 640 and -3.7 becomes -3.
    return static_cast<int>(v);
}

}  // namespace

#define KR_EXPORT extern "C" HOSTPANEL_API

KR_EXPORT void SWIGRegisterExceptionCallbacks_ZKPWOrvelRibbonInterop(
    ExceptionCallback application, ExceptionCallback arithmetic, ExceptionCallback divideByZero,
    ExceptionCallback indexOutOfRange, ExceptionCallback invalidCast, ExceptionCallback invalidOperation,
    ExceptionCallback io, ExceptionCallback nullReference, ExceptionCallback outOfMemory,
    ExceptionCallback overflow, ExceptionCallback systemException)
{
    ExceptionCallback all[11] = {application, arithmetic, divideByZero, indexOutOfRange, invalidCast, invalidOperation,
                                 io, nullReference, outOfMemory, overflow, systemException};
    for (int i = 0; i < 11; ++i)
        g_exceptions[i] = all[i];
}

KR_EXPORT void SWIGRegisterExceptionArgumentCallbacks_ZKPWOrvelRibbonInterop(ArgumentCallback argument,
                                                                              ArgumentCallback argumentNull,
                                                                              ArgumentCallback argumentOutOfRange)
{
    g_argument = argument;
    g_argumentNull = argumentNull;
    g_argumentOutOfRange = argumentOutOfRange;
}

KR_EXPORT void SWIGRegisterStringCallback_ZKPWOrvelRibbonInterop(StringCallback cb) { g_string = cb; }
KR_EXPORT void SWIGRegisterWStringCallback_ZKPWOrvelRibbonInterop(WStringCallback cb) { g_wstring = cb; }

KR_EXPORT int CSharp_INTEROP_TOKEN_get() { return kInteropToken; }

// ---- RibbonTabState --------------------------------------------------------

KR_EXPORT void* CSharp_new_RibbonTabState() { return new RibbonTabState; }
KR_EXPORT void CSharp_delete_RibbonTabState(void* p) { delete static_cast<RibbonTabState*>(p); }

KR_EXPORT void CSharp_RibbonTabState_strTabId_set(void* p, const char16_t* text)
{
    if (!text) {
        argumentNull("null wstring");
        return;
    }
    if (p)
        static_cast<RibbonTabState*>(p)->strTabId = text;
}

KR_EXPORT void* CSharp_RibbonTabState_strTabId_get(void* p)
{
    if (!p || !g_wstring)
        return nullptr;
    return g_wstring(static_cast<RibbonTabState*>(p)->strTabId.c_str());
}

KR_EXPORT void CSharp_RibbonTabState_bActived_set(void* p, uint32_t v)
{
    if (p)
        static_cast<RibbonTabState*>(p)->bActived = v != 0;
}

KR_EXPORT uint32_t CSharp_RibbonTabState_bActived_get(void* p)
{
    return p ? flag(static_cast<RibbonTabState*>(p)->bActived) : 0u;
}

// ---- ResizeData ----------------------------------------------------------------

KR_EXPORT void* CSharp_new_ResizeData() { return new ResizeData; }
KR_EXPORT void CSharp_delete_ResizeData(void* p) { delete static_cast<ResizeData*>(p); }

// Makes one setter and one getter per field. name is both pasted into the export and used as the
// member, so m_unit gives CSharp_ResizeData_m_unit_set and CSharp_ResizeData_m_unit_get, and
// renaming a field renames its exports. to is an expression over the parameter v, and from wraps
// the value read. On a null record the setter does nothing and the getter returns zero.
#define KR_FIELD(name, ctype, to, from)                                                   \
    KR_EXPORT void CSharp_ResizeData_##name##_set(void* p, ctype v)                       \
    {                                                                                     \
        if (p)                                                                            \
            static_cast<ResizeData*>(p)->name = to;                                      \
    }                                                                                     \
    KR_EXPORT ctype CSharp_ResizeData_##name##_get(void* p)                               \
    {                                                                                     \
        return p ? from(static_cast<ResizeData*>(p)->name) : ctype();                     \
    }

#define KR_SAME(x) (x)
// Switches cross the boundary as 32-bit integers: any nonzero value sets true, so a 2 written here
// reads back as 1.
KR_FIELD(m_paperSizeX, double, v, KR_SAME)
KR_FIELD(m_paperSizeY, double, v, KR_SAME)
KR_FIELD(m_paperDPI, double, v, KR_SAME)
KR_FIELD(m_pixelSizeX, double, v, KR_SAME)
KR_FIELD(m_pixelSizeY, double, v, KR_SAME)
KR_FIELD(m_isLockAspectRatio, uint32_t, v != 0, flag)
KR_FIELD(m_isLockCanvasSize, uint32_t, v != 0, flag)
KR_FIELD(m_isVectorUnderlayOn, uint32_t, v != 0, flag)
KR_FIELD(m_isVectorUnderlayMerge, uint32_t, v != 0, flag)
KR_FIELD(m_isVectorUnderlayHiddenLineOn, uint32_t, v != 0, flag)
KR_FIELD(m_isPaintUnderlayOn, uint32_t, v != 0, flag)
KR_FIELD(m_isPaintUnderlayMerge, uint32_t, v != 0, flag)
KR_FIELD(m_isBackgroundlayerTransparence, uint32_t, v != 0, flag)
KR_FIELD(m_reziseOption, int32_t, v, KR_SAME)
KR_FIELD(m_resizeMode, int32_t, v, KR_SAME)
KR_FIELD(m_ObjectId, uint64_t, v, KR_SAME)
KR_FIELD(m_unit, int32_t, v, KR_SAME)
#undef KR_FIELD
#undef KR_SAME

KR_EXPORT void CSharp_ResizeData_CopyFrom(void* p, const void* source)
{
    if (!source) {
        argumentNull("ResizeData const & type is null");
        return;
    }
    if (p)
        static_cast<ResizeData*>(p)->CopyFrom(*static_cast<const ResizeData*>(source));
}

// ---- posted requests --------------------------------------------------------------

KR_EXPORT void CSharp_ResizeCanvas(const void* p)
{
    if (!p) {
        argumentNull("Attempt to dereference null ResizeData");
        return;
    }
    // The receiver gets its own heap copy, because the managed side may delete its record as soon
    // as this call returns. Once posted, the copy belongs to the receiver.
    auto* copy = new ResizeData;
    copy->CopyFrom(*static_cast<const ResizeData*>(p));
    bool posted = false;
    post(kMsgResizeCanvas, reinterpret_cast<intptr_t>(copy), &posted);
    if (!posted)
        delete copy;  // no receiver will own it
}

KR_EXPORT void CSharp_SendRibbonTabState(const void* p)
{
    if (!p) {
        argumentNull("Attempt to dereference null RibbonTabState");
        return;
    }
    // Same handover as in CSharp_ResizeCanvas; the copy constructor duplicates the tab's string,
    // so nothing is shared with the caller's record.
    auto* copy = new RibbonTabState(*static_cast<const RibbonTabState*>(p));
    bool posted = false;
    post(kMsgRibbonTabState, reinterpret_cast<intptr_t>(copy), &posted);
    if (!posted)
        delete copy;
}

// The id travels by value in lparam, so there is nothing to free whether or not the post succeeds.
KR_EXPORT void CSharp_SendSelectedObjectID(uint64_t id) { post(kMsgSelectedObject, static_cast<intptr_t>(id)); }
KR_EXPORT void CSharp_SendNetWorkAvailable() { post(kMsgNetworkAvailable, 0); }

// ---- the drawing --------------------------------------------------------------------

KR_EXPORT uint32_t CSharp_IsOnLockedOrForzenLayer(uint64_t id)
{
    KtDbEntity* ent = nullptr;
    // A canvas or layer that cannot be opened counts as blocked, so the answer errs toward leaving
    // the canvas alone.
    if (ktdbOpenObject(ent, idOf(id), KtDb::kForRead) != Ostd::eOk)
        return 1;
    KtDbObjectId layerId = ent->layerId();
    ent->close();
    KtDbLayerTableRecord* layer = nullptr;
    if (ktdbOpenObject(layer, layerId, KtDb::kForRead) != Ostd::eOk)
        return 1;
    bool blocked = layer->isLocked || layer->isFrozen;
    if (blocked)
        ktutPrintf("\nCanvas was on a locked or Forzen layer\n");
    layer->close();
    return flag(blocked);
}

KR_EXPORT void CSharp_SetCanvasEditorData(uint64_t id, const void* p)
{
    if (!p) {
        argumentNull("Attempt to dereference null ResizeData");
        return;
    }
    const auto& r = *static_cast<const ResizeData*>(p);
    KtDbHostApplicationServices* services = ktdbHostApplicationServices();
    KtDbDatabase* db = services ? services->workingDatabase() : nullptr;
    if (!db)
        return;
    // The former recording state is kept so that the last line can restore it: true ends in
    // disableUndoRecording(false), false leaves recording off.
    const bool recorded = db->undoRecording();
    db->disableUndoRecording(true);
    KtApDocument* doc = ktDocManagerPtr()->document(db);
    // Remembers whether the lock was obtained, so that the unlock further down pairs only with a
    // lock this call took.
    bool locked = doc && ktDocManagerPtr()->lockDocument(doc, KtApDocManager::kWrite, nullptr, nullptr, true) == Ostd::eOk;
    ZKPWOrvelIllustrationEditor* canvas = nullptr;
    if (doc && ktdbOpenObject(canvas, KtDbObjectId(db, id), KtDb::kForWrite) == Ostd::eOk) {
        canvas->disableUndoRecording(true);
        KtGePoint3d o;
        KtGeVector3d x, y;
        canvas->getOrientation(o, x, y);
        // Directions stay and only lengths change: each old edge is reduced to a unit vector and
        // scaled to the new paper size.
        const KtGeVector3d x2 = x.normal(KtGeContext::gTol) * r.m_paperSizeX;
        const KtGeVector3d y2 = y.normal(KtGeContext::gTol) * r.m_paperSizeY;
        // Half of each edge's growth is taken off the origin, which keeps the centre fixed. From
        // origin (1, 2) and 30 by 20 to 40 by 10 the origin moves to (-4, 7); the centre is (16,
        // 12) before and after.
        const KtGePoint3d o2 = o - (x2 - x) / 2 - (y2 - y) / 2;
        canvas->setOrientation(o2, x2, y2);
        canvas->setIsLockRation(r.m_isLockAspectRatio);
        canvas->setImageSize(toPixels(r.m_pixelSizeX), toPixels(r.m_pixelSizeY));
        canvas->m_isVectorUnderlayOn = r.m_isVectorUnderlayOn;
        canvas->m_isVectorUnderlayMerge = r.m_isVectorUnderlayMerge;
        canvas->m_isVectorUnderlayHiddenLineOn = r.m_isVectorUnderlayHiddenLineOn;
        canvas->m_isPaintUnderlayOn = r.m_isPaintUnderlayOn;
        canvas->m_isPaintUnderlayMerge = r.m_isPaintUnderlayMerge;
        canvas->m_isBackgroundlayerTransparence = r.m_isBackgroundlayerTransparence;
        canvas->close();
    }
    if (locked)
        ktDocManagerPtr()->unlockDocument(doc);
    db->disableUndoRecording(!recorded);
}

KR_EXPORT void* CSharp_GetCanvasEditorData__SWIG_0(uint64_t id)
{
    ZKPWOrvelIllustrationEditor* canvas = nullptr;
    // An id that does not open as a canvas gives a default record rather than null, and the caller
    // frees it like any other.
    if (ktdbOpenObject(canvas, idOf(id), KtDb::kForRead) != Ostd::eOk)
        return new ResizeData;
    ResizeData* r = readCanvas(canvas);
    canvas->close();
    return r;
}

KR_EXPORT void* CSharp_GetCanvasEditorData__SWIG_1(const void* canvas)
{
    // The address comes from outside: it must be a live canvas of this process.
    if (!KtDbObject::isLive(canvas))
        return new ResizeData;
    // The cast checks the class, so a live object of another kind becomes null and readCanvas
    // answers with defaults.
    const auto* obj = static_cast<const KtDbObject*>(canvas);
    return readCanvas(ZKPWOrvelIllustrationEditor::cast(obj));
}

KR_EXPORT uint32_t CSharp_IsPaperSpace()
{
    // InPaperSpace reads only a host variable, so a temporary canvas that belongs to no drawing
    // will do.
    ZKPWOrvelIllustrationEditor probe;
    return flag(probe.InPaperSpace());
}
