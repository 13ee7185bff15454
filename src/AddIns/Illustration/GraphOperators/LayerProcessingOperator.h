// The base of the image-to-image operators of a layer chain and of the
// folder blend: input and output geometry (a rectangle of the zoomed canvas
// and a zoom per side) propagated upstream, the damage that a change of
// geometry causes, and evaluation as a damage step then a pixel step.
#pragma once

#include "AddIns/Illustration/DocumentModel/ScreenspaceDimensions.h"
#include "AddIns/Illustration/GraphOperators/IllustrationOperator.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilTypes.h"

namespace epIllustration {

class Illustration;
class Image;

// Both unset, or both set with all four values equal.
DRAWDECK_API bool sameImageRect(const IntRect& a, const IntRect& b);

// How an operator learns the canvas size of its document. Until the
// illustration document exists the lookup answers through the document
// model's pending call; hand-built chains install their own. The installer
// returns the lookup it replaces.
using CanvasSizeLookup = bool (*)(epKernel::Entity& member, int& width, int& height);
DRAWDECK_API CanvasSizeLookup setCanvasSizeLookup(CanvasSizeLookup lookup);
// The canvas size of the operator's document through the lookup.
DRAWDECK_API bool operatorCanvasSize(epKernel::Entity& op, int& width, int& height);

class DRAWDECK_API LayerProcessingOperator : public IllustrationOperator {
public:
    using LayerProcessingOperatorTxnState = IllustrationOperatorTxnState;

    enum TileCoordinateSpace : int32_t { eInputImageSpace = 0, eOutputImageSpace = 1, eCanvasSpace = 2 };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static LayerProcessingOperator* getAsLayerProcessingOperator(epKernel::Entity* entity);

    bool evaluate(epKernel::EvaluationContext* context) override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    virtual void setOutputImageRectAndZoomFactor(const IntRect& rect, double zoom);
    // A chain whose pixels lie wholly outside the area being drawn keeps its
    // geometry and output as they are: geometry requests pass it by, and the
    // folder's blend draws nothing of it, as of a hidden layer.
    void setOutsideDrawnArea(bool outside) { m_outside = outside; }
    bool isOutsideDrawnArea() const { return m_outside; }
    virtual bool acceptsMultipleInputImages() const { return false; }
    virtual void getInputImages(kr::vector<Image*>& images) const;
    virtual void computeInputImageRectAndZoomFactor(const IntRect& outRect, const double& outZoom, IntRect& inRect,
                                                    double& inZoom) const;
    virtual void onInputImageRectChanged() {}
    virtual void onOutputImageRectChanged() {}
    virtual void computeTile(kr::vector<Image*>& inputs, Image* output);
    virtual void computeTile(Image* input, Image* output);
    virtual void compute(kr::vector<Image*>& inputs, Image* output);
    virtual void compute(Image* input, Image* output);

    const IntRect& getOutputImageRect() const { return m_outRect; }
    double getOutputImageZoomFactor() const { return m_outZoom; }
    const IntRect& getInputImageRect() const { return m_inRect; }
    double getInputImageZoomFactor() const { return m_inZoom; }

    ilTile getCanvasTileInCanvasSpace() const;
    ilTile getInputImageTileInInputSpace() const;
    ilTile getOutputImageTileInOutputSpace() const;
    ilTile getInputImageTileInCanvasSpace() const;
    ilTile getOutputImageTileInCanvasSpace() const;

    krLinear::Point2 convertCoordinates(const krLinear::Point2& p, TileCoordinateSpace from,
                                        TileCoordinateSpace to) const;
    krLinear::Point2 convertCoordinates(const krLinear::Point2& p, TileCoordinateSpace from, TileCoordinateSpace to,
                                        double inZoom, double outZoom) const;
    void convertCoordinates(const ilTile& t, ilTile& out, TileCoordinateSpace from, TileCoordinateSpace to,
                            double inZoom, double outZoom) const;
    ilTile convertCoordinates(const ilTile& t, TileCoordinateSpace from, TileCoordinateSpace to) const;
    ilTileManager convertCoordinates(const ilTileManager& tiles, TileCoordinateSpace from,
                                     TileCoordinateSpace to) const;
    ilTileManager convertCoordinates(const ilTileManager& tiles, TileCoordinateSpace from, TileCoordinateSpace to,
                                     double inZoom, double outZoom) const;
    IntRect convertCoordinates(const IntRect& r, TileCoordinateSpace from, TileCoordinateSpace to) const;
    IntRect convertCoordinates(const IntRect& r, TileCoordinateSpace from, TileCoordinateSpace to, double inZoom,
                               double outZoom) const;

    void expandTileToGrid(ilTile& tile, int step) const;
    void expandDamagedTile(ilTile& canvasTile, ilTile& outputTile, float factor);

    void getPrevOperators(kr::vector<LayerProcessingOperator*>& ops) const;
    bool getScreenspaceDimensions(ScreenspaceDimensions& out) const;
    // The canvas size of the operator's document; false when there is none.
    bool getCanvasSize(int& width, int& height) const;

protected:
    LayerProcessingOperator();
    explicit LayerProcessingOperator(epKernel::IPFContext& context);
    ~LayerProcessingOperator() override;

    Image* getInputImage() const;
    Image* getOutputImage() const;
    // The chain operator whose output the input image is; null for none.
    LayerProcessingOperator* producerOf(Image* input) const;

private:
    void setInputImageRectAndZoomFactor(const IntRect& rect, double zoom);

    IntRect m_outRect{0, 0, 0, 0};
    double m_outZoom = 1.0;
    IntRect m_inRect{0, 0, 0, 0};
    double m_inZoom = 1.0;
    bool m_outside = false;
};

}  // namespace epIllustration
