/*
 * Draws and runs the handles of the pen tool's current curve: grips on the curve, a button that
 * cycles shapes, a dial for the smoothness and a preview line. Each handle signals the receiver,
 * which passes user input on to the tool. The tool changes the curve and raises curveUpdated, and
 * onCurveUpdated then places the handles anew. That loop runs inside the user's drag, so code
 * reached from onCurveUpdated must not destroy the handle being dragged. The context has to be set
 * before start, which builds no handles without it.
 */
#include "AddIns/Illustration/CurveTools/KCurveILStrokeManip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "AddIns/Illustration/CurveTools/KCurveILStrokeContext.h"
#include "AddIns/Illustration/CurveTools/UserPreferences.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/Set.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Support/Resources.h"
#include "StrokeFitting/DmeUtil.h"

namespace epIllustration {

using epCommonModel::CheckMarkManip;
using epCommonModel::KCurveGripManip;
using epCommonModel::PolylineDrawManip;
using krLinear::Point;
using krLinear::Point2;

namespace {

const char* const kResourceGroup = "ui|epIllustration|KCurveEdit";

kr::vector<Point2> tessellationOf(const KCurveILStrokeContext* tool)
{
    kr::vector<Point2> v;
    const epCommonModel::KCurveOperator* op = tool ? tool->getOperator() : nullptr;
    if (const epCommonModel::Polyline2d* line = op ? op->getTess() : nullptr)
        line->getVertices(v);
    return v;
}

// The unit vector from b to a scaled to the length; zero when they meet.
krLinear::Vector2 awayFrom(const Point2& a, const Point2& b, double length)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1];
    const double l = std::hypot(dx, dy);
    // Points that meet have no direction; the zero vector avoids a division by zero and leaves the
    // handle on the curve's end.
    return l > 0 ? krLinear::Vector2(dx / l * length, dy / l * length) : krLinear::Vector2(0, 0);
}

double gapBetween(const Point2& a, const Point2& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

}  // namespace

// The receiver's owner is set here, before start connects any signal to it.
KCurveILStrokeManip::KCurveILStrokeManip() { m_receiver.owner = this; }

KCurveILStrokeManip::~KCurveILStrokeManip() = default;

void KCurveILStrokeManip::setContext(KCurveILStrokeContext* tool)
{
    // Stored before the manipulator is added, so the tool is known if adding it leads straight to
    // start.
    m_context = tool;
    if (tool)
        tool->addManipulator(kr::Reference<epKernel::ManipulatorBase>(this));
}

void KCurveILStrokeManip::setNumGrips(int count)
{
    if (count == m_numGrips)
        return;
    m_numGrips = count;
    recreateGrips();
}

bool KCurveILStrokeManip::isOperReady() const
{
    return m_context && m_context->getOperator() && m_context->getOperator()->getTess();
}

// Gives m_dialSegments points spread evenly round the centre, then the first one again to close
// the line: 4 segments make 5 points. No segments give an empty line.
void KCurveILStrokeManip::computeCirclePnts(const Point2& centre, double radius, kr::vector<Point2>& out) const
{
    out.clear();
    for (int i = 0; i < m_dialSegments; ++i) {
        const double a = 2.0 * 3.14159265358979323846 * i / m_dialSegments;
        out.append(Point2(centre[0] + radius * std::cos(a), centre[1] + radius * std::sin(a)));
    }
    if (!out.empty())
        out.append(out[0]);
}

// Spreads the grips evenly over the vertex indices, both ends included. With 101 vertices and 5
// grips the ids are 0, 25, 51, 76 and 100; a single grip takes the middle vertex.
void KCurveILStrokeManip::getGripIDs(int count, kr::vector<int>& out) const
{
    out.clear();
    const int n = tessellationOf(m_context).size();
    if (!m_context || !m_context->getOperator() || n == 0 || count <= 0)
        return;
    // The set sorts the ids and merges equal ones, so a short curve yields fewer ids than grips.
    // With 3 vertices and 5 grips they are 0, 1 and 2, so callers must stop at the shorter of the
    // two lists.
    kr::set<int> ids;
    if (count == 1) {
        ids.insert(n / 2);
    } else {
        ids.insert(0);
        ids.insert(n - 1);
        for (int i = 1; i <= count - 2; ++i) {
            // More grips than half the vertices would reach past the end.
            const int id = static_cast<int>(i * (1.0 / (count - 1)) * n + 0.5);
            ids.insert(std::min(id, n - 1));
        }
    }
    for (int id : ids)
        out.append(id);
}

void KCurveILStrokeManip::start(epKernel::OccurrenceRoot* root)
{
    // The dial doubles as the sign that the handles exist, so a second start does not build them
    // twice.
    if (root && root->getRootManip() && m_context && !m_dial) {
        m_context->curveUpdated.connect(&m_receiver, &Receiver::curveUpdated);
        // Not placed yet: the first curve puts the button at its end, with no earlier position to
        // stay close to.
        m_placed = false;

        computeCirclePnts(m_dialCentre, m_dialRadius, m_dialPoints);
        kr::Reference<PolylineDrawManip> dial(new PolylineDrawManip(m_dialPoints, 0, 0));
        dial->setColor(m_normalColour, m_hoverColour, m_dragColour);
        dial->setVisible(false);
        dial->setHandleEvent(true);
        dial->dragSignal.connect(&m_receiver, &Receiver::dialDragged);
        dial->setZoomCenter(m_dialCentre);
        dial->setModified();
        // The member is a plain pointer, and the local reference ends with this block. From then
        // on the dial's life depends on the reference given to addChild; the button, the preview
        // line and the grips work the same way.
        m_dial = dial.get();
        addChild(kr::Reference<epKernel::ManipulatorBase>(dial.get()));

        kr::Reference<CheckMarkManip> button(new CheckMarkManip());
        button->setResources(krString::CString(kResourceGroup), krString::CString("cycle_passive"),
                             krString::CString("cycle_hover"), krString::CString("cycle_active"));
        button->setPosition(Point(0, 0, 0));
        button->clickedSignal.connect(&m_receiver, &Receiver::clicked);
        // Quick clicks through the shapes arrive as double clicks, so neither the button nor the
        // root manipulator above it may ignore them.
        button->setIgnoreDoubleClick(false);
        if (auto* top = dynamic_cast<epCommonModel::Manipulator*>(root->getRootManip()))
            top->setIgnoreDoubleClick(false);
        button->setVisible(isOperReady());
        m_button = button.get();
        addChild(kr::Reference<epKernel::ManipulatorBase>(button.get()));

        kr::Reference<PolylineDrawManip> preview(new PolylineDrawManip(m_previewPoints, 0, 0));
        preview->setColor(krUtil::Color(1.0f, 0.0f, 0.0f, 0.8f));
        preview->setLineWidth(2.0f);
        preview->setVisible(false);
        // Has to be set before grips can be dragged, since the drag handler uses the preview line
        // without a test.
        m_previewLine = preview.get();
        addChild(kr::Reference<epKernel::ManipulatorBase>(preview.get()));
        recreateGrips();
    }
    // The base starts last, when all children have been added.
    Manipulator::start(root);
}

void KCurveILStrokeManip::end(epKernel::OccurrenceRoot* root)
{
    if (m_context)
        m_context->curveUpdated.disconnect(&m_receiver);
    Manipulator::end(root);
}

void KCurveILStrokeManip::startInteraction() { Manipulator::startInteraction(); }

void KCurveILStrokeManip::endInteraction() { Manipulator::endInteraction(); }

void KCurveILStrokeManip::onCurveUpdated(bool cycled)
{
    const bool ready = isOperReady();
    if (m_button)
        m_button->setVisible(ready);
    // The dial is of use in the smooth stage alone, so it stays hidden while other shapes are
    // shown.
    if (m_dial)
        m_dial->setVisible(ready && m_context->isInSmoothessStage());
    recreateGrips();
    if (!ready || !m_button || !m_dial)
        return;
    // With this preference on, the button and the dial appear only while the clutch is held. They
    // are still positioned below, so they are in the right place when shown.
    if (cycleSmoothManipPreference() && !m_context->isManipClutchDown()) {
        m_button->setVisible(false);
        m_dial->setVisible(false);
    }
    const kr::vector<Point2> v = tessellationOf(m_context);
    const int n = v.size();
    const Point2& first = v[0];
    const Point2& last = v[n - 1];
    // Lies beyond the start, in line with the run from the tenth vertex in to the start; the end
    // is treated alike. Up to 20 vertices the middle one is used instead: 50 vertices take v[10]
    // and v[40], while 12 take v[6] for both.
    const Point2 startCandidate = first + awayFrom(first, v[n <= 20 ? n / 2 : 10], m_buttonDistance);
    const Point2 endCandidate = last + awayFrom(last, v[n <= 20 ? n / 2 : n - 10], m_buttonDistance);
    const Point& at = m_button->getPosition();
    const Point2 current(at[0], at[1]);
    Point2 position = m_placed ? current : endCandidate;
    // A cycled shape leaves the button where it is, under the pointer, so that it can be clicked
    // again. For any other change it goes to whichever end spot is nearer to where it was, so it
    // does not jump across the curve.
    if (!cycled) {
        if (m_placed)
            position = gapBetween(endCandidate, current) < gapBetween(startCandidate, current) ? endCandidate
                                                                                          : startCandidate;
        m_button->setPosition(Point(position[0], position[1], 0));
        activeDocumentPaneAddUpdate();
    }
    m_dialRadius = calRadius(m_context->getSmoothness());
    // The dial is centred on the button's spot, and the drag handler measures from this same
    // centre.
    m_dialCentre = position;
    computeCirclePnts(m_dialCentre, m_dialRadius, m_dialPoints);
    m_dial->setPoints(m_dialPoints);
    const int level = m_context->getSmoothness();
    // At the lowest or highest level a drag shows the normal colour, a sign that the dial goes no
    // further that way.
    const bool atLimit = level == 0 || level == m_context->getMaxSmoothness();
    m_dial->setColor(m_normalColour, m_hoverColour, atLimit ? m_normalColour : m_dragColour);
    m_dial->setZoomCenter(m_dialCentre);
    m_dial->setModified();
    m_previewLine->setModified();
    m_placed = true;
}

void KCurveILStrokeManip::onSmoothManipChanged(PolylineDrawManip* dial, const Point& position)
{
    if (!m_context || !dial)
        return;
    // Before its first draw the dial has no scale of its own: one unit a pixel.
    const double scale = dial->getScale() > 0 ? dial->getScale() : 1.0;
    // The distance from the centre is scaled to pixels, so the dial reacts alike at any zoom.
    const double d = gapBetween(m_dialCentre, Point2(position[0], position[1])) * scale;
    // Each 4 pixels beyond a radius of 20 are one level, rounded: at 40 pixels, 20 * 0.25 + 0.5 is
    // 5.5, which gives level 5. Closer than one pixel to the centre the move is ignored.
    if (d >= 1.0)
        m_context->setSmoothness(static_cast<int>((d - 20.0) * 0.25 + 0.5));
}

void KCurveILStrokeManip::onCycleButtonClicked(CheckMarkManip* button, bool pressed)
{
    // Acts when the button is let go, not when it is pressed, so one click gives one step.
    if (!pressed && button && button == m_button && m_context)
        m_context->updateToNextShape();
}

void KCurveILStrokeManip::recreateGrips()
{
    // Grips are remade only when their number changes. A drag comes back here through
    // curveUpdated, and remaking them then would remove the grip in the user's hand.
    if (m_grips.size() != m_numGrips) {
        for (KCurveGripManip* g : m_grips)
            g->removeThisManip();
        m_grips.clear();
        for (int i = 0; i < m_numGrips; ++i) {
            kr::Reference<KCurveGripManip> grip(new KCurveGripManip());
            grip->dragSignal.connect(&m_receiver, &Receiver::gripDragged);
            grip->releaseSignal.connect(&m_receiver, &Receiver::gripReleased);
            m_grips.append(grip.get());
            addChild(kr::Reference<epKernel::ManipulatorBase>(grip.get()));
        }
    }
    const bool ready = isOperReady();
    for (KCurveGripManip* g : m_grips)
        g->setVisible(ready);
    if (!ready)
        return;
    kr::vector<int> ids;
    getGripIDs(m_numGrips, ids);
    // The first and last id are the curve's ends, which have pins of their own, so just the ids
    // between them are asked for as mid pins.
    kr::set<int> inner;
    if (ids.size() > 2)
        for (int i = 1; i + 1 < ids.size(); ++i)
            inner.insert(ids[i]);
    m_context->setMidePinIndices(inner);
    const kr::vector<Point2> v = tessellationOf(m_context);
    for (int i = 0; i < ids.size() && i < m_grips.size(); ++i)
        m_grips[i]->setPosition(Point(v[ids[i]][0], v[ids[i]][1], 0));
}

void KCurveILStrokeManip::onGripPositionChanged(KCurveGripManip* grip, const Point& position,
                                                epCommonModel::CallInfo*, krUI::MouseEvent*)
{
    if (!grip || !isOperReady())
        return;
    // Moved first, so that the loop below reads this grip's new place in the same way as the
    // places of the others.
    grip->setPosition(position);
    const kr::vector<Point2> v = tessellationOf(m_context);
    kr::vector<int> ids;
    getGripIDs(m_grips.size(), ids);
    if (ids.empty())
        return;
    kr::vector<Point2> out;
    // One grip moves the whole curve: dragged from (10, 10) to (13, 8), it shifts every point by
    // (3, -2).
    if (m_grips.size() == 1) {
        const Point2& from = v[ids[0]];
        const double dx = static_cast<float>(position[0] - from[0]);
        const double dy = static_cast<float>(position[1] - from[1]);
        for (const Point2& p : v)
            out.append(Point2(p[0] + dx, p[1] + dy));
    } else {
        // Every grip is a target, not just the dragged one. Those left alone still sit on their
        // vertices and so hold the curve there while the rest bends.
        kr::map<int, Point2> targets;
        for (int i = 0; i < ids.size() && i < m_grips.size(); ++i) {
            const Point& at = m_grips[i]->getPosition();
            targets[ids[i]] = Point2(at[0], at[1]);
        }
        TolvaneCM::DmeUtil::g1DeltaDeform(v, targets, true, out);
    }
    m_previewPoints = out;
    m_previewLine->setPoints(m_previewPoints);
    // Raises curveUpdated before it returns, so the button, the dial and the grips have already
    // been placed anew when the next line runs.
    m_context->updateCurve(out);
    m_previewLine->setModified();
}

// Empties the preview line and applies. The moves before changed the curve without an apply, so
// the whole drag ends in this one step.
void KCurveILStrokeManip::onGripReleased(KCurveGripManip*, epCommonModel::CallInfo*, krUI::MouseEvent*)
{
    m_previewPoints.clear();
    if (m_previewLine) {
        m_previewLine->setPoints(m_previewPoints);
        m_previewLine->setModified();
    }
    if (m_context)
        m_context->apply(krString::intern_dynamic(krString::IString("EditKCurve", krString::UTF8Encoding)));
}

double loadDragPinMinPixels()
{
    // Read on the first call and kept, so a later change of the resource is not seen, and the
    // message below is printed at most once.
    static const double value = [] {
        epSupport::ResourceNode* node =
            epSupport::ResourceManager::getInstance().findClosestNode(krString::CString(kResourceGroup));
        // A missing resource group and a missing value end the same way, with a note on stderr and
        // 0 as the result.
        epSupport::ResourceValue* v = node ? node->findValue(krString::CString("drag_pin_min_pixels")) : nullptr;
        if (!v) {
            std::fprintf(stderr, "%s: no drag_pin_min_pixels, 0 is used\n", kResourceGroup);
            return 0.0;
        }
        return v->getValue();
    }();
    return value;
}

}  // namespace epIllustration
