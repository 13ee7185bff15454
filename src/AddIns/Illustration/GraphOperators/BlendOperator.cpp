/*
 * Keeps a composite tree over a folder's children and runs it in two steps. computeTile() rebuilds
 * the tree if asked, finds the children whose chains lie outside the drawn area and passes the
 * tree's damage to the output; compute() then recomposes the damaged tiles. The tree reads the
 * children through wrappers that consult m_leftOut, so computeTile() has to come first for the
 * wrappers to answer for the current evaluation. The tree is handed plain pointers to those
 * wrappers, so the order in which the two are replaced and destroyed matters.
 */
#include "AddIns/Illustration/GraphOperators/BlendOperator.h"

#include <memory>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "Base/OS/DebugChannel.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/Support/ReferenceCount.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// Null until registerType() has run; type() tests for that.
kr::Reference<epKernel::EntityType>& blendTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

}  // namespace

// A child as the composite tree sees it: as the child, except that a child
// left out of this evaluation shows nothing, and so does a child freed
// since the tree was built (a folder dropped with the undo history it was
// kept by) until the tree is built again.
class BlendOperator::ShownChild : public CompositeItem {
public:
    // The cast gives null for an item that is not counted, and m_counted records which case holds.
    // Without it a null m_alive could mean either a freed child or one that was never counted.
    ShownChild(const BlendOperator& blend, CompositeItem& item)
        : m_blend(blend), m_item(item), m_counted(dynamic_cast<const epSupport::ReferenceCount*>(&item)),
          m_alive(const_cast<epSupport::ReferenceCount*>(dynamic_cast<const epSupport::ReferenceCount*>(&item)))
    {
    }
    uint64_t getItemId() const override { return gone() ? 0 : m_item.getItemId(); }
    // gone() has to be asked first: the other two tests read m_item, which dangles once the child
    // is freed.
    bool getVisibility() const override { return !gone() && m_item.getVisibility() && !leftOut(); }
    double getOpacity() const override { return gone() ? 0.0 : m_item.getOpacity(); }
    int32_t getBlendMode() const override { return gone() ? 0 : m_item.getBlendMode(); }
    Image* getOutputImage() const override { return gone() || leftOut() ? nullptr : m_item.getOutputImage(); }

private:
    // An uncounted item never counts as gone, so whoever owns it must keep it alive as long as the
    // tree.
    bool gone() const { return m_counted && !m_alive.get(); }
    bool leftOut() const { return m_blend.isLeftOut(m_item.getOutputImage()); }
    const BlendOperator& m_blend;
    CompositeItem& m_item;
    // Items of the layer tree are counted; those tests build are not.
    bool m_counted;
    // Weak, so that the wrapper notices the child's end without putting it off.
    epSupport::WeakReference<epSupport::ReferenceCount> m_alive;
};

BlendOperator::BlendOperator() { defineTxnStateCreator(&BlendOperatorTxnState::create); }

BlendOperator::BlendOperator(epKernel::IPFContext& context) : LayerProcessingOperator(context)
{
    defineTxnStateCreator(&BlendOperatorTxnState::create);
}

// Members are destroyed in reverse order, so m_shown would go before m_optimizer. Clearing the
// tree here keeps it from outliving the wrappers it points to.
BlendOperator::~BlendOperator() { m_optimizer.clear(); }

bool BlendOperator::registerType(epKernel::AddIn* addIn)
{
    // Static because its address is handed to the registration and has to stay good after this
    // call.
    static epKernel::Creator<BlendOperator> creator;
    if (!epDC::dcRegisterEntityType(blendTypeRef(), "epIllustration::BlendOperator", addIn,
                                    "epIllustration::LayerProcessingOperator", &creator))
        return false;
    // Revision 1 is only read; revision 2 is the one written.
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaReadOnly,
                                                     blendTypeRef().get(), true, &IllustrationOperator::type());
    epKernel::MemberDescHelper::registerEntitySchema(2, static_cast<epKernel::ESchemaVersion>(4),
                                                     epKernel::eSchemaWritten, blendTypeRef().get(), true);
    return true;
}

const epKernel::EntityType& BlendOperator::type()
{
    // Before registration the parent's type stands in, so callers get a valid reference at any
    // time.
    return blendTypeRef().isNull() ? LayerProcessingOperator::type() : *blendTypeRef();
}

const epKernel::EntityType& BlendOperator::getType() const { return type(); }

BlendOperator* BlendOperator::getAsBlendOperator(epKernel::Entity* entity)
{
    return dynamic_cast<BlendOperator*>(entity);
}

kr::Reference<BlendOperator> BlendOperator::create(epKernel::Group* group, int flags)
{
    // Without a group there is nothing to ask and the operator is made ungrouped; a group that
    // refuses the type gives a null reference.
    if (group && !group->isAllowed(type()))
        return kr::Reference<BlendOperator>();
    return epDC::dcCreateMember<BlendOperator>(group, flags);
}

kr::Reference<epKernel::Entity> BlendOperator::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

kr::Reference<epKernel::Entity> BlendOperator::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<BlendOperator>(context, epDC::dcCloneOwner(context), &type());
}

void BlendOperator::deepCopy(epKernel::CloneContext& context) { DCOperator::deepCopy(context); }

void BlendOperator::txnDestroy()
{
    m_optimizer.clear();
    DCOperator::txnDestroy();
}

// Inputs wired as A, B, C come out as C, B, A. They are appended, so what the caller already had
// in images stays in front, and an input that is not an image is passed over.
void BlendOperator::getInputImages(kr::vector<Image*>& images) const
{
    // The children's images, top first: the last input is the top child.
    kr::vector<Image*> wired;
    const int n = getNumInputs(names::roleInputImage());
    for (int i = 0; i < n; ++i) {
        Image* image = Image::getAsImage(getInputEntity(epDC::Role(names::roleInputImage(), i, true)));
        if (image)
            wired.push_back(image);
    }
    for (int i = wired.size(); i-- > 0;)
        images.push_back(wired[i]);
}

// Wraps each child and builds the tree on the wrappers. The new wrappers are held locally until
// the tree has let go of the old ones in m_shown.
void BlendOperator::rebuildWith(const kr::vector<CompositeItem*>& children)
{
    std::vector<std::unique_ptr<ShownChild>> shown;
    kr::vector<CompositeItem*> items;
    for (CompositeItem* child : children) {
        if (!child)
            continue;
        // Each wrapper has its own heap block, so the pointers in items stay good when shown grows
        // and when it is moved into m_shown.
        shown.push_back(std::make_unique<ShownChild>(*this, *child));
        items.push_back(shown.back().get());
    }
    // The old tree goes before the children it reads.
    m_optimizer.rebuild(items);
    m_shown = std::move(shown);
}

void BlendOperator::rebuildOptimizer()
{
    // From here on a requested rebuild reads the layer tree again, not the list given by hand.
    // m_needRebuild is left to the caller to clear.
    m_hasHandBuilt = false;
    kr::vector<CompositeItem*> children;
    if (layerGroupCompositeItems(getMembership(), children))
        rebuildWith(children);
    else
        m_optimizer.rebuild(getMembership());
}

void BlendOperator::rebuildOptimizer(const kr::vector<CompositeItem*>& children)
{
    // The list is kept for later rebuilds, but only as pointers: the items must live until another
    // list or the layer tree replaces it.
    m_handBuilt = children;
    m_hasHandBuilt = true;
    rebuildWith(children);
}

// Compares addresses only. A child without an output is not left out, since there is no image to
// look up.
bool BlendOperator::isLeftOut(const Image* childOutput) const
{
    if (!childOutput)
        return false;
    for (const Image* image : m_leftOut)
        if (image == childOutput)
            return true;
    return false;
}

// Refills m_leftOut from the present inputs. An input with no producing operator stays in the
// composite.
void BlendOperator::findLeftOut()
{
    m_leftOut.clear();
    kr::vector<Image*> inputs;
    getInputImages(inputs);
    for (Image* input : inputs)
        if (LayerProcessingOperator* from = producerOf(input); from && from->isOutsideDrawnArea())
            m_leftOut.push_back(input);
}

void BlendOperator::computeTile(kr::vector<Image*>&, Image* output)
{
    // A tree built before the folder's children changed reads children
    // that may be gone: the damage is taken from the children as they are.
    if (m_needRebuild) {
        if (m_hasHandBuilt)
            m_optimizer.rebuild(m_handBuilt);
        else
            rebuildOptimizer();
        m_needRebuild = false;
    }
    // Must come before the tree is evaluated, because the wrappers look up m_leftOut to decide
    // whether a child shows. compute() does not refresh the list and works with the one made here.
    findLeftOut();
    ilTileManager viewable, expanded;
    m_optimizer.evaluateTileSize(viewable, true);
    m_optimizer.evaluateTileSize(expanded, false);
    output->addDamageTile(viewable, expanded);
    epDC::DCGroup* group = getDCGroup();
    if (!group)
        return;
    // Both the output's node and this operator's own node are marked; a node the group does not
    // know is passed over.
    if (epDC::DCNodeInfo* node = group->getInfo(output)) {
        node->setDirty();
        layerGroupItemSetDirtyNode(group, node);
    }
    if (epDC::DCNodeInfo* node = group->getInfo(this)) {
        node->setDirty();
        layerGroupItemSetDirtyNode(group, node);
    }
}

void BlendOperator::compute(kr::vector<Image*>&, Image* output)
{
    ilSmartImage* target = ilSmartImage::As_ilSmartImage(output->getWQMImage(false).get());
    krOS::DebugTrace trace("BlendOperator::evaluate - 2nd", 1, "blend");
    trace.start();
    // The page manager is set up from the damage first, and its pages are then put back into the
    // damage, so both describe the same tiles when the tree is evaluated.
    m_damaged = output->getExpandedDamageTile();
    m_pages.init(m_damaged);
    m_damaged.setTiles(m_pages);
    // The tree keeps pictures in the output's space: another area or zoom
    // leaves them elsewhere.
    if (!sameImageRect(getOutputImageRect(), m_keptRect) || !(getOutputImageZoomFactor() == m_keptZoom)) {
        m_optimizer.releaseKeptBelow();
        m_keptRect = getOutputImageRect();
        m_keptZoom = getOutputImageZoomFactor();
    }
    // The flag can have been set again since computeTile(), so it is checked here too before any
    // child is read.
    if (m_needRebuild) {
        if (m_hasHandBuilt)
            m_optimizer.rebuild(m_handBuilt);
        else
            rebuildOptimizer();
        m_needRebuild = false;
    }
    // The tree is evaluated with ops first, run() follows, and the counts for getLastWork() are
    // read last. An output without a smart image skips the evaluation.
    CompositorPaintOps ops;
    if (target)
        m_optimizer.evaluateImage(target, ops, m_damaged, m_pages);
    ops.run();
    ops.getWork(m_fills, m_blends, m_copies);
    trace.stop();
}

}  // namespace epIllustration
