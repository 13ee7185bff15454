// Renders a text item into an image of the layer's graph: a mask (0 on the
// glyphs, 255 elsewhere) or the coloured glyphs, rotated and placed on the
// canvas, re-rendered only when the text says it changed.
#pragma once

#include "AddIns/Illustration/GraphOperators/IllustrationOperator.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"

class ilSmartImage;
namespace epCommonModel {
class Point3d;
}

namespace epIllustration {

class Image;
struct TextItemFields;

class DRAWDECK_API TextToImageOperator : public IllustrationOperator {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static TextToImageOperator* getAsTextToImageOperator(epKernel::Entity* entity);
    static kr::Reference<TextToImageOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    bool isEnabled() const { return m_enabled; }
    void setEnable(bool enable);
    epCommonModel::Point3d* getImageBoundll() const;
    epCommonModel::Point3d* getImageBoundur() const;
    const ilTileManager& getImageTiles() const { return m_imageTiles; }

    bool evaluate(epKernel::EvaluationContext* context) override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    TextToImageOperator();
    explicit TextToImageOperator(epKernel::IPFContext& context);

protected:
    ~TextToImageOperator() override;
    void computeTile(Image* output, const TextItemFields& text);
    void compute(Image* output, epKernel::Entity* textItem, const TextItemFields& text);

private:
    bool m_enabled = false;
    kr::TempReference<ilSmartImage> m_sampleImage;
    ilTileManager m_imageTiles;
    ilTileManager m_previousImageTiles;
};

}  // namespace epIllustration
