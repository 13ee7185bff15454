#pragma once
// Editor side of the CAD host, as seen by a plug-in: the current UCS, system
// variables, pixel-to-world mapping, the command line, documents and their
// locks, posted window messages, and the drawing contexts that record what
// entities and grips draw. The tests set and read all of it.
#include "KtDb.h"
#include "KtDbImport.h"
#include "ktdb_export.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- result buffers and system variables --------------------------------

constexpr int RTNORM = 5100;
constexpr int RTERROR = -5001;
constexpr int RTSHORT = 5003;
constexpr int RTLONG = 5010;
constexpr int RTREAL = 5001;
constexpr int RTSTR = 5005;

// Reads a system variable into rb (a string value is the caller's to free
// with ktutRelRb); RTERROR when unknown.
KTDB_API int ktedGetVar(const char* name, resbuf* rb);
KTDB_API int ktedSetVar(const char* name, const resbuf* rb);
// The stand-in's own: forget every variable.
KTDB_API void ktedTestClearVars();

// ---- UCS, pixels, command line ----------------------------------------------

KTDB_API bool ktedGetCurrentUCS(KtGeMatrix3d& ucs);
KTDB_API bool ktedSetCurrentUCS(const KtGeMatrix3d& ucs);
// World point of a viewport pixel; false for an unknown viewport.
KTDB_API bool ktedCoordFromPixelToWorld(int viewport, int px, int py, double world[3]);
// The stand-in's own: viewport vp maps pixel (px, py) to origin + px*xStep + py*yStep.
KTDB_API void ktedTestSetViewport(int viewport, const KtGePoint3d& origin, const KtGeVector3d& xStep,
                                  const KtGeVector3d& yStep);
KTDB_API int ktutPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
KTDB_API std::string ktedTestTakeCommandLine();

// ---- documents -------------------------------------------------------------

class KTDB_API KtApDocument {
public:
    KtDbDatabase* database() const { return m_db; }
    int lockCount() const { return m_locks; }

private:
    friend class KtApDocManager;
    KtDbDatabase* m_db = nullptr;
    int m_locks = 0;
};

class KTDB_API KtApDocManager {
public:
    enum LockMode { kWrite = 4 };
    KtApDocument* document(const KtDbDatabase* db) const;
    Ostd::ErrorStatus lockDocument(KtApDocument* doc, LockMode mode = kWrite, const char* globalCmd = nullptr,
                                   const char* localCmd = nullptr, bool prompt = true);
    Ostd::ErrorStatus unlockDocument(KtApDocument* doc);
    // The stand-in's own: open a document over db (not owned), or close it.
    KtApDocument* testOpenDocument(KtDbDatabase* db);
    void testCloseDocument(KtDbDatabase* db);

private:
    std::vector<KtApDocument*> m_docs;
};

KTDB_API KtApDocManager* ktDocManagerPtr();

// ---- window messages --------------------------------------------------------

using KtHWnd = void*;
KTDB_API KtHWnd kdsw_ostdMainWnd();
// Posts (does not send) a message to a window of this process; false when
// the window's queue refuses it.
KTDB_API bool ktPostMessage(KtHWnd wnd, uint32_t message, uintptr_t wparam, intptr_t lparam);

struct KtPostedMessage {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};
// The stand-in's own: the queue of the main window, and a switch that makes
// posting fail.
KTDB_API std::vector<KtPostedMessage> ktedTestTakePostedMessages();
KTDB_API void ktedTestFailPosting(bool fail);

// ---- drawable geometry (polylines: KtDbImport.h) -----------------------------------

class KTDB_API KtDbHatch : public KtDbEntity {
public:
    enum HatchPatternType { kPreDefined = 1 };
    enum HatchStyle { kNormal = 0 };
    enum HatchLoopType { kDefault = 0, kPolyline = 2 };
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    void setNormal(const KtGeVector3d& n) { normal = n; }
    void setElevation(double e) { elevation = e; }
    void setAssociative(bool a) { associative = a; }
    void setPattern(HatchPatternType t, const char* name);
    void setHatchStyle(HatchStyle s) { style = s; }
    void appendLoop(int loopType, const std::vector<KtGePoint2d>& vertices, const std::vector<double>& bulges);
    Ostd::ErrorStatus evaluateHatch();

    KtGeVector3d normal = KtGeVector3d::kZAxis;
    double elevation = 0;
    bool associative = true;
    int patternType = 0;
    std::string patternName;
    int style = 0;
    std::vector<std::vector<KtGePoint2d>> loops;
    bool evaluated = false;
};

// ---- drawing contexts ---------------------------------------------------------------

// What a context was asked to draw: a copy of the entity's outline with the
// model transform current at the time.
struct KtGiDrawn {
    std::string kind;  // "polyline" or "hatch"
    std::vector<KtGePoint2d> points;
    KtCmColor color;
    std::string linetype;
    int lineWeight = 0;
    std::string pattern;
    bool evaluated = false;
    KtGeMatrix3d transform;
};

class KTDB_API KtGiViewportGeometry {
public:
    bool pushModelTransform(const KtGeMatrix3d& m);
    bool popModelTransform();
    bool draw(const KtDbEntity* drawable);
    std::vector<KtGiDrawn> drawn;
    size_t depth() const { return m_stack.size(); }

private:
    std::vector<KtGeMatrix3d> m_stack;
};

class KTDB_API KtGiWorldDraw {
public:
    virtual ~KtGiWorldDraw();
    bool isDragging() const { return dragging; }
    KtGiViewportGeometry& geometry() { return m_geometry; }
    bool dragging = false;

protected:
    KtGiViewportGeometry m_geometry;
};

class KTDB_API KtGiViewportDraw : public KtGiWorldDraw {
public:
    int viewportNumber = 1;
};

// ---- grips --------------------------------------------------------------------------

class KtDbGripData;
namespace KtDbGripOperations {
enum DrawType { kWarmGrip = 0, kHoverGrip = 1, kHotGrip = 2, kDragImageGrip = 3 };
}
using GripViewportDrawPtr = bool (*)(KtDbGripData* grip, KtGiViewportDraw* vd, const KtDbObjectId& entity,
                                     KtDbGripOperations::DrawType type, KtGePoint3d* imageGripPoint,
                                     int gripSize);

class KTDB_API KtDbGripData {
public:
    void setGripPoint(const KtGePoint3d& p) { m_point = p; }
    const KtGePoint3d& gripPoint() const { return m_point; }
    void setAppData(void* data) { m_appData = data; }
    void* appData() const { return m_appData; }
    void setViewportDraw(GripViewportDrawPtr f) { m_vpDraw = f; }
    GripViewportDrawPtr viewportDraw() const { return m_vpDraw; }

private:
    KtGePoint3d m_point;
    void* m_appData = nullptr;
    GripViewportDrawPtr m_vpDraw = nullptr;
};

class KtDbPlotSettings {
public:
    enum PlotPaperUnits { kInches = 0, kMillimeters = 1, kPixels = 2 };
};

// The stand-in's own, for callers without C++ (the ribbon's side): takes the
// oldest message posted to the main window; 0 when there is none.
extern "C" KTDB_API int ktedTestTakePostedMessage(uint32_t* message, uintptr_t* wparam, intptr_t* lparam);
