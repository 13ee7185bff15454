/*
 * Shows the fair tool's working range on the canvas and lets the user change it with two sliders
 * and a grip. The tool's signals drive the life of the handles: they are built at its start, shown
 * as the range's ends are set, rebuilt after undo or redo and dropped at its end. A drag writes to
 * the tool and then calls computeContextPreview, and the handles are placed from the resulting
 * preview. The range is half open throughout, so the end slider stands one index before the tool's
 * end point.
 */
#include "AddIns/Illustration/SelectionManipulators/FairManip.h"

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/SelectionManipulators/CurveEditSupport.h"
#include "AddIns/Illustration/SelectionManipulators/CurveEditTools.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/DataModel/Occurrence.h"
#include "inputkinds/InputEvents.h"

using namespace epCommonModel;
using krLinear::Point;
using krLinear::Point2;

namespace epIllustration {

KCurveFairManip::KCurveFairManip() = default;

KCurveFairManip::~KCurveFairManip()
{
    // Any handle still present is ended through the tool's root, so the tool must outlive this
    // object or be detached with setContext(nullptr) after the handles are cleared.
    clearManips();
}

epKernel::OccurrenceRoot* KCurveFairManip::getOccurrenceRoot() const
{
    return m_tool ? m_tool->getOccurrenceRoot() : nullptr;
}

// Disconnects from the previous tool while it can still be reached; otherwise its signals would go
// on calling this object. Passing null just detaches.
void KCurveFairManip::setContext(FairTool* tool)
{
    if (m_tool) {
        m_tool->startedSignal.disconnect(this);
        m_tool->endedSignal.disconnect(this);
        m_tool->undoRedoSignal.disconnect(this);
        m_tool->gripLocationSignal.disconnect(this);
        m_tool->startPointSignal.disconnect(this);
        m_tool->endPointSignal.disconnect(this);
        m_tool->previewSignal.disconnect(this);
    }
    m_tool = tool;
    if (!m_tool)
        return;
    m_tool->startedSignal.connect(this, &KCurveFairManip::onContextStarted);
    m_tool->endedSignal.connect(this, &KCurveFairManip::onContextEnded);
    m_tool->undoRedoSignal.connect(this, &KCurveFairManip::onUndoRedo);
    m_tool->gripLocationSignal.connect(this, &KCurveFairManip::onGripLoctionChanged);
    m_tool->startPointSignal.connect(this, &KCurveFairManip::onStartPointChanged);
    m_tool->endPointSignal.connect(this, &KCurveFairManip::onEndPointChanged);
    m_tool->previewSignal.connect(this, &KCurveFairManip::onPreviewChanged);
    if (m_tool->getOperation())
        m_tool->getOperation()->addManipulator(kr::Reference<epKernel::ManipulatorBase>(this));
}

void KCurveFairManip::onContextStarted()
{
    createManips();
}

void KCurveFairManip::onContextEnded()
{
    clearManips();
}

void KCurveFairManip::createManips()
{
    // Makes a repeated call harmless: handles from an earlier start are ended before their
    // pointers are overwritten.
    clearManips();
    epKernel::OccurrenceRoot* root = getOccurrenceRoot();
    Manipulator* top = root ? dynamic_cast<Manipulator*>(root->getRootManip()) : nullptr;
    if (!top)
        return;
    const kr::vector<Point2>& line = m_tool->getPolyline();
    const int s = m_tool->getStartPoint(), e = m_tool->getEndPoint();
    // The end slider takes e - 1: a range of 10 to 25 puts the sliders at 10 and 24. While the end
    // is unset or not past the start, both take the start index.
    for (int id : {0, 1}) {
        (id == 0 ? m_startSlider : m_endSlider) =
            startCurveSlider(this, root, line, id == 0 || e <= s ? s : e - 1, id, false,
                             &KCurveFairManip::onSliderIndexChanged, &KCurveFairManip::onSliderReleased);
    }
    m_checkMark = addHiddenCheckMark(this, top, &KCurveFairManip::onCheckMarkClicked);
    m_curveDraw = addRangeLine(top, line);
    m_grip = addHiddenGrip(this, top, &KCurveFairManip::onGripPositionChanged, &KCurveFairManip::onGripReleased);

    KCurveOperator* op = m_tool->getOperator();
    const Polyline2d* tess = op ? op->getTess() : nullptr;
    if (tess && tess->getNumVertices() > 0) {
        const int g = m_tool->getGripLocation();
        // For a range of 10 to 25 the middle location gives 17 and the end location 24. The clamp
        // below also turns the -1 of an unset range into 0.
        int index = g == 0 ? 0 : g == 2 ? e - 1 : (s + e) / 2;
        index = std::max(0, std::min(index, tess->getNumVertices() - 1));
        Point2 p(0.0, 0.0);
        krLinear::Vector2Flt direction;
        // The call fills both outputs; only the point is used.
        tess->getVertexDirection(index, p, direction);
        m_grip->setPosition(Point(p[0], p[1], 0.0));
    }
}

void KCurveFairManip::clearManips()
{
    auto drop = [this](auto*& handle) {
        if (handle)
            endCurveEditHandle(getOccurrenceRoot(), handle);
        handle = nullptr;
    };
    drop(m_startSlider);
    drop(m_endSlider);
    drop(m_checkMark);
    drop(m_curveDraw);
    drop(m_grip);
}

Point KCurveFairManip::previewPoint(int index) const
{
    return previewPointAt(m_tool->getPreview(), index);
}

Point KCurveFairManip::besidePreview() const
{
    return besidePreviewMiddle(m_tool->getPreview());
}

void KCurveFairManip::placeGripByLocation()
{
    if (!m_grip)
        return;
    const int n = m_tool->getPreview().size();
    const int g = m_tool->getGripLocation();
    // With nine preview points the three locations give 0, 4 and 8. An empty preview yields -1 at
    // the end location, and previewPointAt answers with the origin.
    m_grip->setPosition(previewPoint(g == 0 ? 0 : g == 1 ? n / 2 : n - 1));
}

// The one place that calls the tool's compute, so drags, range changes and undo follow the same
// grip rule. Without a usable grip the point passed is just a filler.
void KCurveFairManip::computeContextPreview()
{
    // A moved grip shapes the result only from the middle.
    if (m_grip && m_tool->isGripPositionChanged() && m_tool->getGripLocation() == 1)
        m_tool->compute(true, m_tool->getGripPosition());
    else
        m_tool->compute(false, Point(0.0, 0.0, 0.0));
}

void KCurveFairManip::onSliderIndexChanged(SliderHandle* slider, int i)
{
    const int s = m_tool->getStartPoint(), e = m_tool->getEndPoint();
    if (slider == m_startSlider) {
        // Keeps at least seven points in the range: with the end at 30 the last start accepted is
        // 23. A refused slider stays put, since it moves only through setPosID.
        if (i >= e - 6)
            return;
        // Disconnected during the call so that this change does not come back through
        // onStartPointChanged.
        m_tool->startPointSignal.disconnect(this);
        m_tool->setStartPoint(i);
        m_tool->startPointSignal.connect(this, &KCurveFairManip::onStartPointChanged);
    } else if (slider == m_endSlider) {
        // The same seven-point minimum from the other side: with the start at 10 the first index
        // accepted is 16, which is stored as end 17.
        if (i <= s + 5)
            return;
        // Left connected, onEndPointChanged would run in mid-drag, computing a second time and
        // pulling the grip to the preview's middle.
        m_tool->endPointSignal.disconnect(this);
        m_tool->setEndPoint(i + 1);
        m_tool->endPointSignal.connect(this, &KCurveFairManip::onEndPointChanged);
    }
    slider->setPosID(i);
    computeContextPreview();
    if (m_curveDraw)
        m_curveDraw->setModified();
}

void KCurveFairManip::onSliderReleased(SliderHandle*)
{
    m_tool->apply("EditKSliderManip");
}

void KCurveFairManip::onGripLoctionChanged()
{
    const int g = m_tool->getGripLocation();
    // The slider at the end where the grip sits is hidden; with the grip in the middle both show.
    if (m_startSlider)
        m_startSlider->setVisible(g != 0);
    if (m_endSlider)
        m_endSlider->setVisible(g != 2);
    placeGripByLocation();
}

void KCurveFairManip::onStartPointChanged()
{
    if (!m_startSlider)
        return;
    m_startSlider->setPosID(m_tool->getStartPoint());
    m_startSlider->setVisible(true);
}

void KCurveFairManip::onEndPointChanged(bool swapped)
{
    // Runs first because the grip and check mark below are placed from the fresh preview.
    computeContextPreview();
    const int s = m_tool->getStartPoint(), e = m_tool->getEndPoint();
    // An exchange of start and end moves the start as well, so its slider has to follow.
    if (swapped && m_startSlider)
        m_startSlider->setPosID(s);
    if (m_curveDraw)
        m_curveDraw->setModified();
    if (m_endSlider) {
        m_endSlider->setPosID(e - 1);
        m_endSlider->setVisible(true);
    }
    if (m_grip) {
        m_grip->setPosition(previewPoint(m_tool->getPreview().size() / 2));
        m_grip->setVisible(true);
    }
    if (m_checkMark) {
        m_checkMark->setPosition(besidePreview());
        m_checkMark->setVisible(true);
    }
}

void KCurveFairManip::onPreviewChanged()
{
    if (!m_checkMark || m_tool->getPreview().size() == 0)
        return;
    m_checkMark->setPosition(besidePreview());
    if (m_curveDraw) {
        // The red line holds the whole polyline; the range limits it to the part being smoothed.
        m_curveDraw->setRange(m_tool->getStartPoint(), m_tool->getEndPoint());
        m_curveDraw->setModified();
    }
    m_tool->updateCurve();
    // A grip the user has moved is left alone, or it would jump away during its own drag.
    if (!m_tool->isGripPositionChanged())
        placeGripByLocation();
}

void KCurveFairManip::onGripPositionChanged(KCurveGripManip* grip, const Point& p, CallInfo&, krUI::MouseEvent&)
{
    grip->setPosition(p);
    // Stored before computing, since computeContextPreview reads the position back from the tool.
    m_tool->setGripPosition(p);
    computeContextPreview();
}

void KCurveFairManip::onGripReleased(KCurveGripManip*, CallInfo&, krUI::MouseEvent&)
{
    m_tool->apply("EditKGripManip");
}

void KCurveFairManip::onCheckMarkClicked(CheckMarkManip*, bool pressed)
{
    if (pressed)
        return;
    // Ending the tool may release the operation's reference to this object, which is still needed
    // for the lines below.
    kr::Reference<KCurveFairManip> self(this);
    epKernel::OccurrenceRoot* root = getOccurrenceRoot();
    if (m_curveDraw)
        endCurveEditHandle(root, m_curveDraw);
    // Cleared at once so that a later clearManips does not end the line a second time.
    m_curveDraw = nullptr;
    // The result is written to the curve and its proxy while the tool is still running; only then
    // is it ended and started afresh on the same root.
    m_tool->updateCurve();
    m_tool->updateCurveProxy();
    m_tool->endTool();
    m_tool->startTool(root);
    m_tool->setHasEffectiveOperation(false, true);
}

void KCurveFairManip::onUndoRedo()
{
    const int s = m_tool->getStartPoint(), e = m_tool->getEndPoint();
    // No start is chosen, so the new handles stay hidden.
    if (s < 0) {
        clearManips();
        createManips();
        return;
    }
    // Done before the old handles go, because computeContextPreview disregards a moved grip once
    // m_grip is null.
    computeContextPreview();
    clearManips();
    createManips();
    if (m_startSlider) {
        m_startSlider->setPosID(s);
        m_startSlider->setVisible(true);
    }
    // Only the start is chosen: its slider shows, and the other handles stay hidden.
    if (e < 0)
        return;
    if (m_endSlider) {
        m_endSlider->setPosID(e - 1);
        m_endSlider->setVisible(true);
    }
    if (m_grip) {
        // A moved grip returns to the position the tool kept and the preview is computed again
        // with it; otherwise the grip goes to the preview's middle.
        if (m_tool->isGripPositionChanged()) {
            m_grip->setPosition(m_tool->getGripPosition());
            computeContextPreview();
        } else {
            m_grip->setPosition(previewPoint(m_tool->getPreview().size() / 2));
        }
        m_grip->setVisible(true);
    }
    if (m_curveDraw) {
        // The rebuilt line covers the whole polyline again, so its range has to be set anew.
        m_curveDraw->setRange(s, e);
        m_curveDraw->setModified();
    }
    if (m_checkMark) {
        m_checkMark->setPosition(besidePreview());
        m_checkMark->setVisible(true);
    }
}

}  // namespace epIllustration
