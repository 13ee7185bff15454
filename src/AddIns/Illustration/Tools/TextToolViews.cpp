/*
 * Adapts the vector text and text transform contexts to the tool view interfaces, converting
 * between Qt strings and fonts, 2D and 3D points, plain integers and the contexts' own types.
 * Calls go from a view to its context, which holds the text and the tool state; changes come back
 * through context signals connected in the constructors. The text view also builds the transform
 * view, which refers back to it as its tool.
 */
#include "AddIns/Illustration/Tools/TextToolViews.h"

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/Tools/TextTransformContext.h"
#include "AddIns/Illustration/Tools/VectorTextContext.h"
#include "AddIns/Illustration/VectorUtilities/QtPaintUtil.h"
#include "Base/Utility/Intern.h"
#include "Kernel/Transactions/TransactionManager.h"

namespace epIllustration {

namespace {

// The stored fields of a font record, as the text utilities read them.
FontFields fieldsOf(const FontInfo& f)
{
    FontFields out;
    // Copies the family name into a string of its own, so the result does not depend on the font
    // record's buffer.
    out.family = std::string(f.getFamily().asUTF8());
    out.pointSize = f.getPointSize();
    out.pixelSize = f.getPixelSize();
    out.weight = f.getWeight();
    out.style = f.getStyle();
    out.stretch = f.getStretch();
    out.capitalization = f.getCapitalization();
    out.underline = f.getUnderline();
    out.overline = f.getOverline();
    out.strikeOut = f.getStrikeOut();
    out.kerning = f.getKerning();
    out.letterSpacing = f.getLetterSpacing();
    out.wordSpacing = f.getWordSpacing();
    out.colour = f.getColor();
    return out;
}

krLinear::Point point3(const krLinear::Point2& p) { return krLinear::Point(p[0], p[1], 0.0); }

}  // namespace

// ---- the transform child ----

TextTransformToolView::TextTransformToolView(TextTransformContext* context, VectorTextToolView* tool)
    : m_context(context), m_tool(tool)
{
    m_context->textTransformChanged.connect(this, &TextTransformToolView::changed);
}

TextTool* TextTransformToolView::getVectorTextContext() { return m_tool; }
VectorText* TextTransformToolView::getActiveVectorText() { return m_context->getActiveVectorText(); }

// A corner the context does not supply reads as the origin, so (0, 0, 0) may mean either a real
// position or no corner.
krLinear::Point TextTransformToolView::getCornerPoint(int corner) const
{
    const epCommonModel::Point3d* p = m_context->getCorner(static_cast<VectorText::ETextCorner>(corner));
    return p ? p->evalPoint() : krLinear::Point(0.0, 0.0, 0.0);
}

// Moves the corner point itself, and does nothing when the context has no such corner.
void TextTransformToolView::setCornerPoint(int corner, const krLinear::Point& p)
{
    if (epCommonModel::Point3d* c = m_context->getCorner(static_cast<VectorText::ETextCorner>(corner)))
        c->setPoint(p);
}

// The pivot is planar: z is dropped here and reads back as 0, so (3, 4, 5) returns as (3, 4, 0).
void TextTransformToolView::setPivot(const krLinear::Point& p) { m_context->setPivot(krLinear::Point2(p[0], p[1])); }
krLinear::Point TextTransformToolView::getPivot() const { return point3(m_context->getPivot()); }
double TextTransformToolView::getRotation() const { return m_context->getRotation(); }
void TextTransformToolView::translate(double dx, double dy) { m_context->translate(krLinear::Vector2(dx, dy)); }

// ---- the text tool ----

VectorTextToolView::VectorTextToolView(VectorTextContext* context)
    : m_context(context), m_transform(context->getTransformContext(), this)
{
    // By now m_transform has already been given this view while it was still under construction;
    // that works because its constructor only stores the pointer and connects a signal.
    m_context->modeChanged.connect(this, &VectorTextToolView::modeChanged);
    m_context->fontChanged.connect(this, &VectorTextToolView::fontChanged);
}

VectorTextToolView::~VectorTextToolView() = default;

QString VectorTextToolView::getString() const
{
    return QString::fromUtf8(m_context->getString().asUTF8());
}

// The font of the current text wins. The context's font is used when there is no text or its
// fields cannot be read.
QFont VectorTextToolView::getFont() const
{
    TextItemFields fields;
    if (VectorText* text = m_context->getVectorText(); text && vectorTextFields(text, fields))
        return QtPaintUtil::createQFont(fields.font);
    return QtPaintUtil::createQFont(fieldsOf(*m_context->getFontInfo()));
}

krLinear::Point VectorTextToolView::getSeedPoint() const { return point3(m_context->getSeedPoint()); }
double VectorTextToolView::getRotation() const { return m_context->getTransformContext()->getRotation(); }
krLinear::Point VectorTextToolView::getPivot() const { return point3(m_context->getTransformContext()->getPivot()); }
epKernel::OperationContext* VectorTextToolView::getOperation() { return m_context; }
epKernel::OccurrenceRoot* VectorTextToolView::getOccurrenceRoot() { return m_context->getOccurrenceRoot(); }

epKernel::OperationContext::EApplyResult VectorTextToolView::apply(const char* name)
{
    return m_context->apply(krString::intern_dynamic(krString::IString(name, krString::UTF8Encoding)));
}

int VectorTextToolView::getOperationMode() const { return m_context->getTextOperationMode(); }

void VectorTextToolView::setOperationMode(int mode)
{
    // Integers outside eModeNone to eModeTransform are ignored, so the cast below sees only values
    // in that range and the mode stays as it was.
    if (mode >= VectorTextContext::eModeNone && mode <= VectorTextContext::eModeTransform)
        m_context->setTextOperationMode(static_cast<VectorTextContext::EOperationMode>(mode));
}

VectorText* VectorTextToolView::getVectorText() const { return m_context->getVectorText(); }

// Keeps the selection equal to the current text: one entry for a text, an empty list for null.
void VectorTextToolView::setVectorText(VectorText* text)
{
    m_context->setVectorText(text);
    m_context->setSelectedVectorText(text ? kr::vector<VectorText*>{text} : kr::vector<VectorText*>());
}

void VectorTextToolView::removeText()
{
    // The pointer is taken before the context forgets its current text, since both removals below
    // still need it.
    VectorText* text = m_context->getVectorText();
    if (!text)
        return;
    m_context->setVectorText(nullptr);
    m_context->removeText(text);
    // A text that belongs to no group has nothing to be taken out of, so this step is skipped.
    if (epKernel::Group* layer = text->getMembership())
        layer->removeEntity(text);
}

void VectorTextToolView::setString(const QString& text)
{
    // Held in a named variable because constData() points into it, and the bytes must stay alive
    // through the setString call.
    const QByteArray utf8 = text.toUtf8();
    m_context->setString(krString::IString(utf8.constData(), krString::UTF8Encoding));
    // Emitted on each call, even when the new string equals the old one.
    modifiedSignal.emit();
}

void VectorTextToolView::updateText() { m_context->updateText(); }

bool VectorTextToolView::isUndoing() const
{
    // There may be no active transaction manager, in which case nothing is being undone and the
    // answer is false.
    const epKernel::TransactionManager* m = epKernel::TransactedObject::getActiveTxnMgr();
    return m && m->isUndoing();
}

bool VectorTextToolView::isRedoing() const
{
    const epKernel::TransactionManager* m = epKernel::TransactedObject::getActiveTxnMgr();
    return m && m->isRedoing();
}

}  // namespace epIllustration
