// Turns the boundary of a vector fill region into a one-channel mask: 0
// inside the filled area, 255 outside it and inside its holes, with two
// model points holding the mask tile's corners. The mask is rebuilt only
// when the boundary differs from the one cached.
#pragma once

#include <vector>

#include "AddIns/Illustration/GraphOperators/IllustrationOperator.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"

class ilSmartImage;
namespace epCommonModel {
class Point3d;
class Region;
}  // namespace epCommonModel

namespace epIllustration {

class Image;

class DRAWDECK_API VectorFillToMaskOperator : public IllustrationOperator {
public:
    class DRAWDECK_API VectorFillToMaskOperatorTxnState : public IllustrationOperatorTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        VectorFillToMaskOperatorTxnState() = default;
        ~VectorFillToMaskOperatorTxnState() override;
    };

    // One straight segment of a sampled boundary: start and direction.
    struct Segment {
        float x0 = 0, y0 = 0, dx = 0, dy = 0;
    };
    // A closed boundary as the kernel pieces it is made of, in order.
    using Boundary = std::vector<krNUX::nuxCompactSpline>;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static VectorFillToMaskOperator* getAsVectorFillToMaskOperator(epKernel::Entity* entity);
    static kr::Reference<VectorFillToMaskOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    bool isEnabled() const { return m_enable; }
    void setEnable(bool enable);
    epCommonModel::Point3d* getMaskBoundll() const;
    epCommonModel::Point3d* getMaskBoundur() const;
    bool isMaskChanged() const { return m_maskChanged; }
    const ilTileManager& getMaskTiles() const { return m_maskTiles; }

    bool evaluate(epKernel::EvaluationContext* context) override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    // The closed chain of straight segments of a boundary sampled piece by
    // piece, and the tile bounding it with margins; false when it cannot
    // be sampled.
    static bool buildMaskSegments(const Boundary& boundary, std::vector<Segment>& segments, ilTile& tile);
    // The coverage of the boundary over its tile widened by 4 (255 inside),
    // inverted on request; null for an empty boundary.
    static kr::TempReference<ilSmartImage> getMask(const Boundary& boundary, ilTileManager& tiles, bool invert);

    VectorFillToMaskOperator();
    explicit VectorFillToMaskOperator(epKernel::IPFContext& context);

protected:
    ~VectorFillToMaskOperator() override;
    void computeTile(Image* output);
    void compute(Image* output);
    void generateMask();
    bool updateCachedCurves(epCommonModel::Region* region);

private:
    friend class VectorFillToMaskOperatorTxnState;
    friend struct VectorFillToMaskOperatorSchema;
    kr::TempReference<ilSmartImage> m_maskImage;
    ilTileManager m_maskTiles;
    ilTileManager m_previousMaskTiles;
    bool m_enable = false;
    bool m_hasOuter = false;
    Boundary m_outer;
    std::vector<Boundary> m_inner;
    bool m_maskChanged = false;
};

}  // namespace epIllustration
