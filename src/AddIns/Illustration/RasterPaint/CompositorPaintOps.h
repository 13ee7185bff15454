// The painter front end of a folder's composite tree: a stack of target
// images, each drawn with the brush engine's painter and the blend factors
// last set for it, and counts of the fills, blends and copies of one
// evaluation.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "RasterEngine/BlendKernels/BlendState.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class PaintOps;
class ilSmartImage;
struct ilConfig;
namespace krOS {
class DebugChannel;
}

namespace epIllustration {

// The illustration's "blend" debug channel: counts and trees of compositing.
DRAWDECK_API krOS::DebugChannel& blendDebugChannel();

class DRAWDECK_API CompositorPaintOps {
public:
    using BlendFactor = BlendState::BlendFactor;

    // Pushes an image for its lifetime.
    class DRAWDECK_API PushImage {
    public:
        PushImage(CompositorPaintOps& ops, ilSmartImage* image) : m_ops(&ops) { ops.pushImage(image); }
        ~PushImage() { m_ops->popImage(); }
        PushImage(const PushImage&) = delete;
        PushImage& operator=(const PushImage&) = delete;

    private:
        CompositorPaintOps* m_ops;
    };

    CompositorPaintOps();
    virtual ~CompositorPaintOps();
    CompositorPaintOps(const CompositorPaintOps&) = delete;
    CompositorPaintOps& operator=(const CompositorPaintOps&) = delete;

    void blend_func(BlendFactor src, BlendFactor dst);
    void tile_fill(const ilTile& tile, unsigned value, const ilConfig* config);
    void tile_copy(const ilTile& tile, ilSmartImage* source, const ilConfig* config);
    void pageTilesFill(const ilPageTileManager::Page* page, unsigned value, const ilConfig* config);
    void pageTilesCopy(const ilPageTileManager::Page* page, ilSmartImage* source, const ilConfig* config);
    void addTilesFilled() { ++m_fills; }
    void addTilesBlended() { ++m_blends; }
    void addTilesCopied() { ++m_copies; }
    void getWork(int& fills, int& blends, int& copies) const
    {
        fills = m_fills;
        blends = m_blends;
        copies = m_copies;
    }
    void resetWork() { m_fills = m_blends = m_copies = 0; }
    void run();
    int depth() const { return int(m_stack.size()); }

private:
    friend class CompositeNode;
    struct Entry {
        ilSmartImage* target = nullptr;  // counted by hand
        PaintOps* painter = nullptr;     // counted by hand
        BlendFactor src = BlendFactor(0);
        BlendFactor dst = BlendFactor(0);
    };
    void pushImage(ilSmartImage* image);
    void popImage();
    Entry& top() { return m_stack[m_stack.size() - 1]; }

    kr::vector<Entry> m_stack;
    int32_t m_fills = 0, m_blends = 0, m_copies = 0;
};

}  // namespace epIllustration
