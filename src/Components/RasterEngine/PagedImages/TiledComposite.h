// Blending one tiled image into another tile by tile: Composite on the
// calling thread, CompositeTask in chunks on the task queue. Each tile pair
// is blended in place through borrowed memory images and a painter.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/Utility/ThreadedTask.h"
#include "RasterEngine/BlendKernels/BlendState.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/PagedImages/TiledImage.h"

class ilMemoryImg;
class PaintOps;

namespace krTiledImage {

using BlendFactor = BlendState::BlendFactor;

// Blends every source tile under the rectangle into the destination tile at
// the same position. Four-byte images only.
PIXELFORGE_API void Composite(const Image& source, Image& destination, BlendFactor sourceFactor,
                              BlendFactor destinationFactor, const Rect& pixelRect);

// Per thread: a wrapper pair re-pointed at each tile pair, a painter over
// the destination wrapper and a block for one-colour sources. Workers
// make no images or painters of their own: the image graph's bookkeeping
// of its nodes belongs to one thread.
struct PIXELFORGE_API CompositeWrapperPool {
    CompositeWrapperPool() = default;
    CompositeWrapperPool(const CompositeWrapperPool&) = delete;
    CompositeWrapperPool& operator=(const CompositeWrapperPool&) = delete;
    ~CompositeWrapperPool();
    std::vector<kr::TempReference<ilMemoryImg>> source, destination;
    std::vector<PaintOps*> painters;
    std::vector<std::vector<uint32_t>> colourBlocks;
};

class PIXELFORGE_API CompositeTaskWorker : public krUtil::ThreadedTask {
public:
    CompositeTaskWorker(CompositeWrapperPool* pool, const Image* source, Image* destination, BlendFactor sf,
                        BlendFactor df, std::vector<const TileNode*> sourceSlots, std::vector<TileNode*> destSlots);
    ~CompositeTaskWorker() override;
    krUtil::ThreadedTask* preExecute(int index) override;
    void execute(int threadIndex) override;
    krUtil::ThreadedTask* postExecute(int index) override;
    size_t numPairs() const { return sourceSlots_.size(); }

private:
    CompositeWrapperPool* pool_;
    const Image* source_;
    [[maybe_unused]] Image* destination_;
    [[maybe_unused]] BlendFactor sourceFactor_, destinationFactor_;
    std::vector<const TileNode*> sourceSlots_;
    std::vector<TileNode*> destSlots_;
    // Whether the slots are under their read and write guards, taken on the
    // nodes themselves: a guard object per tile would cost an allocation.
    bool guarded_ = false;
};

class PIXELFORGE_API CompositeTask : public krUtil::ThreadedTask {
public:
    CompositeTask(const Image& source, Image& destination, BlendFactor sourceFactor, BlendFactor destinationFactor,
                  int numThreads);
    CompositeTask(const CompositeTask&) = delete;
    CompositeTask& operator=(const CompositeTask&) = delete;
    ~CompositeTask() override;
    krUtil::ThreadedTask* preExecute(int index) override;
    krUtil::ThreadedTask* postExecute(int index) override;

private:
    int chunk_ = 0, extra_ = 0, remaining_ = 0, extraLeft_ = 0;
    CompositeWrapperPool pool_;
    const Image* source_;
    Image* destination_;
    BlendFactor sourceFactor_, destinationFactor_;
    TypedTileIteratorRect<ConstType>* sourceIt_ = nullptr;
    TypedTileIteratorRect<Type>* destIt_ = nullptr;
};

}  // namespace krTiledImage
