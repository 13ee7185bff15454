#include "AddIns/Illustration/RasterPaint/CompositorPaintOps.h"

#include "Base/OS/DebugChannel.h"
#include "RasterEngine/BlendKernels/BlendState.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

krOS::DebugChannel& blendDebugChannel()
{
    static krOS::DebugChannel channel;
    return channel;
}

namespace {

// A composite is drawn again piece by piece, in whatever pieces the damage
// comes in, and the painter's dither moves on with every blend: held,
// every blend rounds alike wherever it falls, so a pixel drawn again
// comes out as it was, and as a whole drawing draws it.
void compositorHoldsRounding(PaintOps& painter)
{
    // The blending painter is the last of the chain.
    for (PaintOps* p = &painter; p; p = p->delegate() != p ? p->delegate() : nullptr)
        if (auto* state = dynamic_cast<BlendState*>(p)) {
            state->dither_count_ = 0;
            state->dither_used_ = false;
        }
}

}  // namespace

CompositorPaintOps::CompositorPaintOps() = default;

CompositorPaintOps::~CompositorPaintOps()
{
    while (!m_stack.empty())
        popImage();
}

void CompositorPaintOps::pushImage(ilSmartImage* image)
{
    Entry e;
    e.target = image;
    if (image)
        image->ref();
    e.painter = new PaintOps(kr::TempReference<ilImage>(image), 1);
    e.painter->ref();
    m_stack.push_back(e);
}

void CompositorPaintOps::popImage()
{
    if (m_stack.empty())
        return;
    Entry e = top();
    m_stack.pop_back();
    e.painter->unref();
    if (e.target)
        e.target->unref();
}

void CompositorPaintOps::blend_func(BlendFactor src, BlendFactor dst)
{
    top().src = src;
    top().dst = dst;
}

void CompositorPaintOps::tile_fill(const ilTile& tile, unsigned value, const ilConfig* config)
{
    Entry& e = top();
    e.painter->blend_func(e.src, e.dst);
    compositorHoldsRounding(*e.painter);
    e.painter->tile_fill(tile, &value, config);
}

void CompositorPaintOps::tile_copy(const ilTile& tile, ilSmartImage* source, const ilConfig* config)
{
    Entry& e = top();
    e.painter->blend_func(e.src, e.dst);
    compositorHoldsRounding(*e.painter);
    e.painter->tile_copy(tile, kr::TempReference<ilImage>(source), config);
}

void CompositorPaintOps::pageTilesFill(const ilPageTileManager::Page* page, unsigned value, const ilConfig* config)
{
    Entry& e = top();
    e.painter->blend_func(e.src, e.dst);
    for (const ilTile& t : page->getTiles()) {
        compositorHoldsRounding(*e.painter);
        e.painter->tile_fill(t, &value, config);
    }
}

void CompositorPaintOps::pageTilesCopy(const ilPageTileManager::Page* page, ilSmartImage* source,
                                       const ilConfig* config)
{
    Entry& e = top();
    e.painter->blend_func(e.src, e.dst);
    kr::TempReference<ilImage> s(source);
    for (const ilTile& t : page->getTiles()) {
        compositorHoldsRounding(*e.painter);
        e.painter->tile_copy(t, s, config);
    }
}

void CompositorPaintOps::run()
{
    if (blendDebugChannel().enabled())
        blendDebugChannel().print("CompositorPaintOps: %d fills, %d blends, %d copies\n", m_fills, m_blends, m_copies);
}

}  // namespace epIllustration
