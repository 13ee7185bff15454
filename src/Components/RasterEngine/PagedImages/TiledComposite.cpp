/*
 * Blends one tiled image into another, pair by pair, picking the cheapest route from what the two
 * tiles hold: pixels against pixels, one colour spread over a tile, or a single pixel when neither
 * side has pixel data. Composite does this in one loop on the calling thread. CompositeTask first
 * settles one-colour pairs and gives the remaining destinations pixel data in its constructor; its
 * preExecute then deals out workers holding runs of pairs. Each worker takes tile guards in
 * preExecute, blends in execute using the pool entry of its thread, and drops the guards in
 * postExecute. Workers point into the task's pool, so the task must outlive them.
 */
#include "RasterEngine/PagedImages/TiledComposite.h"

#include "RasterEngine/BlendKernels/BlendState.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilMemoryImg.h"

namespace krTiledImage {

namespace {

// The image works directly on the n x n four-byte pixels at data: 65536 bytes for a whole tile, 4
// for a single colour. Drawing into it changes the tile itself, so the tile's storage must stay
// put while the image is in use.
kr::TempReference<ilMemoryImg> compositeBorrowed(void* data, int n)
{
    kr::TempReference<ilMemoryImg> m =
        new ilMemoryImg(data, int64_t(n) * n * 4, ilSize(n, n, 4), ilTypeUChar, ilOrderInterleaved, false);
    m->setColorModel(ilModelRGBA);
    return m;
}

// Unlike the borrowed form, this image has its own pixels, so color is read here and need not stay
// valid afterwards.
kr::TempReference<ilMemoryImg> compositeFilled(const void* color, int n)
{
    kr::TempReference<ilMemoryImg> m = new ilMemoryImg(ilSize(n, n, 4), ilTypeUChar, ilOrderInterleaved, false);
    m->setColorModel(ilModelRGBA);
    m->fillTile3D(0, 0, 0, n, n, 1, color);
    return m;
}

// Blends in place: d is both the painter's target and the second operand. The factors must be set
// before the copy, which uses them.
void compositeBlend(ilMemoryImg* d, ilMemoryImg* s, int n, BlendFactor sf, BlendFactor df)
{
    kr::Reference<PaintOps> painter = new PaintOps(kr::TempReference<ilImage>(d), 1);
    painter->blend_func(sf, df);
    painter->rect_copy(0, 0, n, n, kr::TempReference<ilImage>(s), 0, 0, nullptr, 1.0f, 1.0f);
}

// One tile pair by the kinds of its slots; the destination slot is already
// under a write guard. Pool wrappers, when given, serve pixel-data pairs.
void compositePair(const Image& source, const TileNode* s, Image& destination, TileNode* d, BlendFactor sf,
                   BlendFactor df, ilMemoryImg* poolS, ilMemoryImg* poolD)
{
    kr::TempReference<ilMemoryImg> S, D;
    int n = 128;
    if (s->isFilled()) {
        // Pixel data can't be blended into a tile that holds one colour or nothing, so the
        // destination gets a full buffer first.
        if (!d->isFilled())
            d->convertTileType(Tile::Filled, destination, true);
        if (poolS && poolD) {
            poolS->setDataPtr(const_cast<void*>(s->rawData()), 65536);
            poolD->setDataPtr(d->rawData(), 65536);
            S = poolS;
            D = poolD;
        } else {
            S = compositeBorrowed(const_cast<void*>(s->rawData()), 128);
            D = compositeBorrowed(d->rawData(), 128);
        }
    } else {
        const void* colour = s->getColor(source);
        if (d->isFilled()) {
            S = compositeFilled(colour, 128);
            D = poolD ? kr::TempReference<ilMemoryImg>(poolD) : compositeBorrowed(d->rawData(), 128);
            if (poolD)
                poolD->setDataPtr(d->rawData(), 65536);
        } else {
            // With one colour on each side every pixel would give the same result, so one 1 x 1
            // blend stands for all 16384.
            n = 1;
            // An empty destination has no colour slot to blend into; as a solid tile its rawData
            // is the one pixel written below.
            if (d->isEmpty())
                d->convertTileType(Tile::Solid, destination, true);
            S = s->isSolid() ? compositeBorrowed(const_cast<void*>(colour), 1) : compositeFilled(colour, 1);
            D = compositeBorrowed(d->rawData(), 1);
        }
    }
    compositeBlend(D.get(), S.get(), n, sf, df);
}

}  // namespace

// The rectangle selects tiles and does not clip pixels: a tile it only touches is blended whole.
// Both iterators walk the same rectangle, which keeps the pairs aligned.
void Composite(const Image& source, Image& destination, BlendFactor sf, BlendFactor df, const Rect& pixelRect)
{
    TypedTileIteratorRect<ConstType> si(source, pixelRect);
    TypedTileIteratorRect<Type> di(destination, pixelRect);
    for (; si.valid() && di.valid(); si.advance(), di.advance()) {
        // The guards last for one turn of the loop, so each pair is released before the next is
        // taken.
        TileNodeReader r(si.getTileNode());
        TileNodeWriter w(di.getTileNode());
        if (!r.node() || !w.node())
            continue;
        compositePair(source, r.node(), destination, w.node(), sf, df, nullptr, nullptr);
    }
}

// ---------------------------------------------------------------- task

CompositeWrapperPool::~CompositeWrapperPool()
{
    // Gives back the count taken by hand when each painter was made. This body runs before the
    // members are destroyed, so the destination images are still there when the painters let go.
    for (PaintOps* p : painters)
        p->unref();
}

CompositeTaskWorker::CompositeTaskWorker(CompositeWrapperPool* pool, const Image* source, Image* destination,
                                         BlendFactor sf, BlendFactor df, std::vector<const TileNode*> sourceSlots,
                                         std::vector<TileNode*> destSlots)
    : pool_(pool), source_(source), destination_(destination), sourceFactor_(sf), destinationFactor_(df),
      sourceSlots_(std::move(sourceSlots)), destSlots_(std::move(destSlots))
{
}

// Releases guards still held if postExecute was not run; after a normal run guarded_ is already
// false and this does nothing more.
CompositeTaskWorker::~CompositeTaskWorker() { postExecute(0); }

krUtil::ThreadedTask* CompositeTaskWorker::preExecute(int)
{
    if (!guarded_) {
        for (const TileNode* s : sourceSlots_)
            if (s)
                s->readBegin();
        for (TileNode* d : destSlots_)
            if (d)
                d->writeBegin();
        guarded_ = true;
    }
    return nullptr;
}

// Pairs whose destination is not pixel data were blended when the task was
// made; the rest have pixel-data destinations.
void CompositeTaskWorker::execute(int threadIndex)
{
    if (!pool_ || threadIndex < 0 || size_t(threadIndex) >= pool_->painters.size())
        return;
    // The thread index picks the wrappers, painter and colour block, so two workers running at
    // once must have different indexes.
    const size_t t = size_t(threadIndex);
    ilMemoryImg* ps = pool_->source[t].get();
    ilMemoryImg* pd = pool_->destination[t].get();
    PaintOps* painter = pool_->painters[t];
    std::vector<uint32_t>& block = pool_->colourBlocks[t];
    // Premultiplied over, the usual composite, goes straight to the row
    // kernel: the tile's pixels are one run of 128 x 128, and a plain
    // painter's copy of them would store what the kernel stores. Everything
    // a painter sets up per tile is left out.
    const bool over = sourceFactor_ == BlendState::BlendOne && destinationFactor_ == BlendState::BlendOneMinusSrcAlpha;
    for (size_t i = 0; i < sourceSlots_.size(); ++i) {
        const TileNode* s = sourceSlots_[i];
        TileNode* d = destSlots_[i];
        // Blending such a pair here would apply the source a second time.
        if (!d->isFilled())
            continue;
        // Each channel becomes s + d * (1 - alpha): a source of 64 with alpha 128 over 200 gives
        // about 64 + 200 * 127 / 255, or 164.
        if (over) {
            const uint32_t* src = block.data();
            if (s->isFilled())
                src = static_cast<const uint32_t*>(s->rawData());
            else
                FillBuffer(block.data(), 512, 128, 128, s->getColor(*source_), 4);
            BlendState::over_row_32(static_cast<uint32_t*>(d->rawData()), src, 128 * 128);
            continue;
        }
        if (s->isFilled()) {
            ps->setDataPtr(const_cast<void*>(s->rawData()), 65536);
        } else {
            // Rows are 512 bytes, 128 pixels of 4, so the block is filled without gaps and reads
            // like a tile's pixels.
            FillBuffer(block.data(), 512, 128, 128, s->getColor(*source_), 4);
            ps->setDataPtr(block.data(), 65536);
        }
        // The painter was built over pd, so re-pointing pd moves its target to this tile; its
        // blend factors were set when the pool was filled.
        pd->setDataPtr(d->rawData(), 65536);
        painter->rect_copy(0, 0, 128, 128, kr::TempReference<ilImage>(ps), 0, 0, nullptr, 1.0f, 1.0f);
    }
}

krUtil::ThreadedTask* CompositeTaskWorker::postExecute(int)
{
    if (guarded_) {
        for (const TileNode* s : sourceSlots_)
            if (s)
                s->readEnd();
        for (TileNode* d : destSlots_)
            if (d)
                d->writeEnd();
        guarded_ = false;
    }
    // The slots are dropped only after their guards are released, since the loops above need them.
    // numPairs is 0 from here on.
    sourceSlots_.clear();
    destSlots_.clear();
    return nullptr;
}

CompositeTask::CompositeTask(const Image& source, Image& destination, BlendFactor sf, BlendFactor df, int numThreads)
    : source_(&source), destination_(&destination), sourceFactor_(sf), destinationFactor_(df)
{
    // Also keeps the divisions by 4 * numThreads below from dividing by zero.
    if (numThreads < 1)
        numThreads = 1;
    const Rect r = intersectRect(source.bnds(), destination.bnds());
    const Rect t = Image::pixelSpcToTileSpc(r);
    // With nothing to blend, the iterators stay null and remaining_ stays 0, which makes
    // preExecute return no worker.
    if (r.empty() || t.empty())
        return;
    // On this thread, before any worker runs: destination tiles shared
    // between slots are made private, pairs that need no pixel data are
    // blended as one colour, and the others get pixel-data destinations.
    {
        TypedTileIteratorRect<ConstType> si(source, r);
        TypedTileIteratorRect<Type> di(destination, r);
        for (; si.valid() && di.valid(); si.advance(), di.advance()) {
            TileNodeReader rd(si.getTileNode());
            TileNodeWriter w(di.getTileNode());
            if (!rd.node() || !w.node())
                continue;
            // A one-colour source over a pixel-data destination matches neither branch and is left
            // as it is for the workers.
            if (!rd->isFilled() && !w->isFilled())
                compositePair(source, rd.node(), destination, w.node(), sf, df, nullptr, nullptr);
            else if (!w->isFilled())
                w->convertTileType(Tile::Filled, destination, true);
        }
    }
    const int n = t.nx * t.ny;
    // Aims at four chunks per thread, the remainder going one each to the first chunks. For 100
    // tiles and 4 threads, chunk_ is 6 and 4 are left over: 4 workers get 7 pairs and 12 get 6.
    chunk_ = n / (4 * numThreads);
    extra_ = extraLeft_ = n % (4 * numThreads);
    remaining_ = n;
    for (int i = 0; i < numThreads; ++i) {
        pool_.source.push_back(new ilMemoryImg(ilSize(128, 128, 4), ilTypeUChar, ilOrderInterleaved, false));
        pool_.destination.push_back(new ilMemoryImg(ilSize(128, 128, 4), ilTypeUChar, ilOrderInterleaved, false));
        pool_.source.back()->setColorModel(ilModelRGBA);
        pool_.destination.back()->setColorModel(ilModelRGBA);
        PaintOps* p = new PaintOps(kr::TempReference<ilImage>(pool_.destination.back().get()), 1);
        // The pool keeps plain pointers, so this count is what holds the painter until the pool's
        // destructor.
        p->ref();
        // Each thread has its own painter and wrappers, and page records
        // come from a locked pool: no paint mutex is taken, so that the set
        // up of one tile does not wait on another thread's.
        p->blend_func(sf, df);
        pool_.painters.push_back(p);
        pool_.colourBlocks.emplace_back(16384);
    }
    // The pass above used up its own iterators; these start again at the first tile and keep their
    // place between preExecute calls.
    sourceIt_ = new TypedTileIteratorRect<ConstType>(source, r);
    destIt_ = new TypedTileIteratorRect<Type>(destination, r);
    setNoExecute();
}

CompositeTask::~CompositeTask()
{
    delete sourceIt_;
    delete destIt_;
}

// Each call hands out the next run of pairs as a new worker, and null once all are dealt. The
// counters and iterators are changed without a lock, so calls must not overlap.
krUtil::ThreadedTask* CompositeTask::preExecute(int)
{
    if (remaining_ <= 0 || !sourceIt_)
        return nullptr;
    int k = chunk_;
    if (extraLeft_ > 0) {
        ++k;
        --extraLeft_;
    }
    // With fewer tiles than chunks, chunk_ is 0 and the leftovers alone make workers: 5 tiles on 4
    // threads give five workers of one pair.
    if (k <= 0)
        return nullptr;
    k = k < remaining_ ? k : remaining_;
    remaining_ -= k;
    std::vector<const TileNode*> s;
    std::vector<TileNode*> d;
    for (int i = 0; i < k && sourceIt_->valid() && destIt_->valid(); ++i) {
        s.push_back(sourceIt_->getTileNode());
        d.push_back(destIt_->getTileNode());
        sourceIt_->advance();
        destIt_->advance();
    }
    return new CompositeTaskWorker(&pool_, source_, destination_, sourceFactor_, destinationFactor_, std::move(s),
                                   std::move(d));
}

krUtil::ThreadedTask* CompositeTask::postExecute(int) { return nullptr; }

}  // namespace krTiledImage
