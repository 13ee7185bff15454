// A folder's blend: turns the damage of the children's images into damage
// of the folder's pre-effect image, then recomposes those tiles through
// the folder's composite tree.
#pragma once

#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"
#include "AddIns/Illustration/RasterPaint/BlendOptimizer.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"

#include <memory>
#include <vector>

namespace epKernel {
class Instance;
}

namespace epIllustration {

class DRAWDECK_API BlendOperator : public LayerProcessingOperator {
public:
    using BlendOperatorTxnState = IllustrationOperatorTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static BlendOperator* getAsBlendOperator(epKernel::Entity* entity);
    static kr::Reference<BlendOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void deepCopy(epKernel::CloneContext& context) override;
    void txnDestroy() override;
    bool acceptsMultipleInputImages() const override { return true; }
    void getInputImages(kr::vector<Image*>& images) const override;
    void computeTile(kr::vector<Image*>& inputs, Image* output) override;
    void compute(kr::vector<Image*>& inputs, Image* output) override;
    using LayerProcessingOperator::compute;
    using LayerProcessingOperator::computeTile;

    // The folder's children through the layer tree.
    void rebuildOptimizer();
    // Children given top first, for folders whose items are built by hand.
    void rebuildOptimizer(const kr::vector<CompositeItem*>& children);
    void setNeedRebuildOptimizer(bool on) { m_needRebuild = on; }
    bool getNeedRebuildOptimizer() const { return m_needRebuild; }
    void updateBlendCompositeTree() {}
    void updateBlendCompositeNode(epKernel::Instance*) {}
    const BlendOptimizer& getOptimizer() const { return m_optimizer; }
    // The counts of the last pixel step's compositor.
    void getLastWork(int& fills, int& blends, int& copies) const
    {
        fills = m_fills;
        blends = m_blends;
        copies = m_copies;
    }

    BlendOperator();
    explicit BlendOperator(epKernel::IPFContext& context);

protected:
    ~BlendOperator() override;

    // Whether the child's output is, for this evaluation, left out of the
    // composite: its chain lies outside the area being drawn.
    bool isLeftOut(const Image* childOutput) const;

private:
    class ShownChild;
    void rebuildWith(const kr::vector<CompositeItem*>& children);
    void findLeftOut();

    bool m_needRebuild = false;
    BlendOptimizer m_optimizer;
    ilTileManager m_damaged;
    ilPageTileManager m_pages;
    kr::vector<CompositeItem*> m_handBuilt;
    bool m_hasHandBuilt = false;
    int m_fills = 0, m_blends = 0, m_copies = 0;
    // The tree reads the children through these.
    std::vector<std::unique_ptr<ShownChild>> m_shown;
    kr::vector<const Image*> m_leftOut;
    // The area and zoom the tree's kept pictures were made at.
    IntRect m_keptRect{0, 0, 0, 0};
    double m_keptZoom = 1.0;
};

}  // namespace epIllustration
