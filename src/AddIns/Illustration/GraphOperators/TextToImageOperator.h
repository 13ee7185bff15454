// Renders a text item into an image of the layer's graph: a mask (0 on the
// glyphs, 255 elsewhere) or the coloured glyphs, rotated and placed on the
// canvas, re-rendered only when the text says it changed.
#pragma once

#include "AddIns/Illustration/GraphOperators/IllustrationOperator.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"

class ilPixel;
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
    // The glyphs this operator draws for the fields: their coverage (one
    // channel) or colours, turned and placed on the canvas, over `tile`.
    static kr::TempReference<ilSmartImage> drawGlyphs(const TextItemFields& text, int channels, ilTile& tile);
    // The text as its layer shows it for the fields: the four-channel `fill`
    // through the mask this operator writes, as the text's solid fill
    // paints it, over `tile`; what a change of the fields will draw before
    // the text holds them.
    static kr::TempReference<ilSmartImage> drawFilled(const TextItemFields& text, const ilPixel& fill, ilTile& tile);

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
