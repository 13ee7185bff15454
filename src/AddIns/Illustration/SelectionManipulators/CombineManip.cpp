/*
 * Puts the combine tool's handles on the canvas and turns their drags and clicks into calls on the
 * tool. setContext subscribes to the tool's signals: the start signal builds the handles, and the
 * two point signals fill, place and show them. Handle events write an index, a direction or a grip
 * position to the tool, call recompute and read the preview back to reposition the handles. The
 * curve data stays in the tool; this class keeps plain pointers, null while a handle is absent. A
 * finished drag or flip ends with apply under its own step name.
 */
#include "AddIns/Illustration/SelectionManipulators/CombineManip.h"

#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/SelectionManipulators/CurveEditSupport.h"
#include "AddIns/Illustration/SelectionManipulators/CurveEditTools.h"
#include "AddIns/Illustration/VectorUtilities/KCurveContextUtil.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/DataModel/Occurrence.h"
#include "inputkinds/InputEvents.h"

using namespace epCommonModel;
using krLinear::Point;
using krLinear::Point2;

namespace epIllustration {

namespace {
// Added at the start join and subtracted at the end join, which keeps the two flip buttons apart
// even where the joins meet: with both at (100, 50) they stand at (120, 70) and (80, 30).
const krLinear::Vector kFlipOffset(20.0, 20.0, 0.0);
}

KCurveCombineManip::KCurveCombineManip() = default;

KCurveCombineManip::~KCurveCombineManip() = default;

epKernel::OccurrenceRoot* KCurveCombineManip::getOccurrenceRoot() const
{
    return m_context ? m_context->getOccurrenceRoot() : nullptr;
}

// The old tool is unsubscribed before the pointer is replaced, because afterwards it can't be
// reached and its signals would still call this object. A null tool only unsubscribes.
void KCurveCombineManip::setContext(CombineTool* tool)
{
    if (m_context) {
        m_context->startPointSignal.disconnect(this);
        m_context->endPointSignal.disconnect(this);
        m_context->previewSignal.disconnect(this);
        m_context->startedSignal.disconnect(this);
        m_context->endedSignal.disconnect(this);
        m_context->undoRedoSignal.disconnect(this);
    }
    m_context = tool;
    if (!m_context)
        return;
    m_context->startPointSignal.connect(this, &KCurveCombineManip::onStartPointModified);
    m_context->endPointSignal.connect(this, &KCurveCombineManip::onEndPointModified);
    m_context->previewSignal.connect(this, &KCurveCombineManip::onPreviewChanged);
    m_context->startedSignal.connect(this, &KCurveCombineManip::onContextStarted);
    m_context->endedSignal.connect(this, &KCurveCombineManip::onContextEnded);
    m_context->undoRedoSignal.connect(this, &KCurveCombineManip::onUndoRedo);
    if (m_context->getOperation())
        m_context->getOperation()->addManipulator(kr::Reference<epKernel::ManipulatorBase>(this));
}

void KCurveCombineManip::onContextStarted()
{
    createManips();
}

void KCurveCombineManip::onContextEnded()
{
    clearManips();
}

// Overwrites the handle pointers without ending what they held, so clearManips has to run before a
// repeated call, as it does in onUndoRedo. Sliders, grip, check mark and flip buttons start
// hidden.
void KCurveCombineManip::createManips()
{
    epKernel::OccurrenceRoot* root = getOccurrenceRoot();
    Manipulator* top = root ? dynamic_cast<Manipulator*>(root->getRootManip()) : nullptr;
    // No tree to hang the handles on: nothing is built.
    if (!top)
        return;
    const krUtil::Color red(1.0f, 0.0f, 0.0f, 0.8f);
    auto overlay = [&](const kr::vector<Point2>& points, float width) {
        kr::Reference<PolylineDrawManip> draw(new PolylineDrawManip(points, 0, 0));
        draw->setColor(red, red, red);
        // A width of 0 leaves the line's default, so only the preview overlay gets an explicit
        // width.
        if (width > 0.0f)
            draw->setLineWidth(width);
        top->addChild(draw);
        return draw.get();
    };
    m_previewDraw = overlay(m_context->getPreview(), 2.0f);
    m_startCurveDraw = overlay(m_context->getStartPolyline(), 0.0f);
    m_endCurveDraw = overlay(m_context->getEndPolyline(), 0.0f);
    // The sliders start without points; onStartPointModified and onEndPointModified supply the
    // polylines once a point is chosen. A slot stays null when no slider is installed.
    for (SliderHandle** slot : {&m_startSlider, &m_endSlider}) {
        *slot = startCurveSlider(this, root, kr::vector<Point2>(), 0, 0, false, &KCurveCombineManip::onSliderIndexChanged,
                                 &KCurveCombineManip::onSliderReleased);
    }
    m_grip = addHiddenGrip(this, top, &KCurveCombineManip::gripDragSlot, &KCurveCombineManip::onGripReleased);
    m_checkMark = addHiddenCheckMark(this, top, &KCurveCombineManip::onCheckMarkClicked);
    for (bool start : {true, false}) {
        FlipHandle* flip = makeCurveFlip();
        if (!flip)
            continue;
        // Holds the button while start attaches it to the root, since the member set below is only
        // a plain pointer.
        kr::Reference<FlipHandle> keep(flip);
        flip->setVisible(false);
        flip->start(root);
        if (start)
            flip->clickedSignal.connect(this, &KCurveCombineManip::onStartFlipClicked);
        else
            flip->clickedSignal.connect(this, &KCurveCombineManip::onEndFlipClicked);
        (start ? m_startFlip : m_endFlip) = flip;
    }
}

void KCurveCombineManip::clearManips()
{
    epKernel::OccurrenceRoot* root = getOccurrenceRoot();
    // Takes the pointer by reference, so the member itself becomes null and a second clearManips
    // finds nothing to end.
    auto drop = [root](auto*& handle) {
        if (handle)
            endCurveEditHandle(root, handle);
        handle = nullptr;
    };
    drop(m_previewDraw);
    // Comes after the preview overlay is dropped: should the tool raise previewSignal here,
    // onPreviewChanged finds a null overlay and returns.
    if (m_context)
        m_context->clearPreview();
    drop(m_startCurveDraw);
    drop(m_endCurveDraw);
    drop(m_startSlider);
    drop(m_endSlider);
    drop(m_checkMark);
    drop(m_grip);
    drop(m_startFlip);
    drop(m_endFlip);
}

Point KCurveCombineManip::polylinePoint(bool start, int index) const
{
    return previewPointAt(start ? m_context->getStartPolyline() : m_context->getEndPolyline(), index);
}

// The two flags are outputs that updateCurveProxy requires, and their values are dropped. With
// useGrip false, a grip moved earlier does not shape the result.
void KCurveCombineManip::recompute(bool useGrip)
{
    bool startFlipped = false, endFlipped = false;
    m_context->updateCurveProxy(startFlipped, endFlipped, useGrip);
}

void KCurveCombineManip::placeGripAndCheckMark()
{
    const kr::vector<Point2>& preview = m_context->getPreview();
    if (preview.size() == 0)
        return;
    // Integer halving picks the middle: index 2 for five points, and also 2 for four. An empty
    // preview leaves both handles where they were.
    if (m_grip)
        m_grip->setPosition(previewPointAt(preview, preview.size() / 2));
    if (m_checkMark)
        m_checkMark->setPosition(besidePreviewMiddle(preview));
}

void KCurveCombineManip::onStartPointModified()
{
    if (!m_startSlider)
        return;
    // The points go in before the index, which counts into the new polyline.
    m_startSlider->setPntCurve(m_context->getStartPolyline());
    m_startSlider->setPosID(m_context->getStartIndex());
    m_startSlider->setVisible(true);
}

void KCurveCombineManip::onEndPointModified()
{
    const int s = m_context->getStartIndex(), e = m_context->getEndIndex();
    if (m_previewDraw)
        m_previewDraw->setVisible(false);
    for (PolylineDrawManip* d : {m_startCurveDraw, m_endCurveDraw})
        if (d) {
            d->setPoints(d == m_startCurveDraw ? m_context->getStartPolyline() : m_context->getEndPolyline());
            d->setModified();
        }
    // The bridge between the newly chosen ends is computed without the grip, and it must exist
    // before the grip and check mark are placed on it below.
    recompute(false);
    if (m_endSlider) {
        m_endSlider->setPntCurve(m_context->getEndPolyline());
        m_endSlider->setPosID(e);
        m_endSlider->setVisible(true);
    }
    placeGripAndCheckMark();
    // Without preview points there is no middle to stand on, so the grip stays hidden, as does the
    // check mark.
    if (m_grip && m_context->getPreview().size() > 0)
        m_grip->setVisible(true);
    if (m_checkMark && m_context->getPreview().size() > 0)
        m_checkMark->setVisible(true);
    if (m_startFlip) {
        m_startFlip->setVisible(true);
        m_startFlip->setPosition(polylinePoint(true, s) + kFlipOffset);
    }
    if (m_endFlip) {
        m_endFlip->setVisible(true);
        m_endFlip->setPosition(polylinePoint(false, e) - kFlipOffset);
    }
}

void KCurveCombineManip::onPreviewChanged()
{
    if (!m_previewDraw)
        return;
    m_previewDraw->setPoints(m_context->getPreview());
    m_previewDraw->setModified();
}

void KCurveCombineManip::onSliderIndexChanged(SliderHandle* slider, int i)
{
    if (slider == m_startSlider) {
        m_context->setStartIndex(i);
        if (m_startFlip && m_context->getPreview().size() > 0)
            m_startFlip->setPosition(polylinePoint(true, i) + kFlipOffset);
    } else if (slider == m_endSlider) {
        m_context->setEndIndex(i);
        if (m_endFlip)
            m_endFlip->setPosition(polylinePoint(false, i) - kFlipOffset);
    }
    // The slider has no zone tool, so it only reports the index it was dragged to and does not
    // move until told to here.
    slider->setPosID(i);
    // A visible end slider means that both ends are chosen. Before that there is nothing to join,
    // and the preview is cleared instead.
    if (m_endSlider && m_endSlider->isVisible()) {
        recompute(true);
        // A grip the user has moved keeps its place, and the check mark stays with it.
        if (!m_context->isGripPositionChanged())
            placeGripAndCheckMark();
    } else {
        m_context->clearPreview();
    }
}

// Dragging only recomputes; the change is applied once, when the slider is let go.
void KCurveCombineManip::onSliderReleased(SliderHandle*)
{
    m_context->apply("EditKSliderManip");
}

// Adapts the signal's references to pointers, so that onUndoRedo can call the same handler with no
// event at hand.
void KCurveCombineManip::gripDragSlot(KCurveGripManip* grip, const Point& p, CallInfo& call, krUI::MouseEvent& event)
{
    onGripPositionChanged(grip, p, &call, &event);
}

void KCurveCombineManip::onGripPositionChanged(KCurveGripManip*, const Point& p, CallInfo*, krUI::PositionEvent*)
{
    if (!m_grip)
        return;
    m_grip->setPosition(p);
    // Must precede recompute(true), which reads the grip position from the tool.
    m_context->setGripPosition(p);
    recompute(true);
    // Uses the offset besidePreviewMiddle adds, but from the dragged grip instead of the preview's
    // middle.
    if (m_checkMark)
        m_checkMark->setPosition(p + KCurveContextUtil::calculateOffset(m_context->getPreview(), -1, -1));
}

void KCurveCombineManip::onGripReleased(KCurveGripManip*, CallInfo&, krUI::MouseEvent&)
{
    m_context->apply("EditKGripManip");
}

void KCurveCombineManip::onStartFlipClicked(FlipHandle*, bool pressed)
{
    // The button reports true at the press and false at the release, so one click toggles the
    // direction once, at the release.
    if (pressed)
        return;
    m_context->setStartDirFlipped(!m_context->isStartDirFlipped());
    recompute(true);
    if (!m_context->isGripPositionChanged())
        placeGripAndCheckMark();
    m_context->apply("StartFlipClicked");
}

void KCurveCombineManip::onEndFlipClicked(FlipHandle*, bool pressed)
{
    if (pressed)
        return;
    m_context->setEndDirFlipped(!m_context->isEndDirFlipped());
    recompute(true);
    if (!m_context->isGripPositionChanged())
        placeGripAndCheckMark();
    m_context->apply("EndFlipClicked");
}

void KCurveCombineManip::onCheckMarkClicked(CheckMarkManip*, bool pressed)
{
    if (pressed)
        return;
    // Keeps this object alive through the restart, during which the operation may let go of its
    // manipulators.
    kr::Reference<KCurveCombineManip> self(this);
    // Fetched before the tool ends, because startTool needs the same root afterwards.
    epKernel::OccurrenceRoot* root = getOccurrenceRoot();
    m_context->endTool();
    m_context->startTool(root);
    m_context->setHasEffectiveOperation(false, true);
}

// Indexes and proxies are read first, since clearing and setting points can change the tool's
// state. The rebuilt sliders are empty and hidden, so the points are set again from the saved
// indexes, the end only when there is an end proxy.
void KCurveCombineManip::onUndoRedo()
{
    const int s = m_context->getStartIndex(), e = m_context->getEndIndex();
    KCurveOperator* startProxy = m_context->getStartProxyCurve();
    KCurveOperator* endProxy = m_context->getEndProxyCurve();
    clearManips();
    createManips();
    if (m_context->getStartCurve()) {
        const Point a = polylinePoint(true, s);
        m_context->setStartPoint(Point2(a[0], a[1]), startProxy);
        if (endProxy) {
            const Point b = polylinePoint(false, e);
            m_context->setEndPoint(Point2(b[0], b[1]), endProxy);
        }
    }
    m_context->clearPreview();
    if (m_previewDraw) {
        m_previewDraw->setPoints(m_context->getPreview());
        m_previewDraw->setModified();
    }
    // A restored grip at the origin counts as none.
    const Point g = m_context->getGripPosition();
    // The handler ignores its call and event arguments, so null is fine. It stores the restored
    // position and recomputes the joined curve through it.
    if (endProxy && m_grip && m_grip->getPosition() != g && g != Point(0.0, 0.0, 0.0))
        onGripPositionChanged(m_grip, g, nullptr, nullptr);
}

}  // namespace epIllustration
