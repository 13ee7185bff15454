// Tools that run from their choice to their end over many events: the
// transform and warp tool, the fill tool, the text tool and the colour
// replacement. Their edits ("set"): warp-mode 0|1|2 (transform), fill-mode
// solid|linear|radial, tolerance 0-255 and colour 0|1 r g b a (fill; stop 0
// never set takes the brush's colour, stop 1 white), commit (text). Their
// manipulators hang under the view's root manipulator, so a press on a
// handle reaches the handle; presses off every handle reach the tool.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "Base/Utility/ReferenceCount.h"
#include "CommandLayer.h"
#include "CurveView.h"
#include "GeometryDefinitions/Camera.h"
#include "RasterEngine/ImageGraph/ilTypes.h"

class QWidget;
class ilSmartImage;

namespace epKernel {
class OccurrenceRoot;
class OperationContext;
}
namespace epCommonModel {
class Manipulator;
}
namespace epIllustration {
class Illustration;
class LayerGroupItem;
}

namespace krHost {

// The layers show a change (and a save records them clean) once they are
// evaluated, as the host's redraw does after every step.
void evaluateLayers(epIllustration::Illustration* document);
// Texts draw with Qt's fonts, which abort without a GUI application: a
// headless run gets one on the offscreen platform unless it named another.
void guiApplicationForWidgets();

class SessionTool {
public:
    virtual ~SessionTool();
    // False with why when the tool cannot start on the page as it is.
    virtual bool begin(StepLog& log, std::string& why) = 0;
    // The handles; null for a tool without any.
    virtual epCommonModel::Manipulator* manipulator() const = 0;
    // A press, drag or release that no handle took, at its canvas point.
    virtual bool mouse(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::Point2& canvas,
                       StepLog& log, std::string& why) = 0;
    // Whether the tool took the key (typed text); false passes it on.
    virtual bool key(const krUI::KeyEvent&, StepLog&) { return false; }
    // A one-shot edit of the running tool by name (a colour, a mode);
    // false with why for a name it does not know or arguments it refuses.
    virtual bool edit(const std::string& name, const std::vector<std::string>& args, StepLog& log,
                      std::string& why);
    // After every event: the page brought up to the tool (layers evaluated).
    virtual void refresh() {}
    // Whether the tool keeps running through a page command by name (the
    // curve selection through Copy and Paste: what it holds is theirs);
    // other commands end it first.
    virtual bool keepsThrough(const std::string&) const { return false; }
    // Ctrl+Z (or, with redo, Ctrl+Shift+Z) while the tool runs: the tool
    // takes back its own steps first.
    virtual bool undo(bool redo);
    // What the tool left for later (what a change showed first within the
    // view, the rest after): one more piece of it; true while some remains.
    virtual bool catchUp() { return false; }
    virtual bool behind() const { return false; }
    // Ends the tool, committing what it shows unless aborted.
    virtual bool finish(bool abort, StepLog& log, std::string& why) = 0;
    virtual epKernel::OperationContext* context() const = 0;
};

// The view's handles as the pane shows them: the curve model's view of the
// occurrence root with a camera at the pane's map, and the running session.
class SessionHost {
public:
    SessionHost(epKernel::OccurrenceRoot* view, int paneWidth, int paneHeight, double zoom,
                const krLinear::Point2& origin);
    ~SessionHost();

    bool running() const { return m_tool != nullptr; }
    // The handles' view follows the pane's zoom and scroll: handles keep
    // their size in the pane's pixels, and picking counts those pixels.
    void setView(int paneWidth, int paneHeight, double zoom, const krLinear::Point2& origin);
    double zoom() const { return m_zoom; }
    // The halvings a live change is held at (ReducedLevels::heldLevelFor,
    // as far as a page view keeps levels): none from zoom one half up;
    // below it the pane's own at its zoom, or coarser where the change's
    // footprint (the boxes it changes this motion, the page's pixels, rows
    // from the bottom; their union within the page and the view counted)
    // is too large for it.
    int reducedLevel(const std::vector<ilTile>& footprint, epIllustration::Illustration* page) const;
    // The canvas's part the pane shows: from the point at its bottom left,
    // so many canvas pixels across and up.
    krLinear::Point2 shownOrigin() const { return m_origin; }
    double shownWidth() const { return m_paneWidth / m_zoom; }
    double shownHeight() const { return m_paneHeight / m_zoom; }
    // Where the handles' view shows a canvas point.
    krLinear::Point2 paneOf(const krLinear::Point2& canvas) const
    {
        return krLinear::Point2(m_zoom * (canvas[0] - m_origin[0]), m_zoom * (canvas[1] - m_origin[1]));
    }
    krLinear::Point2 canvasOf(const krLinear::Point2& pane) const
    {
        return krLinear::Point2(m_origin[0] + pane[0] / m_zoom, m_origin[1] + pane[1] / m_zoom);
    }
    SessionTool* tool() const { return m_tool.get(); }
    // Ends the running tool first (committing it).
    bool start(std::unique_ptr<SessionTool> tool, StepLog& log, std::string& why);
    bool finish(bool abort, StepLog& log, std::string& why);
    // A left-button event: the handles first, then the tool.
    bool mouse(krUI::MouseEvent& event, const krLinear::Point2& canvas, StepLog& log, std::string& why);
    epCommonModel::CallInfo& call() { return *m_call; }
    CurveModelView& curves() { return *m_curves; }
    // Draws the handles where they are now: picking sees them there.
    void update();
    // The handle drawn at a point of the handles' view; null for none.
    epCommonModel::Manipulator* handleAt(const krLinear::Point2& pane);
    // The desktop's canvas widget: the text tool's input window lies on it
    // and takes the keyboard there; typed is called after each change the
    // window makes to the page. None headless.
    void setCanvas(QWidget* canvas, std::function<void()> typed)
    {
        m_canvas = canvas;
        m_typed = std::move(typed);
    }
    QWidget* canvas() const { return m_canvas; }
    void typed() const
    {
        if (m_typed)
            m_typed();
    }
    // The window's picture of the page drawn small while a live operation
    // runs: the item's output given at a level of halvings (rows from the
    // bottom, in that level's pixels) over the rest of the page at the
    // same level; a null item drops it, and the window shows the page at
    // full resolution again; a null item and a level below zero also let
    // the layers' levels go (the operation ended). False where the window
    // does not draw so (headless, or a page it cannot draw small).
    using ReducedShow = std::function<bool(const epIllustration::LayerGroupItem*, int, ilSmartImage*)>;
    void setReducedShow(ReducedShow show) { m_reducedShow = std::move(show); }
    bool showsReduced() const { return static_cast<bool>(m_reducedShow); }
    // A drop of a picture no longer shown (the canvas let it go once the
    // view was refined) drops nothing again.
    bool showReduced(const epIllustration::LayerGroupItem* item, int level, ilSmartImage* output)
    {
        if (!item && level >= 0 && !m_smallShown)
            return static_cast<bool>(m_reducedShow);
        const bool shown = m_reducedShow && m_reducedShow(item, level, output);
        m_smallShown = item && shown;
        return shown;
    }
    // Whether the tool's refresh follows a mouse event (a press, a motion
    // or a release), and whether the button is still down after it.
    bool refreshingMouse() const { return m_inMouse; }
    bool buttonDown() const { return m_hasLast; }

private:
    double m_zoom;
    krLinear::Point2 m_origin;
    int m_paneWidth = 1, m_paneHeight = 1;
    krGeom::Camera m_camera;
    std::unique_ptr<CurveModelView> m_curves;
    std::unique_ptr<CurveCallInfo> m_call;
    std::unique_ptr<SessionTool> m_tool;
    bool m_onHandle = false;
    krLinear::Point2 m_last{0.0, 0.0};
    bool m_hasLast = false;
    QWidget* m_canvas = nullptr;
    std::function<void()> m_typed;
    ReducedShow m_reducedShow;
    bool m_smallShown = false;
    bool m_inMouse = false;
};

// The driver's session tools by name; null with why for another name.
std::unique_ptr<SessionTool> makeSessionTool(const std::string& name, epIllustration::Illustration* document,
                                             epKernel::OccurrenceRoot* view, SessionHost& host, std::string& why);
bool isSessionToolName(const std::string& name);

// The fill tools' settings as scripts and panels give them: "fill-mode"
// solid, linear or radial; "tolerance" 0 to 255. False with why.
bool parseFillMode(const std::vector<std::string>& args, epIllustration::FillInfo::EGradientMode& mode,
                   std::string& why);
bool parseFillTolerance(const std::vector<std::string>& args, double& tolerance, std::string& why);

} // namespace krHost
