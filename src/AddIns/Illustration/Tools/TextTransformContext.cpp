/*
 * Keeps the pivot, translation and turn of the active text and pushes each edit to the selected
 * texts. Setting the active text loads these values from it, while the selection is set separately
 * and decides which texts an edit reaches. Edits call transact(1) before they touch the members
 * that the transaction state copies, and emit textTransformChanged afterwards. Starting the tool
 * creates four corner points in the layer given to initialize(), and ending it removes them and
 * clears the selection.
 */
#include "AddIns/Illustration/Tools/TextTransformContext.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QString>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "AddIns/Illustration/Tools/VectorTextContext.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorUtilities/QtPaintUtil.h"
#include "AddIns/Illustration/VectorUtilities/VectorTextUtil.h"
#include "Base/Linear/Matrix2.h"
#include "Base/Utility/Intern.h"

namespace epIllustration {

namespace {

constexpr double kTextRadiansPerDegree = 0.017453292519943295;

}  // namespace

bool fitTextBox(VectorText* text, VectorText::EResizeType resizeType)
{
    TextItemFields fields;
    // The fields hold the string as UTF-8 and the font to measure it with. A null text, or one
    // whose fields can't be read, leaves the box alone.
    if (!text || !vectorTextFields(text, fields))
        return false;
    const QRect bound = QtPaintUtil::getTextBound(fields.font, QString::fromUtf8(fields.text.c_str()));
    text->resizeBoundingBox(resizeType, bound.width(), bound.height());
    return true;
}

kr::Reference<epKernel::ITxnState> TextTransformContext::TextTransformContextTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new TextTransformContextTxnState());
}

// Copies the five members that undo must bring back. The layer and the corner points are not among
// them; initialize(), doStart() and doEnd() manage those.
bool TextTransformContext::TextTransformContextTxnState::cache(void* object, ETxnStateType type)
{
    if (!TransactedObjectTxnState::cache(object, type))
        return false;
    // A void pointer must be cast back to the type it was made from, so this goes through
    // TransactedObject before stepping down to the derived class.
    auto* c = static_cast<TextTransformContext*>(static_cast<epKernel::TransactedObject*>(object));
    m_pivot = c->m_pivot;
    m_translation = c->m_translation;
    m_rotation = c->m_rotation;
    m_active = c->m_activeVectorText;
    m_selected = c->m_selectedTexts;
    return true;
}

bool TextTransformContext::TextTransformContextTxnState::restore(void* object, ETxnStateStatus status,
                                                                  ETxnStateType type)
{
    if (!object)
        return false;
    // Having nothing to restore for this status counts as success, not failure.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!TransactedObjectTxnState::restore(object, status, type))
        return false;
    auto* c = static_cast<TextTransformContext*>(static_cast<epKernel::TransactedObject*>(object));
    // Swapping leaves the replaced values in this state, so a later restore in the other direction
    // can put them back.
    std::swap(c->m_pivot, m_pivot);
    std::swap(c->m_translation, m_translation);
    std::swap(c->m_rotation, m_rotation);
    std::swap(c->m_activeVectorText, m_active);
    std::swap(c->m_selectedTexts, m_selected);
    // Called after all swaps, so listeners of the change signal read a complete set of restored
    // values.
    c->txnModify();
    return true;
}

TextTransformContext::TextTransformContext() : OperationContext(nullptr)
{
    defineTxnStateCreator(&TextTransformContextTxnState::create);
}

TextTransformContext::~TextTransformContext() = default;

kr::Reference<TextTransformContext> TextTransformContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<TextTransformContext> made(new TextTransformContext());
    made->setParent(parent);
    // The parent is set before this notice, so getVectorTextContext() already works for whoever
    // receives it.
    made->notifyContextCreated();
    return made;
}

krString::DynamicIString TextTransformContext::getOperationName() const
{
    return krString::intern_dynamic(u"Text Transform Operation");
}

// Call this before the tool starts: doStart() creates the corners in this layer and makes none
// without it.
void TextTransformContext::initialize(VectorLayer* layer)
{
    m_pivot = krLinear::Point2(0.0, 0.0);
    m_translation = krLinear::Vector2(0.0, 0.0);
    m_rotation = 0.0;
    m_activeVectorText = nullptr;
    std::fill(std::begin(m_corners), std::end(m_corners), nullptr);
    m_vectorLayer = layer;
}

VectorTextContext* TextTransformContext::getVectorTextContext() const
{
    return VectorTextContext::getAsVectorTextContext(getParent());
}

void TextTransformContext::setActiveVectorText(VectorText* text)
{
    transact(1);
    m_activeVectorText = text;
    // A null text leaves pivot, translation and turn as they were; only the active pointer is
    // cleared.
    updateContext(text);
}

void TextTransformContext::setSelectedVectorText(const kr::vector<VectorText*>& texts)
{
    transact(1);
    m_selectedTexts = texts;
}

void TextTransformContext::updateContext(VectorText* text)
{
    if (!text)
        return;
    const krLinear::Point2 at = text->getGlobalTranslate();
    // The translation starts as the text's global position, not as zero, so setTranslation() takes
    // a global position as well.
    m_translation = krLinear::Vector2(at[0], at[1]);
    m_pivot = text->getXformPivot();
    m_rotation = text->getXformRotate();
}

epCommonModel::Point3d* TextTransformContext::getCorner(VectorText::ETextCorner corner) const
{
    return corner >= 0 && corner < 4 ? m_corners[corner] : nullptr;
}

krLinear::Point2 TextTransformContext::getCornerPoint2(VectorText::ETextCorner corner) const
{
    const epCommonModel::Point3d* p = getCorner(corner);
    // A missing corner reads as the origin, so a caller who must tell the two apart asks
    // getCorner() for null.
    if (!p)
        return krLinear::Point2(0.0, 0.0);
    const krLinear::Point& at = p->evalPoint();
    return krLinear::Point2(at[0], at[1]);
}

void TextTransformContext::applyMatrix(const krLinear::AffineMatrix2& m)
{
    if (m == krLinear::AffineMatrix2(1.0))
        return;
    for (VectorText* text : m_selectedTexts) {
        VectorTextUtil::transform(text, m);
        // Every selected text gets the tool's own turn, so rotate() must update m_rotation before
        // it calls this.
        text->setXformRotate(m_rotation);
    }
}

void TextTransformContext::setPivot(const krLinear::Point2& p)
{
    if (p == m_pivot)
        return;
    transact(1);
    m_pivot = p;
    // All selected texts share this one pivot, whichever text it was first read from.
    for (VectorText* text : m_selectedTexts)
        text->setXformPivot(p);
    changed();
}

void TextTransformContext::movePivot(const krLinear::Vector2& v)
{
    krLinear::Point2 p = m_pivot;
    p += v;
    setPivot(p);
}

void TextTransformContext::setTranslation(const krLinear::Vector2& t)
{
    // Turns an absolute position into a step: from (10, 5), a target of (12, 5) becomes
    // translate((2, 0)).
    translate(krLinear::Vector2(t[0] - m_translation[0], t[1] - m_translation[1]));
}

void TextTransformContext::translate(const krLinear::Vector2& v)
{
    if (v[0] == 0.0 && v[1] == 0.0)
        return;
    transact(1);
    m_translation += v;
    // The pivot travels with the texts so that later turns stay centred on the same spot of them.
    // This call already emits a change, before the texts have moved; the emit at the end follows
    // their final position.
    movePivot(v);
    krLinear::AffineMatrix2 m(1.0);
    m.translate(v[0], v[1]);
    applyMatrix(m);
    changed();
}

void TextTransformContext::setRotation(double degrees)
{
    // The step may be the long way round but ends at the same angle: from 170 to -170 it is -340,
    // and 170 - 340 gives -170.
    rotate(degrees - m_rotation);
}

void TextTransformContext::rotate(double degrees)
{
    // A non-finite turn would leave the stored angle NaN for good.
    if (degrees == 0.0 || !std::isfinite(degrees))
        return;
    transact(1);
    // A stored turn that is not finite restarts from upright.
    const double from = std::isfinite(m_rotation) ? m_rotation : 0.0;
    // Only the stored angle wraps; the matrix below still turns by the full step. From 170, a step
    // of 20 gives 190, stored as -170.
    m_rotation = normalizeDegrees(from + degrees);
    // About the pivot: moved to the origin first, turned, moved back.
    krLinear::AffineMatrix2 m(1.0);
    // The last call acts on the text first, so these lines read in reverse of the order in which
    // they take effect.
    m.translate(m_pivot[0], m_pivot[1]);
    m.rotate(degrees * kTextRadiansPerDegree);
    m.translate(-m_pivot[0], -m_pivot[1]);
    applyMatrix(m);
    changed();
}

void TextTransformContext::scaleFont(double factor, VectorText::EResizeType resizeType)
{
    transact(1);
    VectorTextContext* owner = getVectorTextContext();
    FontInfo* font = owner ? owner->getFontInfo() : nullptr;
    if (!font)
        return;
    // A font sized in pixels has no point size (-1): scaling that would
    // collapse the text to the least point size, so its pixels scale.
    const bool inPixels = font->getPointSize() < 0.0 && font->getPixelSize() > 0;
    double size = 0.0, least = 0.0, most = 0.0;
    if (inPixels) {
        int lo = 0, hi = 0;
        FontInfo::getFontPixelSizeRange(lo, hi);
        size = font->getPixelSize();
        least = lo;
        most = hi;
    } else {
        size = font->getPointSize();
        FontInfo::getFontPointSizeRange(least, most);
    }
    // Pixel sizes are whole numbers, so 13 pixels times 1.2 gives 15.6 and is set as 16, while
    // point sizes keep their fraction.
    const double scaled = inPixels ? std::round(size * factor) : size * factor;
    // A NaN factor gives the least size, as a vanishing one does.
    const double next = scaled >= least ? std::min(scaled, most) : least;
    // Compares with the parent's font only: when rounding or a limit leaves that size unchanged,
    // the selected texts are not touched either.
    if (next == size)
        return;
    // Each font gets the same absolute size in the parent's unit, so selected texts of differing
    // sizes end up equal.
    auto resize = [inPixels, next](FontInfo& f) {
        if (inPixels)
            f.setPixelSize(static_cast<int>(next));
        else
            f.setPointSize(next);
    };
    resize(*font);
    for (VectorText* text : m_selectedTexts) {
        if (kr::Reference<FontInfo> own = text->getFontInfo(); !own.isNull())
            resize(*own);
        // Must follow the resize, because the box is measured with the text's current font.
        fitTextBox(text, resizeType);
        text->update();
    }
    changed();
}

bool TextTransformContext::doStart()
{
    // Points outside a layer would go with their last reference.
    if (!m_vectorLayer)
        return true;
    for (epCommonModel::Point3d*& corner : m_corners) {
        kr::Reference<epCommonModel::Point3d> made = epCommonModel::Point3d::create(m_vectorLayer, 6);
        // Only a raw pointer is kept. The local reference ends with each pass, and from then on
        // the layer keeps the point alive.
        corner = made.get();
        if (corner) {
            corner->setTransient(true);
            corner->setVisible(false);
        }
    }
    return true;
}

epKernel::OperationContext::EApplyResult TextTransformContext::doApply(EApplyOption option)
{
    // Brings the texts up to date before the base class carries out the apply.
    for (VectorText* text : m_selectedTexts)
        text->update();
    return OperationContext::doApply(option);
}

void TextTransformContext::removeCorners()
{
    for (epCommonModel::Point3d*& corner : m_corners) {
        if (corner && m_vectorLayer)
            m_vectorLayer->removeEntity(corner);
        // Nulled even when nothing was removed, so getCorner() never returns a stale pointer and a
        // second call finds nothing to do.
        corner = nullptr;
    }
}

void TextTransformContext::doEnd(bool aborted)
{
    // Runs for an aborted end as well as a normal one, so no text pointer in the selection
    // outlasts the operation.
    m_selectedTexts.clear();
    removeCorners();
    OperationContext::doEnd(aborted);
}

void TextTransformContext::txnModify()
{
    // The condition holds back only the signal; the base class is told of the modification either
    // way.
    if (canDoModification(true))
        changed();
    OperationContext::txnModify();
}

}  // namespace epIllustration
