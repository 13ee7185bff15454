/*
 * Builds, finds and removes the chain of graph entities that draws a text in a vector layer, and
 * tests, moves and converts such texts. A text feeds a text-to-image operator, whose mask and two
 * bound points feed a fill warp operator together with a fill info and an input image; the warp's
 * output image becomes an input of the layer's blend operator. No table of these parts is kept:
 * the lookups follow the links by role name from the text onward, so they find just what
 * registration linked under the same roles. The last function installs the operations as services
 * for callers that know kernel types alone.
 */
#include "AddIns/Illustration/VectorUtilities/VectorTextUtil.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/ItemCopiedData.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/TextToImageOperator.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorUtilities/GraphEdges.h"
#include "AddIns/Illustration/VectorUtilities/QtPaintUtil.h"
#include "AddIns/Illustration/VectorUtilities/VectorCopyPasteHelper.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// Each name is interned on the first call of its function and kept in a local static, so nothing
// is interned while the program's globals are still being set up.
#define KR_TEXT_ROLE(fn, text)                                                                                     \
    const krString::ConstantCString& fn()                                                                          \
    {                                                                                                              \
        static const krString::ConstantCString s = krString::intern(text);                                        \
        return s;                                                                                                  \
    }
// Links are matched by these exact strings, so the odd spelling is part of the name: a link stored
// under one spelling is not found under another.
KR_TEXT_ROLE(textRoleTransientMask, "sRoleFillWarp_InputTranscientMask")
KR_TEXT_ROLE(textRoleTransientLL, "sRoleFillWarp_InputTranscientMaskBoundLL")
KR_TEXT_ROLE(textRoleTransientUR, "sRoleFillWarp_InputTranscientMaskBoundUR")
KR_TEXT_ROLE(textRoleFillInfo, "sRoleFillWarp_InputFillInfo")
KR_TEXT_ROLE(textRoleOutputMask, "sRoleFillWarp_OutputMask")
#undef KR_TEXT_ROLE

krString::DynamicIString textMemberName(const char* text)
{
    return krString::intern_dynamic(krString::IString(text, krString::UTF8Encoding));
}

epDC::DCGroup* textGroupOf(VectorLayer* layer) { return layer; }

// The first successor of the entity linked under the role's name.
epKernel::Entity* textSuccessorByRole(epDC::DCGroup* group, const epKernel::Entity* entity,
                                      const krString::ConstantCString& name)
{
    // Passing false asks for the outgoing edges. An edge carries the role and the identifier of
    // its other end, which the group resolves to the entity.
    for (const epDC::DCEdge& e : graphEdges(group, entity, false))
        if (e.first.getName() == name)
            return group->getEntity(epKernel::EntityKey(e.second));
    return nullptr;
}

// Appends without looking for duplicates: an entity reached by two edges is listed twice.
void textNeighbours(epDC::DCGroup* group, const epKernel::Entity* entity, bool successors,
                    kr::vector<epKernel::Entity*>& out)
{
    // The flag of graphEdges asks for incoming edges, hence the negation. Identifiers that no
    // longer resolve are skipped.
    for (const epDC::DCEdge& e : graphEdges(group, entity, !successors))
        if (epKernel::Entity* n = group->getEntity(epKernel::EntityKey(e.second)))
            out.push_back(n);
}

VectorLayer* textOwnerOf(VectorText* text)
{
    return text ? VectorLayer::getAsVectorLayer(text->getMembership()) : nullptr;
}

// The box in the order the hit test reads it: c0, then across the text
// (corner 3), the far corner, then along the baseline (corner 1).
void textBoxOrder(VectorText* text, krLinear::Point2 out[4])
{
    out[0] = text->getCorner(VectorText::eCorner0);
    out[1] = text->getCorner(VectorText::eCorner3);
    out[2] = text->getCorner(VectorText::eCorner2);
    out[3] = text->getCorner(VectorText::eCorner1);
}

// An image that is missing or has no pixels gives an empty tile, which textDamageLayer ignores, so
// callers can pass the result on untested.
ilTile textRasterBounds(Image* image)
{
    kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    return pixels.isNull() ? ilTile(0, 0, 0, 0, 0, 0) : pixels->getBounds();
}

void textDamageLayer(VectorLayer* layer, const ilTile& bound)
{
    if (bound.nx <= 0 || bound.ny <= 0)
        return;
    if (Image* rasterized = layer->getRasterizedImg())
        rasterized->addDamageTile(ilTileManager(bound));
}

}  // namespace

// ---- the graph of one text -------------------------------------------------------------

Image* VectorTextUtil::registerVectorText(VectorLayer* layer, VectorText* text)
{
    if (!layer || !text)
        return nullptr;
    kr::Reference<TextToImageOperator> op = TextToImageOperator::create(layer, 6);
    kr::Reference<MaskImage> mask = MaskImage::create(layer, 6);
    kr::Reference<epCommonModel::Point3d> ur = epCommonModel::Point3d::create(krLinear::Point(0, 0, 0), layer, 6);
    kr::Reference<epCommonModel::Point3d> ll = epCommonModel::Point3d::create(krLinear::Point(0, 0, 0), layer, 6);
    TextFillInfo* info = createTextFillInfo(layer, text);
    kr::Reference<Image> input = Image::create(layer, 6);
    kr::Reference<FillWarpOperator> warp = FillWarpOperator::create(layer, 6);
    kr::Reference<Image> output = Image::create(layer, 6);
    kr::Reference<MaskImage> outMask = MaskImage::create(layer, 6);
    // Everything is created and tested before the first link is made, so a failed creation never
    // leaves a half-linked chain behind the text.
    if (op.isNull() || mask.isNull() || ur.isNull() || ll.isNull() || !info || input.isNull() || warp.isNull() ||
        output.isNull() || outMask.isNull())
        return nullptr;
    op->setName(textMemberName("TextToImageOp"), -1);
    mask->setName(textMemberName("TextInputMask"), -1);
    info->setName(textMemberName("TextFillInfo"), -1);
    input->setName(textMemberName("TextInputImage"), -1);
    output->setName(textMemberName("TextOutputImage"), -1);
    outMask->setName(textMemberName("TextOutputMask"), -1);
    // The two points just carry the mask's bound from one operator to the other and are not meant
    // to show as geometry of the layer.
    ur->setVisible(false);
    ll->setVisible(false);
    // Channel mode 0 gets one channel, any other mode four. convertTextToImage later reads the
    // pixel kind back from this count.
    const int channels = layer->getChannelMode() == 0 ? 1 : 4;
    input->setNumChannel(channels);
    output->setNumChannel(channels);

    // The lookups below retrace these links, reading index 0 of each role. A role changed here has
    // to change there too, or the text loses its image for getTextImage and for
    // unregisterVectorText.
    op->pushBackInput(names::roleTextToImageInputText(), text);
    op->pushBackOutput(names::roleTextToImageOutputImage(), mask.get());
    op->pushBackOutput(names::roleTextToImageOutputBoundUR(), ur.get());
    op->pushBackOutput(names::roleTextToImageOutputBoundLL(), ll.get());
    warp->pushBackInput(textRoleTransientMask(), mask.get());
    warp->pushBackInput(textRoleTransientUR(), ur.get());
    warp->pushBackInput(textRoleTransientLL(), ll.get());
    warp->pushBackInput(textRoleFillInfo(), info);
    warp->pushBackInput(names::roleInputImage(), input.get());
    warp->pushBackOutput(names::roleOutputImage(), output.get());
    warp->pushBackOutput(textRoleOutputMask(), outMask.get());
    warp->setInvColorLum(layer->isFrisketLayer());
    // A text is always drawn; a disabled warp would pass the blank input on.
    warp->setEnable(true);
    // An index of -1 is out of range and so puts the new image after the inputs the blend operator
    // already has.
    registerTextImage(layer, output.get(), -1);
    return output.get();
}

// Follows the chain from the text to its image and does nothing if any link is missing. The
// deletion list holds what the two operators put out; the operators, the text and the warp's
// inputs are not in it, so whatever else goes is up to deepEntityDelete.
bool VectorTextUtil::unregisterVectorText(VectorLayer* layer, VectorText* text)
{
    epDC::DCOperator* op = getTextToImageOp(layer, text);
    epDC::DCOperator* warp = getFillWarpOp(layer, getFillMaskImage(layer, op));
    Image* image = getFilledImage(layer, warp);
    if (!image)
        return false;
    // The bound is read while the image still exists; the damage is reported after the deletion,
    // when the image no longer contributes.
    const ilTile bound = textRasterBounds(image);
    kr::vector<epKernel::Entity*> doomed;
    textNeighbours(layer, op, true, doomed);
    textNeighbours(layer, warp, true, doomed);
    // The set also folds entities listed twice, and an identifier that no longer resolves is
    // passed over instead of being reached through a dead pointer.
    std::set<uint64_t> ids;
    for (epKernel::Entity* e : doomed)
        ids.insert(e->getId());
    // By identifier: one deletion may take others with it.
    for (uint64_t id : ids)
        if (epKernel::Entity* e = layer->getEntity(epKernel::EntityKey(id)))
            epDC::DCGroup::deepEntityDelete(e);
    textDamageLayer(layer, bound);
    return true;
}

// Serves both to add an image and to move one already there, since its earlier places are removed
// first.
bool VectorTextUtil::registerTextImage(VectorLayer* layer, Image* image, int index)
{
    epDC::DCOperator* blend = layer ? layer->getCurveBlendOp() : nullptr;
    if (!blend || !image)
        return false;
    const krString::ConstantCString role = names::roleBlendInput();
    // Drop the image's earlier places, from the back so indices stay valid.
    for (int i = blend->getNumInputs(role) - 1; i >= 0; --i) {
        const epDC::Role r(role, i, true);
        if (blend->getInputEntity(r) == image)
            blend->removeInput(r);
    }
    const int count = blend->getNumInputs(role);
    // The index counts the inputs left after the removal. With A, B, C, moving A to 2 leaves B, C
    // and gives B, C, A; a negative index or one above the count also means the end.
    const int at = index >= 0 && index <= count ? index : count;
    blend->insertInput(epDC::Role(role, at, true), image);
    // The area under the image is damaged even when the image just moved, because a new order can
    // change what is drawn there.
    textDamageLayer(layer, textRasterBounds(image));
    return true;
}

TextFillInfo* VectorTextUtil::createTextFillInfo(VectorLayer* layer, VectorText* text)
{
    if (!layer)
        return nullptr;
    kr::Reference<TextFillInfo> info = TextFillInfo::create(layer, 6);
    if (info.isNull())
        return nullptr;
    info->setVectorText(text);
    // The local reference ends here, so the returned pointer stays good through the layer the info
    // was created in, not through a count held by the caller.
    return info.get();
}

// ---- lookups -----------------------------------------------------------------------------

epDC::DCOperator* VectorTextUtil::getTextToImageOp(VectorLayer* layer, VectorText* text)
{
    // The text must be a direct member of this layer, as its links are looked up in that layer's
    // graph.
    if (!layer || !text || text->getMembership() != layer)
        return nullptr;
    return epDC::DCOperator::getAsDCOperator(textSuccessorByRole(textGroupOf(layer), text, names::roleTextToImageInputText()));
}

// The operator alone is enough for the lookup; the layer is not used. A null operator gives null,
// so the calls can be nested without a test between them.
MaskImage* VectorTextUtil::getFillMaskImage(VectorLayer*, epDC::DCOperator* op)
{
    return op ? MaskImage::getAsMaskImage(op->getOutputEntity(epDC::Role(names::roleTextToImageOutputImage(), 0, true)))
              : nullptr;
}

epCommonModel::Point3d* VectorTextUtil::getMaskBoundLLPt(VectorLayer*, epDC::DCOperator* op)
{
    return op ? epCommonModel::Point3d::getAsPoint3d(
                    op->getOutputEntity(epDC::Role(names::roleTextToImageOutputBoundLL(), 0, true)))
              : nullptr;
}

epCommonModel::Point3d* VectorTextUtil::getMaskBoundURPt(VectorLayer*, epDC::DCOperator* op)
{
    return op ? epCommonModel::Point3d::getAsPoint3d(
                    op->getOutputEntity(epDC::Role(names::roleTextToImageOutputBoundUR(), 0, true)))
              : nullptr;
}

epDC::DCOperator* VectorTextUtil::getFillWarpOp(VectorLayer* layer, epKernel::Entity* mask)
{
    // The mask leads to its warp through the role registerVectorText linked it with; a successor
    // under another role is not taken.
    return epDC::DCOperator::getAsDCOperator(textSuccessorByRole(textGroupOf(layer), mask, textRoleTransientMask()));
}

FillInfo* VectorTextUtil::getFillInfo(VectorLayer*, epDC::DCOperator* warp)
{
    return warp ? FillInfo::getAsFillInfo(warp->getInputEntity(epDC::Role(textRoleFillInfo(), 0, true))) : nullptr;
}

Image* VectorTextUtil::getFilledImage(VectorLayer*, epDC::DCOperator* warp)
{
    return warp ? Image::getAsImage(warp->getOutputEntity(epDC::Role(names::roleOutputImage(), 0, true))) : nullptr;
}

epDC::DCOperator* VectorTextUtil::getTextToImageOp(VectorText* text) { return getTextToImageOp(textOwnerOf(text), text); }

MaskImage* VectorTextUtil::getTextMask(VectorText* text)
{
    return getFillMaskImage(textOwnerOf(text), getTextToImageOp(text));
}

epDC::DCOperator* VectorTextUtil::getFillWarpOp(VectorText* text)
{
    return getFillWarpOp(textOwnerOf(text), getTextMask(text));
}

// Nothing is cached: each call walks from the text over its operator, mask and warp to the image
// again. Code that needs several of these parts does better to keep each result and use the
// overloads that take it.
Image* VectorTextUtil::getTextImage(VectorText* text) { return getFilledImage(textOwnerOf(text), getFillWarpOp(text)); }

// Appends to out without clearing it. findTextAtPoint relies on the ascending order.
void VectorTextUtil::getAllVectorTexts(VectorLayer* layer, kr::vector<epKernel::Entity*>& out)
{
    if (!layer)
        return;
    // Member order is creation order: by identifier.
    kr::vector<epKernel::Entity*> all, texts;
    layer->getAllEntities(all);
    for (epKernel::Entity* e : all)
        if (VectorText::getAsVectorText(e))
            texts.push_back(e);
    // The texts are sorted in a list of their own, so entries already in out keep their places.
    std::sort(texts.begin(), texts.end(),
              [](const epKernel::Entity* a, const epKernel::Entity* b) { return a->getId() < b->getId(); });
    for (epKernel::Entity* e : texts)
        out.push_back(e);
}

// A text whose chain is incomplete adds nothing, so the images need not match the list of texts
// index by index.
void VectorTextUtil::getAllTextImages(VectorLayer* layer, kr::vector<epKernel::Entity*>& out)
{
    kr::vector<epKernel::Entity*> texts;
    getAllVectorTexts(layer, texts);
    for (epKernel::Entity* e : texts)
        if (Image* image = getTextImage(VectorText::getAsVectorText(e)))
            out.push_back(image);
}

void VectorTextUtil::getVectorTextRelatedEntities(VectorLayer* layer, kr::vector<epKernel::Entity*>& out)
{
    kr::vector<epKernel::Entity*> texts;
    getAllVectorTexts(layer, texts);
    // For each text come the text, its operator, the warp and then the warp's inputs and outputs.
    // The mask and bound points are among those inputs, so they are not added separately. A text
    // without an operator is listed alone, and one without a warp just with its operator.
    for (epKernel::Entity* e : texts) {
        out.push_back(e);
        auto* text = VectorText::getAsVectorText(e);
        epDC::DCOperator* op = getTextToImageOp(layer, text);
        if (!op)
            continue;
        out.push_back(op);
        if (epDC::DCOperator* warp = getFillWarpOp(layer, getFillMaskImage(layer, op))) {
            out.push_back(warp);
            textNeighbours(layer, warp, false, out);
            textNeighbours(layer, warp, true, out);
        }
    }
}

// ---- selections and layers ---------------------------------------------------------------

VectorText* VectorTextUtil::getVectorText(epKernel::SelectionItem* item)
{
    return item ? VectorText::getAsVectorText(item->getEntityOcc().getEntity()) : nullptr;
}

void VectorTextUtil::getVectorTexts(epKernel::SelectionSet* selection, kr::vector<VectorText*>& out)
{
    if (!selection)
        return;
    for (epKernel::SelectionSet::Iterator it = selection->getIterator(); it.valid(); it.next())
        if (VectorText* t = getVectorText(*it))
            out.push_back(t);
}

bool VectorTextUtil::hasVectorText(epKernel::SelectionSet* selection)
{
    kr::vector<VectorText*> texts;
    getVectorTexts(selection, texts);
    return !texts.empty();
}

// A folder is searched depth first and the search ends at the first text found; anything that is
// neither a vector layer nor a folder has none.
bool VectorTextUtil::hasVectorText(epKernel::Instance* instance)
{
    if (VectorLayer* layer = VectorLayer::getVectorLayer(instance))
        return layer->hasVectorText();
    if (LayerGroup* folder = LayerGroup::getLayerGroup(instance)) {
        for (epKernel::Instance* child : folder->getChildren(false, false))
            if (hasVectorText(child))
                return true;
    }
    return false;
}

// Sorts an instance by what it holds. An empty layer or folder counts as nothing, so it does not
// turn a set of texts into a mixed one, while an instance of an unknown kind counts as other
// content.
VectorTextUtil::ETextCheckType VectorTextUtil::checkVectorText(epKernel::Instance* instance)
{
    if (VectorLayer* layer = VectorLayer::getVectorLayer(instance)) {
        if (layer->isEmpty())
            return eNothing;
        // A layer with content but no text is other content, whatever that content is; strokes are
        // asked about just to tell a mixed layer from a pure text one.
        if (layer->hasVectorText())
            return layer->hasVectorStroke() ? eTextAndOther : eOnlyText;
        return eOnlyOther;
    }
    if (PaintLayer* paint = PaintLayer::getPaintLayer(instance))
        return paint->isEmpty() ? eNothing : eOnlyOther;
    // The two overloads call each other for nested folders. A folder that holds nothing but empty
    // layers still comes out as eNothing, through the list.
    if (LayerGroup* folder = LayerGroup::getLayerGroup(instance))
        return folder->isEmpty() ? eNothing : checkVectorText(folder->getChildren(false, false));
    return eOnlyOther;
}

VectorTextUtil::ETextCheckType VectorTextUtil::checkVectorText(const kr::vector<epKernel::Instance*>& instances)
{
    // Two flags collect what the instances report, and eNothing sets neither. A text layer beside
    // an empty one gives eOnlyText, beside a painted one eTextAndOther, and an empty list gives
    // eNothing.
    bool other = false, text = false;
    for (epKernel::Instance* child : instances) {
        const ETextCheckType c = checkVectorText(child);
        // A mixed child settles the answer, so the rest need not be visited.
        if (c == eTextAndOther)
            return eTextAndOther;
        other |= c == eOnlyOther;
        text |= c == eOnlyText;
    }
    if (other && text)
        return eTextAndOther;
    return other ? eOnlyOther : text ? eOnlyText : eNothing;
}

VectorTextUtil::ETextCheckType VectorTextUtil::checkVectorText(epKernel::SelectionSet* selection)
{
    if (!selection || selection->getNumItems() == 0)
        return eNothing;
    bool other = false, text = false;
    // The conditional picks which flag to set. Each item sets one of them, so a selection with
    // items never comes out as eNothing.
    for (epKernel::SelectionSet::Iterator it = selection->getIterator(); it.valid(); it.next())
        (getVectorText(*it) ? text : other) = true;
    return text && other ? eTextAndOther : text ? eOnlyText : eOnlyOther;
}

bool VectorTextUtil::addToSelectionSet(epKernel::OccurrenceRoot* root, VectorText* text)
{
    VectorLayer* layer = textOwnerOf(text);
    epKernel::SelectionSet* selection = root ? root->getSelectionSet() : nullptr;
    if (!layer || !selection)
        return false;
    kr::vector<epKernel::Instance*> instances;
    layer->getAllInstancedBy(instances);
    if (instances.empty())
        return false;
    // Where the layer is instanced more than once, the first instance is the one selected. The
    // root is compared by itself before its descendants are searched.
    epKernel::Occurrence* occurrence =
        root->getInstance() == instances.front() ? root : root->findDescendant(instances.front());
    if (!occurrence)
        return false;
    selection->insert(new epKernel::SelectionItem(occurrence->getEntity(text), nullptr));
    return true;
}

// ---- geometry and conversions ------------------------------------------------------------

bool VectorTextUtil::isPointOnText(const krLinear::Point2 c[4], const krLinear::Point2& p)
{
    // With c[0] (0, 0), c[3] (0, 10) and c[1] (-4, 0) the angle is 90 degrees and a point (x, y)
    // turns into (y, -x). The box then spans 0 .. 10 by 0 .. 4, and the point (-2, 5) becomes (5,
    // 2), which is inside.
    const float theta = float(std::atan2(c[3][1] - c[0][1], c[3][0] - c[0][0]));
    const double ca = std::cos(-double(theta)), sa = std::sin(-double(theta));
    auto rot = [ca, sa](const krLinear::Point2& q) {
        return krLinear::Point2(q[0] * ca - q[1] * sa, q[0] * sa + q[1] * ca);
    };
    const krLinear::Point2 r0 = rot(c[0]), r1 = rot(c[1]), r3 = rot(c[3]), rp = rot(p);
    // The comparisons are strict: a point on an edge is outside, and a box without width or height
    // contains nothing.
    return r0[0] < rp[0] && rp[0] < r3[0] && r0[1] < rp[1] && rp[1] < r1[1];
}

bool VectorTextUtil::isPointOnText(epKernel::Entity* entity, const krLinear::Point2& point)
{
    VectorText* text = VectorText::getAsVectorText(entity);
    if (!text)
        return false;
    krLinear::Point2 corners[4];
    textBoxOrder(text, corners);
    return isPointOnText(corners, point);
}

VectorText* VectorTextUtil::findTextAtPoint(VectorLayer* layer, const krLinear::Point2& point)
{
    kr::vector<epKernel::Entity*> texts;
    getAllVectorTexts(layer, texts);
    // Goes from the highest identifier down, so where boxes overlap the text created last is
    // found.
    for (int i = int(texts.size()) - 1; i >= 0; --i)
        if (isPointOnText(texts[i], point))
            return VectorText::getAsVectorText(texts[i]);
    return nullptr;
}

// Moves the four corners and stores them as the new box before update is called, so that the
// update works from the moved box. The loop index serves as the corner's number.
bool VectorTextUtil::transform(VectorText* text, const krLinear::AffineMatrix2& m)
{
    if (!text)
        return false;
    krLinear::Point2 c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = text->getCorner(static_cast<VectorText::ETextCorner>(i)) * m;
    text->setBoundingBox(c[0], c[1], c[2], c[3]);
    text->update();
    return true;
}

bool VectorTextUtil::transform(VectorText* text, const krLinear::AffineMatrix& m)
{
    if (!text)
        return false;
    krLinear::Point2 c[4];
    for (int i = 0; i < 4; ++i) {
        const krLinear::Point2 q = text->getCorner(static_cast<VectorText::ETextCorner>(i));
        // The corner is lifted to z = 0 for the 3D matrix, and the z of the result is dropped.
        const krLinear::Point p = krLinear::Point(q[0], q[1], 0) * m;
        c[i] = krLinear::Point2(p[0], p[1]);
    }
    text->setBoundingBox(c[0], c[1], c[2], c[3]);
    text->update();
    return true;
}

// Draws the texts into one image in the order of the list, so a later text lands over an earlier
// one. Null is returned when none of them has pixels.
kr::TempReference<ilSmartImage> VectorTextUtil::convertTextToImage(const kr::vector<VectorText*>& texts)
{
    kr::TempReference<ilSmartImage> result;
    kr::Reference<PaintOps> painter;
    for (VectorText* text : texts) {
        Image* image = getTextImage(text);
        kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        if (pixels.isNull())
            continue;
        // The target is made at the first text with pixels, and that text's channel count decides
        // the pixel kind for the whole result: one channel gives a mask image, any other count a
        // colour one.
        if (result.isNull()) {
            result = kr::TempReference<ilSmartImage>(
                new ilSmartImage(pixels->getNumChans() == 1 ? NullMaskPixel : NullPixel));
            painter = kr::Reference<PaintOps>(new PaintOps(kr::TempReference<ilImage>(result.get()), 1));
            painter->blend_func(BlendFactor(1), BlendFactor(7));
        }
        const ilTile b = pixels->getBounds();
        // A text with pixels but an empty bound draws nothing, yet the target already exists by
        // then. A result can therefore be present and still be empty.
        if (b.nx > 0 && b.ny > 0)
            painter->tile_copy(b, kr::TempReference<ilImage>(pixels.get()), nullptr);
    }
    return result;
}

epKernel::Instance* VectorTextUtil::convertTextToPaintLayer(LayerGroup* folder, int index,
                                                            const kr::vector<VectorText*>& texts)
{
    if (!folder)
        return nullptr;
    // The texts are drawn and the result tested before the folder is touched, so having nothing to
    // convert leaves no empty layer behind. Both tests are needed, as the image can be null or
    // have an empty bound.
    kr::TempReference<ilSmartImage> image = convertTextToImage(texts);
    if (image.isNull())
        return nullptr;
    const ilTile b = image->getBounds();
    if (b.nx <= 0 || b.ny <= 0)
        return nullptr;
    // A single channel asks for mode 0 and anything else for mode 1, in line with
    // registerVectorText, which gives mode 0 one channel.
    epKernel::Instance* made = folder->createPaintLayer(index, image->getNumChans() == 1 ? 0 : 1);
    PaintLayer* layer = PaintLayer::getPaintLayer(made);
    Image* paint = layer ? layer->getPaintImg() : nullptr;
    if (!paint)
        return nullptr;
    paint->setWQMImage(kr::TempReference<ilWQMImage>(image.get()), false);
    return made;
}

kr::TempReference<ilSmartImage> VectorTextUtil::getTextPreview(FontInfo* font, ilTile& tile)
{
    static const char* const sample = "Aa Bb";
    const int pixels = 200, margin = 25;
    TextItemFields fields;
    fields.text = sample;
    // Without a font the fields keep their defaults and the sample is still drawn.
    if (font) {
        fields.font.family = std::string(font->getFamily().asUTF8());
        fields.font.weight = font->getWeight();
        fields.font.style = font->getStyle();
        fields.font.stretch = font->getStretch();
        fields.font.capitalization = font->getCapitalization();
        fields.font.underline = font->getUnderline();
        fields.font.overline = font->getOverline();
        fields.font.strikeOut = font->getStrikeOut();
        fields.font.kerning = font->getKerning();
        fields.font.letterSpacing = font->getLetterSpacing();
        fields.font.wordSpacing = font->getWordSpacing();
        fields.font.colour = font->getColor();
    }
    // The font's own size is not copied: the pixel size is set instead, so previews of different
    // fonts come out at the same scale.
    fields.font.pointSize = -1;
    fields.font.pixelSize = pixels;
    // The margin counts on both sides, so the height is 200 + 50 = 250 and the width, at twice
    // that, 500.
    const int w = 2 * (pixels + 2 * margin), h = pixels + 2 * margin;
    fields.width = w;
    fields.height = h;
    // The corners run round the box from the origin, first along the baseline and last across it,
    // the numbering textBoxOrder also relies on.
    fields.corners[0] = krLinear::Point2(0, 0);
    fields.corners[1] = krLinear::Point2(w, 0);
    fields.corners[2] = krLinear::Point2(w, h);
    fields.corners[3] = krLinear::Point2(0, h);
    return QtPaintUtil::createSampleImage(fields, tile, 4);
}

// ---- installing ----------------------------------------------------------------------------

namespace {

// The services are declared with kernel types, so each call converts its arguments first. An
// entity of another kind turns into null here and is then handled by the null tests of the
// function called.
VectorLayer* textLayerOf(epKernel::Group* group) { return VectorLayer::getAsVectorLayer(group); }
VectorText* textEntityOf(epKernel::Entity* entity) { return VectorText::getAsVectorText(entity); }

}  // namespace

// Works on a copy of the current table and puts it back at the end, so entries not assigned here
// keep their values.
void connectVectorTextUtilServices()
{
    VectorTextUtilServices s = vectorTextUtilServices();
    s.registerVectorText = [](epKernel::Group* g, epKernel::Entity* t) -> epKernel::Entity* {
        return VectorTextUtil::registerVectorText(textLayerOf(g), textEntityOf(t));
    };
    s.unregisterVectorText = [](epKernel::Group* g, epKernel::Entity* t) {
        return VectorTextUtil::unregisterVectorText(textLayerOf(g), textEntityOf(t));
    };
    s.registerTextImage = [](epKernel::Group* g, epKernel::Entity* image, int index) {
        return VectorTextUtil::registerTextImage(textLayerOf(g), Image::getAsImage(image), index);
    };
    s.getTextImage = [](epKernel::Entity* t) -> epKernel::Entity* { return VectorTextUtil::getTextImage(textEntityOf(t)); };
    s.getFillWarpOp = [](epKernel::Entity* t) -> epKernel::Entity* {
        return VectorTextUtil::getFillWarpOp(textEntityOf(t));
    };
    s.getFillInfo = [](epKernel::Group* g, epKernel::Entity* warp) -> epKernel::Entity* {
        return VectorTextUtil::getFillInfo(textLayerOf(g), epDC::DCOperator::getAsDCOperator(warp));
    };
    // False says the group is no vector layer; a vector layer without texts answers true and adds
    // nothing, so the two cases can be told apart.
    s.getAllTextImages = [](epKernel::Group* g, kr::vector<epKernel::Entity*>& out) {
        if (!textLayerOf(g))
            return false;
        VectorTextUtil::getAllTextImages(textLayerOf(g), out);
        return true;
    };
    s.getVectorTextRelatedEntities = [](epKernel::Group* g, kr::vector<epKernel::Entity*>& out) {
        if (!textLayerOf(g))
            return false;
        VectorTextUtil::getVectorTextRelatedEntities(textLayerOf(g), out);
        return true;
    };
    // The group is not needed, since the text carries its own corners.
    s.transform = [](epKernel::Group*, epKernel::Entity* t, const krLinear::AffineMatrix2& m) {
        return VectorTextUtil::transform(textEntityOf(t), m);
    };
    s.copyToData = [](epKernel::Group* source, ItemCopiedData& data) {
        VectorLayer* layer = textLayerOf(source);
        if (!layer)
            return false;
        // Copying just reads the source, so the helper gets no destination.
        VectorCopyPasteHelper(layer, nullptr).copyToData(data);
        return true;
    };
    s.pasteFromData = [](epKernel::Group* source, epKernel::Group* destination, const ItemCopiedData& data) {
        VectorLayer* from = textLayerOf(source);
        VectorLayer* to = textLayerOf(destination);
        // Both layers must resolve, the source included, although the data has already been
        // copied.
        if (!from || !to)
            return false;
        // The payload collects the pasted curves for the command that
        // selects them; the kernel hands it on as const.
        VectorCopyPasteHelper(from, to).pasteFromData(const_cast<ItemCopiedData&>(data));
        return true;
    };
    // The entries set above take effect together with this call; until then callers see the table
    // as it was.
    setVectorTextUtilServices(s);
}

}  // namespace epIllustration
