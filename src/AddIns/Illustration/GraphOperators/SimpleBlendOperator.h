// A vector layer's stack: clears the damaged area of the layer's image and
// draws every input image over it, later inputs on top.
#pragma once

#include <cstdint>
#include <vector>

#include "AddIns/Illustration/GraphOperators/IllustrationOperator.h"
#include "GeometryDefinitions/Polyline.h"
#include "RasterEngine/ImageGraph/ilTypes.h"

class ilTileManager;

namespace epIllustration {

class Image;

class DRAWDECK_API SimpleBlendOperator : public IllustrationOperator {
public:
    class DRAWDECK_API SimpleBlendOperatorTxnState : public IllustrationOperatorTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        SimpleBlendOperatorTxnState() = default;
        ~SimpleBlendOperatorTxnState() override;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static SimpleBlendOperator* getAsSimpleBlendOperator(epKernel::Entity* entity);
    static kr::Reference<SimpleBlendOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void deepCopy(epKernel::CloneContext& context) override;
    void txnDestroy() override;
    bool evaluate(epKernel::EvaluationContext* context) override;

    // The inputs' damage, consolidated on a 10-pixel grid.
    virtual void computeTile(ilTileManager& viewable, ilTileManager& expanded);
    virtual void compute(Image* output);

    void getInputImages(kr::vector<Image*>& images) const;
    Image* getOutputImage() const;

    SimpleBlendOperator();
    explicit SimpleBlendOperator(epKernel::IPFContext& context);

protected:
    ~SimpleBlendOperator() override;

private:
    // An input that came, went or moved in the stack since the output was
    // drawn changes it where its pixels lie, though it may bring no damage
    // of its own: an undo takes an input's image away whole.
    void damageRestackedInputs(const kr::vector<Image*>& inputs, Image* output);

    struct DrawnInput {
        uint64_t id = 0;
        ilTile bound;
    };
    std::vector<DrawnInput> m_drawn;
    bool m_drawnKnown = false;
};

// The closed outline of the tile's rectangle: five points with the
// parameters 0 to 4.
DRAWDECK_API krGeom::Polyline2d tileToPolyline(const ilTile& tile);

}  // namespace epIllustration
