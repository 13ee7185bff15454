#include "AddIns/Illustration/SelectionManipulators/StraightenManip.h"

#include <cmath>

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

namespace {
constexpr int kCircleSegments = 32;
constexpr int kMinRadiusSpan = 1;
}  // namespace

KCurveStraightenManip::KCurveStraightenManip() = default;

KCurveStraightenManip::~KCurveStraightenManip() = default;

epKernel::OccurrenceRoot* KCurveStraightenManip::getOccurrenceRoot() const
{
    return m_tool ? m_tool->getOccurrenceRoot() : nullptr;
}

void KCurveStraightenManip::setContext(StraightenTool* tool)
{
    if (m_tool) {
        m_tool->endPointSignal.disconnect(this);
        m_tool->previewSignal.disconnect(this);
        m_tool->startPointSignal.disconnect(this);
        m_tool->gripLocationSignal.disconnect(this);
        m_tool->startedSignal.disconnect(this);
        m_tool->endedSignal.disconnect(this);
        m_tool->undoRedoSignal.disconnect(this);
    }
    m_tool = tool;
    if (!m_tool)
        return;
    m_tool->endPointSignal.connect(this, &KCurveStraightenManip::onEndPointModified);
    m_tool->previewSignal.connect(this, &KCurveStraightenManip::onPreviewChanged);
    m_tool->startPointSignal.connect(this, &KCurveStraightenManip::onStartPointModified);
    m_tool->gripLocationSignal.connect(this, &KCurveStraightenManip::onGripLocationModified);
    m_tool->startedSignal.connect(this, &KCurveStraightenManip::onContextStarted);
    m_tool->endedSignal.connect(this, &KCurveStraightenManip::onContextEnded);
    m_tool->undoRedoSignal.connect(this, &KCurveStraightenManip::onUndoRedo);
    if (m_tool->getOperation())
        m_tool->getOperation()->addManipulator(kr::Reference<epKernel::ManipulatorBase>(this));
}

void KCurveStraightenManip::onContextStarted()
{
    createManips();
}

void KCurveStraightenManip::onContextEnded()
{
    clearManips();
}

void KCurveStraightenManip::createManips()
{
    epKernel::OccurrenceRoot* root = getOccurrenceRoot();
    Manipulator* top = root ? dynamic_cast<Manipulator*>(root->getRootManip()) : nullptr;
    clearManips();
    // Nothing to hang the handles on: the gesture cannot start.
    if (!top)
        return;
    const int s = m_tool->getStartPoint(), e = m_tool->getEndPoint();
    const kr::vector<Point2>& line = m_tool->getPolyline();
    for (int id : {0, 1}) {
        (id == 0 ? m_beginSlider : m_endSlider) =
            startCurveSlider(this, root, line, id == 0 || s >= e ? s : e - 1, id, false,
                             &KCurveStraightenManip::onSliderIndexChanged, &KCurveStraightenManip::onSliderReleased);
    }
    m_checkMark = addHiddenCheckMark(this, top, &KCurveStraightenManip::onCheckMarkClicked);
    m_rangeLine = addRangeLine(top, line);
    m_grip = addHiddenGrip(this, top, &KCurveStraightenManip::onGripPositionChanged,
                           &KCurveStraightenManip::onGripReleased);
    const krUtil::Color red(1.0f, 0.0f, 0.0f, 1.0f);

    const krUtil::Color grey(0.5f, 0.5f, 0.5f, 1.0f), magenta(1.0f, 0.0f, 1.0f, 1.0f);
    for (bool begin : {true, false}) {
        kr::Reference<PolylineDrawManip> circle(
            new PolylineDrawManip(begin ? m_beginCirclePoints : m_endCirclePoints, 0, 0));
        circle->setColor(grey, red, magenta);
        circle->setVisible(false);
        circle->setHandleEvent(true);
        if (begin) {
            circle->dragSignal.connect(this, &KCurveStraightenManip::onBeginCircleChanged);
            circle->releaseSignal.connect(this, &KCurveStraightenManip::onBeginCircleReleased);
        } else {
            circle->dragSignal.connect(this, &KCurveStraightenManip::onEndCircleChanged);
            circle->releaseSignal.connect(this, &KCurveStraightenManip::onEndCircleReleased);
        }
        top->addChild(circle);
        (begin ? m_beginCircle : m_endCircle) = circle.get();
    }
}

void KCurveStraightenManip::clearManips()
{
    auto drop = [this](auto*& handle) {
        if (handle)
            endCurveEditHandle(getOccurrenceRoot(), handle);
        handle = nullptr;
    };
    drop(m_beginSlider);
    drop(m_endSlider);
    drop(m_checkMark);
    drop(m_rangeLine);
    drop(m_grip);
    drop(m_beginCircle);
    drop(m_endCircle);
}

void KCurveStraightenManip::computeCirclePnts(const Point2& center, double radius, kr::vector<Point2>& points) const
{
    points.clear();
    for (int i = 0; i < kCircleSegments; ++i) {
        const double a = 2.0 * M_PI * i / kCircleSegments;
        points.append(Point2(center[0] + radius * std::cos(a), center[1] + radius * std::sin(a)));
    }
    points.append(Point2(points[0]));
}

void KCurveStraightenManip::updateCircle(bool begin)
{
    kr::vector<Point2>& points = begin ? m_beginCirclePoints : m_endCirclePoints;
    if (begin)
        computeCirclePnts(m_tool->getStartCircleCenter(), m_tool->getBeginRadius(), points);
    else
        computeCirclePnts(m_tool->getEndCircleCenter(), m_tool->getEndRadius(), points);
    // The handle draws a copy: hand it the new list.
    if (PolylineDrawManip* circle = begin ? m_beginCircle : m_endCircle)
        circle->setPoints(points);
}

Point KCurveStraightenManip::previewPoint(int index) const
{
    return previewPointAt(m_tool->getPreview(), index);
}

Point KCurveStraightenManip::besidePreview() const
{
    return besidePreviewMiddle(m_tool->getPreview());
}

void KCurveStraightenManip::setRangeFromTool()
{
    if (!m_rangeLine)
        return;
    if (m_rangeLine->getCurve2D().size() == m_tool->getPolyline().size())
        m_rangeLine->setRange(m_tool->getStartPoint() - m_tool->getHeaderNumTrimPnts() + 1,
                              m_tool->getEndPoint() + m_tool->getTailNumTrimPnts());
    m_rangeLine->setModified();
}

void KCurveStraightenManip::onStartPointModified()
{
    if (m_beginSlider) {
        m_beginSlider->setPosID(m_tool->getStartPoint());
        m_beginSlider->setVisible(true);
    }
    updateCircle(true);
}

void KCurveStraightenManip::onEndPointModified(bool startChanged)
{
    if (startChanged) {
        if (m_beginSlider)
            m_beginSlider->setPosID(m_tool->getStartPoint());
        updateCircle(true);
    }
    m_tool->compute();
    if (m_rangeLine)
        m_rangeLine->setModified();
    if (m_endSlider) {
        m_endSlider->setPosID(m_tool->getEndPoint() - 1);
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
    for (PolylineDrawManip* c : {m_beginCircle, m_endCircle})
        if (c)
            c->setVisible(true);
    updateCircle(false);
}

void KCurveStraightenManip::onSliderIndexChanged(SliderHandle* slider, int i)
{
    const int s = m_tool->getStartPoint(), e = m_tool->getEndPoint();
    if (slider == m_beginSlider) {
        if (i >= e - 6)
            return;
        m_tool->startPointSignal.disconnect(this);
        m_tool->setStartPoint(i);
        m_tool->startPointSignal.connect(this, &KCurveStraightenManip::onStartPointModified);
        updateCircle(true);
    } else if (slider == m_endSlider) {
        if (i <= s + 5)
            return;
        m_tool->endPointSignal.disconnect(this);
        m_tool->setEndPoint(i);
        m_tool->endPointSignal.connect(this, &KCurveStraightenManip::onEndPointModified);
        updateCircle(false);
    }
    slider->setPosID(i);
    m_tool->compute();
    if (m_rangeLine)
        m_rangeLine->setModified();
}

void KCurveStraightenManip::onSliderReleased(SliderHandle*)
{
    m_tool->apply("EditKSliderManip");
}

void KCurveStraightenManip::onGripPositionChanged(KCurveGripManip* grip, const Point& p, CallInfo&, krUI::MouseEvent&)
{
    grip->setPosition(p);
    m_tool->setGripPosition(p);
    const int g = m_tool->getGripLocation();
    if (g == 0)
        updateCircle(true);
    else if (g == 2)
        updateCircle(false);
    m_tool->compute();
}

void KCurveStraightenManip::onGripReleased(KCurveGripManip*, CallInfo&, krUI::MouseEvent&)
{
    m_tool->apply("EditKGripManip");
}

void KCurveStraightenManip::radiusDragged(bool begin, const Point& p)
{
    const kr::vector<Point2>& line = m_tool->getPolyline();
    const int index = begin ? m_tool->getStartPoint() : m_tool->getEndPoint() - 1;
    if (index < 0 || index >= line.size())
        return;
    const double r = std::hypot(p[0] - line[index][0], p[1] - line[index][1]);
    if (!m_tool->isValidRadius(index, r, kMinRadiusSpan))
        return;
    if (begin)
        m_tool->setBeginRadius(r);
    else
        m_tool->setEndRadius(r);
    updateCircle(begin);
    m_tool->compute();
}

void KCurveStraightenManip::onBeginCircleChanged(PolylineDrawManip*, const Point& p)
{
    radiusDragged(true, p);
}

void KCurveStraightenManip::onEndCircleChanged(PolylineDrawManip*, const Point& p)
{
    radiusDragged(false, p);
}

void KCurveStraightenManip::onBeginCircleReleased(PolylineDrawManip*, const Point&)
{
    m_tool->apply("BeginCircleReleased");
}

void KCurveStraightenManip::onEndCircleReleased(PolylineDrawManip*, const Point&)
{
    m_tool->apply("EndCircleReleased");
}

void KCurveStraightenManip::onCheckMarkClicked(CheckMarkManip*, bool pressed)
{
    if (pressed)
        return;
    kr::Reference<KCurveStraightenManip> self(this);
    epKernel::OccurrenceRoot* root = getOccurrenceRoot();
    m_tool->updateCurve();
    m_tool->endTool();
    m_tool->startTool(root);
    m_tool->setHasEffectiveOperation(false, true);
}

void KCurveStraightenManip::onPreviewChanged()
{
    if (!m_grip)
        return;
    if (m_checkMark && m_tool->getPreview().size() > 0) {
        m_checkMark->setPosition(besidePreview());
        m_tool->updateCurve();
    }
    if (!m_tool->isGripPositionChanged()) {
        const int n = m_tool->getPreview().size();
        const int g = m_tool->getGripLocation();
        m_grip->setPosition(previewPoint(g == 0 ? 0 : g == 2 ? n - 1 : n / 2));
    }
    setRangeFromTool();
}

void KCurveStraightenManip::onGripLocationModified()
{
    const int g = m_tool->getGripLocation();
    if (m_beginSlider)
        m_beginSlider->setVisible(g != 0);
    if (m_endSlider)
        m_endSlider->setVisible(g != 2);
    if (!m_grip)
        return;
    const int n = m_tool->getPreview().size();
    const int middle = (m_tool->getEndPoint() - m_tool->getStartPoint()) / 2;
    m_grip->setPosition(previewPoint(g == 1 ? middle : g == 0 ? 0 : n - 1));
}

void KCurveStraightenManip::onUndoRedo()
{
    if (m_tool->getStartPoint() < 0) {
        clearManips();
        createManips();
        return;
    }
    m_tool->compute();
    clearManips();
    createManips();
    if (m_beginSlider) {
        m_beginSlider->setPosID(m_tool->getStartPoint());
        m_beginSlider->setVisible(true);
    }
    updateCircle(true);
    if (m_beginCircle)
        m_beginCircle->setVisible(true);
    if (m_tool->getEndPoint() < 0)
        return;
    if (m_endSlider) {
        m_endSlider->setPosID(m_tool->getEndPoint() - 1);
        m_endSlider->setVisible(true);
    }
    updateCircle(false);
    if (m_endCircle)
        m_endCircle->setVisible(true);
    if (m_grip) {
        if (m_tool->isGripPositionChanged()) {
            m_grip->setPosition(m_tool->getGripPosition());
            m_tool->compute();
        } else {
            m_grip->setPosition(previewPoint(m_tool->getPreview().size() / 2));
        }
        m_grip->setVisible(true);
    }
    setRangeFromTool();
    if (m_checkMark) {
        m_checkMark->setPosition(besidePreview());
        m_checkMark->setVisible(true);
    }
}

}  // namespace epIllustration
