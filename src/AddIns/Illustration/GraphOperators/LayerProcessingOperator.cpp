/*
 * Works out which area and zoom of its images an operator needs, passes that request upstream
 * through the graph, and runs the pixel work on evaluation. setOutputImageRectAndZoomFactor
 * recurses through the producers of the inputs until it meets an operator with none, which takes
 * the whole canvas at zoom 1. The rectangles and zooms stored on the way are shared with the
 * coordinate conversions and tile getters, so they have to be set before those are used. evaluate
 * calls computeTile and then compute, both empty here for subclasses to fill.
 */
#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"

#include <atomic>
#include <cmath>

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/EntityType.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

kr::Reference<epKernel::EntityType>& layerProcessingTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// Atomic, so swapping the lookup on one thread while another loads it is no data race. It is never
// null: it starts at the default, and setCanvasSizeLookup turns null into that default.
std::atomic<CanvasSizeLookup> g_canvasLookup{&illustrationCanvasSize};

// The integer nearest to v, halves away from zero.
int32_t nearestAway(double v) { return static_cast<int32_t>(v > 0 ? v + 0.5 : v - 0.5); }

}  // namespace

// Two unset rectangles are equal whatever their fields hold, and an unset one never equals a set
// one. Only when both are set are the numbers compared.
bool sameImageRect(const IntRect& a, const IntRect& b)
{
    if (!a.isSet() || !b.isSet())
        return !a.isSet() && !b.isSet();
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

bool operatorCanvasSize(epKernel::Entity& op, int& width, int& height)
{
    // Zeroed first, so a lookup that fails without writing leaves an empty canvas and not the
    // caller's old numbers.
    width = height = 0;
    return g_canvasLookup.load()(op, width, height);
}

// Hands back the lookup that was in force, so a caller can put it back later. Passing null selects
// the default.
CanvasSizeLookup setCanvasSizeLookup(CanvasSizeLookup lookup)
{
    return g_canvasLookup.exchange(lookup ? lookup : &illustrationCanvasSize);
}

LayerProcessingOperator::LayerProcessingOperator() = default;

LayerProcessingOperator::LayerProcessingOperator(epKernel::IPFContext& context) : IllustrationOperator(context) {}

LayerProcessingOperator::~LayerProcessingOperator() = default;

bool LayerProcessingOperator::registerType(epKernel::AddIn* addIn)
{
    if (!epDC::dcRegisterEntityType(layerProcessingTypeRef(), "epIllustration::LayerProcessingOperator", addIn,
                                    "epIllustration::IllustrationOperator", nullptr))
        return false;
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten,
                                                     layerProcessingTypeRef().get(), true);
    return true;
}

const epKernel::EntityType& LayerProcessingOperator::type()
{
    return layerProcessingTypeRef().isNull() ? IllustrationOperator::type() : *layerProcessingTypeRef();
}

const epKernel::EntityType& LayerProcessingOperator::getType() const { return type(); }

LayerProcessingOperator* LayerProcessingOperator::getAsLayerProcessingOperator(epKernel::Entity* entity)
{
    return dynamic_cast<LayerProcessingOperator*>(entity);
}

void LayerProcessingOperator::deepCopy(epKernel::CloneContext& context)
{
    IllustrationOperator::deepCopy(context);
    // A source of another type gives only what the base copied; the areas and zooms here then keep
    // their values.
    const auto* source = dynamic_cast<const LayerProcessingOperator*>(context.getSource());
    if (!source)
        return;
    m_outRect = source->m_outRect;
    m_outZoom = source->m_outZoom;
    m_inRect = source->m_inRect;
    m_inZoom = source->m_inZoom;
}

kr::Reference<epKernel::Entity> LayerProcessingOperator::clone(epKernel::CloneContext&)
{
    return kr::Reference<epKernel::Entity>();
}

Image* LayerProcessingOperator::getInputImage() const
{
    return Image::getAsImage(const_cast<LayerProcessingOperator*>(this)->getPredecessorByRoleName(names::roleInputImage()));
}

Image* LayerProcessingOperator::getOutputImage() const
{
    return Image::getAsImage(
        const_cast<LayerProcessingOperator*>(this)->getSuccessorByRoleName(names::roleOutputImage()));
}

// A single-input operator appends exactly one entry, which may be null when nothing is connected,
// so callers must check it. An operator that accepts several inputs gets nothing from here and
// must override this to list them.
void LayerProcessingOperator::getInputImages(kr::vector<Image*>& images) const
{
    if (!acceptsMultipleInputImages())
        images.push_back(getInputImage());
}

bool LayerProcessingOperator::evaluate(epKernel::EvaluationContext*)
{
    if (!getDCGroup())
        return false;
    kr::vector<Image*> inputs;
    getInputImages(inputs);
    Image* output = getOutputImage();
    // Having nothing to compute counts as success; false is kept for an operator that is in no
    // group.
    if (inputs.empty() || !output)
        return true;
    if (acceptsMultipleInputImages()) {
        computeTile(inputs, output);
        compute(inputs, output);
    } else {
        // An unconnected input has nothing to compute from.
        if (!inputs[0])
            return true;
        computeTile(inputs[0], output);
        compute(inputs[0], output);
    }
    return true;
}

// The default suits an operator whose output pixel depends on the input pixel at the same place.
// One that reads neighbouring pixels or works at another scale must override this to ask for a
// different area.
void LayerProcessingOperator::computeInputImageRectAndZoomFactor(const IntRect& outRect, const double& outZoom,
                                                                 IntRect& inRect, double& inZoom) const
{
    inRect = outRect;
    inZoom = outZoom;
}

void LayerProcessingOperator::computeTile(kr::vector<Image*>&, Image*) {}
void LayerProcessingOperator::computeTile(Image*, Image*) {}
void LayerProcessingOperator::compute(kr::vector<Image*>&, Image*) {}
void LayerProcessingOperator::compute(Image*, Image*) {}

bool LayerProcessingOperator::getCanvasSize(int& width, int& height) const
{
    return operatorCanvasSize(*const_cast<LayerProcessingOperator*>(this), width, height);
}

bool LayerProcessingOperator::getScreenspaceDimensions(ScreenspaceDimensions& out) const
{
    return illustrationScreenspaceDimensions(getDocument(), out);
}

// Stores the new values before the hook runs, so the hook sees them. A change of zoom alone is
// stored without calling it.
void LayerProcessingOperator::setInputImageRectAndZoomFactor(const IntRect& rect, double zoom)
{
    const bool changed = !sameImageRect(rect, m_inRect);
    m_inRect = rect;
    m_inZoom = zoom;
    if (changed)
        onInputImageRectChanged();
}

void LayerProcessingOperator::setOutputImageRectAndZoomFactor(const IntRect& rect, double zoom)
{
    // While outside the drawn area the operator keeps its old areas, and the request goes no
    // further upstream from here.
    if (m_outside)
        return;
    // Kept because the members are overwritten below, while the last comparison needs to know what
    // they were on entry.
    const IntRect oldIn = m_inRect, oldOut = m_outRect;
    const double oldZoom = m_outZoom;
    IntRect inRect;
    double inZoom = 1.0;
    computeInputImageRectAndZoomFactor(rect, zoom, inRect, inZoom);

    kr::vector<LayerProcessingOperator*> prev;
    getPrevOperators(prev);
    // With no operator upstream, the input is held as the whole canvas at zoom 1 and the computed
    // inRect goes unused.
    if (prev.empty()) {
        int w = 0, h = 0;
        getCanvasSize(w, h);
        const IntRect canvas(0, 0, w, h);
        // Must come before the setter below, which would make m_inRect equal to the canvas and
        // hide the change.
        if (!sameImageRect(canvas, m_inRect) && !acceptsMultipleInputImages()) {
            if (Image* input = getInputImage())
                if (kr::TempReference<ilWQMImage> pixels = input->getWQMImage(false); !pixels.isNull())
                    input->addReadAgainDamageTile(ilTileManager(pixels->getBounds()));
        }
        setInputImageRectAndZoomFactor(canvas, 1.0);
    } else {
        // Producers are updated before this operator's own input area. Each gets the same inRect,
        // so one that feeds two inputs is called twice with equal values.
        for (LayerProcessingOperator* op : prev)
            op->setOutputImageRectAndZoomFactor(inRect, inZoom);
        setInputImageRectAndZoomFactor(inRect, inZoom);
    }

    Image* output = getOutputImage();
    if (output) {
        // Only the size matters here, because the output image has its origin at 0,0 wherever it
        // lies on the canvas. Moving from x 0 to x 20 at the same 100 by 50 skips this block but
        // still clears the image below.
        if (!m_outRect.isSet() || m_outRect.width != rect.width || m_outRect.height != rect.height) {
            if (ilSmartImage* smart = ilSmartImage::As_ilSmartImage(output->getWQMImage(false).get())) {
                smart->EnableForcedBounds(1);
                // An empty area (a view that shows none of the layer) is no
                // bounds to force: the image would refuse it with a warning.
                if (rect.width > 0 && rect.height > 0)
                    smart->SetForcedBounds(ilTile(0, 0, 0, rect.width, rect.height, 1));
            }
            // Damage recorded for the former size no longer fits, so it is dropped before the
            // whole new area is marked.
            output->resetDamageTile();
            const ilTileManager whole(ilTile(0, 0, 0, rect.width, rect.height, 1));
            output->addDamageTile(whole, whole);
        }
        // Any difference of zoom, NaN included, clears.
        if (!sameImageRect(rect, oldOut) || !(zoom == oldZoom))
            output->clearImage();
    }
    // Assigned only now, since the size test above reads the former rectangle.
    m_outRect = rect;
    m_outZoom = zoom;

    if (sameImageRect(m_inRect, oldIn) && sameImageRect(m_outRect, oldOut))
        return;
    kr::vector<Image*> inputs;
    getInputImages(inputs);
    for (Image* input : inputs) {
        // A chain passed by keeps its output and the damage it had.
        if (!input)
            continue;
        if (acceptsMultipleInputImages())
            if (LayerProcessingOperator* from = producerOf(input); from && from->isOutsideDrawnArea())
                continue;
        kr::TempReference<ilWQMImage> pixels = input->getWQMImage(false);
        if (pixels.isNull())
            continue;
        // Read again whole, its pixels as they are: whoever paints the
        // input need not paint it again.
        input->addReadAgainDamageTile(ilTileManager(ilTile(0, 0, 0, pixels->getWidth(), pixels->getHeight(), 1)));
    }
}

// Looks through the image's predecessor edges for the output-image role and returns the first
// entity there that is a layer operator. The result is null for a null image, an operator in no
// group, an image the group does not know, or one that no layer operator produces.
LayerProcessingOperator* LayerProcessingOperator::producerOf(Image* input) const
{
    epDC::DCGroup* group = getDCGroup();
    epDC::DCNodeInfo* node = group && input ? group->getInfo(input) : nullptr;
    if (!node)
        return nullptr;
    for (const epDC::DCEdge& edge : *node->getPredecessors()) {
        if (edge.first.getName() != names::roleOutputImage())
            continue;
        if (LayerProcessingOperator* op =
                getAsLayerProcessingOperator(group->getEntity(epKernel::EntityKey(edge.second))))
            return op;
    }
    return nullptr;
}

// Inputs without a producer are left out, so the list can be shorter than the inputs and must not
// be matched to them by index. An empty list is what marks this operator as the start of a chain.
void LayerProcessingOperator::getPrevOperators(kr::vector<LayerProcessingOperator*>& ops) const
{
    if (!getDCGroup())
        return;
    kr::vector<Image*> inputs;
    getInputImages(inputs);
    for (Image* input : inputs)
        if (LayerProcessingOperator* op = producerOf(input))
            ops.push_back(op);
}

ilTile LayerProcessingOperator::getCanvasTileInCanvasSpace() const
{
    int w = 0, h = 0;
    getCanvasSize(w, h);
    // When the lookup fails without writing a size, this is an empty tile, 0 by 0.
    return ilTile(0, 0, 0, w, h, 1);
}

ilTile LayerProcessingOperator::getInputImageTileInInputSpace() const
{
    // Starts at 0,0 because input space is counted from the image's own corner. The place on the
    // canvas is in m_inRect's origin, which the conversion adds.
    return ilTile(0, 0, 0, m_inRect.width, m_inRect.height, 1);
}

ilTile LayerProcessingOperator::getOutputImageTileInOutputSpace() const
{
    return ilTile(0, 0, 0, m_outRect.width, m_outRect.height, 1);
}

ilTile LayerProcessingOperator::getInputImageTileInCanvasSpace() const
{
    return convertCoordinates(getInputImageTileInInputSpace(), eInputImageSpace, eCanvasSpace);
}

ilTile LayerProcessingOperator::getOutputImageTileInCanvasSpace() const
{
    return convertCoordinates(getOutputImageTileInOutputSpace(), eOutputImageSpace, eCanvasSpace);
}

krLinear::Point2 LayerProcessingOperator::convertCoordinates(const krLinear::Point2& p, TileCoordinateSpace from,
                                                             TileCoordinateSpace to) const
{
    return convertCoordinates(p, from, to, m_inZoom, m_outZoom);
}

// Every conversion goes through canvas space: leaving image space adds the origin and divides by
// the zoom, entering it multiplies by the zoom and takes the origin away. With output origin 30
// and zoom 0.5, output 10 becomes (10 + 30) / 0.5 = 80 on the canvas. The zoom of the source space
// must not be zero. Rounding can shift a round trip: canvas 81 gives 40.5, rounded to 41, so
// output 11, which maps back to 82.
krLinear::Point2 LayerProcessingOperator::convertCoordinates(const krLinear::Point2& p, TileCoordinateSpace from,
                                                             TileCoordinateSpace to, double inZoom,
                                                             double outZoom) const
{
    double c[2] = {p[0], p[1]};
    const int inOrigin[2] = {m_inRect.x, m_inRect.y}, outOrigin[2] = {m_outRect.x, m_outRect.y};
    for (int i = 0; i < 2; ++i) {
        if (from == eInputImageSpace)
            c[i] = nearestAway((c[i] + inOrigin[i]) / inZoom);
        else if (from == eOutputImageSpace)
            c[i] = nearestAway((c[i] + outOrigin[i]) / outZoom);
        if (to == eInputImageSpace)
            c[i] = nearestAway(c[i] * inZoom - inOrigin[i]);
        else if (to == eOutputImageSpace)
            c[i] = nearestAway(c[i] * outZoom) - outOrigin[i];
    }
    return krLinear::Point2(c[0], c[1]);
}

// Converts both corners and subtracts, instead of scaling the size, so neighbouring tiles still
// meet after rounding. At zoom 0.5 and origin 0, canvas spans 0 to 3 and 3 to 6 become 0 to 2 and
// 2 to 3; scaling each width of 3 by itself would give 2 and 2, which overlap. The result is
// always one plane at z 0.
void LayerProcessingOperator::convertCoordinates(const ilTile& t, ilTile& out, TileCoordinateSpace from,
                                                 TileCoordinateSpace to, double inZoom, double outZoom) const
{
    const krLinear::Point2 a =
        convertCoordinates(krLinear::Point2(t.x, t.y), from, to, inZoom, outZoom);
    // The sum is made in double, so a large x plus nx cannot overflow an integer.
    const krLinear::Point2 b =
        convertCoordinates(krLinear::Point2(double(t.x) + t.nx, double(t.y) + t.ny), from, to, inZoom, outZoom);
    out = ilTile(static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]), 0, static_cast<int32_t>(b[0] - a[0]),
                 static_cast<int32_t>(b[1] - a[1]), 1);
}

ilTile LayerProcessingOperator::convertCoordinates(const ilTile& t, TileCoordinateSpace from,
                                                   TileCoordinateSpace to) const
{
    ilTile out;
    convertCoordinates(t, out, from, to, m_inZoom, m_outZoom);
    return out;
}

ilTileManager LayerProcessingOperator::convertCoordinates(const ilTileManager& tiles, TileCoordinateSpace from,
                                                          TileCoordinateSpace to) const
{
    return convertCoordinates(tiles, from, to, m_inZoom, m_outZoom);
}

ilTileManager LayerProcessingOperator::convertCoordinates(const ilTileManager& tiles, TileCoordinateSpace from,
                                                          TileCoordinateSpace to, double inZoom,
                                                          double outZoom) const
{
    ilTileManager out;
    for (const ilTile& t : tiles.getTiles()) {
        ilTile c;
        convertCoordinates(t, c, from, to, inZoom, outZoom);
        // A thin tile can shrink to nothing and is still appended: at zoom 0.25 and origin 0,
        // canvas span 0 to 1 becomes 0 to 0.
        out.appendTile(c);
    }
    return out;
}

IntRect LayerProcessingOperator::convertCoordinates(const IntRect& r, TileCoordinateSpace from,
                                                    TileCoordinateSpace to) const
{
    return convertCoordinates(r, from, to, m_inZoom, m_outZoom);
}

// Goes through the tile conversion so that rectangles and tiles round alike and keep the same
// edges.
IntRect LayerProcessingOperator::convertCoordinates(const IntRect& r, TileCoordinateSpace from,
                                                    TileCoordinateSpace to, double inZoom, double outZoom) const
{
    ilTile t;
    convertCoordinates(ilTile(r.x, r.y, 0, r.width, r.height, 1), t, from, to, inZoom, outZoom);
    return IntRect(t.x, t.y, t.nx, t.ny);
}

// Grows the tile outwards until its origin and size are multiples of step; it never shrinks. With
// step 8, x -3 and width 10, the origin moves back 5 to -8, the width becomes 15 and is then
// rounded up to 16, so -8 to 8 covers the former -3 to 7. A step of zero or less leaves the tile
// as it is, which also avoids dividing by zero.
void LayerProcessingOperator::expandTileToGrid(ilTile& tile, int step) const
{
    if (step <= 0)
        return;
    // The % operator keeps the sign of a negative coordinate, so step is added and the remainder
    // taken again to land in 0 to step - 1.
    const int32_t rx = ((tile.x % step) + step) % step, ry = ((tile.y % step) + step) % step;
    tile.x -= rx;
    tile.nx += rx;
    tile.y -= ry;
    tile.ny += ry;
    if (tile.nx % step != 0)
        tile.nx += step - tile.nx % step;
    if (tile.ny % step != 0)
        tile.ny += step - tile.ny % step;
}

// Takes the damage in canvasTile and rewrites both tiles: the damage is converted to output space,
// padded, aligned to a grid as wide as the padding, and converted back.
void LayerProcessingOperator::expandDamagedTile(ilTile& canvasTile, ilTile& outputTile, float factor)
{
    canvasTile = ilTile(canvasTile, getOutputImageTileInCanvasSpace());
    outputTile = convertCoordinates(canvasTile, eCanvasSpace, eOutputImageSpace);
    // The padding is ten output pixels per unit of factor, cut to an integer. A factor of 0.05
    // gives 0 and returns with the unpadded tiles, which also keeps the remainders below from
    // dividing by zero.
    const int32_t g = static_cast<int32_t>(10 * factor);
    if (g < 1)
        return;
    outputTile.x -= g;
    outputTile.y -= g;
    outputTile.nx += 2 * g;
    outputTile.ny += 2 * g;
    // For factor 1.5 the padding is 15: a span at 20 of width 30 has become 5 of width 60, the
    // remainder 5 moves it to 0 with width 65, and the width then rounds up to 75.
    const int32_t rx = outputTile.x % g, ry = outputTile.y % g;
    if (rx > 0) {
        outputTile.x -= rx;
        outputTile.nx += rx;
    }
    if (ry > 0) {
        outputTile.y -= ry;
        outputTile.ny += ry;
    }
    if (outputTile.nx % g != 0)
        outputTile.nx += g - outputTile.nx % g;
    if (outputTile.ny % g != 0)
        outputTile.ny += g - outputTile.ny % g;
    outputTile = ilTile(outputTile, getOutputImageTileInOutputSpace());
    // Derived from the final output tile, so that both tiles describe the same area apart from
    // rounding.
    canvasTile = convertCoordinates(outputTile, eOutputImageSpace, eCanvasSpace);
}

}  // namespace epIllustration
