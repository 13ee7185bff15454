/*
 * Draws a gradient's centre line as a bar and keeps one colour chip on it per colour key of the
 * fill. Pressing on the bar adds a key and its chip, while signals from the fill context add,
 * move, select and remove chips when keys change elsewhere. Chips are children of the bar's parent
 * and are also listed in m_chips, so both places must be kept in step. Positions run from 0 to 1
 * along the line and are mapped to the spline's own domain. Updates rebuild the mesh only when it
 * is dirty and finally remove the chips marked for removal.
 */
#include "AddIns/Illustration/Manipulators/ColorBarManipulator.h"

#include <cmath>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Display/DeleteHandle.h"
#include "AddIns/CommonModel/Display/DrawItem.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "AddIns/CommonModel/Display/TessellationManager.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/Manipulators/ColorPointManip.h"
#include "AddIns/Illustration/Tools/FillToolContext.h"
#include "AddIns/Illustration/Tools/FillWarpToolContext.h"
#include "Base/Utility/Color.h"
#include "Base/Utility/Intern.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxUtilities.h"
#include "Tessellation/TessResults.h"
#include "inputkinds/InputEvents.h"

namespace epIllustration {

namespace {

struct BarCursors {
    bool loaded = false;
    krUI::Cursor* add = nullptr;
    krUI::Cursor* forbidden = nullptr;
};

// Looks the cursors up once and shares them among all bars; the constructor calls this so that
// they are ready before the first query.
BarCursors& barCursors()
{
    static BarCursors c;
    if (!c.loaded) {
        epCommonModel::Resources& res = epCommonModel::Resources::getInstance();
        c.add = res.getCursor(krString::CString("ui|epCommonModel|DirectionPointManip"),
                              krString::CString("Floodfill_Color_Add"));
        c.forbidden = res.getCursor(krString::CString("ui|epIllustrationUI|BrushToolImplBase"),
                                    krString::CString("brushDisable"));
        c.loaded = true;
    }
    return c;
}

// Positions are computed doubles, so chips and keys are matched within a tolerance: 0.5 and
// 0.5000005 count as the same position.
bool barSame(double a, double b) { return std::fabs(a - b) < 1e-6; }

krUtil::Color barColor(const PaintColor& c) { return krUtil::Color(c.r, c.g, c.b, c.a); }

}  // namespace

ColorBarManipulator::ColorBarManipulator()
{
    m_client.owner = this;
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
    barCursors();
}

ColorBarManipulator::~ColorBarManipulator() = default;

// The connections go to the fill context, not to the tool. Without one the tool is still stored,
// and the other methods check for the missing fill themselves.
void ColorBarManipulator::setContext(FillWarpToolContext* tool)
{
    m_tool = tool;
    FillToolContext* fill = tool ? tool->getFillContext() : nullptr;
    if (!fill)
        return;
    fill->keyAddedSignal.connect(&m_client, &Client::onAdded);
    fill->keyRemovedSignal.connect(&m_client, &Client::onRemoved);
    fill->activeColorStopChangedSignal.connect(&m_client, &Client::onActive);
    fill->keyMovedSignal.connect(&m_client, &Client::onMoved);
}

// Searches the parent's children, so it also finds chips that this bar did not create. Without a
// parent the loop does not run and the result is null.
ColorPointManip* ColorBarManipulator::chipAt(double x) const
{
    const epKernel::ManipulatorBase* parent = getParent();
    for (int i = 0; parent && i < parent->getNumChildren(); ++i)
        if (auto* chip = dynamic_cast<ColorPointManip*>(const_cast<epKernel::ManipulatorBase*>(parent->getChild(i))))
            if (barSame(chip->getPosition(), x))
                return chip;
    return nullptr;
}

// Searches only the bar's own list. onColorPointAdded uses it to tell whether a key already has
// its chip.
ColorPointManip* ColorBarManipulator::listedChipAt(double x) const
{
    for (const kr::Reference<ColorPointManip>& chip : m_chips)
        if (barSame(chip->getPosition(), x))
            return chip.get();
    return nullptr;
}

// Maps p from 0..1 onto the spline's domain: with a domain of 2 to 6, p = 0.25 is evaluated at 3.
// Returns false, with out untouched, when there is no valid centre line.
bool ColorBarManipulator::pointAt(double p, krLinear::Point& out) const
{
    if (!m_centerLine || !m_centerLine->isValid())
        return false;
    double s = 0.0, e = 0.0;
    m_centerLine->getSpline().getDomain(s, e);
    return m_centerLine->evalPoint(s + p * (e - s), out);
}

// Enters the chip in both places. The list entry is what end() later uses to take the chip back
// out of the parent; without a parent the chip is only listed.
void ColorBarManipulator::adopt(const kr::Reference<ColorPointManip>& chip)
{
    if (epKernel::ManipulatorBase* parent = getParent())
        parent->addChild(kr::Reference<epKernel::ManipulatorBase>(chip.get()));
    m_chips.push_back(chip);
}

void ColorBarManipulator::start(epKernel::OccurrenceRoot* root)
{
    if (m_tool) {
        m_meshDirty = false;
        // Fetched on each start and dropped in end(), where the handler and the signal connection
        // made here are undone.
        m_centerLine = m_tool->getCenterLineEntity().get();
        if (m_centerLine) {
            m_centerLine->handler(this);
            m_centerLine->getSplineModSignal()->connect(&m_client, &Client::onCurve);
        }
    }
    Manipulator::start(root);
}

void ColorBarManipulator::end(epKernel::OccurrenceRoot* root)
{
    if (m_centerLine) {
        // The handler and the connection are released while the pointer is still set; after that
        // the bar no longer reaches the curve.
        m_centerLine->handler(nullptr);
        m_centerLine->getSplineModSignal()->disconnect(&m_client);
        m_centerLine = nullptr;
    }
    m_meshDirty = false;
    Manipulator::end(root);
    epKernel::ManipulatorBase* parent = getParent();
    // A chip's delete handle is removed before the chip leaves the parent. The list is cleared
    // last, since its references are used throughout the loop.
    for (const kr::Reference<ColorPointManip>& chip : m_chips) {
        if (chip->deleteHandle())
            chip->removeDeleteHandle();
        if (parent)
            parent->removeChild(chip.get());
    }
    m_chips.clear();
}

void ColorBarManipulator::handleVisibilityChange()
{
    // handleUpdate returns early while the bar is hidden, so an existing item must be hidden here.
    // Before the first update there is none.
    if (m_barItem)
        m_barItem->visible(isVisible());
}

krUI::Cursor* ColorBarManipulator::onCursorQuery(epCommonModel::CallInfo&)
{
    FillToolContext* fill = m_tool ? m_tool->getFillContext() : nullptr;
    // A texture fill takes no colour keys, so the bar shows the forbidden cursor for it. A missing
    // fill context gives the add cursor.
    return fill && fill->getFloodFillType() == FillInfo::eFillTexture ? barCursors().forbidden : barCursors().add;
}

void ColorBarManipulator::onActiveColorPointChanged(double x)
{
    if (ColorPointManip* chip = chipAt(x))
        chip->setAsSelected(true);
}

// Moves the chip found at a to b. Positions equal within the tolerance are left alone.
void ColorBarManipulator::onColorPointModified(double a, double b)
{
    if (barSame(a, b))
        return;
    if (ColorPointManip* chip = chipAt(a))
        chip->setPosition(b);
}

// Gives a key added elsewhere its chip. Nothing happens until curveModified has built the first
// chips, which m_lastCreated shows by being set, or when a listed chip already stands there, as
// for a key added by manipEvent.
void ColorBarManipulator::onColorPointAdded(double x)
{
    FillToolContext* fill = m_tool ? m_tool->getFillContext() : nullptr;
    if (!fill || !m_lastCreated || listedChipAt(x))
        return;
    krLinear::Point at;
    if (!pointAt(x, at))
        return;
    kr::Reference<ColorPointManip> chip(new ColorPointManip(m_tool, at, x, false, ColorPointManip::eMiddle,
                                                            krUtil::Color(0, 0, 0, 1), false));
    adopt(chip);
    // Read before the key is removed below, so that the same colour can be put back.
    const PaintColor c = fill->getColor(x);
    ColorPointManip* selected = nullptr;
    for (const kr::Reference<ColorPointManip>& k : m_chips)
        if (k->isSelected()) {
            selected = k.get();
            break;
        }
    chip->addDeleteHandle();
    // A chip already selected at the tool's current colour position keeps its selection, and the
    // new chip's delete handle is repositioned instead. In all other cases the new chip becomes
    // the selected one.
    if (selected && barSame(selected->getPosition(), m_tool->getColorPosition())) {
        if (chip->deleteHandle())
            chip->deleteHandle()->setPosition(10.0);
    } else {
        chip->setAsSelected(true);
    }
    // A key at position 0 is left as it is; any other is removed and added again with the colour
    // read above.
    if (std::fabs(x) > 1e-6) {
        fill->removeColor(x);
        fill->addColor(x, c);
    }
}

void ColorBarManipulator::onColorPointRemoved(double x)
{
    FillToolContext* fill = m_tool ? m_tool->getFillContext() : nullptr;
    if (!fill || !m_lastCreated)
        return;
    for (int i = 0; i < m_chips.size(); ++i)
        if (barSame(m_chips[i]->getPosition(), x)) {
            // This reference keeps the chip alive after it leaves the list, until its handle and
            // its place in the parent are gone.
            kr::Reference<ColorPointManip> chip = m_chips[i];
            // Taken off the list before removeColor, so a removal signal raised by that call would
            // find no chip here and end. The loop returns after the erase and does not use the
            // shifted indices.
            m_chips.erase(m_chips.begin() + i);
            fill->removeColor(x);
            chip->removeDeleteHandle();
            if (epKernel::ManipulatorBase* parent = getParent())
                parent->removeChild(chip.get());
            return;
        }
}

// Brings the chips in line with the colour keys after the centre line changed: a chip standing at
// a key's position is moved to the new curve point, and a missing one is created. A tool that is
// disabled or a line that is invalid leaves everything as it was.
void ColorBarManipulator::curveModified()
{
    if (!m_tool || !m_tool->isEnabled() || !m_centerLine || !m_centerLine->isValid())
        return;
    // Set before the fill is checked, so the bar's mesh is renewed even when there are no keys to
    // place.
    m_meshDirty = true;
    FillToolContext* fill = m_tool->getFillContext();
    FillInfo* info = fill ? fill->getFillInfo() : nullptr;
    if (!info)
        return;
    // Taken before the loop, because creating the first chip sets m_lastCreated; this way the
    // value holds for all keys of the pass.
    const bool firstBuild = m_lastCreated == nullptr;
    double s = 0.0, e = 0.0;
    m_centerLine->getSpline().getDomain(s, e);
    // A domain of zero length would put every key at the same point.
    if (e - s == 0.0)
        return;
    const bool texture = fill->getFloodFillType() == FillInfo::eFillTexture;
    for (int i = 0; i < info->getColorSequenceSize(); ++i) {
        const ColorSequenceIndex& key = info->getColorSequenceIndex(i);
        const double p = key.position;
        krLinear::Point at;
        if (!pointAt(p, at))
            continue;
        bool found = false;
        if (ColorPointManip* chip = chipAt(p)) {
            chip->setPoint(at);
            // Under a texture fill the chip follows the curve but keeps its colour.
            if (!texture)
                chip->setFillColor(barColor(key.color));
            found = true;
        }
        if (firstBuild || !found) {
            // Keys at 0, 0.4 and 1 become start, middle and end. Only a middle chip gets a delete
            // handle and the selection below, so the ends of the gradient are not offered for
            // deletion.
            const ColorPointManip::EColorPointType type = std::fabs(p) < 1e-6       ? ColorPointManip::eStart
                                                          : std::fabs(1 - p) < 1e-6 ? ColorPointManip::eEnd
                                                                                    : ColorPointManip::eMiddle;
            kr::Reference<ColorPointManip> chip(
                new ColorPointManip(m_tool, at, p, false, type, barColor(key.color), false));
            m_lastCreated = chip.get();
            adopt(chip);
            if (type == ColorPointManip::eMiddle) {
                chip->addDeleteHandle();
                chip->setAsSelected(true);
            }
        }
    }
}

// Works in two passes, because removing children while walking them would shift the indices. The
// first pass collects the chips and removes their colours; the second takes them out of the parent
// and the list.
void ColorBarManipulator::removeMarkedChips()
{
    epKernel::ManipulatorBase* parent = getParent();
    FillToolContext* fill = m_tool ? m_tool->getFillContext() : nullptr;
    if (!parent || !fill)
        return;
    // Holds references, so a chip survives removal from the parent and can still be compared with
    // the list entries.
    kr::vector<kr::Reference<ColorPointManip>> doomed;
    for (int i = 0; i < parent->getNumChildren(); ++i)
        if (auto* chip = dynamic_cast<ColorPointManip*>(parent->getChild(i)))
            if (chip->markedForRemoval() && chip->canDelete()) {
                doomed.push_back(kr::Reference<ColorPointManip>(chip));
                fill->removeColor(chip->getPosition());
            }
    for (const kr::Reference<ColorPointManip>& chip : doomed) {
        if (chip->deleteHandle())
            chip->removeDeleteHandle();
        parent->removeChild(chip.get());
        for (int i = 0; i < m_chips.size(); ++i)
            if (m_chips[i].get() == chip.get()) {
                m_chips.erase(m_chips.begin() + i);
                break;
            }
    }
    // One apply covers all chips removed in this pass, and none is made when nothing was marked.
    if (!doomed.empty() && m_tool)
        m_tool->apply(krString::intern_dynamic(epKernel::AddIn::LclzGetLocalizedString(
            getIllustrationAddInObject(), krString::CString("tagRemoveColorPoint"),
            krString::IString(u"Remove Color Point"))));
}

void ColorBarManipulator::handleUpdate(epCommonModel::UpdateContext& context)
{
    if (!m_tool || !m_tool->isEnabled() || !isVisible())
        return;
    const krTess::CurveData* tess = m_centerLine && m_centerLine->isValid()
                                        ? epCommonModel::TessellationManager::getInstance().getCurveTessellation(m_centerLine)
                                        : nullptr;
    if (!tess) {
        // Without a tessellation there is nothing to draw. Dropping the item makes the next
        // successful update create a new one with a fresh mesh.
        m_barItem = kr::Reference<epCommonModel::DrawItem>();
        return;
    }
    if (!m_barItem) {
        m_barItem = kr::Reference<epCommonModel::DrawItem>(new epCommonModel::DrawItem(
            context.callInfo().world(), this, epCommonModel::DrawItem::eNoEffect, epCommonModel::DrawItem::eSlab3));
        // A new item has no mesh yet, so one must be built even if the curve has not changed.
        m_meshDirty = true;
    }
    if (m_meshDirty) {
        kr::Reference<krGeom::CompactMesh> mesh(krTess::createMesh(tess));
        m_barItem->mesh(mesh.get());
        m_meshDirty = false;
    }
    // The standard colours have 8 bits per channel and are scaled to 0..1, so 255 becomes 1.0 and
    // 51 becomes 0.2.
    const krUtil::Color8& c8 = isDrawnActive() ? getStandardColors().active : getStandardColors().normal;
    m_barItem->color(krUtil::Color(c8[0] / 255.0f, c8[1] / 255.0f, c8[2] / 255.0f, c8[3] / 255.0f),
                     epCommonModel::DrawItem::eDefaultState);
    // Reached only when the bar has been drawn, so marked chips wait while it is hidden, disabled
    // or without a tessellation.
    removeMarkedChips();
}

// A press on the bar of a linear or radial fill adds a colour key at the nearest point of the
// line. The interaction starts before the checks, so a press that adds nothing is still closed by
// its release. Every event is reported as handled.
bool ColorBarManipulator::manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&)
{
    if (event.isButtonRelease()) {
        endInteraction();
        return true;
    }
    if (!event.isButtonPress())
        return true;
    startInteraction();
    FillToolContext* fill = m_tool ? m_tool->getFillContext() : nullptr;
    const int mode = fill ? fill->getFloodFillType() : -1;
    if (!fill || (mode != FillInfo::eFillRadial && mode != FillInfo::eFillLinear) || !m_centerLine ||
        !m_centerLine->isValid())
        return true;
    krLinear::Point w = epCommonModel::getWorldPosition(&call.getCamera(), event.getLocalXY());
    // The spline handed out here must be freed by this method. That happens before the result code
    // is checked, so a failed search does not leak it.
    nux_spline* k = m_centerLine->getSpline().toNUX();
    if (!k)
        return true;
    double t = 0.0;
    krLinear::Point probe = w;
    const int rc = krNUX::closestPoint(k, probe, t);
    nux_delete(&k);
    if (rc != 0)
        return true;
    // Replaces the pressed position with the point on the line, so the chip sits on the bar even
    // when the press was beside it.
    m_centerLine->evalPoint(t, w);
    double s = 0.0, e = 0.0;
    m_centerLine->getSpline().getDomain(s, e);
    // Rules out an empty domain before p divides by its length.
    if (!(e > s))
        return true;
    // The margin is in world units along the (straight) line, not in
    // parameter units, which may span the whole line.
    krLinear::Point a, b;
    m_centerLine->evalPoint(s, a);
    m_centerLine->evalPoint(e, b);
    // Presses close to either end add nothing, which keeps new keys apart from the start and end
    // chips.
    if (std::hypot(w[0] - a[0], w[1] - a[1]) < kEndMargin || std::hypot(w[0] - b[0], w[1] - b[1]) < kEndMargin)
        return true;
    // Turns the spline parameter into a position from 0 to 1: with a domain of 0 to 20, t = 5
    // gives 0.25.
    const double p = (t - s) / (e - s);
    kr::Reference<ColorPointManip> chip(
        new ColorPointManip(m_tool, w, p, true, ColorPointManip::eMiddle, krUtil::Color(0, 0, 0, 1), false));
    // Listed before the key is added, so that onColorPointAdded finds this chip and does not
    // create a second one.
    adopt(chip);
    // The new key takes the colour the fill already gives at p; the argument is evaluated before
    // the key exists.
    fill->addColor(p, fill->getColor(p));
    chip->addDeleteHandle();
    chip->setAsSelected(true);
    chip->activateManip();
    return true;
}

}  // namespace epIllustration
