// A vector layer's stack: clears the damaged area of the layer's image and
// draws every input image over it, later inputs on top.
#pragma once

#include <cstdint>
#include <utility>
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
    // Blends the inputs over `area` of the output, cleared first.
    void compute(Image* output, const ilTileManager& area);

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
    // Returns where they lie, also added to the output's damage.
    ilTileManager damageRestackedInputs(const kr::vector<Image*>& inputs, Image* output);
    // The inputs' damage added since the last drawing, into `viewable`
    // and `expanded`: where an input's painter tells what it changed
    // since, only that; false when some input's new damage is not known
    // apart from what it held before.
    bool freshInputDamage(const kr::vector<Image*>& inputs, ilTileManager& viewable, ilTileManager& expanded) const;

    struct DrawnInput {
        uint64_t id = 0;
        ilTile bound;
    };
    std::vector<DrawnInput> m_drawn;
    bool m_drawnKnown = false;
    // The count of damage added to each input (by id) and to the output
    // when the output was last drawn: damage the output holds from before
    // is drawn already, unless others added to it since.
    std::vector<std::pair<uint64_t, uint64_t>> m_inputAdds;
    uint64_t m_outputAdds = 0;
    const Image* m_outputDrawn = nullptr;
};

// The closed outline of the tile's rectangle: five points with the
// parameters 0 to 4.
DRAWDECK_API krGeom::Polyline2d tileToPolyline(const ilTile& tile);

}  // namespace epIllustration
