/*
 * Shows and drives the handles of one text's transform session. start builds the handles through
 * the installed factory, copies the text's box into the context's corner points and pivot, and
 * listens to the context and its tool, so that a change in either repeats the copy. Canvas events
 * either move the text or, after a press on the text, switch the tool back to input mode.
 * m_transformState links these parts: the visibility rules read it when an interaction starts and
 * when it ends, so it has to be set before the one and reset after the other.
 */
#include "AddIns/Illustration/SelectionManipulators/TextTransformManip.h"

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/DrawItem.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/World.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/SelectionManipulators/TextManipulator.h"
#include "AddIns/Illustration/SelectionManipulators/TextToolInterfaces.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorUtilities/VectorTextUtil.h"
#include "Base/Linear/Matrix.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPrimitives.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Widgets/QtConvert.h"
#include "inputkinds/InputEvents.h"

namespace epIllustration {

using krLinear::Point;
using krLinear::Point2;

namespace {

// Corner handles and corner points go in this order around the box.
constexpr int kCornerOrder[4] = {0, 1, 3, 2};

} // namespace

TextTransformManip::TextTransformManip()
{
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
}

// The context's connections end with the signal client.
TextTransformManip::~TextTransformManip() = default;

// Null for an edge outside 0..3, and for a valid edge until the first handleUpdate has made the
// items.
epCommonModel::DrawItem* TextTransformManip::outlineItem(int edge) const
{
    return edge >= 0 && edge < 4 ? m_outlineItems[edge].get() : nullptr;
}

// Copies the active text's corners to the context; without a context or an active text the corner
// points and the pivot keep their values.
void TextTransformManip::updateManipsPosition()
{
    VectorText* text = m_context ? m_context->getActiveVectorText() : nullptr;
    if (!text)
        return;
    for (int k : kCornerOrder) {
        const Point2 c = text->getCorner(static_cast<VectorText::ETextCorner>(k));
        m_context->setCornerPoint(k, Point(c[0], c[1], 0.0));
    }
    // The pivot is the midpoint of corners 0 and 2: (0, 0) and (4, 2) give (2, 1).
    const Point2 a = text->getCorner(VectorText::eCorner0), b = text->getCorner(VectorText::eCorner2);
    // Changes the pivot only when it moved; that ends the call back here.
    m_context->setPivot(Point((a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0, 0.0));
    if (TextHandleFactory* factory = TextHandleFactory::get()) {
        if (m_rotateManip)
            factory->setDirty(m_rotateManip);
        if (m_fontScaleManip)
            factory->setDirty(m_fontScaleManip);
    }
    if (auto* parent = dynamic_cast<TextManipulator*>(getParent()))
        parent->updateCheckMarkPosition();
}

// Serves the modifiedSignal of the context and that of its tool; start connects both.
void TextTransformManip::onContextModified()
{
    updateManipsPosition();
}

// Without a factory, or when a rotate handle exists already, no handles are made, but the
// positions, the connections and the base start still follow.
void TextTransformManip::start(epKernel::OccurrenceRoot* root)
{
    // A second start (the tool restarting) keeps the handles it has.
    TextHandleFactory* factory = m_rotateManip ? nullptr : TextHandleFactory::get();
    // The local references keep both handles alive until addChild has been given them, since the
    // members are plain pointers.
    if (factory) {
        kr::Reference<epCommonModel::Manipulator> rotate = factory->createRotateHandle(this);
        kr::Reference<epCommonModel::Manipulator> font = factory->createFontScaleHandle(this);
        m_rotateManip = rotate.get();
        m_fontScaleManip = font.get();
        addChild(kr::Reference<epKernel::ManipulatorBase>(rotate.get()));
        addChild(kr::Reference<epKernel::ManipulatorBase>(font.get()));
    }
    // Comes before the corner handles, so that the context's corner points already hold the text's
    // box when the handles are made for them.
    updateManipsPosition();
    if (factory && m_context) {
        for (int k : kCornerOrder) {
            kr::Reference<epCommonModel::Manipulator> corner = factory->createCornerHandle(m_context, k, this);
            m_cornerManips[k] = corner.get();
            addChild(kr::Reference<epKernel::ManipulatorBase>(corner.get()));
        }
    }
    // m_connected keeps a second start from connecting twice.
    if (m_context && !m_connected) {
        m_connected = m_context;
        m_context->modifiedSignal.connect(this, &TextTransformManip::onContextModified);
        if (TextTool* tool = m_context->getVectorTextContext())
            tool->modifiedSignal.connect(this, &TextTransformManip::onContextModified);
    }
    epCommonModel::Manipulator::start(root);
}

// Undoes start: the handles leave the child list, the corner points return to the origin and the
// signals are disconnected.
void TextTransformManip::end(epKernel::OccurrenceRoot* root)
{
    epCommonModel::Manipulator::end(root);
    // Addresses of the members, so that the loop can also null them; a null rotate handle is what
    // lets the next start build a new set.
    epCommonModel::Manipulator** handles[6] = {&m_rotateManip,     &m_fontScaleManip,   &m_cornerManips[0],
                                               &m_cornerManips[1], &m_cornerManips[3], &m_cornerManips[2]};
    for (epCommonModel::Manipulator** h : handles) {
        if (*h)
            removeChild(*h);
        *h = nullptr;
    }
    if (m_context)
        for (int k = 0; k < 4; ++k)
            m_context->setCornerPoint(k, Point(0.0, 0.0, 0.0));
    // Goes by the context that start connected, because setContext may have replaced m_context
    // since.
    if (m_connected) {
        m_connected->modifiedSignal.disconnect(this);
        if (TextTool* tool = m_connected->getVectorTextContext())
            tool->modifiedSignal.disconnect(this);
        m_connected = nullptr;
    }
}

// The handle being dragged stays: eFontScaling hides the rotate handle, the corners and the
// outline, but not the font-scale handle. eCornerScaling also keeps the outline, eTranslating
// hides everything and eNoDrag hides nothing.
void TextTransformManip::hiddenFor(int state, bool kinds[3], bool& outline)
{
    kinds[eRotateHandle] = state == eFontScaling || state == eCornerScaling || state == eTranslating;
    kinds[eFontScaleHandle] = state == eRotating || state == eCornerScaling || state == eTranslating;
    kinds[eCornerHandle] = state == eRotating || state == eFontScaling || state == eTranslating;
    outline = state == eRotating || state == eFontScaling || state == eTranslating;
}

void TextTransformManip::setKindVisible(EHandleKind kind, bool visible)
{
    if (kind == eRotateHandle && m_rotateManip)
        m_rotateManip->setVisible(visible);
    if (kind == eFontScaleHandle && m_fontScaleManip)
        m_fontScaleManip->setVisible(visible);
    if (kind == eCornerHandle)
        for (epCommonModel::Manipulator* c : m_cornerManips)
            if (c)
                c->setVisible(visible);
}

// The items are null until the first handleUpdate, so an earlier call has no effect.
void TextTransformManip::setLinesVisible(bool visible)
{
    for (const kr::Reference<epCommonModel::DrawItem>& item : m_outlineItems)
        if (!item.isNull())
            item->visible(visible);
}

// Hides by the state set beforehand; while the state is eNoDrag nothing would be hidden.
void TextTransformManip::startInteraction()
{
    bool kinds[3];
    bool outline = false;
    hiddenFor(m_transformState, kinds, outline);
    for (int k = 0; k < 3; ++k)
        if (kinds[k])
            setKindVisible(static_cast<EHandleKind>(k), false);
    if (outline)
        setLinesVisible(false);
    epCommonModel::Manipulator::startInteraction();
}

// Has to run while m_transformState still holds the drag's state, because the handles to show
// again are worked out from it. After a reset to eNoDrag they would stay hidden.
void TextTransformManip::endInteraction()
{
    updateManipsPosition();
    bool kinds[3];
    bool outline = false;
    hiddenFor(m_transformState, kinds, outline);
    for (int k = 0; k < 3; ++k)
        if (kinds[k])
            setKindVisible(static_cast<EHandleKind>(k), true);
    // Needs no test of the outline flag: showing lines that were not hidden changes nothing.
    setLinesVisible(true);
    epCommonModel::Manipulator::endInteraction();
}

bool TextTransformManip::manipEvent(epCommonModel::CallInfo&, krUI::MouseEvent&, const krLinear::AffineMatrix&)
{
    return false;
}

// The four items are made once and kept; their meshes are rebuilt from the context's corner points
// on each update.
void TextTransformManip::handleUpdate(epCommonModel::UpdateContext& context)
{
    epCommonModel::World& world = context.callInfo().world();
    for (int k = 0; k < 4; ++k)
        if (m_outlineItems[k].isNull())
            m_outlineItems[k] =
                new epCommonModel::DrawItem(world, nullptr, epCommonModel::DrawItem::eNoEffect,
                                            epCommonModel::DrawItem::eSlab3);
    if (!m_context)
        return;
    const krUtil::Color normal(getStandardColors().normal);
    for (int k = 0; k < 4; ++k) {
        // Edge k runs from corner k to the next one; the modulo makes edge 3 close the outline
        // back to corner 0.
        const Point a = m_context->getCornerPoint(k), b = m_context->getCornerPoint((k + 1) % 4);
        kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
        // The mesh starts at the origin and the item's transform carries it to corner a: corners
        // (10, 5) and (14, 5) give a segment to (4, 0), moved by (10, 5).
        krGeom::constructLineSegment(Point(0.0, 0.0, 0.0), Point(b[0] - a[0], b[1] - a[1], 0.0), *mesh);
        m_outlineMeshes[k] = mesh;
        m_outlineItems[k]->mesh(mesh.get());
        krLinear::AffineMatrix at(1.0);
        at.translate(a - Point(0.0, 0.0, 0.0));
        m_outlineItems[k]->transform(at);
        m_outlineItems[k]->color(normal, epCommonModel::DrawItem::eDefaultState);
    }
}

// The press decides what the gesture is: on the text it waits for the release to go back to
// typing, elsewhere it starts a translation at once. The moves then act only in the eTranslating
// state.
bool TextTransformManip::nonManipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event)
{
    auto* parent = dynamic_cast<TextManipulator*>(getParent());
    if (event.isButtonPress()) {
        m_lastPoint = event.getLocalXY();
        VectorText* text = m_context ? m_context->getActiveVectorText() : nullptr;
        if (parent && parent->pane()) {
            const Point c = parent->canvasPointOf(event);
            // The hit test reads the box in its own order.
            m_pressedOnText = text && VectorTextUtil::isPointOnText(text, Point2(c[0], c[1]));
        }
        if (!m_pressedOnText) {
            // Set before startInteraction, which chooses what to hide by it.
            m_transformState = eTranslating;
            startInteraction();
        }
        return true;
    }
    if (event.isButtonRelease()) {
        if (m_transformState == eTranslating) {
            // Runs before the state is reset, since it reads the state.
            endInteraction();
            m_transformState = eNoDrag;
            TextTool* tool = m_context ? m_context->getVectorTextContext() : nullptr;
            if (tool) {
                const krString::IString name = epKernel::AddIn::LclzGetLocalizedString(
                    getAddIn(), krString::CString("tagTranslateText"), krString::IString(u"Translate Text"));
                tool->apply(krUI::IStringToQString(name).toUtf8().constData());
            }
            return true;
        }
        if (m_pressedOnText) {
            m_pressedOnText = false;
            // The mode change removes this manipulator from its parent.
            kr::Reference<epKernel::ManipulatorBase> hold(this);
            // The text is handed to the tool after the mode change, so it is fetched before it.
            // parent was fetched at the top for a like reason: once this is removed, getParent
            // would not give it.
            TextTool* tool = m_context ? m_context->getVectorTextContext() : nullptr;
            VectorText* text = m_context ? m_context->getActiveVectorText() : nullptr;
            if (!tool)
                return true;
            tool->setOperationMode(TextTool::eInput);
            if (parent && parent->getContext()) {
                TextTool* context = parent->getContext();
                epKernel::OccurrenceRoot* root = context->getOccurrenceRoot();
                if (root && root->getSelectionSet())
                    root->getSelectionSet()->clear();
                // The text becomes the edited one before the click places the caret in it.
                context->setVectorText(text);
                parent->setTextCursorPosByMouse(event);
            }
            tool->apply("Text operation mode changed");
        }
        return true;
    }
    if (event.isButtonActive() && m_context && m_transformState == eTranslating && event.getLocalXY() != m_lastPoint) {
        // Both pixel points go through this event's camera, so the step comes out in canvas units:
        // (3, 2) to (5, 1) translates by (2, -1). m_lastPoint then moves on, so the next event
        // adds just its own step.
        const Point now = epCommonModel::getWorldPosition(&call.getCamera(), event.getLocalXY());
        const Point before = epCommonModel::getWorldPosition(&call.getCamera(), m_lastPoint);
        m_context->translate(now[0] - before[0], now[1] - before[1]);
        m_lastPoint = event.getLocalXY();
    }
    return true;
}

// Pen input takes the same path as the mouse, by way of a converted event.
bool TextTransformManip::nonManipEvent(epCommonModel::CallInfo& call, krUI::TabletEvent& event)
{
    krUI::MouseEvent mouse(event);
    return nonManipEvent(call, mouse);
}

}  // namespace epIllustration
