#include "AddIns/Illustration/EffectFilters/EffectOperator.h"

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/EffectFilters/ColorCorrectionEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ColorReplaceEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/DodgeBurnEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EmbossEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/InnerGlowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/InnerShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SharpenBlurEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SymmetryEffectFilter.h"
#include "Base/OS/DebugChannel.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Transactions/Transactions.h"

#include <vector>

namespace epIllustration {

namespace {

kr::Reference<epKernel::EntityType>& effectOpTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// Makes one filter of the class in the group and wires it at its index.
template <class F> void addFilter(EffectOperator* op, epKernel::Group* group, int index)
{
    kr::Reference<F> f = F::create(group, 6);
    if (f.isNull())
        return;
    op->insertInput(epDC::Role(names::roleEffectFilter(), index, true), f.get());
}

// The order the enabled filters run in: the symmetry first, since the
// others work on the symmetric picture; then role-index order.
kr::vector<EffectFilter*> effectRunOrder(const kr::vector<EffectFilter*>& enabled,
                                         SymmetryEffectFilter*& symmetry)
{
    symmetry = nullptr;
    kr::vector<EffectFilter*> out;
    for (EffectFilter* f : enabled)
        if (SymmetryEffectFilter* s = SymmetryEffectFilter::getAsSymmetryEffectFilter(f))
            symmetry = s;
    if (symmetry)
        out.push_back(symmetry);
    for (EffectFilter* f : enabled)
        if (f != symmetry)
            out.push_back(f);
    return out;
}

} // namespace

kr::Reference<epKernel::ITxnState> EffectOperator::EffectOperatorTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new EffectOperatorTxnState());
}

EffectOperator::EffectOperatorTxnState::~EffectOperatorTxnState() = default;

bool EffectOperator::EffectOperatorTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    return LayerProcessingOperatorTxnState::restore(object, status, type);
}

bool EffectOperator::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<EffectOperator> creator;
    if (!epDC::dcRegisterEntityType(effectOpTypeRef(), "epIllustration::EffectOperator", addIn,
                                    "epIllustration::LayerProcessingOperator", &creator))
        return false;
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten,
                                                     effectOpTypeRef().get(), true);
    return true;
}

const epKernel::EntityType& EffectOperator::type()
{
    return effectOpTypeRef().isNull() ? LayerProcessingOperator::type() : *effectOpTypeRef();
}

const epKernel::EntityType& EffectOperator::getType() const
{
    return type();
}

EffectOperator* EffectOperator::getAsEffectOperator(epKernel::Entity* entity)
{
    return dynamic_cast<EffectOperator*>(entity);
}

EffectOperator* EffectOperator::create(epKernel::Group* group, int flags)
{
    if (group && !group->isAllowed(type()))
        return nullptr;
    kr::Reference<EffectOperator> made = epDC::dcCreateMember<EffectOperator>(group, flags);
    if (group)
        setupEntities(made.get(), group);
    // Without a group the caller holds the one reference.
    if (!group)
        made->ref();
    return made.get();
}

kr::Reference<epKernel::Entity> EffectOperator::createEntity(epKernel::Group* group, int flags)
{
    if (!group)
        return kr::Reference<epKernel::Entity>(epDC::dcCreateMember<EffectOperator>(nullptr, flags).get());
    return kr::Reference<epKernel::Entity>(create(group, flags));
}

void EffectOperator::setupEntities(EffectOperator* op, epKernel::Group* group)
{
    addFilter<SymmetryEffectFilter>(op, group, kSymmetry);
    addFilter<ShadowEffectFilter>(op, group, kShadow);
    addFilter<InnerShadowEffectFilter>(op, group, kInnerShadow);
    addFilter<EmbossEffectFilter>(op, group, kEmboss);
    addFilter<InnerGlowEffectFilter>(op, group, kInnerGlow);
    addFilter<ColorReplaceEffectFilter>(op, group, kColorReplace);
    addFilter<ColorCorrectionEffectFilter>(op, group, kColorCorrection);
    addFilter<DodgeBurnEffectFilter>(op, group, kDodgeBurn);
    addFilter<SharpenBlurEffectFilter>(op, group, kSharpenBlur);
}

EffectOperator::EffectOperator()
{
    defineTxnStateCreator(&EffectOperatorTxnState::create);
}

EffectOperator::EffectOperator(epKernel::IPFContext& context) : LayerProcessingOperator(context)
{
    defineTxnStateCreator(&EffectOperatorTxnState::create);
}

EffectOperator::~EffectOperator() = default;

kr::Reference<epKernel::Entity> EffectOperator::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<EffectOperator>(context, epDC::dcCloneOwner(context), &type());
}

kr::vector<EffectFilter*> EffectOperator::getFilters() const
{
    kr::vector<EffectFilter*> out;
    epKernel::Group* group = getMembership();
    if (!group)
        return out;
    const krString::ConstantCString role = names::roleEffectFilter();
    for (RoleMapIterator it = getBeginInputs(role); it != getEndInputs(role); ++it)
        if (EffectFilter* f =
                EffectFilter::getAsEffectFilter(group->getEntity(epKernel::EntityKey(it->second))))
            out.push_back(f);
    return out;
}

kr::vector<EffectFilter*> EffectOperator::getEnabledFilters() const
{
    kr::vector<EffectFilter*> out;
    for (EffectFilter* f : getFilters())
        if (f->enabled())
            out.push_back(f);
    return out;
}

void EffectOperator::resetAllFilters()
{
    for (EffectFilter* f : getFilters())
        f->setEnabled(false);
}

void EffectOperator::onInputRectUpdateNeeded()
{
    setOutputImageRectAndZoomFactor(getOutputImageRect(), getOutputImageZoomFactor());
}

void EffectOperator::computeInputImageRectAndZoomFactor(const IntRect& outRect, const double& outZoom,
                                                        IntRect& inRect, double& inZoom) const
{
    inRect = outRect;
    inZoom = outZoom;
    for (EffectFilter* f : getEnabledFilters()) {
        const IntRect current = inRect;
        f->computeInputImageRectAndZoomFactor(current, outZoom, inRect, inZoom);
        f->onOutputImageRectChanged();
    }
}

void EffectOperator::computeTile(Image* input, Image* output)
{
    ilTileManager viewable =
        convertCoordinates(input->getViewableDamageTile(), eInputImageSpace, eCanvasSpace);
    ilTileManager expanded =
        convertCoordinates(input->getExpandedDamageTile(), eInputImageSpace, eCanvasSpace);
    const ilTileManager handed = expanded;
    SymmetryEffectFilter* symmetry = nullptr;
    const kr::vector<EffectFilter*> filters = effectRunOrder(getEnabledFilters(), symmetry);
    for (EffectFilter* f : filters)
        f->evaluateTileSize(viewable, expanded);
    // Each filter reads its margin from what the filters before it wrote:
    // going back from the last, a filter must be right wherever the next
    // one reads, so those reads become its own viewable damage.
    const int first = symmetry ? 1 : 0;
    if (filters.size() > 1) {
        // Where each filter works and reads, as the pixel pass takes them;
        // a filter that cannot say has the margins of all read.
        ilTileManager need = viewable;
        for (int i = static_cast<int>(filters.size()) - 1; i >= first; --i) {
            ilTileManager work, reads;
            if (!filters[i]->workRegion(need, work, reads)) {
                need = viewable;
                for (int j = static_cast<int>(filters.size()) - 1; j >= first; --j) {
                    ilTileManager v = need, x = need;
                    filters[j]->evaluateTileSize(v, x);
                    need = x;
                }
                break;
            }
            need = reads;
        }
        expanded.appendTile(need);
        if (symmetry) {
            // The symmetric picture must be whole where the next filter
            // reads: the copies there come from the images of that area.
            need.appendTile(handed);
            ilTileManager v = symmetry->closeUnderSymmetry(need), x = v;
            symmetry->evaluateTileSize(v, x);
            expanded.appendTile(x);
        }
    }
    // The filters' reach from one pixel and from the whole input as they
    // are set now: a reach changed by a setting (a shadow moved or
    // softened, a filter turned on or off) leaves pixels where the filters
    // drew before, which are drawn again. (The symmetry keeps what it was
    // asked last for its pass and damages all it covers when it changes.)
    const auto reachOf = [&](const ilTile& from) {
        ilTileManager v{ilTileManager(from)}, x{ilTileManager(from)};
        for (EffectFilter* f : filters)
            if (f != symmetry)
                f->evaluateTileSize(v, x);
        return x.getUnionTile();
    };
    const auto sameTile = [](const ilTile& a, const ilTile& b) {
        return a.x == b.x && a.y == b.y && a.nx == b.nx && a.ny == b.ny;
    };
    const ilTile pixelReach = reachOf(ilTile(0, 0, 0, 1, 1, 1));
    kr::TempReference<ilWQMImage> inPixels = input->getWQMImage(false);
    const ilTile inBounds = inPixels.isNull() ? ilTile(0, 0, 0, 0, 0, 1) : inPixels->getBounds();
    const ilTile wholeReach = inBounds.nx > 0 && inBounds.ny > 0
                                  ? reachOf(convertCoordinates(inBounds, eInputImageSpace, eCanvasSpace))
                                  : ilTile(0, 0, 0, 0, 0, 1);
    if (m_reached && !sameTile(pixelReach, m_pixelReach) && m_wholeReach.nx > 0 && m_wholeReach.ny > 0) {
        viewable.appendTile(m_wholeReach);
        expanded.appendTile(m_wholeReach);
    }
    m_pixelReach = pixelReach;
    m_wholeReach = wholeReach;
    m_reached = true;
    viewable = convertCoordinates(viewable, eCanvasSpace, eOutputImageSpace);
    expanded = convertCoordinates(expanded, eCanvasSpace, eOutputImageSpace);
    const ilTile bounds = getOutputImageTileInOutputSpace();
    viewable.cropTo(bounds);
    expanded.cropTo(bounds);
    output->resetDamageTile();
    output->addDamageTile(viewable, expanded);
}

void EffectOperator::compute(Image* input, Image* output)
{
    kr::TempReference<ilWQMImage> in = input->getWQMImage(false);
    if (in.isNull())
        return;
    const ilTileManager expanded = output->getExpandedDamageTile();
    SymmetryEffectFilter* symmetry = nullptr;
    const kr::vector<EffectFilter*> filters = effectRunOrder(getEnabledFilters(), symmetry);
    if (filters.empty()) {
        for (const ilTile& t : expanded.getTiles()) {
            const ilTile from = convertCoordinates(t, eOutputImageSpace, eInputImageSpace);
            output->copyImageFrom(in, t, from.x, from.y);
        }
        return;
    }
    krOS::DebugTrace trace("EffectOperator::compute", 1, "paint");
    trace.start();
    if (symmetry && filters.size() == 1) {
        symmetry->evaluateFilter(input, output);
        trace.stop();
        return;
    }
    // The work image only lives for this pass: it takes no undo records.
    // It is in output space, read from the input where that lies.
    kr::Reference<Image> work = Image::create(nullptr, 4);
    for (const ilTile& t : expanded.getTiles()) {
        const ilTile from = convertCoordinates(t, eOutputImageSpace, eInputImageSpace);
        work->copyImageFrom(in, t, from.x, from.y);
    }
    work->addDamageTile(ilTileManager(output->getViewableDamageTile()), expanded);
    if (symmetry)
        symmetry->evaluateFilterIntoWorkImage(input, work.get());
    // Each filter works only where the filters after it read, not over the
    // margins of all of them: the same pixels come out where the output is
    // taken. Margins are in canvas pixels, so a zoomed output keeps the
    // whole expanded damage.
    const int first = symmetry ? 1 : 0;
    std::vector<ilTileManager> regions;
    if (getOutputImageZoomFactor() == 1.0 && filters.size() > first) {
        regions.resize(size_t(filters.size()));
        const ilTile bounds = getOutputImageTileInOutputSpace();
        ilTileManager need =
            convertCoordinates(ilTileManager(output->getViewableDamageTile()), eOutputImageSpace, eCanvasSpace);
        for (int i = filters.size() - 1; i >= first; --i) {
            ilTileManager work, reads;
            if (!filters[i]->workRegion(need, work, reads)) {
                regions.clear();
                break;
            }
            need = reads;
            ilTileManager region = convertCoordinates(work, eCanvasSpace, eOutputImageSpace);
            region.cropTo(bounds);
            regions[size_t(i)] = region;
        }
    }
    for (int i = 0; i < filters.size(); ++i) {
        EffectFilter* f = filters[i];
        if (f == symmetry)
            continue;
        if (!regions.empty()) {
            work->resetDamageTile();
            work->addDamageTile(ilTileManager(output->getViewableDamageTile()), regions[size_t(i)]);
        }
        f->evaluateFilter(work.get());
    }
    kr::TempReference<ilWQMImage> done = work->getWQMImage(false);
    for (const ilTile& t : output->getViewableDamageTile().getTiles())
        output->copyImageFrom(done, t, t.x, t.y);
    trace.stop();
}

} // namespace epIllustration
