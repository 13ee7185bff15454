// The fills of a vector layer: finding a region's operators and images,
// their order in the layer's blend, and repairing and removing them after
// curve edits.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/RegionOperators.h"
#include "AddIns/CommonModel/Fills/RegionRepairKit.h"
#include "AddIns/CommonModel/Fills/SegmentName.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/BrushesAndPresets/FillPreset.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/VectorFillToMaskOperator.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "Base/Utility/Intern.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace vectorNames {

// Each use makes an accessor around a function-local static, so the text is interned on the first
// call and later calls return the same object. No order of static initialisation between source
// files matters for these names.
#define KR_FILL_ROLE(fn, text)                                                                                     \
    const krString::ConstantCString& fn()                                                                          \
    {                                                                                                              \
        static const krString::ConstantCString s = krString::intern(text);                                        \
        return s;                                                                                                  \
    }
// The lookups in this namespace find an edge by comparing its name with these strings, so the
// spelling, odd or not, is part of the match. A changed letter would make a lookup return null
// rather than report an error.
KR_FILL_ROLE(roleVectorInputFillRegion, "RoleVector_Input_VectorFillRegion")
KR_FILL_ROLE(roleVectorOutput, "RoleVector_Output")
KR_FILL_ROLE(roleFillWarpTransientMask, "sRoleFillWarp_InputTranscientMask")
KR_FILL_ROLE(roleFillWarpOutputMask, "sRoleFillWarp_OutputMask")
KR_FILL_ROLE(roleFillWarpAnchorPoint, "sRoleFillWarp_AnchorPoint")
KR_FILL_ROLE(roleOutputImage, "RoleOutputImage")
KR_FILL_ROLE(roleInputImage, "RoleInputImage")
#undef KR_FILL_ROLE

const krString::ConstantCString& roleFillWarpCurve(int which)
{
    // The index is a contract with the loop in getRegionDefPnts: 0 to 3 are the left, lower, right
    // and upper curves, and 4 to 7 are their originals in the same order. An index out of range is
    // clamped, so -1 gives the left curve and 9 the original upper one.
    static const krString::ConstantCString names[8] = {
        krString::intern("sRoleFillWarp_InputLeftCurve"),          krString::intern("sRoleFillWarp_InputLowerCurve"),
        krString::intern("sRoleFillWarp_InputRightCurve"),         krString::intern("sRoleFillWarp_InputUpperCurve"),
        krString::intern("sRoleFillWarp_InputOriginalLeftCurve"),  krString::intern("sRoleFillWarp_InputOriginalLowerCurve"),
        krString::intern("sRoleFillWarp_InputOriginalRightCurve"), krString::intern("sRoleFillWarp_InputOriginalUpperCurve")};
    return names[std::clamp(which, 0, 7)];
}

}  // namespace vectorNames

using namespace vectorNames;

namespace {

// The first successor of the entity reached by an edge of the role name.
epKernel::Entity* successorByRole(const epDC::DCGroup* g, const epKernel::Entity* e,
                                  const krString::ConstantCString& name)
{
    // Null is accepted here so that lookups can be chained without a test at each step: a region
    // without a mask operator gives null, and the steps after it give null too.
    if (!g || !e)
        return nullptr;
    const epDC::DCEdge *begin = nullptr, *end = nullptr;
    g->getSuccessorIterators(e, begin, end);
    // An edge with the right name whose key finds no entity is passed over, and the search goes on
    // to the next edge. The null test on the pointer covers an entity for which the iterators were
    // left null.
    for (const epDC::DCEdge* edge = begin; edge && edge != end; ++edge)
        if (edge->first.getName() == name)
            if (epKernel::Entity* s = g->getEntity(epKernel::EntityKey(edge->second)))
                return s;
    return nullptr;
}

// Appends to the list without clearing it and without removing duplicates: an entity reached by
// two edges is listed twice. The entity must not be null, since there is no test for it as there
// is in successorByRole.
void allSuccessors(const epDC::DCGroup* g, const epKernel::Entity* e, kr::vector<epKernel::Entity*>& out)
{
    const epDC::DCEdge *begin = nullptr, *end = nullptr;
    g->getSuccessorIterators(e, begin, end);
    for (const epDC::DCEdge* edge = begin; edge && edge != end; ++edge)
        if (epKernel::Entity* s = g->getEntity(epKernel::EntityKey(edge->second)))
            out.push_back(s);
}

// The mirror of allSuccessors for incoming edges. Here the second member of an edge is the
// identifier of the entity it comes from.
void allPredecessors(const epDC::DCGroup* g, const epKernel::Entity* e, kr::vector<epKernel::Entity*>& out)
{
    const epDC::DCEdge *begin = nullptr, *end = nullptr;
    g->getPredecessorIterators(e, begin, end);
    for (const epDC::DCEdge* edge = begin; edge && edge != end; ++edge)
        if (epKernel::Entity* s = g->getEntity(epKernel::EntityKey(edge->second)))
            out.push_back(s);
}

// Compares as many bytes as the prefix has, so with the prefix "FilledImage" both "FilledImage"
// and "FilledImage 12" match. A null entity or a name without text does not match.
bool namedLike(const epKernel::Entity* e, const char* prefix)
{
    if (!e)
        return false;
    const krString::IString name(e->getName());
    const char* text = name.asUTF8();
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The blend's inputs by index, null where an index is empty.
kr::vector<epKernel::Entity*> blendInputs(const epDC::DCOperator* blend)
{
    // The position in the list equals the index of the blend input, which is why empty inputs are
    // kept as null. Callers build roles from these positions, and dropping the nulls would make
    // them address the wrong input. A null blend gives an empty list.
    kr::vector<epKernel::Entity*> out;
    const int n = blend ? blend->getNumInputs(roleBlendInput()) : 0;
    for (int i = 0; i < n; ++i)
        out.push_back(blend->getInputEntity(epDC::Role(roleBlendInput(), i, true)));
    return out;
}

}  // namespace

// Regions are appended to the list, and the result is the size of the whole list. A caller that
// wants the number of regions must therefore pass an empty list, as the methods here do.
int VectorLayer::getAllVectorFillRegion(kr::vector<epKernel::Entity*>& out) const
{
    kr::vector<epKernel::Entity*> all;
    getAllEntities(all);
    kr::vector<epKernel::Entity*> regions;
    for (epKernel::Entity* e : all)
        if (VectorFillRegion::getAsVectorFillRegion(e))
            regions.push_back(e);
    // Creation order, the same on every call.
    std::sort(regions.begin(), regions.end(),
              [](const epKernel::Entity* a, const epKernel::Entity* b) { return a->getId() < b->getId(); });
    for (epKernel::Entity* e : regions)
        out.push_back(e);
    return static_cast<int>(out.size());
}

// First step of the chain that the other lookups build on: region, mask operator, mask image, warp
// operator, filled image. It follows the edge by which the region is the operator's input.
epDC::DCOperator* VectorLayer::getVectorFillToMaskOperator(VectorFillRegion* region) const
{
    return epDC::DCOperator::getAsDCOperator(successorByRole(this, region, roleVectorInputFillRegion()));
}

// Goes through the mask image, which is the mask operator's output and the warp's input. Starting
// from the mask operator, it also works once the region is gone, and cleanupDataModel relies on
// that.
epDC::DCOperator* VectorLayer::getFillWarpOpForMaskOp(epDC::DCOperator* maskOp) const
{
    epKernel::Entity* mask = successorByRole(this, maskOp, roleVectorOutput());
    return epDC::DCOperator::getAsDCOperator(successorByRole(this, mask, roleFillWarpTransientMask()));
}

epDC::DCOperator* VectorLayer::getFillWarpOperator(VectorFillRegion* region) const
{
    return getFillWarpOpForMaskOp(getVectorFillToMaskOperator(region));
}

// This is the same image that the warp operator takes as its mask. It can be found even when there
// is no warp operator yet.
Image* VectorLayer::getFillMaskImage(VectorFillRegion* region) const
{
    return Image::getAsImage(successorByRole(this, getVectorFillToMaskOperator(region), roleVectorOutput()));
}

// Asks the operator for its output with index 0 instead of walking graph edges. A null operator
// gives null, so the overload for regions can pass its lookup straight in.
Image* VectorLayer::getFilledImage(epDC::DCOperator* fillWarp) const
{
    return fillWarp ? Image::getAsImage(fillWarp->getOutputEntity(epDC::Role(roleOutputImage(), 0, true))) : nullptr;
}

Image* VectorLayer::getFilledImage(VectorFillRegion* region) const { return getFilledImage(getFillWarpOperator(region)); }

Image* VectorLayer::getFillWarpOutputMaskImage(VectorFillRegion* region) const
{
    return Image::getAsImage(successorByRole(this, getFillWarpOperator(region), roleFillWarpOutputMask()));
}

// A region without a filled image adds a null, so entry i belongs to region i in identifier order
// when the list starts empty. The result counts regions, not images, and readers of the list must
// expect nulls.
int VectorLayer::getAllFilledImage(kr::vector<epKernel::Entity*>& out) const
{
    kr::vector<epKernel::Entity*> regions;
    const int n = getAllVectorFillRegion(regions);
    for (epKernel::Entity* r : regions)
        out.push_back(getFilledImage(VectorFillRegion::getAsVectorFillRegion(r)));
    return n;
}

// True means that the layer has regions, even if nothing was added because none has operators yet.
// The list may hold an entity more than once, for example an input shared by two warp operators.
bool VectorLayer::getVectorFillRelatedEntities(kr::vector<epKernel::Entity*>& out) const
{
    kr::vector<epKernel::Entity*> regions;
    if (getAllVectorFillRegion(regions) == 0)
        return false;
    for (epKernel::Entity* r : regions) {
        VectorFillRegion* region = VectorFillRegion::getAsVectorFillRegion(r);
        if (epDC::DCOperator* mask = getVectorFillToMaskOperator(region))
            out.push_back(mask);
        if (epDC::DCOperator* warp = getFillWarpOperator(region)) {
            out.push_back(warp);
            allPredecessors(this, warp, out);
            allSuccessors(this, warp, out);
        }
    }
    return true;
}

// Puts the image into the blend at the index, or moves it there if it is already an input. An
// index below 0 or above the number of inputs puts it last.
bool VectorLayer::registerFilledImage(Image* image, int index)
{
    epDC::DCOperator* blend = getCurveBlendOp();
    if (!blend || !image)
        return false;
    // Once in the blend: earlier entries go first.
    for (;;) {
        // The role is copied and the inner loop left before the input is removed, because removal
        // changes the inputs being walked. The search then starts afresh until the image is found
        // no more.
        epDC::Role at;
        bool found = false;
        for (auto it = blend->getBeginInputs(roleBlendInput()); it != blend->getEndInputs(roleBlendInput()); ++it)
            if (it->second == image->getId()) {
                at = it->first;
                found = true;
                break;
            }
        if (!found)
            break;
        blend->removeInput(at);
    }
    // Counted after the removals, so the index refers to the blend without the image. With inputs
    // A, B, C and a call for A with index 2, B and C remain, n is 2 and the order becomes B, C, A.
    const int n = blend->getNumInputs(roleBlendInput());
    const int position = index >= 0 && index <= n ? index : n;
    blend->insertInput(epDC::Role(roleBlendInput(), position, true), image);
    // The area under the image is marked so that the composite is redone there, since a change of
    // order alone alters what is seen.
    if (Image* rasterized = getRasterizedImg())
        rasterized->addDamageTile(ilTileManager(rasterBoundsOf(image)));
    return true;
}

// Reads the index from the edge that leads from the filled image to the blend, which avoids a scan
// of the blend's inputs. The result is -1 when the region has no filled image or the image is not
// blended.
int VectorLayer::getVectorFillRegionDisplayIndex(VectorFillRegion* region) const
{
    Image* image = getFilledImage(region);
    if (!image)
        return -1;
    const epDC::DCEdge *begin = nullptr, *end = nullptr;
    getSuccessorIterators(image, begin, end);
    for (const epDC::DCEdge* edge = begin; edge && edge != end; ++edge)
        if (edge->first.getName() == roleBlendInput())
            return edge->first.getIndex();
    return -1;
}

// The topmost blend index held by a fill that a region still leads to, or -1 if there is none.
// With the inputs fill, strokes, fill the result is 2.
int VectorLayer::lastFillRegionIndex() const
{
    kr::vector<epKernel::Entity*> filled;
    getAllFilledImage(filled);
    const kr::vector<epKernel::Entity*> inputs = blendInputs(getCurveBlendOp());
    int last = -1;
    // The null test on the input matters: the list of fills holds a null for each unfilled region,
    // so an empty blend input would otherwise count as a fill.
    for (int i = 0; i < inputs.size(); ++i)
        if (inputs[i] && std::find(filled.begin(), filled.end(), inputs[i]) != filled.end())
            last = i;
    return last;
}

// Unlike lastFillRegionIndex this goes by the image's name, so an image counts even when no region
// leads to it. Giving the fill images another name elsewhere would change the result.
int VectorLayer::getMaxIndexForFill() const
{
    const kr::vector<epKernel::Entity*> inputs = blendInputs(getCurveBlendOp());
    int last = -1;
    for (int i = 0; i < inputs.size(); ++i)
        if (namedLike(inputs[i], "FilledImage"))
            last = i;
    return last;
}

// Deletes the operator with its outputs and with the operators of the curves that die with it. All
// of these are collected first, because the edges that lead to them are gone once the warp
// operator is deleted.
bool VectorLayer::removeFillWarpOperator(epDC::DCOperator* fillWarp)
{
    if (!fillWarp)
        return false;
    kr::vector<epKernel::Entity*> doomed;
    allSuccessors(this, fillWarp, doomed);
    kr::set<uint64_t> ids;
    kr::vector<epKernel::Entity*> killed;
    // The kill list names what would be deleted together with the operator. For an entity in it
    // that has a constrained curve operator, that operator is added to the doomed ones.
    fillWarp->getSimultaneousKillList(ids, killed);
    for (epKernel::Entity* e : killed)
        if (epCommonModel::ConstrainedCurveOperator* cc = epCommonModel::ConstrainedCurveOperator::getOperatorForEntity(e))
            doomed.push_back(cc);
    // Entities are named by identifier: one deleted with an earlier one is
    // not looked at again.
    kr::vector<uint64_t> doomedIds;
    // The identifiers are read while the pointers are still good, before the first deletion. The
    // order of collection is kept and a repeated entity is taken once.
    for (epKernel::Entity* e : doomed)
        if (std::find(doomedIds.begin(), doomedIds.end(), e->getId()) == doomedIds.end())
            doomedIds.push_back(e->getId());
    epDC::DCGroup::deepEntityDelete(fillWarp);
    bool all = true;
    // The deletion stands left of the && so that it runs even after an earlier one has failed. An
    // entity that no longer resolves was deleted along with another and does not count as a
    // failure.
    for (uint64_t id : doomedIds)
        if (epKernel::Entity* e = getEntity(epKernel::EntityKey(id)))
            all = epDC::DCGroup::deepEntityDelete(e) > 0 && all;
    return all;
}

// Without a filled image this returns false and deletes nothing, not even the warp operator.
bool VectorLayer::removeFilledImage(epDC::DCOperator* fillWarp)
{
    Image* image = getFilledImage(fillWarp);
    if (!fillWarp || !image)
        return false;
    // The bounds are taken before the deletion, while the image still exists, and used after it to
    // mark the area that the fill uncovers.
    const ilTile bound = rasterBoundsOf(image);
    const bool removed = removeFillWarpOperator(fillWarp);
    if (Image* rasterized = getRasterizedImg())
        rasterized->addDamageTile(ilTileManager(bound));
    return removed;
}

bool VectorLayer::removeFilledImage(VectorFillRegion* region)
{
    return region && removeFilledImage(getFillWarpOperator(region));
}

// Removes a region by deleting its contours and then its fill. A false result can mean that part
// of the work was done: a contour that could not be deleted does not stop the removal of the fill.
bool VectorLayer::removeFilledRegion(VectorFillRegion* region)
{
    epCommonModel::RegionOperator* op = region ? region->getRegionOperator() : nullptr;
    if (!op)
        return false;
    // The filled image is reached through the region, so it is found first.
    epDC::DCOperator* warp = getFillWarpOperator(region);
    bool all = true;
    if (epCommonModel::Contour* outer = op->getOuterContour())
        all = epDC::DCGroup::deepEntityDelete(outer) > 0;
    // The loop takes index 0 each time and relies on a deleted contour leaving the operator's
    // list. If a deletion fails the count would not fall, so the loop must stop there or it would
    // run forever.
    while (op->getNumInnerContours() > 0) {
        epCommonModel::Contour* inner = op->getInnerContour(0);
        if (!inner || epDC::DCGroup::deepEntityDelete(inner) == 0) {
            all = false;
            break;
        }
    }
    // The removal of the fill comes first in the expression, so it is carried out even when a
    // contour has failed.
    return removeFilledImage(warp) && all;
}

// Clears the fills and then the segment names of the whole layer. True tells that there were
// regions; the results of the single removals are not passed on.
bool VectorLayer::removeAllFilledImage()
{
    kr::vector<epKernel::Entity*> regions;
    if (getAllVectorFillRegion(regions) == 0)
        return false;
    // The operators are gathered before any is removed, because they are reached through the
    // regions and the graph changes with each removal.
    kr::vector<epDC::DCOperator*> warps;
    for (epKernel::Entity* r : regions)
        if (epDC::DCOperator* w = getFillWarpOperator(VectorFillRegion::getAsVectorFillRegion(r)))
            warps.push_back(w);
    for (epDC::DCOperator* w : warps)
        removeFilledImage(w);
    kr::vector<epKernel::Entity*> all;
    getAllEntities(all);
    // Names are held by identifier, since deleting one entity may take others with it. One that
    // has gone by its turn is skipped.
    kr::vector<uint64_t> names;
    for (epKernel::Entity* e : all)
        if (dynamic_cast<epCommonModel::SegmentName*>(e))
            names.push_back(e->getId());
    for (uint64_t id : names)
        if (epKernel::Entity* e = getEntity(epKernel::EntityKey(id)))
            epDC::DCGroup::deepEntityDelete(e);
    return true;
}

// The repair kit decides which regions dominate and which are their sub-regions; this hands the
// two lists on to the reordering in the blend.
void VectorLayer::fixupRegionDominace()
{
    if (!m_repair)
        return;
    kr::vector<epCommonModel::Region*> dominant, sub;
    m_repair->getDomSubRegions(dominant, sub);
    orderSubRegionFillsBelow(dominant, sub);
}

// Moves sub-region fills that lie at or above the lowest dominant fill to just below it. With the
// inputs X, D, S1, Y, S2 the lowest dominant index is 1, S1 and S2 are taken out, and both are put
// back at 1, in front of D. Fills that are already lower stay where they are.
void VectorLayer::orderSubRegionFillsBelow(const kr::vector<epCommonModel::Region*>& dominant,
                                           const kr::vector<epCommonModel::Region*>& sub)
{
    if (dominant.empty())
        return;
    epDC::DCOperator* blend = getCurveBlendOp();
    if (!blend)
        return;
    auto filledOf = [&](epCommonModel::Region* r) {
        return getFilledImage(VectorFillRegion::getAsVectorFillRegion(r));
    };
    kr::vector<epKernel::Entity*> d, s;
    for (epCommonModel::Region* r : dominant)
        if (Image* i = filledOf(r))
            d.push_back(i);
    for (epCommonModel::Region* r : sub)
        if (Image* i = filledOf(r))
            s.push_back(i);
    kr::vector<epKernel::Entity*> inputs = blendInputs(blend);
    const int n = inputs.size();
    // Starting at n covers the case that no dominant fill is in the blend: the loop that collects
    // the fills to move then has nothing to visit, and the blend stays as it is.
    int first = n;
    for (int i = 0; i < n; ++i)
        if (inputs[i] && std::find(d.begin(), d.end(), inputs[i]) != d.end()) {
            first = i;
            break;
        }
    // The sub-region fills at or above the first dominant one, in the
    // identity order of a set.
    std::set<epKernel::Entity*> moved;
    for (int i = first; i < n; ++i)
        if (inputs[i] && std::find(s.begin(), s.end(), inputs[i]) != s.end())
            moved.insert(inputs[i]);
    // The inputs are read again for each image, because a removal shifts the indices above it. The
    // search can start at the first dominant index, as no image below it is moved and that index
    // therefore holds.
    for (epKernel::Entity* image : moved) {
        kr::vector<epKernel::Entity*> now = blendInputs(blend);
        for (int i = first; i < now.size(); ++i)
            if (now[i] == image) {
                blend->removeInput(epDC::Role(roleBlendInput(), i, true));
                break;
            }
    }
    // Each image is inserted at the same index and pushes up the ones before it, so they end in
    // the reverse of the set's order with the dominant fill above them all.
    for (epKernel::Entity* image : moved)
        blend->insertInput(epDC::Role(roleBlendInput(), first, true), image);
}

void VectorLayer::repairRegions()
{
    if (m_repair && m_segments)
        m_repair->repairAll(*m_segments);
}

int VectorLayer::adminVFLastRights() { return m_repair ? m_repair->lastRights() : 0; }

// Removes the regions that the repair kit still reports as bad, unless a curve still feeds the
// outer contour. A region with no outer contour, or whose contour has no producer, is removed.
void VectorLayer::removeEmptyRegions()
{
    if (!m_repair)
        return;
    epCommonModel::RegionRepairKit::OperatorSet bad;
    m_repair->getStillBadRegions(bad);
    for (epCommonModel::RegionOperator* op : bad) {
        VectorFillRegion* region = op ? VectorFillRegion::getAsVectorFillRegion(op->getRegion()) : nullptr;
        if (!region)
            continue;
        // A contour still produced from a curve keeps its region.
        if (epCommonModel::Contour* outer = op->getOuterContour()) {
            epCommonModel::CurveToContourOperator* producer = outer->getC2COp();
            if (producer && producer->getNumInputs(epCommonModel::CurveToContourOperator::s_roleInputCurve) > 0)
                continue;
        }
        removeFilledRegion(region);
    }
}

namespace {

// Must accept the kinds that cleanupDataModel handles. A branch added there for another kind would
// see no entities until the kind is added here as well.
bool vectorFillsCleanupKind(const epKernel::Entity* e)
{
    return dynamic_cast<const epCommonModel::RegionOperator*>(e) ||
           dynamic_cast<const epCommonModel::SegmentName*>(e) || dynamic_cast<const VectorFillToMaskOperator*>(e);
}

}  // namespace

// Clears the list first, unlike the methods that append. A member is kept when looking up its
// identifier as a root entity gives that same object back.
int VectorLayer::getCleanupCandidates(kr::vector<epKernel::Entity*>& entities) const
{
    kr::vector<epKernel::Entity*> kind;
    getMembersOfKind(&vectorFillsCleanupKind, kind);
    entities.clear();
    for (epKernel::Entity* e : kind)
        if (getRootEntity(e->getId()) == e)
            entities.push_back(e);
    return entities.size();
}

void VectorLayer::cleanupDataModel()
{
    // Only the layer's regions, names and masks: a pen-up asks, and a
    // walk of every curve of a large layer cost more than the stroke.
    kr::vector<epKernel::Entity*> all;
    getCleanupCandidates(all);
    // The entities are sorted into groups first and removed afterwards, so the walk is not
    // disturbed. Regions and masks are kept as identifiers, because removing one may delete others
    // of the group.
    kr::vector<uint64_t> invalid, masks;
    kr::vector<epCommonModel::SegmentName*> names;
    for (epKernel::Entity* e : all) {
        if (auto* op = dynamic_cast<epCommonModel::RegionOperator*>(e)) {
            epCommonModel::Region* r = op->getRegion();
            if (r && !r->getValid())
                invalid.push_back(r->getId());
        } else if (auto* name = dynamic_cast<epCommonModel::SegmentName*>(e)) {
            if (name->getResolvedName())
                names.push_back(name);
        } else if (auto* op = VectorFillToMaskOperator::getAsVectorFillToMaskOperator(e)) {
            // A mask operator without an input region can no longer be reached from any region, so
            // the removals by region would miss it and its fill.
            if (!op->getInputEntity(epDC::Role(roleVectorInputFillRegion(), 0, true)))
                masks.push_back(op->getId());
        }
    }
    for (uint64_t id : invalid)
        removeFilledRegion(VectorFillRegion::getAsVectorFillRegion(getEntity(epKernel::EntityKey(id))));
    // The warp operator is found from the mask operator here, since the usual way from the region
    // is cut.
    for (uint64_t id : masks)
        if (auto* op = epDC::DCOperator::getAsDCOperator(getEntity(epKernel::EntityKey(id))))
            removeFilledImage(getFillWarpOpForMaskOp(op));
    epCommonModel::RegionRepairKit::cleanupSegmentNames(this, names);
}

// Collects the points that define the fill: the warp's anchor and the points of its eight curves.
// Being a set, it holds a point shared by two curves once. Without a warp operator it comes back
// empty.
void VectorLayer::getRegionDefPnts(const VectorFillRegion* region, std::set<epCommonModel::Point3d*>& points) const
{
    points.clear();
    epDC::DCOperator* warp = getFillWarpOperator(const_cast<VectorFillRegion*>(region));
    if (!warp)
        return;
    if (auto* anchor = epCommonModel::Point3d::getAsPoint3d(
            warp->getInputEntity(epDC::Role(roleFillWarpAnchorPoint(), 0, true))))
        points.insert(anchor);
    for (int k = 0; k < 8; ++k) {
        epKernel::Entity* curve = warp->getInputEntity(epDC::Role(roleFillWarpCurve(k), 0, true));
        epCommonModel::ConstrainedCurveOperator* cc =
            curve ? epCommonModel::ConstrainedCurveOperator::getOperatorForEntity(curve) : nullptr;
        if (!cc)
            continue;
        for (int i = 0; i < cc->numPoints(); ++i)
            if (epCommonModel::Point3d* p = cc->getPoint(i))
                points.insert(p);
    }
}

// The tile is written only when the result is true. It bounds the defining points, not the painted
// pixels of the fill.
bool VectorLayer::getRegionBoundTile(const VectorFillRegion* region, ilTile& tile) const
{
    std::set<epCommonModel::Point3d*> points;
    getRegionDefPnts(region, points);
    if (points.empty())
        return false;
    double lo[3], hi[3];
    std::fill(lo, lo + 3, std::numeric_limits<double>::max());
    // The lowest value is needed here, as min() of a floating type is the smallest positive number
    // and would spoil the maximum for negative coordinates.
    std::fill(hi, hi + 3, std::numeric_limits<double>::lowest());
    for (epCommonModel::Point3d* p : points)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p->evalPoint()[k]);
            hi[k] = std::max(hi[k], p->evalPoint()[k]);
        }
    // Truncation goes towards zero, so one is subtracted to stay below negative values too: -1.5
    // becomes -1 and then -2. For x from 10.7 to 20.3 the tile starts at 9, and its width is 11 +
    // 1 = 12, which reaches 21. A flat region at z = 0 gets a depth of 1.
    tile.x = static_cast<int32_t>(std::trunc(lo[0])) - 1;
    tile.y = static_cast<int32_t>(std::trunc(lo[1])) - 1;
    tile.z = static_cast<int32_t>(std::trunc(lo[2]));
    tile.nx = static_cast<int32_t>(std::trunc(hi[0] - tile.x)) + 1;
    tile.ny = static_cast<int32_t>(std::trunc(hi[1] - tile.y)) + 1;
    tile.nz = static_cast<int32_t>(std::trunc(hi[2] - tile.z)) + 1;
    return true;
}

// ---- preset textures ---------------------------------------------------------------------

namespace {

// An image is in use when it still exists and at least one edge leaves it. An identifier that no
// longer resolves counts as unused, which lets stale entries be dropped.
bool inUse(const VectorLayer* layer, uint64_t imageId)
{
    epKernel::Entity* e = layer->getEntity(epKernel::EntityKey(imageId));
    if (!Image::getAsImage(e))
        return false;
    const epDC::DCEdge *begin = nullptr, *end = nullptr;
    layer->getSuccessorIterators(e, begin, end);
    return begin != end;
}

}  // namespace

Image* VectorLayer::getTextureImageByPreset(FillPreset* preset)
{
    if (!preset)
        return nullptr;
    // The map holds identifiers, not references, so an entry does not keep its image alive. An
    // entry whose image has gone is dropped before a new one is recorded, so that the next lookup
    // finds the new image.
    auto it = m_presetTextures.find(preset->getId());
    if (it != m_presetTextures.end()) {
        if (Image* image = Image::getAsImage(getEntity(epKernel::EntityKey(it->second))))
            return image;
        removeFromPresetTextureImageMap(preset->getId());
    }
    return recordTextureImageByPreset(preset);
}

// Makes a new image in the layer on each call; getTextureImageByPreset is the way to reuse one. In
// channel mode 0 the image is cut down to one channel.
Image* VectorLayer::recordTextureImageByPreset(FillPreset* preset)
{
    if (!preset)
        return nullptr;
    kr::Reference<Image> image = Image::create(this, 6);
    if (image.isNull())
        return nullptr;
    if (getChannelMode() == 0)
        image->setNumChannel(1);
    image->setNeedPersistWQMImage(true);
    image->setName(krString::intern_dynamic(krString::IString("TextureInPresetTextureMap", krString::UTF8Encoding)), -1);
    // A preset without a texture still gets an entry, with an image that has been given no pixels.
    if (kr::Reference<Image> texture = preset->_io_getTextureImage(); !texture.isNull())
        image->setWQMImage(texture->getWQMImage(false), false);
    m_presetTextures.emplace(preset->getId(), image->getId());
    return image.get();
}

bool VectorLayer::removeFromPresetTextureImageMap(uint64_t presetId)
{
    auto it = m_presetTextures.find(presetId);
    if (it == m_presetTextures.end())
        return false;
    bool erased = false;
    while (it != m_presetTextures.end()) {
        if (!inUse(this, it->second)) {
            // Erasing returns the following entry, so the iterator is advanced by hand only when
            // an entry is kept.
            it = m_presetTextures.erase(it);
            erased = true;
        } else {
            ++it;
        }
    }
    return erased;
}

// One pass over the map that drops the entries whose image is gone or feeds nothing.
void VectorLayer::refreshPresetTextureImageMap()
{
    for (auto it = m_presetTextures.begin(); it != m_presetTextures.end();)
        it = inUse(this, it->second) ? std::next(it) : m_presetTextures.erase(it);
}

}  // namespace epIllustration
