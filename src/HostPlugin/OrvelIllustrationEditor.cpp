/*
 * Implements a drawing entity that stores a rectangle as a corner point and two edge vectors,
 * files it with its settings, and outlines it only while it is dragged. The host enters through
 * ktrxEntryPoint, where message 1 registers the class and message 2 removes it by way of one
 * application object. The class descriptor is cached in g_class, which rxInit and desc() fill and
 * rxUninit clears. dwgOutFields and dwgInFields are two halves of one format, so their item order
 * must stay identical.
 */
#include "OrvelIllustrationEditor.h"

#include <cstdio>

namespace {

KtRxClass* g_class = nullptr;

// Doubles as the class's identity mark: onInit and rxUninit compare a descriptor's creator with
// this address to tell this module's class from another registered under the same name.
KtRxObject* createCanvas() { return new ZKPWOrvelIllustrationEditor; }

const char kClassName[] = "ZKPWOrvelIllustrationEditor";
const char kAppText[] =
    "ORVELOSTDORVELAPPAPP |Product Desc: Orvel Illustration Editor |Company: Orvel Graphics"
    " |WEB Address: www.orvel-graphics.example";

}  // namespace

ZKPWOrvelIllustrationEditor::ZKPWOrvelIllustrationEditor() = default;

KtRxClass* ZKPWOrvelIllustrationEditor::desc()
{
    if (!g_class)
        g_class = ktrxLookupClass("ClassDictionary", kClassName);
    return g_class;
}

ZKPWOrvelIllustrationEditor* ZKPWOrvelIllustrationEditor::cast(const KtRxObject* obj)
{
    // desc() is null while the class is unregistered, so the cast then yields null instead of
    // passing a null class to isKindOf.
    if (!obj || !desc() || !obj->isKindOf(desc()))
        return nullptr;
    return static_cast<ZKPWOrvelIllustrationEditor*>(const_cast<KtRxObject*>(obj));
}

void ZKPWOrvelIllustrationEditor::rxInit() { rxInit(nullptr); }

void ZKPWOrvelIllustrationEditor::rxInit(void (*)(const KtRxClass*, char*&, int))
{
    g_class = newKtRxClass(kClassName, "KtDbEntity", KtDb::kDHL_1024, 63, 0, createCanvas,
                           "ZKPWORVELILLUSTRATIONEDITOR", kAppText);
}

void ZKPWOrvelIllustrationEditor::rxUninit()
{
    // Looks the name up afresh rather than using g_class, and deletes the descriptor only when its
    // creator is ours, so another class of that name survives.
    if (KtRxClass* c = ktrxLookupClass("ClassDictionary", kClassName))
        if (c->creator() == createCanvas)
            deleteKtRxClass(c);
    g_class = nullptr;
}

KtRxClass* ZKPWOrvelIllustrationEditor::isA() const { return desc(); }

int ZKPWOrvelIllustrationEditor::setOrientation(const KtGePoint3d& origin, const KtGeVector3d& xAxis,
                                                const KtGeVector3d& yAxis)
{
    // The axes are full edge vectors, not mere directions: with xAxis (30, 0, 0) and yAxis (0, 20,
    // 0) the canvas measures 30 by 20.
    m_origin = origin;
    m_xAxis = xAxis;
    m_yAxis = yAxis;
    return 1;
}

void ZKPWOrvelIllustrationEditor::getOrientation(KtGePoint3d& origin, KtGeVector3d& xAxis, KtGeVector3d& yAxis) const
{
    origin = m_origin;
    xAxis = m_xAxis;
    yAxis = m_yAxis;
}

int ZKPWOrvelIllustrationEditor::setUnit(KtDbPlotSettings::PlotPaperUnits unit)
{
    m_unit = unit;
    return 1;
}

int ZKPWOrvelIllustrationEditor::setImageSize(int width, int height)
{
    m_imageWidth = width;
    m_imageHeight = height;
    return 1;
}

void ZKPWOrvelIllustrationEditor::getImageSize(int& width, int& height) const
{
    width = m_imageWidth;
    height = m_imageHeight;
}

bool ZKPWOrvelIllustrationEditor::InPaperSpace() const
{
    resbuf rb;
    if (ktedGetVar("TILEMODE", &rb) != RTNORM)
        return false;
    // TILEMODE is 1 in model space. Integer results are taken as they are and other types fall
    // back to 1, so a short 0 gives true and a string gives false.
    long value = rb.restype == RTLONG ? rb.resval.rlong : rb.restype == RTSHORT ? rb.resval.rint : 1;
    if (rb.restype == RTSTR)
        std::free(rb.resval.rstring);
    return value != 1;
}

Ostd::ErrorStatus ZKPWOrvelIllustrationEditor::subSetAttributes(void* traits) const
{
    return KtDbObject::subSetAttributes(traits);
}

bool ZKPWOrvelIllustrationEditor::subWorldDraw(KtGiWorldDraw*)
{
    return false;  // drawn per viewport
}

void ZKPWOrvelIllustrationEditor::buildOutline(KtDbPolyline& outline, const KtCmColor& color) const
{
    // Starts at the end of the y edge and goes round to it again; the repeated fifth corner closes
    // the line. For origin (1, 1), x edge (4, 0) and y edge (0, 2) it yields (1, 3), (5, 3), (5,
    // 1), (1, 1), (1, 3).
    const KtGePoint3d corners[5] = {m_origin + m_yAxis, m_origin + m_yAxis + m_xAxis, m_origin + m_xAxis,
                                    m_origin, m_origin + m_yAxis};
    for (unsigned i = 0; i < 5; ++i)
        outline.addVertexAt(i, KtGePoint2d{corners[i].x, corners[i].y}, 0, -1, -1);
    outline.setLinetype("Continuous");
    outline.setLineWeight(0);
    outline.setColor(color);
}

void ZKPWOrvelIllustrationEditor::subViewportDraw(KtGiViewportDraw* vd)
{
    KtDbEntity::subViewportDraw(vd);
    if (!vd || !vd->isDragging())
        return;
    KtDbPolyline outline;
    KtCmColor color;
    color.setRGB(165, 0, 0);
    buildOutline(outline, color);
    KtGeMatrix3d ucs;
    ktedGetCurrentUCS(ucs);
    // The vertices are in UCS coordinates, so the current UCS maps them for this draw; the push
    // needs its pop, or later drawing would inherit the transform.
    vd->geometry().pushModelTransform(ucs);
    vd->geometry().draw(&outline);
    vd->geometry().popModelTransform();
}

uint32_t ZKPWOrvelIllustrationEditor::subViewportDrawLogicalFlags(KtGiViewportDraw*) { return 0; }

Ostd::ErrorStatus ZKPWOrvelIllustrationEditor::dwgOutFields(KtDbDwgFiler* filer) const
{
    assertReadEnabled();
    Ostd::ErrorStatus es = KtDbEntity::dwgOutFields(filer);
    if (es != Ostd::eOk)
        return es;
    // Every item's status counts: a failure stops the filing at once.
    if ((es = filer->writePoint3d(m_origin)) != Ostd::eOk || (es = filer->writeVector3d(m_xAxis)) != Ostd::eOk ||
        (es = filer->writeVector3d(m_yAxis)) != Ostd::eOk || (es = filer->writeBool(m_isLockRation)) != Ostd::eOk ||
        (es = filer->writeBool(m_isVectorUnderlayOn)) != Ostd::eOk ||
        (es = filer->writeBool(m_isVectorUnderlayMerge)) != Ostd::eOk ||
        (es = filer->writeBool(m_isVectorUnderlayHiddenLineOn)) != Ostd::eOk ||
        (es = filer->writeBool(m_isPaintUnderlayOn)) != Ostd::eOk ||
        (es = filer->writeBool(m_isPaintUnderlayMerge)) != Ostd::eOk ||
        (es = filer->writeBool(m_isBackgroundlayerTransparence)) != Ostd::eOk)
        return es;
    // Unit and pixel size follow the ten items, so a drawing keeps them;
    // readers of the ten alone stop before them.
    if ((es = filer->writeInt32(static_cast<int32_t>(m_unit))) != Ostd::eOk ||
        (es = filer->writeInt32(m_imageWidth)) != Ostd::eOk)
        return es;
    return filer->writeInt32(m_imageHeight);
}

Ostd::ErrorStatus ZKPWOrvelIllustrationEditor::dwgInFields(KtDbDwgFiler* filer)
{
    assertWriteEnabled();
    Ostd::ErrorStatus es = KtDbEntity::dwgInFields(filer);
    if (es != Ostd::eOk)
        return es;
    // Everything is read into locals and copied to the members after the last check, so a failed
    // read leaves the canvas's own fields as they were.
    KtGePoint3d origin;
    KtGeVector3d xAxis, yAxis;
    bool flags[7];
    if ((es = filer->readPoint3d(&origin)) != Ostd::eOk || (es = filer->readVector3d(&xAxis)) != Ostd::eOk ||
        (es = filer->readVector3d(&yAxis)) != Ostd::eOk)
        return es == Ostd::eEndOfFile ? Ostd::eFilerError : es;
    // Same order as the writer: aspect lock, vector on, vector merge, hidden line, paint on, paint
    // merge, background transparency. Running out of data here means a truncated record, reported
    // as eFilerError.
    for (bool& f : flags)
        if ((es = filer->readBool(&f)) != Ostd::eOk)
            return es == Ostd::eEndOfFile ? Ostd::eFilerError : es;
    // End of data at the unit marks a drawing that carries only the ten items: it is accepted with
    // 1 by 1 pixels. Once a unit is present, width and height are required, and a missing one is
    // an error.
    int32_t unit = 0, width = 1, height = 1;
    es = filer->readInt32(&unit);
    if (es == Ostd::eOk) {
        if ((es = filer->readInt32(&width)) != Ostd::eOk || (es = filer->readInt32(&height)) != Ostd::eOk)
            return es == Ostd::eEndOfFile ? Ostd::eFilerError : es;
        // Rejects a number outside the enum's range before it is cast into m_unit.
        if (unit < KtDbPlotSettings::kInches || unit > KtDbPlotSettings::kPixels)
            return Ostd::eFilerError;
    } else if (es != Ostd::eEndOfFile) {
        return es;
    }
    m_origin = origin;
    m_xAxis = xAxis;
    m_yAxis = yAxis;
    m_isLockRation = flags[0];
    m_isVectorUnderlayOn = flags[1];
    m_isVectorUnderlayMerge = flags[2];
    m_isVectorUnderlayHiddenLineOn = flags[3];
    m_isPaintUnderlayOn = flags[4];
    m_isPaintUnderlayMerge = flags[5];
    m_isBackgroundlayerTransparence = flags[6];
    m_unit = static_cast<KtDbPlotSettings::PlotPaperUnits>(unit);
    m_imageWidth = width;
    m_imageHeight = height;
    return Ostd::eOk;
}

Ostd::ErrorStatus ZKPWOrvelIllustrationEditor::subGetGripPoints(KtGePoint3dArray& points, KtDbIntArray& osnapModes,
                                                                KtDbIntArray& geomIds) const
{
    return KtDbEntity::subGetGripPoints(points, osnapModes, geomIds);
}

Ostd::ErrorStatus ZKPWOrvelIllustrationEditor::subMoveGripPointsAt(const KtDbIntArray& indices,
                                                                   const KtGeVector3d& offset)
{
    return KtDbEntity::subMoveGripPointsAt(indices, offset);
}

// ---- the module --------------------------------------------------------------

namespace {

// The application: one class in its object map, no commands, no data per
// document.
struct COrvelRibbonInteropApp {
    bool registered = false;

    int onInit()
    {
        // A different class under the canvas's name fails the load instead
        // of the host process.
        KtRxClass* existing = ktrxLookupClass("ClassDictionary", kClassName);
        // A descriptor with our own creator is accepted, so a repeated load succeeds. The nonzero
        // return reports the failure to the host.
        if (existing && existing->creator() != createCanvas) {
            std::fprintf(stderr, "hostpanel: Class mismatch for %s\n", kClassName);
            return 3;
        }
        ZKPWOrvelIllustrationEditor::rxInit();
        registered = true;
        ktrxBuildClassHierarchy();
        return 0;
    }

    int onUnload()
    {
        if (registered)
            ZKPWOrvelIllustrationEditor::rxUninit();
        registered = false;
        return 0;
    }
};

COrvelRibbonInteropApp& app()
{
    static COrvelRibbonInteropApp a;
    return a;
}

}  // namespace

extern "C" int ktrxEntryPoint(int message, void*)
{
    // Numbers outside 0 to 15 and unhandled ones inside it both answer 0: 99 stops here, 9 reaches
    // the default.
    if (message < 0 || message > 15)
        return 0;
    switch (message) {
    case 1: return app().onInit();
    case 2: return app().onUnload();
    default: return 0;
    }
}
