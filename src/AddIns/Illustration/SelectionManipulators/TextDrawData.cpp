/*
 * Keeps the caret and the composition underline as two draw items whose meshes start at the origin
 * and are moved into place by transforms. Placing them only stores positions and marks the data
 * dirty; the next update creates missing items and rebuilds meshes and transforms. Visibility is
 * set directly on the items, which lets the blink work without a rebuild. The blink is a one-shot
 * timer that is polled and re-arms itself, and it holds back further toggles until the last
 * requested redraw is reported done.
 */
#include "AddIns/Illustration/SelectionManipulators/TextDrawData.h"

#include <cmath>
#include <numbers>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/EventHandler.h"
#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/World.h"
#include "AddIns/Illustration/SelectionManipulators/TextCaretGeometry.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryDefinitions/CompactMesh.h"

namespace epIllustration {

using epCommonModel::DrawItem;
using krLinear::Point;

TextDrawData::TextDrawData(TextCaretOwner* owner) : m_manipulator(owner) {}

TextDrawData::~TextDrawData() = default;

void TextDrawData::setCaretPosition(const Point& p)
{
    // Moves within the tolerance are dropped, so they do not cause a rebuild.
    if (krLinear::distance(p, m_caretPosition) > krLinear::epsilonTol) {
        m_caretPosition = p;
        m_dirty = true;
    }
}

void TextDrawData::setUnderline(const Point& p, int width)
{
    m_underlinePosition = p;
    m_underlineWidth = width;
    m_dirty = true;
}

void TextDrawData::setUnderlineVisible(bool on)
{
    // Before the first update has created the item, a call changes nothing, not even the stored
    // flag.
    if (m_underlineItem.isNull() || on == m_underlineVisible)
        return;
    m_underlineVisible = on;
    m_underlineItem->visible(on);
    m_dirty = true;
}

// Marks the data dirty even for unchanged values, so every placeCaret leads to a rebuild in the
// next update.
void TextDrawData::setPivotAndRotation(const Point& pivot, double degrees)
{
    m_pivot = pivot;
    m_rotation = degrees;
    m_dirty = true;
}

void TextDrawData::setCaretVisible(bool on)
{
    if (!m_caretItem.isNull() && m_caretItem->visible() != on)
        m_caretItem->visible(on);
}

void TextDrawData::blinkCaret()
{
    if (m_caretItem.isNull())
        return;
    // Without focus the caret is hidden rather than toggled, so it cannot stay lit after the
    // editor loses the keys.
    if (m_manipulator && m_manipulator->editorHasFocus())
        m_caretItem->visible(!m_caretItem->visible());
    else
        m_caretItem->visible(false);
}

namespace {

kr::Reference<krGeom::CompactMesh> segment(const Point& to)
{
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
    krGeom::constructLineSegment(Point(0.0, 0.0, 0.0), to, *mesh);
    return mesh;
}

} // namespace

void TextDrawData::update(epCommonModel::UpdateContext& context)
{
    epCommonModel::IntersectionHandler* handler = m_manipulator ? m_manipulator->caretHandler() : nullptr;
    epCommonModel::World& world = context.callInfo().world();
    // Items are created before the dirty test and only once; later updates reuse them and replace
    // just their mesh and transform.
    if (m_caretItem.isNull())
        m_caretItem = new DrawItem(world, handler, DrawItem::eNoEffect, DrawItem::eSlab3);
    if (m_underlineItem.isNull()) {
        m_underlineItem = new DrawItem(world, handler, DrawItem::eNoEffect, DrawItem::eSlab3);
        m_underlineItem->visible(m_underlineVisible);
    }
    if (!m_dirty)
        return;
    int width = 0;
    int height = 0;
    // Only the height is used, so the caret is as tall as one line of the owner's font. Without an
    // owner it stays 0.
    if (m_manipulator)
        measureText(QStringLiteral("A"), m_manipulator->caretFont(), width, height);
    m_caretMesh = segment(Point(0.0, height, 0.0));
    m_caretItem->mesh(m_caretMesh.get());
    m_underlineMesh = segment(Point(m_underlineWidth, 0.0, 0.0));
    m_underlineItem->mesh(m_underlineMesh.get());

    // Each call applies before the ones made already: placed in the text's
    // unrotated frame, then turned with the text.
    const double turn = m_rotation * std::numbers::pi / 180.0;
    const krLinear::Line axis(m_pivot, krLinear::Normal(0.0, 0.0, 1.0));
    krLinear::AffineMatrix caret(1.0);
    // With the pivot at the origin, a 90 degree turn and the caret at (10, 0), the mesh origin
    // first moves to (10, 0) and then turns to (0, 10). Swapping the calls would leave it at (10,
    // 0).
    caret.rotate(turn, axis).translate(m_caretPosition - Point(0.0, 0.0, 0.0));
    m_caretItem->transform(caret);
    krLinear::AffineMatrix underline(1.0);
    underline.rotate(turn, axis).translate(m_underlinePosition - Point(0.0, 0.0, 0.0));
    m_underlineItem->transform(underline);
    m_dirty = false;
}

void placeCaret(TextDrawData& data, const TextSessionView& session, const TextEditorState& editor)
{
    const QString text = session.getString();
    const QFont font = session.getFont();
    Point seed = session.getSeedPoint();
    const double degrees = session.hasTransform() ? session.getRotation() : 0.0;
    const Point pivot = session.hasTransform() ? session.getPivot() : Point(0.0, 0.0, 0.0);
    // Only the seed needs turning back; update later applies the opposite turn about the same
    // pivot to the finished positions.
    if (std::fabs(degrees) > 0.0) {
        // Into the text's unrotated frame, where its lines are laid out.
        krLinear::AffineMatrix back(1.0);
        back.rotate(-degrees * std::numbers::pi / 180.0, krLinear::Line(pivot, krLinear::Normal(0.0, 0.0, 1.0)));
        seed = seed * back;
    }
    const Point caret = caretPosition(text, font, editor.cursor, seed);
    data.setCaretPosition(caret);
    data.setPivotAndRotation(pivot, degrees);
    data.setUnderlineVisible(editor.composing && !editor.composition.isEmpty());
    // Position and width are refreshed only while composing; otherwise the old values stay behind
    // the hidden underline.
    if (editor.composing && !text.isEmpty()) {
        int width = 0;
        int height = 0;
        measureText(editor.composition, font, width, height);
        // On the caret's line, from where the composition began.
        const Point start = caretPosition(text, font, editor.compositionStart, seed);
        // x comes from the composition's start and y from the caret, so the underline follows the
        // caret's line.
        data.setUnderline(Point(start[0], caret[1], 0.0), width);
    }
}

unsigned textCursorPosForClick(const VectorText* text, const TextSessionView* session, bool windowVisible,
                               const krLinear::Point2& canvasPoint)
{
    if (!text || !session || !windowVisible)
        return 0;
    const QString s = session->getString();
    if (s.isEmpty())
        return 0;
    TextFrame frame;
    for (int k = 0; k < 4; ++k) {
        const krLinear::Point2 c = text->getCorner(static_cast<VectorText::ETextCorner>(k));
        frame.corners[k] = Point(c[0], c[1], 0.0);
    }
    // Without a transform the frame keeps its default rotation of 0, and the corners are used as
    // they are.
    if (session->hasTransform()) {
        frame.pivot = session->getPivot();
        frame.rotation = session->getRotation();
    }
    return textCursorPosAtPoint(s, session->getFont(), frame, canvasPoint);
}

void TextCaretBlink::start()
{
    // Counted from now, not from the previous due time, so a late poll is not made up for. Armed
    // at 10.0 and polled at 12.1, the timer fires once and is next due at 12.6.
    m_due = m_clock() + kInterval;
    m_running = true;
}

void TextCaretBlink::poll()
{
    if (m_running && m_clock() >= m_due) {
        // Cleared before firing because timerTriggered starts the timer again; clearing it
        // afterwards would stop the blink.
        m_running = false;
        timerTriggered();
    }
}

void TextCaretBlink::timerTriggered()
{
    // With a redraw still pending or no pane, the caret keeps its state and the timer merely
    // re-arms, so blinking resumes by itself later.
    if (!m_redrawPending && m_owner.hasPane()) {
        m_data.blinkCaret();
        m_owner.requestRedraw();
        m_redrawPending = true;
    }
    start();
}

void TextCaretBlink::onTextCursorChanged(unsigned)
{
    stop();
    m_data.setCaretVisible(true);
    // This request leaves the pending flag alone, so it does not hold back the next blink.
    m_owner.requestRedraw();
    start();
}

} // namespace epIllustration
