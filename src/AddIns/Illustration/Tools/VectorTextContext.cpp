/*
 * Runs text editing on a vector layer: it creates texts, tracks the edited one and routes string,
 * font and mode changes to it. Switching the edited text goes through setVectorText, which records
 * the change, informs the transform tool and lets updateContext look up the text's fill objects.
 * Font setters funnel through setFontField, except colour, and change the tool's font as well as
 * the text's. The layer and the edited text are weak references, so methods fetch them on use and
 * handle null. Undo swaps the text and mode with a snapshot, and txnModify then announces the
 * result.
 */
#include "AddIns/Illustration/Tools/VectorTextContext.h"

#include <utility>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/TextToVectorFillOperator.h"
#include "AddIns/Illustration/Tools/TextToolViews.h"
#include "AddIns/Illustration/Tools/TextTransformContext.h"
#include "AddIns/Illustration/RasterPaint/ImageUtility.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorUtilities/VectorTextUtil.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "RasterEngine/ImageGraph/ilImage.h"

namespace epIllustration {

kr::Reference<epKernel::ITxnState> VectorTextContext::VectorTextContextTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new VectorTextContextTxnState());
}

// Takes the snapshot after the base class has taken its own, and fails if that fails. The text is
// kept as a plain pointer, null when none is edited.
bool VectorTextContext::VectorTextContextTxnState::cache(void* object, ETxnStateType type)
{
    if (!TransactedObjectTxnState::cache(object, type))
        return false;
    // The void pointer is turned into the base type first and only then into the derived one, so
    // the compiler can adjust the address if the two differ.
    auto* c = static_cast<VectorTextContext*>(static_cast<epKernel::TransactedObject*>(object));
    m_text = c->m_vectorText.get();
    m_mode = c->m_mode;
    return true;
}

// Exchanges state instead of just writing it back, so the same snapshot serves undo and redo. With
// text A in mode 1 stored and text B in mode 2 live, the tool ends with A and 1 and the snapshot
// with B and 2; a second run reverses that.
bool VectorTextContext::VectorTextContextTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!object)
        return false;
    // A status and type that need no restoring count as success, with nothing changed.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!TransactedObjectTxnState::restore(object, status, type))
        return false;
    auto* c = static_cast<VectorTextContext*>(static_cast<epKernel::TransactedObject*>(object));
    // Must be read before the next line overwrites the reference, or the state to swap back would
    // be lost.
    VectorText* live = c->m_vectorText.get();
    c->m_vectorText = epSupport::WeakReference<VectorText>(m_text);
    m_text = live;
    std::swap(c->m_mode, m_mode);
    // After the swap the snapshot holds the former mode, so unequal values mean the mode changed:
    // 1 to 2 sets the flag, 1 to 1 clears it.
    c->m_modeRestored = c->m_mode != m_mode;
    // Comes last so that listeners reached from it see the restored text and mode.
    c->txnModify();
    return true;
}

VectorTextContext::VectorTextContext(VectorLayer* layer) : OperationContext(nullptr), m_vectorLayer(layer)
{
    setStartSubTransaction(true);
    setHasEffectiveOperation(false, true);
    // The tool's own font and the transform tool are used elsewhere without null tests, so both
    // have to be made here and last until the destructor.
    m_fontInfo = FontInfo::create(nullptr, 0);
    m_fontInfo->setFamily(krString::IString("Tahoma", krString::UTF8Encoding));
    m_fontInfo->setPointSize(30.0);
    m_transformContext = TextTransformContext::create(this);
    m_transformContext->initialize(layer);
    defineTxnStateCreator(&VectorTextContextTxnState::create);
}

// Releases the view first, because it was built on this tool, while the font and transform tool
// still exist. The call with null then clears the plain fill pointers.
VectorTextContext::~VectorTextContext()
{
    m_view.reset();
    updateContext(nullptr);
    m_transformContext = kr::Reference<TextTransformContext>();
    m_fontInfo = kr::Reference<FontInfo>();
}

// The constructor gives the base class a null parent; the real one is set here, before the
// creation notice, so that listeners find it in place.
kr::Reference<VectorTextContext> VectorTextContext::create(VectorLayer* layer, epKernel::OperationContext* parent)
{
    kr::Reference<VectorTextContext> made(new VectorTextContext(layer));
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

// Gives null for a null context as well as for one of another type.
VectorTextContext* VectorTextContext::getAsVectorTextContext(epKernel::OperationContext* context)
{
    return dynamic_cast<VectorTextContext*>(context);
}

krString::DynamicIString VectorTextContext::getOperationName() const
{
    return krString::intern_dynamic(u"VectorText Operation");
}

// Builds the view on the first call and returns the same one afterwards. The tool owns it, so the
// pointer is valid no longer than the tool.
TextTool* VectorTextContext::getTextTool()
{
    if (!m_view)
        m_view = std::make_unique<VectorTextToolView>(this);
    return m_view.get();
}

// Replaces only this tool's reference. The transform tool was initialized with the constructor's
// layer, and the fill pointers stay as they are until setVectorText looks them up again.
void VectorTextContext::setVectorLayer(VectorLayer* layer)
{
    m_vectorLayer = epSupport::WeakReference<VectorLayer>(layer);
}

bool VectorTextContext::doStart()
{
    // If the base class refuses to start, the transform tool is left unstarted too.
    if (!OperationContext::doStart())
        return false;
    m_transformContext->setTransacting(false);
    m_transformContext->start(getOccurrenceRoot());
    return true;
}

// Unwinds in reverse of doStart: the child ends first, then the edited text is dropped.
// setVectorText calls transact, so it has to run before the base class ends the operation.
void VectorTextContext::doEnd(bool aborted)
{
    m_transformContext->end(aborted, false, false);
    setVectorText(nullptr);
    OperationContext::doEnd(aborted);
}

void VectorTextContext::setTextOperationMode(EOperationMode mode)
{
    // Comes before the assignment, so that the state recorded for undo still holds the former
    // mode.
    transact(1);
    m_mode = mode;
    modeChanged.emit(mode);
}

// Does not make the new text the edited one; that takes a separate setVectorText call.
VectorText* VectorTextContext::createText(const krLinear::Point2& seedPoint)
{
    VectorLayer* layer = m_vectorLayer.get();
    if (!layer)
        return nullptr;
    // A copy, so later changes to the tool's font reach this text only while it is the edited one.
    kr::Reference<FontInfo> font = FontInfo::create(*m_fontInfo, layer, 6);
    kr::Reference<VectorText> text = VectorText::create(layer, 6);
    if (text.isNull())
        return nullptr;
    text->setFontInfo(font);
    text->setBoundingBox(seedPoint, 10, 10);
    // The local reference ends with this method and the caller gets a plain pointer, so the layer
    // has to take the text before the return.
    layer->registerText(text.get());
    return text.get();
}

void VectorTextContext::removeText(VectorText* text)
{
    if (VectorLayer* layer = m_vectorLayer.get(); text && layer)
        layer->unregisterText(text);
}

// Accepts null to stop editing, as doEnd does. Recording comes first so that undo can bring the
// former text back.
void VectorTextContext::setVectorText(VectorText* text)
{
    transact(1);
    m_vectorText = epSupport::WeakReference<VectorText>(text);
    m_transformContext->setActiveVectorText(text);
    updateContext(text);
}

void VectorTextContext::setSelectedVectorText(const kr::vector<VectorText*>& texts)
{
    m_transformContext->setSelectedVectorText(texts);
}

kr::vector<VectorText*> VectorTextContext::getSelectedVectorText() const
{
    return m_transformContext->getSelectedVectorText();
}

void VectorTextContext::updateContext(VectorText* text)
{
    // Cleared before the early return, so that with no text or no layer nothing still points at
    // the former text's fill objects.
    m_fillInfo = nullptr;
    m_textImage = nullptr;
    m_fillWarpOperator = nullptr;
    VectorLayer* layer = m_vectorLayer.get();
    if (!text || !layer)
        return;
    // The services are optional function pointers, tested before each call; where one is not
    // installed, the matching pointer stays null.
    const VectorTextUtilServices& util = vectorTextUtilServices();
    m_textImage = util.getTextImage ? Image::getAsImage(util.getTextImage(text)) : nullptr;
    m_fillWarpOperator = layer->getFillWarpOperator(text);
    // The fill info is looked up through the warp operator, so a text without one has no fill info
    // either.
    if (m_fillWarpOperator && util.getFillInfo)
        m_fillInfo = FillInfo::getAsFillInfo(util.getFillInfo(layer, m_fillWarpOperator));
    // The cast result is tested because the layer hands out a general operator. Picking a text for
    // editing thus also switches its fill warp on.
    if (FillWarpOperator* warp = FillWarpOperator::getAsFillWarpOperator(m_fillWarpOperator))
        warp->setEnable(true);
}

krString::IString VectorTextContext::getString() const
{
    VectorText* text = m_vectorText.get();
    return text ? text->getString() : krString::IString();
}

// Fits the box after the string is set, since the size depends on the new content. Without an
// edited text the string is dropped.
void VectorTextContext::setString(const krString::IString& s)
{
    VectorText* text = m_vectorText.get();
    if (!text)
        return;
    text->setString(s);
    updateTextSize();
}

krLinear::Point2 VectorTextContext::getSeedPoint() const
{
    VectorText* text = m_vectorText.get();
    return text ? text->getCorner(VectorText::eCorner3) : krLinear::Point2(0.0, 0.0);
}

void VectorTextContext::updateText()
{
    if (VectorText* text = m_vectorText.get())
        text->update();
}

// Renders with the tool's font, not the edited text's, so the preview can differ from what the
// font getters report.
kr::TempReference<ilImage> VectorTextContext::getTextPreview(int width, int height) const
{
    ilTile tile;
    kr::TempReference<ilSmartImage> preview = VectorTextUtil::getTextPreview(m_fontInfo.get(), tile);
    if (preview.isNull())
        return kr::TempReference<ilImage>();
    // The thumbnail's temporary reference lives until the end of this statement, so the returned
    // reference takes hold before it lets go.
    return kr::TempReference<ilImage>(
        epImageUtility::createThumbnail(kr::TempReference<ilWQMImage>(preview.get()), width, height, 0).get());
}

// Keeps the operator's loop order and makes one curve per spline: loops of 4 and 3 splines give
// two lists of 4 and 3 curves. A null text gives an empty list.
kr::vector<kr::vector<kr::Reference<epCommonModel::NurbsCurve>>> VectorTextContext::getTextOutline(
    VectorText* text) const
{
    kr::vector<kr::vector<kr::Reference<epCommonModel::NurbsCurve>>> loops;
    if (!text)
        return loops;
    for (const TextToVectorFillOperator::LineSplines& loop : TextToVectorFillOperator::getTextOutline(text)) {
        kr::vector<kr::Reference<epCommonModel::NurbsCurve>> curves;
        for (const krNUX::nuxCompactSpline& spline : loop)
            curves.push_back(epCommonModel::NurbsCurve::create(spline, nullptr, 6));
        loops.push_back(std::move(curves));
    }
    return loops;
}

// Holds corner 3 in place, the one getSeedPoint reports, so the text grows or shrinks away from
// its seed point. Both setString and setFontField check for an edited text before calling it.
void VectorTextContext::updateTextSize()
{
    fitTextBox(m_vectorText.get(), VectorText::eResizeKeepCorner3);
}

// Falls back to the tool's font also when the edited text has none, so the getters can use the
// result without a null test.
FontInfo* VectorTextContext::readFont() const
{
    VectorText* text = m_vectorText.get();
    if (text && !text->getFontInfo().isNull())
        return text->getFontInfo().get();
    return m_fontInfo.get();
}

// Applies one change to both fonts without making them equal otherwise. With the tool at 30 points
// and the text at 12, setBold(true) makes both bold and leaves the sizes at 30 and 12. With no
// edited text only the tool's font changes, and the next createText copies it.
template <class Set>
void VectorTextContext::setFontField(Set set)
{
    set(*m_fontInfo);
    if (VectorText* text = m_vectorText.get()) {
        if (kr::Reference<FontInfo> own = text->getFontInfo(); !own.isNull())
            set(*own);
        // Marked before fitting, so that the box is measured with the content known to be out of
        // date.
        text->setDirty(VectorText::eDirtyContent);
        updateTextSize();
    }
    fontChanged.emit();
}

krString::IString VectorTextContext::getFont() const { return readFont()->getFamily(); }
void VectorTextContext::setFont(const krString::IString& family)
{
    setFontField([&](FontInfo& f) { f.setFamily(family); });
}
int VectorTextContext::getFontPixelSize() const { return readFont()->getPixelSize(); }
void VectorTextContext::setFontPixelSize(int size)
{
    setFontField([&](FontInfo& f) { f.setPixelSize(size); });
}
double VectorTextContext::getFontPointSize() const { return readFont()->getPointSize(); }
void VectorTextContext::setFontPointSize(double size)
{
    setFontField([&](FontInfo& f) { f.setPointSize(size); });
}
bool VectorTextContext::getBold() const { return readFont()->getBold(); }
void VectorTextContext::setBold(bool on)
{
    setFontField([&](FontInfo& f) { f.setBold(on); });
}
bool VectorTextContext::getItalic() const { return readFont()->getItalic(); }
void VectorTextContext::setItalic(bool on)
{
    setFontField([&](FontInfo& f) { f.setItalic(on); });
}
bool VectorTextContext::getUnderline() const { return readFont()->getUnderline(); }
void VectorTextContext::setUnderline(bool on)
{
    setFontField([&](FontInfo& f) { f.setUnderline(on); });
}
bool VectorTextContext::getOverline() const { return readFont()->getOverline(); }
void VectorTextContext::setOverline(bool on)
{
    setFontField([&](FontInfo& f) { f.setOverline(on); });
}
bool VectorTextContext::getStrikeOut() const { return readFont()->getStrikeOut(); }
void VectorTextContext::setStrikeOut(bool on)
{
    setFontField([&](FontInfo& f) { f.setStrikeOut(on); });
}
bool VectorTextContext::getKerning() const { return readFont()->getKerning(); }
void VectorTextContext::setKerning(bool on)
{
    setFontField([&](FontInfo& f) { f.setKerning(on); });
}
int VectorTextContext::getStretch() const { return readFont()->getStretch(); }
void VectorTextContext::setStretch(int stretch)
{
    setFontField([&](FontInfo& f) { f.setStretch(stretch); });
}
int VectorTextContext::getLetterSpacing() const { return readFont()->getLetterSpacing(); }
void VectorTextContext::setLetterSpacing(int spacing)
{
    setFontField([&](FontInfo& f) { f.setLetterSpacing(spacing); });
}
double VectorTextContext::getWordSpacing() const { return readFont()->getWordSpacing(); }
void VectorTextContext::setWordSpacing(double spacing)
{
    setFontField([&](FontInfo& f) { f.setWordSpacing(spacing); });
}
FontInfo::ECapitalization VectorTextContext::getCapitalization() const { return readFont()->getCapitalization(); }
void VectorTextContext::setCapitalization(FontInfo::ECapitalization c)
{
    setFontField([&](FontInfo& f) { f.setCapitalization(c); });
}

PaintColor VectorTextContext::getFontColor() const { return readFont()->getColor(); }
// Bypasses setFontField because a colour does not alter the letter shapes, so the box needs no
// fitting.
void VectorTextContext::setFontColor(const PaintColor& colour)
{
    m_fontInfo->setColor(colour);
    VectorText* text = m_vectorText.get();
    if (!text)
        return;
    if (kr::Reference<FontInfo> own = text->getFontInfo(); !own.isNull())
        own->setColor(colour);
    text->setDirty(VectorText::eDirtyVisibility);
}

// Announces restored state. The font signal is sent even when only the text was swapped, because
// the getters then read another font.
void VectorTextContext::txnModify()
{
    // While modification is not allowed, the restored-mode flag stays set, so the announcement
    // waits for a later call.
    if (canDoModification(true)) {
        fontChanged.emit();
        if (m_modeRestored) {
            // Cleared before the signal goes out, so a listener that leads back here does not
            // cause a second announcement.
            m_modeRestored = false;
            modeChanged.emit(m_mode);
            epKernel::OccurrenceRoot* root = getOccurrenceRoot();
            if (epKernel::SelectionSet* selection = root ? root->getSelectionSet() : nullptr) {
                // Rebuilds the selection to suit the mode: a return to mode 2 leaves just the
                // edited text selected, if there is one, and a return to 0 or 1 leaves nothing
                // selected.
                selection->clear();
                if (m_mode == eModeTransform) {
                    if (VectorText* text = m_vectorText.get())
                        VectorTextUtil::addToSelectionSet(root, text);
                }
            }
        }
    }
    // Runs whether or not the signals were sent, so the base class is told of the modification in
    // both cases.
    OperationContext::txnModify();
}

}  // namespace epIllustration
