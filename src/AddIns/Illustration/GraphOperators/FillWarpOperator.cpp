/*
 * Fills a region of a layer with a solid colour, a linear or radial gradient, or a warped texture,
 * and hands the result on as an image. An evaluation gathers dirty bits first, then computeTile
 * settles the fill region, the damage and the warp grid, and compute copies the damaged input
 * pixels across and lays the fill over them. The region mask, m_fillBound and the warp engine's
 * grid are shared state that computeTile prepares and the drawing methods read, so that order
 * matters. While a hold is on, changes gather as owed tiles and dirty bits, which are then drawn
 * piece by piece or settled when the hold ends. During a hold renderLevel can draw the same fill
 * straight into a reduced level, using temporary scale and clip members that are put back after
 * each drawing.
 */
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/GraphOperators/PolygonShader.h"
#include "AddIns/Illustration/RasterPaint/GradientOperation.h"
#include "Base/OS/DebugChannel.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "RasterEngine/BrushEngine/MaskingPaintOps.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/BrushEngine/SketchFloodFill.h"
#include "RasterEngine/ImageGraph/ColorSpaces.h"
#include "RasterEngine/ImageGraph/ilConstImg.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/ImageGraph/ilTileIter.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/CachedSmartImage.h"
#include "RasterEngine/PagedImages/ilKRTiledImage.h"

namespace epIllustration {

namespace {

// The reference is null until registerType fills it, so callers that may run earlier go through
// type(), which has a fallback.
kr::Reference<epKernel::EntityType>& fillWarpTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// Each accessor interns its text on the first call and returns the same string from then on. Graph
// connections are found by these names, so the spelling must stay exactly as it is, however it
// reads.
#define KR_FILL_WARP_ROLE(fn, text)                                                                                \
    const krString::ConstantCString& fn()                                                                          \
    {                                                                                                              \
        static const krString::ConstantCString s = krString::intern(text);                                        \
        return s;                                                                                                  \
    }
KR_FILL_WARP_ROLE(roleFillInfo, "sRoleFillWarp_InputFillInfo")
KR_FILL_WARP_ROLE(roleAnchor, "sRoleFillWarp_AnchorPoint")
KR_FILL_WARP_ROLE(roleTexture, "sRoleFillWarp_InputTextureImage")
KR_FILL_WARP_ROLE(roleSampleAll, "sRoleFillWarp_InputSampleAllImage")
KR_FILL_WARP_ROLE(roleMask, "sRoleFillWarp_InputMask")
KR_FILL_WARP_ROLE(roleTransientMask, "sRoleFillWarp_InputTranscientMask")
KR_FILL_WARP_ROLE(roleTransientLL, "sRoleFillWarp_InputTranscientMaskBoundLL")
KR_FILL_WARP_ROLE(roleTransientUR, "sRoleFillWarp_InputTranscientMaskBoundUR")
KR_FILL_WARP_ROLE(roleOutputMask, "sRoleFillWarp_OutputMask")
KR_FILL_WARP_ROLE(roleCenterLine, "sRoleFillWarp_OutputCenterLine")
#undef KR_FILL_WARP_ROLE

const krString::ConstantCString& roleCurve(int which)
{
    // Indexes 0 to 3 are the current sides and 4 to 7 the original ones, both in the order left,
    // lower, right, upper. currentCurves and hasGradientSides rely on this layout, and an index
    // outside the range is clamped rather than rejected.
    static const krString::ConstantCString names[8] = {
        krString::intern("sRoleFillWarp_InputLeftCurve"),          krString::intern("sRoleFillWarp_InputLowerCurve"),
        krString::intern("sRoleFillWarp_InputRightCurve"),         krString::intern("sRoleFillWarp_InputUpperCurve"),
        krString::intern("sRoleFillWarp_InputOriginalLeftCurve"),  krString::intern("sRoleFillWarp_InputOriginalLowerCurve"),
        krString::intern("sRoleFillWarp_InputOriginalRightCurve"), krString::intern("sRoleFillWarp_InputOriginalUpperCurve")};
    return names[std::clamp(which, 0, 7)];
}

krOS::DebugTrace& fillComputeTrace()
{
    static krOS::DebugTrace trace("FillWarpOperator::compute", 1, "fill");
    return trace;
}

// The dirty enumerators are bit positions, not masks, so they have to pass through here before
// being combined or tested: position 3 gives 8.
constexpr uint32_t bit(int i) { return uint32_t(1) << i; }
// Covers bit positions 0 to 5; a dirty state added at a higher position would also need this mask
// widened.
constexpr uint32_t kAllDirty = 0x3F;

// Depth counts too, so both the all-zero tile used for "no bound" and the zero-width tile with
// depth 1 used for "no piece" read as empty.
bool positive(const ilTile& t) { return t.nx > 0 && t.ny > 0 && t.nz > 0; }

bool sameTile(const ilTile& a, const ilTile& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.nx == b.nx && a.ny == b.ny && a.nz == b.nz;
}


}  // namespace

// A one-channel image keeps just the alpha, taken from the top byte of the packed word: 0x80402010
// becomes the single byte 0x80. Otherwise the word's four bytes are used as the pixel as they lie
// in memory.
ilPixel FillWarpOperator::pixelOf(const PaintColor& c, int channels)
{
    unsigned word = 0;
    c.Get(word);
    if (channels == 1) {
        const uint8_t alpha = static_cast<uint8_t>(word >> 24);
        return ilPixel(ilTypeUChar, 1, &alpha);
    }
    return ilPixel(ilTypeUChar, 4, &word);
}

epKernel::Entity* FillWarpOperator::predecessor(const krString::ConstantCString& role) const
{
    // The base class lookup is not const, while the getters built on this one are; the cast
    // bridges the two and the lookup result is handed back untouched.
    return const_cast<FillWarpOperator*>(this)->getPredecessorByRoleName(role);
}

// Describes the persistent members by schema version: the first has none of its own, the second
// adds m_enable and the third m_invColorLum. A new persistent member belongs in a further version,
// so that data written under an earlier one still matches its description.
struct FillWarpOperatorSchema {
    static void add(epKernel::AddIn*)
    {
        epKernel::EntityType* t = fillWarpTypeRef().get();
        const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
        epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten, t,
                                                         true);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        // Members are described by byte offset. The class is not standard layout, which is what
        // the compiler warning silenced around these calls is about.
        kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
            2, static_cast<epKernel::ESchemaVersion>(2), epKernel::eSchemaWritten, t, false);
        r2->addExplicitMemDesc("m_enable", "Bool", int64_t(offsetof(FillWarpOperator, m_enable)), -1, flags);
        kr::Reference<epKernel::MemberDescHelper> r3 = epKernel::MemberDescHelper::registerEntitySchema(
            3, epKernel::eSchemaVersion8, epKernel::eSchemaWritten, t, false);
        r3->addExplicitMemDesc("m_invColorLum", "Bool", int64_t(offsetof(FillWarpOperator, m_invColorLum)), -1,
                               flags);
#pragma GCC diagnostic pop
    }
};

// ---------------------------------------------------------------- undo state

kr::Reference<epKernel::ITxnState> FillWarpOperator::FillWarpOperatorTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new FillWarpOperatorTxnState());
}

FillWarpOperator::FillWarpOperatorTxnState::~FillWarpOperatorTxnState() = default;

// Takes a copy of the two undoable settings after the base class has stored its part; if the base
// fails, nothing of this class is recorded. The resample quality is not part of the undo state.
bool FillWarpOperator::FillWarpOperatorTxnState::cache(void* object, ETxnStateType type)
{
    if (!IllustrationOperatorTxnState::cache(object, type))
        return false;
    // The void pointer is turned into a TransactedObject before the downcast, as the restore below
    // does too. Casting straight to the operator would skip the pointer adjustment between the two
    // types.
    auto* op = static_cast<FillWarpOperator*>(static_cast<epKernel::TransactedObject*>(object));
    m_enable = op->m_enable;
    m_invColorLum = op->m_invColorLum;
    return true;
}

bool FillWarpOperator::FillWarpOperatorTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    // A state that needs no restoring counts as success, not as failure.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!IllustrationOperatorTxnState::restore(object, status, type))
        return false;
    auto* op = static_cast<FillWarpOperator*>(static_cast<epKernel::TransactedObject*>(object));
    // Swapping instead of assigning leaves the replaced values in this record, so the same record
    // can take the change back the other way: undo puts false back and keeps true for redo.
    std::swap(m_enable, op->m_enable);
    std::swap(m_invColorLum, op->m_invColorLum);
    return true;
}

// ---------------------------------------------------------------- type

FillWarpOperator::FillWarpOperator()
{
    // Both constructors register the undo state creator and then run initialize, so an operator
    // starts with the same values whichever way it was made.
    defineTxnStateCreator(&FillWarpOperatorTxnState::create);
    initialize();
}

FillWarpOperator::FillWarpOperator(epKernel::IPFContext& context) : LayerProcessingOperator(context)
{
    defineTxnStateCreator(&FillWarpOperatorTxnState::create);
    initialize();
}

FillWarpOperator::~FillWarpOperator() = default;

bool FillWarpOperator::registerType(epKernel::AddIn* addIn)
{
    // Static because its address is handed to the type registry, which may use it after this
    // function has returned.
    static epKernel::Creator<FillWarpOperator> creator;
    if (!epDC::dcRegisterEntityType(fillWarpTypeRef(), "epIllustration::FillWarpOperator", addIn,
                                    "epIllustration::LayerProcessingOperator", &creator))
        return false;
    // The schema describes the type that the registration above has just put into fillWarpTypeRef,
    // so it can't be added before that call succeeds.
    FillWarpOperatorSchema::add(addIn);
    return true;
}

const epKernel::EntityType& FillWarpOperator::type()
{
    // Before registration this answers with the base operator's type instead of dereferencing a
    // null reference, so an isA(type()) test made that early is a test for the base type.
    return fillWarpTypeRef().isNull() ? LayerProcessingOperator::type() : *fillWarpTypeRef();
}

const epKernel::EntityType& FillWarpOperator::getType() const { return type(); }

FillWarpOperator* FillWarpOperator::getAsFillWarpOperator(epKernel::Entity* entity)
{
    return dynamic_cast<FillWarpOperator*>(entity);
}

// Returns a null reference when the group does not accept this type or when the member could not
// be made. A null group skips the permission test and is passed on as it is.
kr::Reference<FillWarpOperator> FillWarpOperator::create(epKernel::Group* group, int flags)
{
    if (group && !group->isAllowed(type()))
        return kr::Reference<FillWarpOperator>();
    kr::Reference<FillWarpOperator> made = epDC::dcCreateMember<FillWarpOperator>(group, flags);
    if (made)
        made->setName(krString::intern_dynamic(krString::IString("FillWarpOp", krString::UTF8Encoding)), -1);
    return made;
}

kr::Reference<epKernel::Entity> FillWarpOperator::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

// Finds the fill operator next to an entity in its group's graph: first among its predecessors, as
// for the operator's output, then among its successors, as for one of its inputs. The first match
// wins, and an entity without an owning DCGroup gives null.
FillWarpOperator* FillWarpOperator::getOperatorForEntity(epKernel::Entity* entity)
{
    auto* group = entity ? dynamic_cast<epDC::DCGroup*>(entity->getOwner()) : nullptr;
    if (!group)
        return nullptr;
    const epDC::DCEdge *begin = nullptr, *end = nullptr;
    group->getPredecessorIterators(entity, begin, end);
    // The edge's second value is the key of the neighbour, and the null test covers an entity
    // without any edge range.
    for (const epDC::DCEdge* e = begin; e && e != end; ++e) {
        epKernel::Entity* p = group->getEntity(epKernel::EntityKey(e->second));
        if (p && p->getType().isA(type())) {
            FillWarpOperator* op = getAsFillWarpOperator(p);
            // A type match that fails the C++ cast ends just this loop; the successors are still
            // searched.
            if (!op)
                break;
            return op;
        }
    }
    group->getSuccessorIterators(entity, begin, end);
    for (const epDC::DCEdge* e = begin; e && e != end; ++e) {
        epKernel::Entity* s = group->getEntity(epKernel::EntityKey(e->second));
        if (s && s->getType().isA(type()))
            return getAsFillWarpOperator(s);
    }
    return nullptr;
}

// ---------------------------------------------------------------- roles and settings

FillInfo* FillWarpOperator::getInputFillInfo() const { return FillInfo::getAsFillInfo(predecessor(roleFillInfo())); }

epCommonModel::Point3d* FillWarpOperator::getAnchorPoint() const
{
    return dynamic_cast<epCommonModel::Point3d*>(predecessor(roleAnchor()));
}

// Takes the same index as roleCurve: 0 to 3 for the current sides, 4 to 7 for the original ones.
// The result is null when nothing of that kind is connected, and a curve returned may still be
// invalid, so callers test isValid as well.
epCommonModel::NurbsCurve* FillWarpOperator::curve(int which) const
{
    return dynamic_cast<epCommonModel::NurbsCurve*>(predecessor(roleCurve(which)));
}

Image* FillWarpOperator::getInputTextureImage() const { return Image::getAsImage(predecessor(roleTexture())); }

Image* FillWarpOperator::getInputSampleAllImage() const
{
    return Image::getAsImage(predecessor(roleSampleAll()));
}

MaskImage* FillWarpOperator::getInputMask() const { return MaskImage::getAsMaskImage(predecessor(roleMask())); }

MaskImage* FillWarpOperator::getInputTranscientMask() const
{
    return MaskImage::getAsMaskImage(predecessor(roleTransientMask()));
}

MaskImage* FillWarpOperator::getOutputMask() const
{
    // The outputs are looked up among the successors, the inputs among the predecessors.
    return MaskImage::getAsMaskImage(const_cast<FillWarpOperator*>(this)->getSuccessorByRoleName(roleOutputMask()));
}

epCommonModel::NurbsCurve* FillWarpOperator::getOutputCenterLine() const
{
    return dynamic_cast<epCommonModel::NurbsCurve*>(
        const_cast<FillWarpOperator*>(this)->getSuccessorByRoleName(roleCenterLine()));
}

void FillWarpOperator::setEnable(bool enable)
{
    if (enable == m_enable)
        return;
    // Has to come before the assignment, because the undo state copies the member as it stands
    // when it is cached.
    transact(1);
    m_enable = enable;
    m_dirtyStates |= bit(eDirtySettings);
    modified(Entity::eVisibility, nullptr);
}

// The quality takes part in neither undo nor the stored schema, hence no transaction. The settings
// bit makes computeTile build the grid again, since resampleWarpGrid picks its step from the
// quality.
void FillWarpOperator::setResampleQuality(EResampleFilterType quality)
{
    if (quality == m_resampleQuality)
        return;
    m_resampleQuality = quality;
    m_dirtyStates |= bit(eDirtySettings);
    modified(Entity::eAppearance, nullptr);
}

void FillWarpOperator::setInvColorLum(bool inverted)
{
    if (inverted == m_invColorLum)
        return;
    transact(1);
    m_invColorLum = inverted;
    modified(Entity::eAppearance, nullptr);
}

bool FillWarpOperator::getBiasUVFromXY(const krLinear::Point2& p, float& u, float& v) const
{
    // Works on the grid that resampleWarpGrid or renderTexture generated last, so the answer is as
    // recent as that grid.
    return m_warpEngine->getUVFromPoint(p, u, v, true);
}

bool FillWarpOperator::getBiasXYFromUV(float u, float v, krLinear::Point2& p) const
{
    return m_warpEngine->getPointFromUV(u, v, p, true);
}

// Puts the operator in the state of one that has drawn nothing. The null region mask makes
// computeTile build one, and m_firstCompute makes collectDirtyStates treat every input as changed,
// which is why m_dirtyStates can start at 0.
void FillWarpOperator::initialize()
{
    m_enable = false;
    m_invColorLum = false;
    m_resampleQuality = eBilinearFilter;
    m_fillRegionMask = nullptr;
    m_fillBound = ilTile(0, 0, 0, 0, 0, 0);
    m_fillRegionImage = new ilSmartImage(NullPixel);
    m_lastFillBound = ilTile(0, 0, 0, 0, 0, 0);
    m_sampleAllLayersUsed = true;
    m_useExpandUsed = false;
    m_warpEngine = new FillWarpEngine;
    m_numU = m_numV = 0;
    m_outerBound = ilTile(0, 0, 0, 0, 0, 0);
    m_dirtyStates = 0;
    m_firstCompute = true;
}

// Drops the region and its image but leaves the enable and luminance settings alone. With the
// region image null, applyFill returns without touching the output.
void FillWarpOperator::clear()
{
    m_fillRegionMask = nullptr;
    m_fillRegionImage = nullptr;
    m_resampleQuality = eBilinearFilter;
    m_fillBound = ilTile(0, 0, 0, 0, 0, 0);
    m_lastFillBound = ilTile(0, 0, 0, 0, 0, 0);
    m_dirtyStates = 0;
}

// ---------------------------------------------------------------- colours

PaintColor FillWarpOperator::invertedLuminance(const PaintColor& c)
{
    RGB rgb{c.r, c.g, c.b};
    HSL hsl{};
    RGBtoHSL(&rgb, &hsl);
    // Hue, saturation and alpha stay as they are; lightness 0.25 becomes 0.75, so black turns
    // white and a mid grey hardly changes. The conversion works on straight colour, so it has to
    // run before premultiplied.
    hsl.lightness = 1.0f - hsl.lightness;
    HSLtoRGB(&hsl, &rgb);
    return PaintColor(rgb.red, rgb.green, rgb.blue, c.a);
}

// Scales the colour by its alpha: red 0.8 at alpha 0.5 becomes 0.4, and a fully transparent colour
// becomes all zero.
PaintColor FillWarpOperator::premultiplied(const PaintColor& c) { return PaintColor(c.r * c.a, c.g * c.a, c.b * c.a, c.a); }

// ---------------------------------------------------------------- fill region

ilTile FillWarpOperator::updateFillBound()
{
    // A transient mask brings its own bound as two corner points, and no flood is run. If either
    // point is not connected, the bound from before is kept.
    if (getInputTranscientMask()) {
        auto* ll = dynamic_cast<epCommonModel::Point3d*>(predecessor(roleTransientLL()));
        auto* ur = dynamic_cast<epCommonModel::Point3d*>(predecessor(roleTransientUR()));
        if (ll && ur) {
            const krLinear::Point a = ll->evalPoint(), b = ur->evalPoint();
            // Position and size are each cut to whole pixels: corners (10.7, 5.2) and (20.9, 9.9)
            // give x 10, y 5, width 10 and height 4.
            m_fillBound = ilTile(int(a[0]), int(a[1]), 0, int(b[0] - a[0]), int(b[1] - a[1]), 1);
        }
    } else {
        updateFillRegionMask();
    }
    return m_fillBound;
}

// Builds m_fillRegionMask and m_fillBound from the document's selection if there is an enabled
// one, otherwise by flooding from the anchor point. Without an anchor the old region stays as it
// is; without an input image the region is emptied.
void FillWarpOperator::updateFillRegionMask()
{
    epCommonModel::Point3d* anchor = getAnchorPoint();
    if (!anchor)
        return;
    Image* input = getInputImage();
    if (!input) {
        m_fillRegionMask = nullptr;
        m_fillBound = ilTile(0, 0, 0, 0, 0, 0);
        return;
    }
    FillInfo* fill = getInputFillInfo();
    const bool sampleAll = fill && fill->getSampleAllLayers();
    const bool useExpand = fill && fill->getUseExpand();
    // Flooding is costly, so the region is kept while the fill reports no change and the two
    // settings that shaped it are the same as last time. Without a FillInfo there is nothing to
    // compare, and the region is built again.
    if (!m_fillRegionMask.isNull() && fill && !fill->getFillDirty(0) && sampleAll == m_sampleAllLayersUsed &&
        useExpand == m_useExpandUsed)
        return;
    // Emptied before the steps that can fail, so an early return below does not leave the old
    // region in place as if it were current.
    m_fillRegionMask = nullptr;
    m_fillBound = ilTile(0, 0, 0, 0, 0, 0);
    int width = 0, height = 0;
    if (!getCanvasSize(width, height))
        return;
    MaskImage* given = getInputMask();
    kr::TempReference<ilWQMImage> givenImage = given ? given->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    const ilTile givenBound = givenImage.isNull() ? ilTile(0, 0, 0, 0, 0, 0) : givenImage->getBounds();
    // A document selection is the region as it stands.
    if (given && given->enabled() && positive(givenBound)) {
        m_fillRegionMask = new ilSmartImage(givenImage.get());
        m_fillBound = givenBound;
    } else {
        m_fillRegionMask = new ilSmartImage(NullMaskPixel);
        const krLinear::Point seed = anchor->evalPoint();
        // The merged image is used only when it is both asked for and connected; otherwise the
        // flood reads the layer itself.
        Image* flooded = sampleAll && getInputSampleAllImage() ? getInputSampleAllImage() : input;
        m_sampleAllLayersUsed = sampleAll;
        kr::TempReference<ilWQMImage> source = flooded->getWQMImage(false);
        if (source.isNull())
            return;
        kr::TempReference<ilSmartImage> copy(new ilSmartImage(source.get()));
        const ilTile area(0, 0, 0, width - 1, height - 1, 1);
        {
            CachedSmartImage cached(copy, 0, 0);
            SketchFloodFillOperation flood(&cached, area, area, copy->getCsize() == 1, m_fillRegionMask.get(),
                                           nullptr, false, false);
            // The tolerance is on a 0 to 255 scale and the flood takes a fraction, so the default
            // of 10 becomes about 0.039.
            const double tolerance = fill ? fill->getTolerance() : 10.0;
            flood.DoFlood(int(seed[0]), int(seed[1]), float(tolerance / 255.0), true, false);
            flood.GetFillBoundingRegion(m_fillBound);
        }
        // The output mask gets its pixels here, from the flood's coverage before it is turned
        // round below, and is then grown by 2. The assignment at the end of the method is skipped
        // for this case and so does not overwrite the grown mask.
        if (positive(m_fillRegionMask->getBounds()) && useExpand) {
            if (MaskImage* out = getOutputMask()) {
                out->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(m_fillRegionMask.get())), false);
                out->expand(2);
            }
        }
        m_useExpandUsed = useExpand;
        // Flooded pixels hold coverage; the region mask keeps 0 where the
        // fill lands and 255 where the layer stays.
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(m_fillRegionMask.get()), 1));
        painter->blend_func(BlendFactor(9), BlendFactor(0));
        uint8_t full = 255;
        painter->rect_fill(0, 0, width, height, &full, nullptr);
        // An enabled selection with pixels was used up by the first branch, so this is reached
        // just for one that is not enabled. Its values are added to the region mask within the
        // flooded bound, which can only reduce what the fill covers.
        if (given && positive(givenBound)) {
            kr::Reference<PaintOps> add(new PaintOps(kr::TempReference<ilImage>(m_fillRegionMask.get()), 1));
            add->blend_func(BlendFactor(1), BlendFactor(1));
            add->rect_copy(m_fillBound.x, m_fillBound.y, m_fillBound.nx, m_fillBound.ny,
                           kr::TempReference<ilImage>(givenImage.get()), m_fillBound.x, m_fillBound.y, nullptr, 1.0f,
                           1.0f);
        }
    }
    // Clearing the flag is what lets the next call take the early return above; left set, each
    // call would flood again.
    if (fill)
        fill->setFillDirty(0, false);
    if (MaskImage* out = getOutputMask(); out && !useExpand)
        out->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(m_fillRegionMask.get())), false);
}

// ---------------------------------------------------------------- warp grids

bool FillWarpOperator::currentCurves(krNUX::nuxCompactSpline s[4]) const
{
    // Fills s in the order left, lower, right, upper, the order generateGrid is given them. On
    // false, entries before the failing curve have already been written, so the array is not to be
    // used.
    for (int i = 0; i < 4; ++i) {
        epCommonModel::NurbsCurve* c = curve(i);
        if (!c || !c->isValid())
            return false;
        s[i] = c->getSpline();
    }
    return true;
}

// Box around the four current sides together. The bounds are meaningful only when this returns
// true: one unusable curve makes it fail, and so does finding no box for any of them.
bool FillWarpOperator::curvesBox(double& x0, double& y0, double& x1, double& y1) const
{
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        epCommonModel::NurbsCurve* c = curve(i);
        if (!c || !c->isValid())
            return false;
        nux_spline* k = c->getSpline().toNUX();
        if (!k)
            return false;
        nux_boxdel(k);
        const nux_mmbox* box = nux_box(k);
        if (box && box->min && box->max) {
            // The first box found sets the bounds outright and later ones widen them; the values
            // passed in never take part, so callers may pass anything.
            x0 = any ? std::min(x0, box->min[0]) : box->min[0];
            y0 = any ? std::min(y0, box->min[1]) : box->min[1];
            x1 = any ? std::max(x1, box->max[0]) : box->max[0];
            y1 = any ? std::max(y1, box->max[1]) : box->max[1];
            any = true;
        }
        // The spline made by toNUX belongs to this loop, which has to free it on each pass.
        nux_delete(&k);
    }
    return any;
}

// Regenerates the warp grid for the current sides, with a density that follows the fill's size in
// pixels. A solid fill, or no FillInfo at all, matches neither branch and gets no grid.
void FillWarpOperator::resampleWarpGrid()
{
    krNUX::nuxCompactSpline s[4];
    // The product is taken in double so that a very large bound can't overflow an int. A region of
    // one pixel or less leaves the earlier grid in place.
    if (!currentCurves(s) || double(m_fillBound.nx) * m_fillBound.ny <= 1.0)
        return;
    FillInfo* fill = getInputFillInfo();
    const int mode = fill ? int(fill->getFloodFillType()) : int(FillInfo::eFillSolid);
    // A held drag shown small draws through the grid a whole evaluation
    // draws through: the map is not affine beyond the fill's sides (nor
    // within them once bent), and a coarser grid's chords put the
    // gradient elsewhere.
    const int step = m_resampleQuality != eNearestFilter ? 10 : 32;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!curvesBox(x0, y0, x1, y1))
        return;
    // Two pixels of padding on each side make up for cutting to whole numbers: sides from 10.4 to
    // 50.9 give x 8 and width 44, which reaches 52.
    const ilTile box(int(x0) - 2, int(y0) - 2, 0, int(x1 - x0) + 4, int(y1 - y0) + 4, 1);
    if (mode == FillInfo::eFillLinear) {
        m_outerBound = ilTile(0, 0, 0, 0, 0, 0);
        // Sides that have collapsed to about a point span no direction for a gradient. The outer
        // bound has already been emptied by then.
        if (std::hypot(x1 - x0, y1 - y0) <= 1.0)
            return;
        const int ux0 = std::min(box.x, m_fillBound.x), uy0 = std::min(box.y, m_fillBound.y);
        const int ux1 = std::max(box.x + box.nx, m_fillBound.x + m_fillBound.nx);
        const int uy1 = std::max(box.y + box.ny, m_fillBound.y + m_fillBound.ny);
        const int margin = 10;
        // A linear gradient goes on past its sides, so the bound takes in both the sides and the
        // fill region, plus the margin. A union 200 wide and 100 high becomes 220 by 120, which at
        // step 10 gives a grid of 22 by 22.
        m_outerBound = ilTile(ux0 - margin, uy0 - margin, 0, ux1 - ux0 + 2 * margin, uy1 - uy0 + 2 * margin, 1);
        buildExtensionRegions(s);
        const int n = std::max(m_outerBound.nx, m_outerBound.ny) / step;
        m_numU = m_numV = n;
        m_warpEngine->generateGrid(s[0], s[1], s[2], s[3], n, n);
    } else if (mode == FillInfo::eFillRadial || mode == FillInfo::eFillTexture) {
        // Sides spanning less than one step in either direction give no grid, and the earlier one
        // stays.
        if (box.nx / step < 1 || box.ny / step < 1)
            return;
        // One more than the whole steps that fit, so a box 95 wide at step 10 gets 10.
        m_numU = box.nx / step + 1;
        m_numV = box.ny / step + 1;
        if (mode == FillInfo::eFillRadial) {
            m_warpEngine->generateGrid(s[0], s[1], s[2], s[3], m_numU, m_numV);
        } else {
            // The engine is shared by all fill modes, so the two settings changed for the texture
            // grid are saved here and put back once it is generated. The cutoff keeps the
            // unbounded outer grid to the fill's own area.
            const bool infinite = m_warpEngine->getAllowInfiniteExternalGrid();
            const ilTile cutoff = m_warpEngine->getCutoffBound();
            m_warpEngine->setAllowInfiniteExternalGrid(true);
            m_warpEngine->setCutoffBound(m_fillBound);
            m_warpEngine->generateGrid(s[0], s[1], s[2], s[3], m_numU, m_numV);
            m_warpEngine->setAllowInfiniteExternalGrid(infinite);
            m_warpEngine->setCutoffBound(cutoff);
        }
    }
}

// ---------------------------------------------------------------- evaluation

void FillWarpOperator::collectDirtyStates(epKernel::EvaluationContext* context)
{
    auto* dc = dynamic_cast<epDC::DCEvaluationContext*>(context);
    // Without a change set every input counts as changed. A context that is
    // not tracking (a redraw's) keeps none, though its run is here because
    // an input changed.
    const bool hasChangeSet = dc && dc->tracking();
    // An input that is not connected never counts as changed. Without a usable change set, each
    // connected one does.
    auto changed = [dc, hasChangeSet](epKernel::Entity* e) {
        return e && (!hasChangeSet || dc->isInEvalChangeSet(e));
    };
    // Of the bits left from earlier, only the settings bit is carried over: setEnable and
    // setResampleQuality raise it between evaluations, and no input would show that change. The
    // others are worked out afresh below.
    uint32_t dirty = m_dirtyStates & bit(eDirtySettings);
    // An operator that never computed (one read from a file) keeps nothing
    // of its inputs yet: every one of them counts as changed.
    if (m_firstCompute)
        dirty |= kAllDirty;
    // Held, a redraw's run changes nothing: owing the fill again at each
    // of the page's redraws between the pieces drawn would never let the
    // pieces end. The tool's own runs (no context) count everything.
    if (m_held && dc && !hasChangeSet) {
        m_dirtyStates = dirty;
        return;
    }
    FillInfo* fill = getInputFillInfo();
    // The fill also keeps dirty flags of its own, so a change it has noted counts even when the
    // change set does not name it.
    if (changed(fill) || (fill && fill->hasFillDirty()))
        dirty |= bit(eDirtyFill);
    // All eight sides share one bit; a change to an original side counts as much as a change to a
    // current one.
    for (int i = 0; i < 8; ++i)
        if (changed(curve(i)))
            dirty |= bit(eDirtyCurves);
    if (changed(getInputTextureImage()))
        dirty |= bit(eDirtyTexture);
    // Both decide what a flood would find, the image by its pixels and the anchor by its position,
    // so they share the seed bit.
    if (changed(getInputSampleAllImage()) || changed(getAnchorPoint()))
        dirty |= bit(eDirtySeed);
    if (changed(getInputTranscientMask()) || changed(predecessor(roleTransientLL())) ||
        changed(predecessor(roleTransientUR())))
        dirty |= bit(eDirtyTransientMask);
    m_dirtyStates = dirty;
}

bool FillWarpOperator::evaluate(epKernel::EvaluationContext* context)
{
    // Has to run before the base evaluation, because computeTile and compute decide what to
    // rebuild and draw from these bits.
    collectDirtyStates(context);
    return LayerProcessingOperator::evaluate(context);
}

// Works out which tiles of the output have to be drawn again and brings the region mask, the grid
// and the centre line up to date. No fill pixels are drawn here; compute does that from the damage
// left on the output.
void FillWarpOperator::computeTile(Image* input, Image* output)
{
    ilTileManager damage;
    if (input)
        damage = input->getExpandedDamageTile();
    // A disabled operator passes the input's damage through unchanged and leaves region, grid and
    // owed tiles alone.
    if (!m_enable) {
        if (output)
            output->addDamageTile(damage);
        return;
    }
    if (MaskImage* transient = getInputTranscientMask()) {
        // The transient mask is taken as the region directly, and its bound is read again together
        // with it so that the two belong to the same state.
        if (m_fillRegionMask.isNull() || (m_dirtyStates & (bit(eDirtySeed) | bit(eDirtyTransientMask)))) {
            kr::TempReference<ilWQMImage> t = transient->getWQMImage(false);
            if (!t.isNull())
                m_fillRegionMask = new ilSmartImage(t.get());
            updateFillBound();
        }
    } else if (m_held && m_fillRegionMask.isNull() && !hasGradientSides()) {
        // Held before a gradient has ends (its press): nothing to flood for.
    } else if (m_fillRegionMask.isNull() || (m_dirtyStates & (bit(eDirtySeed) | bit(eDirtyFill)))) {
        if (getAnchorPoint())
            updateFillBound();
    }
    // What changes the output: the input's damage, a changed input of the
    // fill, or its region moved.
    bool changed = !damage.isEmpty() || (m_dirtyStates & kAllDirty) != 0;
    if (positive(m_fillBound))
        damage.appendTile(m_fillBound);
    // When the region moves or changes size, the old place is damaged as well, so the layer's own
    // pixels come back where the fill used to be.
    if (!sameTile(m_fillBound, m_lastFillBound)) {
        if (positive(m_lastFillBound))
            damage.appendTile(m_lastFillBound);
        m_lastFillBound = m_fillBound;
        changed = true;
    }
    if (m_held) {
        // Held: a change is owed, a piece drawn of what is owed; an
        // evaluation that changed nothing owes nothing more.
        if (!positive(m_piece) && changed) {
            // While no piece is set, everything owed is folded into one tile around the new damage
            // and the earlier debts. That may cover more than what changed, but the list stays at
            // one entry.
            ilTile all = damage.getUnionTile();
            for (const ilTile& t : m_owed)
                all = positive(all) ? ilTileUnion(all, t) : t;
            m_owed.clear();
            if (positive(all))
                m_owed.push_back(all);
        } else if (positive(m_piece)) {
            ilTileManager now;
            std::vector<ilTile> rest;
            // Splits each owed tile at the piece: the common part is drawn now and what is left
            // stays owed. No pixel is lost or owed twice, since the parts do not overlap.
            for (const ilTile& t : m_owed) {
                const ilTile in = ilTileIntersection(t, m_piece);
                if (positive(in))
                    now.appendTile(in);
                if (!positive(in)) {
                    rest.push_back(t);
                    continue;
                }
                // What of t lies outside the piece: the rows below and above
                // it, then the columns beside it.
                const ilTile bands[4] = {
                    ilTile(t.x, t.y, 0, t.nx, in.y - t.y, 1),
                    ilTile(t.x, in.y + in.ny, 0, t.nx, t.y + t.ny - (in.y + in.ny), 1),
                    ilTile(t.x, in.y, 0, in.x - t.x, in.ny, 1),
                    ilTile(in.x + in.nx, in.y, 0, t.x + t.nx - (in.x + in.nx), in.ny, 1),
                };
                // For an owed tile of 100 by 100 at the origin and a piece of 40 by 50 at (20,
                // 30), the bands are 100 by 30, 100 by 20, 20 by 50 and 40 by 50. Those 8000
                // pixels and the piece's 2000 make up the whole. Bands of zero size are dropped.
                for (const ilTile& b : bands)
                    if (positive(b))
                        rest.push_back(b);
            }
            m_owed.swap(rest);
            if (output && !now.isEmpty())
                output->addDamageTile(now, now);
        }
    } else if (output) {
        output->addDamageTile(damage);
    }
    // A held piece draws through the grid as the held evaluations left it.
    const bool piece = m_held && positive(m_piece);
    if (!piece &&
        (m_dirtyStates & (bit(eDirtyCurves) | bit(eDirtySeed) | bit(eDirtyTransientMask) | bit(eDirtySettings))))
        resampleWarpGrid();
    // The centre line follows the sides and the fill's settings, so it is refreshed even for a
    // held piece that skipped the grid.
    if (m_dirtyStates & (bit(eDirtyCurves) | bit(eDirtyFill)))
        updateCenterLinePosition();
}

// Draws the output in three steps: the input goes back into the damaged tiles, the fill is
// rendered into m_fillRegionImage if something it depends on changed, and that image is copied
// over the output.
void FillWarpOperator::compute(Image* input, Image* output)
{
    if (m_held) {
        // The bits are cleared at the end of each run, so a hold collects them here.
        // holdFullResolution puts them back into m_dirtyStates when the hold ends.
        m_heldDirty |= m_dirtyStates;
        if (!positive(m_piece)) {
            m_dirtyStates = 0;
            return;
        }
        // Each piece draws what every change since the hold asked.
        m_dirtyStates |= m_heldDirty;
    }
    if (output && (m_dirtyStates || m_firstCompute) && !output->getExpandedDamageTile().isEmpty()) {
        kr::TempReference<ilWQMImage> in = input ? input->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        const bool emptyInput = in.isNull() || !positive(in->getBounds());
        // The tile is a copy on purpose, as a held run narrows it to the piece. Copying the input
        // first also wipes the previous fill from the damaged area.
        for (ilTile t : output->getExpandedDamageTile().getTiles()) {
            // Held, the damage of the pieces drawn before stays for the
            // page to take: only this piece is drawn again.
            if (m_held && !positive(t = ilTileIntersection(t, m_piece)))
                continue;
            if (emptyInput)
                output->clearImage(&t);
            else
                output->copyImageFrom(in, t, t.x, t.y);
        }
        fillComputeTrace().start();
        if (m_enable) {
            FillInfo* fill = getInputFillInfo();
            // Without a FillInfo the mode is -1, which matches neither kind of fill, and the
            // output is left as a copy of the input.
            const int mode = fill ? int(fill->getFloodFillType()) : -1;
            const uint32_t d = m_dirtyStates;
            const ilTile drawn = renderClip();
            // Widened before multiplying: a clip of 50000 by 50000 is 2.5 billion pixels, more
            // than a 32-bit int holds.
            const int64_t area = positive(drawn) ? int64_t(drawn.nx) * drawn.ny : 0;
            // A solid colour depends on neither the sides nor the texture, so those two bits alone
            // do not draw it again. Gradients and textures answer to each of the six.
            if (mode == FillInfo::eFillSolid &&
                (d & (bit(eDirtySettings) | bit(eDirtyFill) | bit(eDirtySeed) | bit(eDirtyTransientMask)))) {
                fullResolutionFilled() += area;
                renderSolidFill();
            } else if (mode >= FillInfo::eFillLinear && mode <= FillInfo::eFillTexture && (d & kAllDirty)) {
                fullResolutionFilled() += area;
                renderGradientFill();
            }
            // Runs even when neither branch above rendered anything, because the copy of the input
            // has already covered the damaged tiles and the region image has to go back over them.
            if (fill)
                applyFill(output);
        }
        fillComputeTrace().stop();
        // Set only once a run got this far. Until then collectDirtyStates goes on treating the
        // inputs as changed.
        m_firstCompute = false;
    }
    m_dirtyStates = 0;
}

// A plain copy is enough here, with no mask or blending: the region image already holds the
// layer's own pixels wherever the fill does not land.
void FillWarpOperator::applyFill(Image* output)
{
    const ilTile b = renderClip();
    if (!positive(b) || m_fillRegionImage.isNull())
        return;
    ilTile at;
    // The region image is laid out in canvas coordinates while the output may start elsewhere, so
    // just the target position is converted; the source is still read at b.
    convertCoordinates(b, at, eCanvasSpace, eOutputImageSpace, 1.0, 1.0);
    kr::TempReference<ilWQMImage> out = output->getWQMImage(false);
    if (out.isNull())
        return;
    out->copyTile3D(at.x, at.y, 0, b.nx, b.ny, 1, m_fillRegionImage.get(), b.x, b.y, 0);
}

// Lays the layer's pixels into the region image over renderClip, as the ground for the fill. It is
// also the whole result when a gradient can't be drawn. False means there was no input, no bound
// or no image to write to.
bool FillWarpOperator::copyInputToFillRegion()
{
    Image* input = getInputImage();
    if (!input || !positive(m_fillBound))
        return false;
    kr::TempReference<ilWQMImage> in = input->getWQMImage(false);
    auto* target = ilSmartImage::As_ilSmartImage(m_fillRegionImage.get());
    if (in.isNull() || !target)
        return false;
    const ilTile b = renderClip();
    target->copyTile3D(b.x, b.y, 0, b.nx, b.ny, 1, in.get(), b.x, b.y, 0);
    return true;
}

// Final step shared by the fill kinds: copies the layer into the region image, then lays the given
// image over it through the region mask. The image has to use the same coordinates as the region,
// since it is read and written at the same position.
void FillWarpOperator::renderFillRegion(kr::TempReference<ilImage> image)
{
    if (m_fillRegionMask.isNull() || !copyInputToFillRegion())
        return;
    auto* target = ilSmartImage::As_ilSmartImage(m_fillRegionImage.get());
    // The fill lands within its region's bound alone, as at full
    // resolution: a level's clip reaching past it (past the page's edge)
    // keeps the layer's own pixels there.
    const ilTile b = ilTileIntersection(renderClip(), m_fillBound);
    if (!positive(b))
        return;
    kr::Reference<PaintOps> copy(new PaintOps(kr::TempReference<ilImage>(target), 1));
    copy->blend_func(BlendFactor(1), BlendFactor(0));
    // The mask reads 0 where the fill lands and 255 where the layer stays, with partial values
    // along soft edges.
    kr::Reference<MaskingPaintOps> masked(new MaskingPaintOps(copy.get(), m_fillRegionMask, 0, 0));
    masked->rect_copy(b.x, b.y, b.nx, b.ny, image, b.x, b.y, nullptr, 1.0f, 1.0f);
}

bool FillWarpOperator::solidFillPixel(ilPixel& out) const
{
    FillInfo* fill = getInputFillInfo();
    Image* input = getInputImage();
    if (!fill || !input || fill->getFloodFillType() != FillInfo::eFillSolid)
        return false;
    PaintColor c = fill->getColor(0);
    // The inversion comes before premultiplying, as it needs the straight colour; done afterwards,
    // a half-transparent white would be taken for a grey.
    if (m_invColorLum)
        c = invertedLuminance(c);
    out = pixelOf(premultiplied(c), input->getNumChannel());
    return true;
}

void FillWarpOperator::renderSolidFill()
{
    ilPixel p;
    // A constant image has the same pixel at any position, so it needs no size or alignment with
    // the clip.
    if (solidFillPixel(p))
        renderFillRegion(kr::TempReference<ilImage>(new ilConstImg(p)));
}

// Draws the fill's colour sequence unwarped into an image the size of tile, which the shader then
// bends through the grid. Without a FillInfo the image stays blank.
kr::TempReference<ilImage> FillWarpOperator::generateGradientTexture(const ilTile& tile)
{
    FillInfo* fill = getInputFillInfo();
    kr::TempReference<ilSmartImage> image(new ilSmartImage(NullPixel));
    kr::TempReference<ilSmartImage> mask(new ilSmartImage(NullMaskPixel));
    if (!fill)
        return kr::TempReference<ilImage>(image.get());
    ColorSequence sequence = fill->getColorSequence();
    if (m_invColorLum) {
        ColorSequence inverted;
        for (int i = 0; i < sequence.getColorSequenceSize(); ++i) {
            const ColorSequenceIndex& key = sequence.getColorSequenceIndex(i);
            // Keys are carried over at their own positions with their colours inverted. Where the
            // new sequence can't take a key at that position, the colour already there is changed
            // instead.
            if (inverted.isValidPos(key.position))
                inverted.addColor(key.position, invertedLuminance(key.color));
            else
                inverted.changeColor(key.position, invertedLuminance(key.color));
        }
        sequence = inverted;
    }
    {
        CachedSmartImage target(image, 0, 0);
        CachedSmartImage cachedMask(mask, 0, 0);
        // The linear ramp runs along x from 0 to the tile's width. The radial one runs from the
        // centre to the right edge: in a 64 by 64 tile from (32, 32) to (64, 32), a radius of 32.
        GradientOperation gradient(&target, &cachedMask, tile, false, 100.0);
        if (fill->getFloodFillType() == FillInfo::eFillLinear)
            gradient.doTwoPointGradient(0, 0, tile.nx, 0, &sequence, FillInfo::eFillLinear);
        else if (fill->getFloodFillType() == FillInfo::eFillRadial)
            gradient.doTwoPointGradient(tile.x + tile.nx / 2, tile.y + tile.ny / 2, tile.x + tile.nx,
                                        tile.y + tile.ny / 2, &sequence, FillInfo::eFillRadial);
    }
    return kr::TempReference<ilImage>(image.get());
}

void FillWarpOperator::renderGradientFill()
{
    // A gradient that cannot be drawn (its sides not solved yet) leaves the
    // region as the input has it; the region image is what gets baked.
    if (!drawGradientFill())
        copyInputToFillRegion();
}

// Checks what a gradient or texture needs, then picks the renderer by fill type. False tells
// renderGradientFill that nothing was drawn, and it then shows the layer instead.
bool FillWarpOperator::drawGradientFill()
{
    FillInfo* fill = getInputFillInfo();
    Image* input = getInputImage();
    if (!fill || !input)
        return false;
    for (int i = 4; i < 8; ++i)
        if (!curve(i) || !curve(i)->isValid())
            return false;
    if (!positive(m_fillBound))
        return false;
    const bool oneChannel = input->getNumChannel() == 1;
    PaintColor first = fill->getColorSequence().getStartColor();
    PaintColor last = fill->getColorSequence().getEndColor();
    if (oneChannel) {
        first = invertedLuminance(first);
        last = invertedLuminance(last);
    }
    // The renderers work with premultiplied pixels, so this comes last, after any change made to
    // the straight colours.
    first = premultiplied(first);
    last = premultiplied(last);
    switch (fill->getFloodFillType()) {
    case FillInfo::eFillRadial:
        return renderRadial(last);
    case FillInfo::eFillTexture:
        return renderTexture();
    case FillInfo::eFillLinear:
        return renderLinear(first, last);
    default:
        return false;
    }
}

// Side length of the gradient's texture, from the longer side of the bound: 400 by 120 gives 400,
// or 50 with the nearest filter. An empty bound gives 0, or less if its sizes are negative, which
// radialImage turns down.
int FillWarpOperator::gradientSize() const
{
    const int d = std::max(m_fillBound.nx, m_fillBound.ny);
    if (d <= 0 || m_resampleQuality != eNearestFilter)
        return d;
    // An eighth at quality 0, one pixel at least for a fill under 8.
    return std::max(1, d / 8);
}

bool FillWarpOperator::renderRadial(const PaintColor& last)
{
    kr::TempReference<ilKRTiledImage> dest = radialImage(last);
    if (dest.isNull())
        return false;
    renderFillRegion(kr::TempReference<ilImage>(dest.get()));
    return true;
}

// Shades the radial gradient through the warp grid into an image covering renderClip. It returns
// null when there is nothing to draw or the shader can't start. The same code serves full
// resolution and reduced levels, depending on m_levelClip and m_levelScale.
kr::TempReference<ilKRTiledImage> FillWarpOperator::radialImage(const PaintColor& last)
{
    const int d = gradientSize();
    const ilTile clip = renderClip();
    if (d <= 0 || !positive(clip))
        return kr::TempReference<ilKRTiledImage>();
    const ilTile square(0, 0, 0, d, d, 1);
    kr::TempReference<ilImage> texture = generateGradientTexture(square);
    kr::TempReference<ilKRTiledImage> source(new ilKRTiledImage(texture.get(), square));
    Image* input = getInputImage();
    // The image starts out filled with the end colour, so what lies beyond the shaded grid
    // continues the gradient's outer colour instead of being transparent.
    kr::TempReference<ilKRTiledImage> dest(new ilKRTiledImage(clip, pixelOf(last, input->getNumChannel())));
    kr::Reference<PolygonShader> shader(new PolygonShader);
    if (!shader->init(kr::TempReference<ilImage>(source.get()), square, kr::TempReference<ilImage>(dest.get()), clip))
        return kr::TempReference<ilKRTiledImage>();
    // The scale goes to the shader after init and before drawing begins; at full resolution the
    // call changes nothing.
    levelMap(*shader, square);
    shader->beginDraw(0, 0, true, createResampleFilter(m_resampleQuality, ResampleFilter::eRepeatEdge));
    shadeGrid(*m_warpEngine, *shader, clip, m_levelScale);
    shader->endDraw();
    return dest;
}

// The area the current drawing may touch. A level clip wins and is in that level's own
// coordinates; under a hold it is the part of the fill inside the piece, which is empty while no
// piece is set; otherwise it is the whole fill.
ilTile FillWarpOperator::renderClip() const
{
    if (positive(m_levelClip))
        return m_levelClip;
    return m_held ? ilTileIntersection(m_fillBound, m_piece) : m_fillBound;
}

void FillWarpOperator::levelMap(PolygonShader& shader, const ilTile& source) const
{
    // The textures are the fill's own: only the positions shrink.
    if (m_levelScale != 1.0)
        shader.setLevelMap(source, m_levelScale, 1.0);
}

// Holding is limited to enabled linear and radial fills on four-channel layers with an output
// image. The drawing of levels works on 32-bit pixels and has no path for solid or texture fills.
bool FillWarpOperator::canHoldFullResolution() const
{
    FillInfo* fill = getInputFillInfo();
    const int mode = fill ? int(fill->getFloodFillType()) : -1;
    Image* input = getInputImage();
    if (!m_enable || (mode != FillInfo::eFillLinear && mode != FillInfo::eFillRadial) || !input ||
        input->getNumChannel() != 4 || !getOutputImage())
        return false;
    // An output rectangle that is set has to start at the canvas origin, because showInputAsIs and
    // renderLevel use one set of coordinates for both images without converting.
    const IntRect& R = getOutputImageRect();
    return !R.isSet() || (R.x == 0 && R.y == 0);
}

// Switches between drawing at once and gathering changes. Starting a hold begins with nothing
// owed; ending it drops the images kept for the levels and hands the owed tiles and dirty bits
// back, so no change made in between is forgotten. Repeating the current state does nothing.
void FillWarpOperator::holdFullResolution(bool hold)
{
    if (hold == m_held)
        return;
    m_held = hold;
    m_piece = ilTile(0, 0, 0, 0, 0, 1);
    if (hold) {
        m_owed.clear();
        m_heldDirty = 0;
        return;
    }
    m_maskLevels.reset();
    m_keptLevels.reset();
    m_kept = nullptr;
    m_keptMask = nullptr;
    ilTileManager owed;
    for (const ilTile& t : m_owed)
        if (positive(t))
            owed.appendTile(t);
    m_owed.clear();
    m_dirtyStates |= m_heldDirty;
    m_heldDirty = 0;
    if (Image* output = getOutputImage(); output && !owed.isEmpty())
        output->addDamageTile(owed, owed);
}

// Gives level k of the layer with the filled part taken out, which renderLevel then adds the
// gradient to. Returns null when the input or the mask can't be used, or when k is beyond what the
// levels reach. The pointer belongs to m_keptLevels and lasts until that is rebuilt or released.
ilSmartImage* FillWarpOperator::keptLevel(int k)
{
    Image* input = getInputImage();
    kr::TempReference<ilWQMImage> pixels = input ? input->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    ilSmartImage* layer = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get());
    if (!layer || m_fillRegionMask.isNull())
        return nullptr;
    // The kept image stays valid for one mask object, one bound and one level; a change in any of
    // these builds it again.
    if (m_kept.isNull() || m_keptMask.get() != m_fillRegionMask.get() || !sameTile(m_keptBound, m_fillBound) ||
        m_keptOf != k) {
        // The pixels the level's squares over the bound reach, each as the
        // fill leaves it: a square across the region's edge keeps the mean
        // of what stays, not the mean of the layer under the mean of the mask.
        const ilTile L = ReducedLevels::reducedArea(m_fillBound, k);
        // Scales the level's area back to full resolution: at k = 3 an area at (2, 1) of 5 by 4
        // becomes (16, 8) of 40 by 32. This is at least as large as the bound, as it is made of
        // whole level pixels.
        const ilTile E(L.x * (1 << k), L.y * (1 << k), 0, L.nx * (1 << k), L.ny * (1 << k), 1);
        m_kept = new ilSmartImage(NullPixel);
        kr::TempReference<ilKRTiledImage> under(new ilKRTiledImage(layer, E));
        kr::TempReference<ilKRTiledImage> region(new ilKRTiledImage(m_fillRegionMask.get(), E));
        constexpr int kPage = 128;
        std::vector<uint32_t> row(static_cast<size_t>(kPage));
        std::vector<uint8_t> cover(static_cast<size_t>(kPage));
        // Rounds down to a page start, also below zero, where integer division alone would round
        // towards zero: 130 gives 128, -1 gives -128 and -129 gives -256.
        const auto down = [](int v) { return v >= 0 ? v / kPage * kPage : -((-v + kPage - 1) / kPage * kPage); };
        // Page by page: where the layer is clear or the region keeps
        // nothing, the fill keeps nothing there either and no pixel is read.
        const auto none = [](ilSmartImage* image, const ilTile& t) {
            ilPixel v;
            return image->is_filled(t, v, 0) && !v.isEmpty() && v.maxElem() == 0.0;
        };
        for (int py = down(E.y); py < E.y + E.ny; py += kPage)
            for (int px = down(E.x); px < E.x + E.nx; px += kPage) {
                const ilTile b = ilTileIntersection(ilTile(px, py, 0, kPage, kPage, 1), E);
                if (!positive(b) || none(layer, b) || none(m_fillRegionMask.get(), b))
                    continue;
                keptPixelsRead() += int64_t(b.nx) * b.ny;
                for (int y = b.y; y < b.y + b.ny; ++y) {
                    under->getTile3D(b.x, y, 0, b.nx, 1, 1, row.data());
                    region->getTile3D(b.x, y, 0, b.nx, 1, 1, cover.data());
                    // Multiplies each of the four bytes by the mask with rounding: 200 under a
                    // mask value of 128 becomes (25600 + 127) / 255 = 100. A mask of 255 keeps the
                    // byte exactly and 0 clears it.
                    for (int x = 0; x < b.nx; ++x) {
                        const uint32_t c = cover[size_t(x)], l = row[size_t(x)];
                        uint32_t p = 0;
                        for (int s = 0; s < 32; s += 8)
                            p |= ((l >> s & 0xFFu) * c + 127u) / 255u << s;
                        row[size_t(x)] = p;
                    }
                    m_kept->setTile3D(b.x, y, 0, b.nx, 1, 1, row.data());
                }
            }
        // New levels go with the new image, so that no reduction of the earlier one is taken for
        // current.
        m_keptLevels = std::make_unique<ReducedLevels>(6);
        m_keptMask = m_fillRegionMask;
        m_keptBound = m_fillBound;
        m_keptOf = k;
    }
    if (k > m_keptLevels->most() || !m_keptLevels->update(*m_kept, k))
        return nullptr;
    return m_keptLevels->level(k);
}

// Running total shared by all operators in the process. compute adds the clipped area before it
// renders, and the reference lets a caller read or reset it.
int64_t& FillWarpOperator::fullResolutionFilled()
{
    static int64_t pixels = 0;
    return pixels;
}

// Counts the pixels keptLevel really reads; skipped pages add nothing, so the total shows how much
// work the skipping saves.
int64_t& FillWarpOperator::keptPixelsRead()
{
    static int64_t pixels = 0;
    return pixels;
}

// Tests the four original sides, indexes 4 to 7, which drawGradientFill requires as well.
bool FillWarpOperator::hasGradientSides() const
{
    for (int i = 4; i < 8; ++i)
        if (!curve(i) || !curve(i)->isValid())
            return false;
    return true;
}

// Makes the output show the plain input at the start of a hold, before there is any gradient to
// see. False means the conditions are not met and the output was left alone; an empty input counts
// as success with nothing copied.
bool FillWarpOperator::showInputAsIs()
{
    Image* input = getInputImage();
    Image* output = getOutputImage();
    // Only before the fill drew anything into its output.
    if (!m_held || !m_firstCompute || !canHoldFullResolution() || !input || !output || input == output)
        return false;
    kr::TempReference<ilWQMImage> in = input->getWQMImage(false);
    if (in.isNull() || !ilSmartImage::As_ilSmartImage(in.get()))
        return false;
    // Whole pages around the input's pixels, so that every one is shared.
    const ilTile b = in->getBounds();
    if (positive(b)) {
        constexpr int kPage = 128;
        const auto down = [](int v) { return v >= 0 ? v / kPage * kPage : -((-v + kPage - 1) / kPage * kPage); };
        const int x0 = down(b.x), y0 = down(b.y);
        // The far edge is rounded up to a page by adding 127 first: bounds from 10 to 210 give a
        // start of 0 and an end of 256, two whole pages.
        const int x1 = down(b.x + b.nx + kPage - 1), y1 = down(b.y + b.ny + kPage - 1);
        output->copyImageFrom(in, ilTile(x0, y0, 0, x1 - x0, y1 - y0, 1), x0, y0);
    }
    // The output matches the input now, so the damage noted by the copy has nothing left to draw.
    output->resetDamageTile();
    return true;
}

// Draws the linear gradient directly at level k into the area L, in that level's coordinates. At k
// = 3 the scale is 0.125.
kr::TempReference<ilKRTiledImage>
FillWarpOperator::linearLevel(const PaintColor& first, const PaintColor& last, int k, const ilTile& L)
{
    // Along a line the mean over a level pixel is the value at its centre.
    m_levelScale = 1.0 / double(int64_t(1) << k);
    m_levelClip = L;
    kr::TempReference<ilKRTiledImage> g = linearImage(first, last);
    // Scale and clip are set for this one drawing. Left in place, renderClip would go on returning
    // the level's area and the next full-resolution drawing would land there.
    m_levelScale = 1.0;
    m_levelClip = ilTile(0, 0, 0, 0, 0, 1);
    return g;
}

kr::TempReference<ilKRTiledImage> FillWarpOperator::radialLevel(const PaintColor& last, int k,
                                                                const ilTile& L)
{
    // A distance from a centre is not linear: the mean of the pixels a level
    // pixel covers (what the page at rest shows) lies to one side of the
    // value at its centre. Shaded at a finer level, cut by the region's mask
    // there (across the region's edge the mean of the product is not the
    // product of the means), then averaged as the page averages. (Levels
    // 1 and 2 are drawn at full resolution whole: radialWholeLevel.)
    const int sub = std::min(k, kRadialSubLevels);
    // Splits k into a coarser step j to shade at and a rest to average over. With two sub-levels,
    // k = 5 shades at level 3 with n = 4, so each pixel of the result is the mean of 16.
    const int j = k - sub, n = 1 << sub;
    // The mask is taken at the level being shaded, or at full resolution when j is 0. m_maskLevels
    // has to exist by now; renderLevel creates it before calling.
    ilSmartImage* mask = m_fillRegionMask.get();
    if (j > 0)
        mask = j > m_maskLevels->most() || !m_maskLevels->update(*m_fillRegionMask, j)
                   ? nullptr
                   : m_maskLevels->level(j);
    if (!mask)
        return kr::TempReference<ilKRTiledImage>();
    const ilTile F(L.x * n, L.y * n, 0, L.nx * n, L.ny * n, 1);
    m_levelScale = 1.0 / double(int64_t(1) << j);
    m_levelClip = F;
    kr::TempReference<ilKRTiledImage> fine = radialImage(last);
    m_levelScale = 1.0;
    m_levelClip = ilTile(0, 0, 0, 0, 0, 1);
    if (fine.isNull())
        return fine;
    kr::TempReference<ilKRTiledImage> region(new ilKRTiledImage(mask, F));
    kr::TempReference<ilKRTiledImage> g(new ilKRTiledImage(L, NullPixel));
    const size_t wide = size_t(F.nx);
    std::vector<uint32_t> in(wide), out(size_t(L.nx));
    std::vector<uint8_t> cover(wide);
    // Four running sums for each level pixel, one for each channel, started again for each row of
    // the result.
    std::vector<uint32_t> sums(size_t(L.nx) * 4);
    const uint32_t count = uint32_t(n) * uint32_t(n);
    for (int y = L.y; y < L.y + L.ny; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int r = 0; r < n; ++r) {
            fine->getTile3D(F.x, y * n + r, 0, F.nx, 1, 1, in.data());
            region->getTile3D(F.x, y * n + r, 0, F.nx, 1, 1, cover.data());
            for (size_t x = 0; x < wide; ++x) {
                // The mask holds what stays, so its complement is the gradient's share: a mask of
                // 0 gives the full colour and 255 gives nothing.
                const uint32_t m = 255u - cover[x];
                for (int c = 0; c < 4; ++c)
                    sums[x / size_t(n) * 4 + size_t(c)] += ((in[x] >> (8 * c) & 0xFFu) * m + 127u) / 255u;
            }
        }
        // Adding half the count rounds to the nearest value: a sum of 1000 over 16 pixels is 62.5
        // and becomes (1000 + 8) / 16 = 63.
        for (size_t x = 0; x < size_t(L.nx); ++x) {
            uint32_t p = 0;
            for (int c = 0; c < 4; ++c)
                p |= (sums[x * 4 + size_t(c)] + count / 2) / count << (8 * c);
            out[x] = p;
        }
        g->setTile3D(L.x, y, 0, L.nx, 1, 1, out.data());
    }
    return g;
}

kr::TempReference<ilKRTiledImage> FillWarpOperator::radialWholeLevel(const PaintColor& last, int k,
                                                                     const ilTile& L)
{
    // The pixels under the level's area drawn as a whole drawing draws
    // them (the layer copied, the gradient laid through the region's mask)
    // into a region image of their own, then each level pixel the rounded
    // mean of those it covers, as the page reduces the layer: a sum of two
    // parts each rounded on its own (the gradient cut by the mask, the
    // layer kept) lies one way of it where the region's mask is partial.
    const int n = 1 << k;
    const ilTile F(L.x * n, L.y * n, 0, L.nx * n, L.ny * n, 1);
    kr::TempReference<ilImage> region = m_fillRegionImage;
    // A scratch image stands in for the region image so that renderRadial can be used unchanged.
    // The scale stays at 1, so the clip F is in full-resolution pixels.
    m_fillRegionImage = new ilSmartImage(NullPixel);
    m_levelClip = F;
    const bool drawn = renderRadial(last);
    kr::TempReference<ilImage> fine = m_fillRegionImage;
    // The real region image and the empty clip are put back before the result is tested, so a
    // failed drawing leaves the operator as it was.
    m_fillRegionImage = region;
    m_levelClip = ilTile(0, 0, 0, 0, 0, 1);
    if (!drawn || fine.isNull())
        return kr::TempReference<ilKRTiledImage>();
    kr::TempReference<ilKRTiledImage> g(new ilKRTiledImage(L, NullPixel));
    std::vector<uint32_t> in(size_t(F.nx)), row(size_t(L.nx));
    std::vector<uint32_t> sums(size_t(L.nx) * 4);
    // The number of pixels averaged is a power of two, so the division is a shift: k = 2 gives n =
    // 4, half = 8 and shift = 4, and a sum of 1000 becomes 1008 >> 4 = 63.
    const uint32_t half = uint32_t(n) * uint32_t(n) / 2, shift = uint32_t(2 * k);
    for (int y = L.y; y < L.y + L.ny; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int r = 0; r < n; ++r) {
            fine->getTile3D(F.x, y * n + r, 0, F.nx, 1, 1, in.data());
            for (size_t x = 0; x < in.size(); ++x)
                for (int c = 0; c < 4; ++c)
                    sums[x / size_t(n) * 4 + size_t(c)] += in[x] >> (8 * c) & 0xFFu;
        }
        for (size_t x = 0; x < row.size(); ++x) {
            uint32_t p = 0;
            for (int c = 0; c < 4; ++c)
                p |= (sums[x * 4 + size_t(c)] + half) >> shift << (8 * c);
            row[x] = p;
        }
        g->setTile3D(L.x, y, 0, L.nx, 1, 1, row.data());
    }
    return g;
}

// Draws the layer with its fill at reduced level k into out. Here input is the layer already
// reduced to that level, and area is in the level's coordinates. On false the caller can't use out
// as it stands, since the plain layer may already have been copied into it.
bool FillWarpOperator::renderLevel(ilSmartImage* input, int k, const ilTile& area, ilSmartImage* out)
{
    FillInfo* fill = getInputFillInfo();
    if (!fill || !input || !out || k < 1 || k > 30 || !canHoldFullResolution() || m_fillRegionMask.isNull() ||
        !hasGradientSides())
        return false;
    // The layer as it is where the fill does not reach.
    const ilTile shown = ilTileIntersection(area, input->getBounds());
    if (positive(shown))
        out->copyTile3D(shown.x, shown.y, 0, shown.nx, shown.ny, 1, input, shown.x, shown.y, 0);
    // The part of the level the fill can touch. When it is empty the copied layer is the complete
    // answer, hence the true below.
    const ilTile L = ilTileIntersection(ReducedLevels::reducedArea(m_fillBound, k), area);
    if (!positive(L))
        return true;
    // Made on first use and kept for the length of the hold; update then brings the level up to
    // date with the current mask.
    if (!m_maskLevels)
        m_maskLevels = std::make_unique<ReducedLevels>(6);
    if (k > m_maskLevels->most() || !m_maskLevels->update(*m_fillRegionMask, k))
        return false;
    ilSmartImage* mask = m_maskLevels->level(k);
    PaintColor first = premultiplied(fill->getColorSequence().getStartColor());
    PaintColor last = premultiplied(fill->getColorSequence().getEndColor());
    // The gradient's texture sampled as the full resolution samples it:
    // its nearest texel alone steps by levels a whole drawing does not.
    const bool radial = fill->getFloodFillType() == FillInfo::eFillRadial;
    // At these levels the averaged pixels already contain both the layer and the gradient, so they
    // replace what was copied and the blending below is skipped.
    if (radial && k <= kRadialSubLevels) {
        kr::TempReference<ilKRTiledImage> whole = radialWholeLevel(last, k, L);
        if (whole.isNull())
            return false;
        out->copyTile3D(L.x, L.y, 0, L.nx, L.ny, 1, whole.get(), L.x, L.y, 0);
        return true;
    }
    kr::TempReference<ilKRTiledImage> g = radial ? radialLevel(last, k, L) : linearLevel(first, last, k, L);
    ilSmartImage* kept = keptLevel(k);
    if (g.isNull() || !mask || !kept)
        return false;
    // The gradient where the region's mask lets it (the mask holds what
    // the fill leaves as it is; a radial one comes cut by it already), over
    // what the fill keeps of the layer.
    std::vector<uint32_t> gradient(size_t(L.nx)), layer(size_t(L.nx)), row(size_t(L.nx));
    std::vector<uint8_t> cover(size_t(L.nx));
    kr::TempReference<ilKRTiledImage> result(new ilKRTiledImage(L, NullPixel));
    kr::TempReference<ilKRTiledImage> under(new ilKRTiledImage(kept, L));
    kr::TempReference<ilKRTiledImage> region(new ilKRTiledImage(mask, L));
    for (int y = L.y; y < L.y + L.ny; ++y) {
        g->getTile3D(L.x, y, 0, L.nx, 1, 1, gradient.data());
        under->getTile3D(L.x, y, 0, L.nx, 1, 1, layer.data());
        region->getTile3D(L.x, y, 0, L.nx, 1, 1, cover.data());
        for (int x = 0; x < L.nx; ++x) {
            // A radial gradient has been cut by the mask while it was averaged; applying the mask
            // again would thin the edge twice.
            const uint32_t m = radial ? 255u : 255u - cover[size_t(x)], a = gradient[size_t(x)],
                           b = layer[size_t(x)];
            uint32_t p = 0;
            for (int c = 0; c < 32; c += 8) {
                // The two parts are rounded separately and could add up to 256, which would spill
                // into the next channel, so the sum is capped. With a mask of 128, a gradient byte
                // of 255 gives 127 and a kept layer byte of 128 brings it to 255.
                const uint32_t v = std::min(255u, ((a >> c & 0xFFu) * m + 127u) / 255u + (b >> c & 0xFFu));
                p |= v << c;
            }
            row[size_t(x)] = p;
        }
        result->setTile3D(L.x, y, 0, L.nx, 1, 1, row.data());
    }
    out->copyTile3D(L.x, L.y, 0, L.nx, L.ny, 1, result.get(), L.x, L.y, 0);
    return true;
}

// Prepares a copy of the texture, sets up the engine for texture mapping, and warps the copy over
// the fill's bound. The early false returns make renderGradientFill show the layer's own pixels
// instead.
bool FillWarpOperator::renderTexture()
{
    FillInfo* fill = getInputFillInfo();
    Image* texture = getInputTextureImage();
    if (!texture) {
        std::printf("[Warning]- ....................Old files! We need to reload the texture image"
                    "........................... \n");
        return false;
    }
    kr::TempReference<ilWQMImage> image = texture->getWQMImage(false);
    if (image.isNull())
        return false;
    const ilTile bounds = image->getBounds();
    if (!positive(bounds))
        return false;
    const int channels = image->getNumChans();
    // The texture from its own origin, flipped and faded as the fill asks.
    kr::TempReference<ilKRTiledImage> memory(
        new ilKRTiledImage(ilTile(0, 0, 0, bounds.nx, bounds.ny, 1), channels == 1 ? NullMaskPixel : NullPixel));
    // Working on a copy that starts at (0, 0) keeps the connected texture image unchanged by the
    // flip and the fade, and gives the shader a source with a known origin.
    memory->copyTile3D(0, 0, 0, bounds.nx, bounds.ny, 1, image.get(), bounds.x, bounds.y, 0);
    if (fill->getUFlip() || fill->getVFlip()) {
        kr::TempReference<ilKRTiledImage> flipped(
            new ilKRTiledImage(ilTile(0, 0, 0, bounds.nx, bounds.ny, 1), channels == 1 ? NullMaskPixel : NullPixel));
        // One byte for each channel, so the count of channels is also the size of a pixel.
        const int pixelBytes = channels;
        std::vector<uint8_t> row(size_t(bounds.nx) * size_t(pixelBytes)), out(row.size());
        for (int y = 0; y < bounds.ny; ++y) {
            // With 100 rows and a vertical flip, row 0 is read from row 99. Pixels are mirrored
            // within the row below, so both flips can apply in the same pass.
            const int sy = fill->getVFlip() ? bounds.ny - 1 - y : y;
            memory->getTile3D(0, sy, 0, bounds.nx, 1, 1, row.data());
            for (int x = 0; x < bounds.nx; ++x) {
                const int sx = fill->getUFlip() ? bounds.nx - 1 - x : x;
                std::copy_n(&row[size_t(sx) * pixelBytes], pixelBytes, &out[size_t(x) * pixelBytes]);
            }
            flipped->setTile3D(0, y, 0, bounds.nx, 1, 1, out.data());
        }
        memory = flipped;
    }
    if (fill->getOpacity() < 100.0) {
        // Turns a percentage into a byte: 50 gives 127.5, which rounds to 128. The same value goes
        // into all four channels, so premultiplied colour and alpha fade together.
        const uint8_t a = static_cast<uint8_t>(std::lround(fill->getOpacity() / 100.0 * 255.0));
        kr::Reference<PaintOps> fade(new PaintOps(kr::TempReference<ilImage>(memory.get()), 1));
        fade->blend_func(BlendFactor(0), BlendFactor(6));
        const uint8_t pixel[4] = {a, a, a, a};
        fade->rect_fill(0, 0, bounds.nx, bounds.ny, const_cast<uint8_t*>(pixel), nullptr);
    }
    Image* input = getInputImage();
    // Starts out empty and covers the whole bound, so places the warp does not reach get no
    // texture. renderFillRegion limits it to renderClip afterwards.
    kr::TempReference<ilKRTiledImage> dest(
        new ilKRTiledImage(m_fillBound, input->getNumChannel() == 1 ? NullMaskPixel : NullPixel));
    // The external grid switch and the cutoff are saved here and put back after the grid is
    // generated. The bias, the UV range and the mapping mode set below stay on the engine.
    const bool infinite = m_warpEngine->getAllowInfiniteExternalGrid();
    const ilTile cutoff = m_warpEngine->getCutoffBound();
    m_warpEngine->setAllowInfiniteExternalGrid(true);
    m_warpEngine->setBias(fill->getBiasPoint(), true);
    m_warpEngine->setCutoffBound(m_fillBound);
    m_warpEngine->setUVRange(krLinear::Range1d(0.0, fill->getURange()), krLinear::Range1d(0.0, fill->getVRange()));
    m_warpEngine->setMappingMode(WarpEngine::eGridMapping);
    krNUX::nuxCompactSpline s[4];
    // The engine's settings are all in place before this call. Without four valid sides the grid
    // made earlier is used as it is.
    if (currentCurves(s))
        m_warpEngine->generateGrid(s[0], s[1], s[2], s[3], 0, 0);
    m_warpEngine->setAllowInfiniteExternalGrid(infinite);
    m_warpEngine->setCutoffBound(cutoff);
    const ilTile source(0, 0, 0, bounds.nx, bounds.ny, 1);
    kr::Reference<PolygonShader> shader(new PolygonShader);
    if (!shader->init(kr::TempReference<ilImage>(memory.get()), source, kr::TempReference<ilImage>(dest.get()),
                      m_fillBound))
        return false;
    // Past its edges the texture repeats as a pattern, where the radial gradient repeats its edge
    // pixels instead.
    shader->beginDraw(0, 0, true, createResampleFilter(m_resampleQuality, ResampleFilter::eRepeatPattern));
    m_warpEngine->doWarp(shader.get());
    shader->endDraw();
    renderFillRegion(kr::TempReference<ilImage>(dest.get()));
    return true;
}

// ---------------------------------------------------------------- copies

void FillWarpOperator::deepCopy(epKernel::CloneContext& context)
{
    LayerProcessingOperator::deepCopy(context);
    const auto* source = dynamic_cast<const FillWarpOperator*>(context.getSource());
    if (!source)
        return;
    // The two stored settings are copied and nothing that is derived from the inputs: the copy
    // still has m_firstCompute set from its construction, so it builds its own region and grid
    // when first evaluated.
    m_enable = source->m_enable;
    m_invColorLum = source->m_invColorLum;
}

kr::Reference<epKernel::Entity> FillWarpOperator::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<FillWarpOperator>(context, epDC::dcCloneOwner(context), &type());
}

}  // namespace epIllustration
