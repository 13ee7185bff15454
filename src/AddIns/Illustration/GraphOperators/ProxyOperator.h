// The first operator of a layer chain: brings the layer's full-resolution
// image to the view's zoom over the visible area, recomputing only the
// damaged parts, snapped to a 10-pixel grid.
#pragma once

#include "AddIns/Illustration/DocumentModel/ScreenspaceDimensions.h"
#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"
#include "Base/Utility/Pair.h"

class ilKRTiledImage;
class ilWQMImage;

namespace epIllustration {

class DRAWDECK_API ProxyOperator : public LayerProcessingOperator {
public:
    // Pieces larger than this many pixels are scaled in strips.
    static constexpr int64_t kMaxScaledArea = 4000000;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static ProxyOperator* getAsProxyOperator(epKernel::Entity* entity);
    static kr::Reference<ProxyOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void computeInputImageRectAndZoomFactor(const IntRect& outRect, const double& outZoom, IntRect& inRect,
                                            double& inZoom) const override;
    void onInputImageRectChanged() override;
    void computeTile(Image* input, Image* output) override;
    void compute(Image* input, Image* output) override;
    using LayerProcessingOperator::compute;
    using LayerProcessingOperator::computeTile;

    // The input-space areas of the last damage step, each with the
    // output-space area it becomes.
    const kr::vector<kr::pair<ilTile, ilTile>>& getDamagePairs() const { return m_pairs; }

    ProxyOperator();
    explicit ProxyOperator(epKernel::IPFContext& context);

protected:
    ~ProxyOperator() override;

    virtual kr::TempReference<ilKRTiledImage> scaleImageTileDown(ilWQMImage* input, const ilTile& inTile,
                                                                 const ilTile& outTile);
    void scaleInParts(ilWQMImage* input, const ilTile& inTile, const ilTile& outTile, ilImage* output);

private:
    kr::vector<kr::pair<ilTile, ilTile>> m_pairs;
    ScreenspaceDimensions m_dimensions;
};

}  // namespace epIllustration
