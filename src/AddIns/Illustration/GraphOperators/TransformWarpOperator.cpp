/*
 * Draws a layer's image through a warp engine: a copy of the input under the engine's sample
 * rectangle is kept as the sample, and the engine's grid is drawn from it into the output. init()
 * takes the sample and splits off what a selection, a frisket or rigid pieces keep out of the
 * warp. At evaluation computeTile() works out which output pixels are owed, and compute() then
 * refreshes the sample and draws them. The sample, its mask, the content bound and the last drawn
 * bound are shared between these steps. While full resolution is held, damage gathers in a list of
 * owed tiles and renderLevel() draws a reduced view instead.
 */
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/PolygonShader.h"
#include "AddIns/Illustration/RasterPaint/ImageUtility.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Type.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/TiledImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// A function static, so it exists whenever registration first asks for it. It stays null until
// registerType has run, which type() allows for.
kr::Reference<epKernel::EntityType>& warpTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// The background colour for a new tiled image. A count other than 4 is treated as a mask.
const ilPixel& nullPixelFor(int channels) { return channels == 4 ? NullPixel : NullMaskPixel; }

bool tileHasPixels(const ilTile& t) { return t.nx > 0 && t.ny > 0 && t.nz > 0; }

// The sample averaged over fx x fy blocks (the last ones partial), over a
// tile of the reduced size: the shader reads it through normalised UVs.
kr::TempReference<ilKRTiledImage> boxShrunk(ilKRTiledImage* sample, const ilTile& S, int fx, int fy, ilTile& reduced)
{
    const int channels = sample->getNumChans();
    // The size is rounded up so that no edge pixel is dropped: a 10-pixel side with a factor of 4
    // gives 3 blocks, the last of them 2 pixels wide.
    reduced = ilTile(0, 0, 0, (S.nx + fx - 1) / fx, (S.ny + fy - 1) / fy, 1);
    kr::TempReference<ilKRTiledImage> out(new ilKRTiledImage(reduced, nullPixelFor(channels)));
    kr::vector<uint8_t> rows(size_t(S.nx) * size_t(fy) * size_t(channels));
    kr::vector<uint8_t> line(size_t(reduced.nx) * size_t(channels));
    for (int by = 0; by < reduced.ny; ++by) {
        const int y0 = S.y + by * fy;
        // The last row of blocks may be cut short by the sample's lower edge. The row buffer is
        // sized for a full block, and just the ny rows read here are summed.
        const int ny = std::min(fy, S.y + S.ny - y0);
        sample->getTile3D(S.x, y0, 0, S.nx, ny, 1, rows.data());
        for (int bx = 0; bx < reduced.nx; ++bx) {
            const int x0 = bx * fx;
            const int nx = std::min(fx, S.nx - x0);
            for (int c = 0; c < channels; ++c) {
                uint32_t sum = 0;
                for (int y = 0; y < ny; ++y)
                    for (int x = 0; x < nx; ++x)
                        sum += rows[(size_t(y) * size_t(S.nx) + size_t(x0 + x)) * size_t(channels) + size_t(c)];
                const uint32_t n = uint32_t(nx) * uint32_t(ny);
                // Adding n / 2 rounds to nearest. The divisor is the count of pixels really
                // summed, so partial blocks at the edge are not darkened.
                line[size_t(bx) * size_t(channels) + size_t(c)] = uint8_t((sum + n / 2) / n);
            }
        }
        out->setTile3D(0, by, 0, reduced.nx, 1, 1, line.data());
    }
    return out;
}

// Tiles that do not meet give a size of 0, not a negative one, so the result can go straight to
// tileHasPixels. The depth is set to 1 whatever the two tiles hold.
ilTile intersection(const ilTile& a, const ilTile& b)
{
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.nx, b.x + b.nx), y1 = std::min(a.y + a.ny, b.y + b.ny);
    return ilTile(x0, y0, 0, std::max(0, x1 - x0), std::max(0, y1 - y0), 1);
}

// The parts of t outside cut: up to four bands, above, below, left, right.
int transformWarpBandsOutside(const ilTile& t, const ilTile& cut, ilTile bands[4])
{
    // The bands do not overlap and together with the cut make up t. For t at 0,0 sized 10x10 and a
    // cut at 3,2 sized 4x5, they are 10x2 above, 10x3 below, 3x5 left and 3x5 right: 80 pixels,
    // plus the 20 of the cut.
    const ilTile in = intersection(t, cut);
    // A cut that misses t leaves t whole as the single band. An empty t gives a count of 0, so the
    // caller has to go by the count and not by the array.
    if (!tileHasPixels(in)) {
        bands[0] = t;
        return tileHasPixels(t) ? 1 : 0;
    }
    const int tx1 = t.x + t.nx, ty1 = t.y + t.ny, ix1 = in.x + in.nx, iy1 = in.y + in.ny;
    const ilTile all[4] = {
        ilTile(t.x, t.y, 0, t.nx, in.y - t.y, 1),
        ilTile(t.x, iy1, 0, t.nx, ty1 - iy1, 1),
        ilTile(t.x, in.y, 0, in.x - t.x, in.ny, 1),
        ilTile(ix1, in.y, 0, tx1 - ix1, in.ny, 1),
    };
    int n = 0;
    for (const ilTile& b : all)
        if (tileHasPixels(b))
            bands[n++] = b;
    return n;
}

// Clears the piece a page at a time, passing by pages that hold nothing but
// the fill already: clearing part of one would make it real for nothing.
void transformWarpClearPiece(Image* output, ilSmartImage* smart, bool byPage, unsigned word,
                             const ilTile& piece)
{
    // Without a fill that can be compared as one packed word, the piece is cleared in one go.
    if (!byPage) {
        output->clearImage(&piece);
        return;
    }
    constexpr int kPage = SmartImgPage::kSize;
    // Rounds down to a page edge, below zero too: -1 gives -kPage, where plain integer division
    // would give 0 and miss the page to the left.
    auto down = [](int v) { return v >= 0 ? v / kPage * kPage : -((-v + kPage - 1) / kPage * kPage); };
    for (int py = down(piece.y); py < piece.y + piece.ny; py += kPage)
        for (int px = down(piece.x); px < piece.x + piece.nx; px += kPage) {
            // A page that is not found is not skipped: it goes on to the clear like one with other
            // content.
            SmartImgPage* page = smart->FindPageFromOrigin(px, py, 0);
            if (page && page->IsSolidFilled(word))
                continue;
            const ilTile part = intersection(piece, ilTile(px, py, 0, kPage, kPage, 1));
            if (tileHasPixels(part))
                output->clearImage(&part);
        }
}

// Clears the damage but for `written`, which the caller then writes whole.
// Pages under it are not cleared and made again; away from it the cleared
// bands end on page edges, so no page is left part cleared that the copy
// does not touch.
void transformWarpClearAround(Image* output, const ilTileManager& damage, const ilTile& written)
{
    if (!tileHasPixels(written)) {
        output->clearImage(&damage);
        return;
    }
    constexpr int kPage = SmartImgPage::kSize;
    auto down = [](int v) { return v >= 0 ? v / kPage * kPage : -((-v + kPage - 1) / kPage * kPage); };
    const int x0 = down(written.x), y0 = down(written.y);
    // Adding kPage - 1 before rounding down rounds the far edge up, so `touched` is the smallest
    // block of whole pages around `written`. An edge that already lies on a page border stays
    // there.
    const int x1 = down(written.x + written.nx + kPage - 1), y1 = down(written.y + written.ny + kPage - 1);
    const ilTile touched(x0, y0, 0, x1 - x0, y1 - y0, 1);
    kr::TempReference<ilWQMImage> pixels = output->getWQMImage(false);
    ilSmartImage* smart = ilSmartImage::As_ilSmartImage(pixels.get());
    const int chans = smart ? smart->getNumChans() : 0;
    // The page test compares a packed word, so it is used just for byte fills with 1 or 4 channels
    // that match the image. Other formats take the plain clear.
    const bool byPage = smart && smart->getFill().type() == ilTypeUChar && smart->getFill().nc() == chans &&
                        (chans == 1 || chans == 4);
    unsigned word = 0;
    if (byPage) {
        uint8_t bytes[4] = {0, 0, 0, 0};
        std::memcpy(bytes, smart->getFill().elems(), size_t(chans));
        // The first channel goes into the lowest byte, so the bytes 1, 2, 3, 4 give 0x04030201. A
        // single channel is the byte itself.
        word = chans == 1
                   ? bytes[0]
                   : bytes[0] | unsigned(bytes[1]) << 8 | unsigned(bytes[2]) << 16 | unsigned(bytes[3]) << 24;
    }
    for (const ilTile& t : damage.getTiles()) {
        ilTile away[4], near[4];
        // Two rounds for each damaged tile: first what lies beyond the touched pages, then the
        // strips inside those pages that the later copy will not cover.
        const int n = transformWarpBandsOutside(t, touched, away);
        for (int i = 0; i < n; ++i)
            transformWarpClearPiece(output, smart, byPage, word, away[i]);
        const int m = transformWarpBandsOutside(intersection(t, touched), written, near);
        for (int i = 0; i < m; ++i)
            transformWarpClearPiece(output, smart, byPage, word, near[i]);
    }
}

bool zeroBytes(const void* p, int n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    for (int i = 0; i < n; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

// The tight bound of the pixels of one 128-pixel tile's data that are not
// transparent black, inside `area` (pixel coordinates of the tile's data);
// empty for none.
template <class T>
ilTile paintedInTile(const T* data, int tileX, int tileY, const ilTile& area)
{
    // The bounds start inside out, with x1 below x0. A tile without a painted pixel leaves them
    // so, and the test at the end turns that into an empty tile.
    int x0 = area.x + area.nx, x1 = area.x - 1, y0 = area.y + area.ny, y1 = area.y - 1;
    for (int y = area.y; y < area.y + area.ny; ++y) {
        // Rows are 128 pixels apart whatever the size of `area`, because the data is that of the
        // whole tile.
        const T* row = data + size_t(y - tileY) * 128;
        int first = area.x;
        while (first < area.x + area.nx && row[first - tileX] == 0)
            ++first;
        if (first == area.x + area.nx)
            continue;
        int last = area.x + area.nx - 1;
        // Needs no lower limit: the row is known to hold a painted pixel at `first`, so the search
        // stops there at the latest.
        while (row[last - tileX] == 0)
            --last;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        y0 = std::min(y0, y);
        y1 = y;
    }
    return x1 < x0 ? ilTile(0, 0, 0, 0, 0, 1) : ilTile(x0, y0, 0, x1 - x0 + 1, y1 - y0 + 1, 1);
}

ilTile boundUnion(const ilTile& a, const ilTile& b)
{
    // An empty tile has to be left out of the minimum, or its origin at 0,0 would stretch the
    // bound to the canvas corner.
    if (!tileHasPixels(a))
        return b;
    if (!tileHasPixels(b))
        return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.nx, b.x + b.nx), y1 = std::max(a.y + a.ny, b.y + b.ny);
    return ilTile(x0, y0, 0, x1 - x0, y1 - y0, 1);
}

// An empty outer tile contains nothing, so paintedBound scans its first candidate tile while
// nothing has been found yet.
bool containsTile(const ilTile& outer, const ilTile& inner)
{
    return tileHasPixels(outer) && inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.nx <= outer.x + outer.nx && inner.y + inner.ny <= outer.y + outer.ny;
}

// The bound of the pixels of `image` inside `within` that are not
// transparent black; empty for none. Tiles that add nothing to the bound
// found so far are not scanned.
ilTile paintedBound(ilKRTiledImage* image, const ilTile& within)
{
    if (!image || image->image().isNull() || !tileHasPixels(within))
        return ilTile(0, 0, 0, 0, 0, 1);
    krTiledImage::Image& tiled = *image->image();
    const int bytes = tiled.numBytesPixel();
    // A background that is not transparent black paints everything the tiles do not store, so the
    // whole of `within` counts and no scan is needed.
    if (!zeroBytes(tiled.defaultColor(), bytes))
        return within;
    const ilTile area = intersection(within, ilTile(tiled.bnds().x, tiled.bnds().y, 0, tiled.bnds().nx,
                                                    tiled.bnds().ny, 1));
    const krTiledImage::TileContainer& tiles = tiled.tileContainer();
    const krTiledImage::Rect& grid = tiles.tileSpcBnds();
    ilTile found(0, 0, 0, 0, 0, 1);
    for (int ty = grid.y; ty < grid.y + grid.ny; ++ty)
        for (int tx = grid.x; tx < grid.x + grid.nx; ++tx) {
            const krTiledImage::TileNode* node = tiles.getTileNode(krTiledImage::Pos(tx, ty));
            // Tiles without data show the default colour, which is known to be transparent black
            // by now.
            if (!node || node->isEmpty())
                continue;
            const ilTile part = intersection(ilTile(tx * 128, ty * 128, 0, 128, 128, 1), area);
            if (!tileHasPixels(part) || containsTile(found, part))
                continue;
            // A solid tile holds a single pixel value, so one look decides for the whole part. The
            // row scan below must not be run on it, since it reads 128 pixels to a row.
            if (node->isSolid()) {
                if (!zeroBytes(node->rawData(), bytes))
                    found = boundUnion(found, part);
                continue;
            }
            // Pixels of 4 bytes or 1 byte are scanned as whole integers. With another size the
            // full part is counted, which may make the bound too large but does not lose painted
            // pixels.
            const ilTile painted =
                bytes == 4 ? paintedInTile(static_cast<const uint32_t*>(node->rawData()), tx * 128, ty * 128, part)
                           : bytes == 1 ? paintedInTile(static_cast<const uint8_t*>(node->rawData()), tx * 128,
                                                        ty * 128, part)
                                        : part;
            found = boundUnion(found, painted);
        }
    return found;
}

// Looked up by name on each call. The result is null when the name is not registered or is not a
// value type, and the reader and writer then leave the stream alone.
const epKernel::ValueType* warpEngineValueType()
{
    const epKernel::Type* t = epKernel::TypeRegistry::get()->getType(names::warpEngineType().asChar());
    return t && t->isValueType() ? static_cast<const epKernel::ValueType*>(t) : nullptr;
}

}  // namespace

// The engine member: its description in the operator's own packet, read
// into a new engine that is handed to the reading setter.
class WarpEngineMemberDesc : public epKernel::MemberDescBase {
public:
    explicit WarpEngineMemberDesc(const epKernel::Type* type)
        : MemberDescBase(krString::CString("m_warpEngine"), type, 0, epKernel::kMemberPersistent)
    {
    }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        auto* op = dynamic_cast<TransformWarpOperator*>(entity);
        const epKernel::ValueType* type = warpEngineValueType();
        if (!writer || !type)
            return;
        // The packet begins with 1 or 0 to tell whether an engine description follows, and
        // readData relies on that order. getWarpEngine() hides an engine marked invalid, so such
        // an engine is written as 0.
        writer->writeInt(op && op->getWarpEngine() ? 1 : 0);
        if (op && op->getWarpEngine())
            type->writeData(writer, op->getWarpEngine());
    }
    // The body stands below because it needs TransformWarpOperatorSchema, which in turn needs this
    // class. The using line that follows keeps the base's other readData overloads visible beside
    // this override.
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override;
    using MemberDescBase::readData;
};

struct TransformWarpOperatorSchema {
    static void add(epKernel::AddIn*)
    {
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, static_cast<epKernel::ESchemaVersion>(2), epKernel::eSchemaWritten, warpTypeRef().get(), true);
        r1->addMember(new WarpEngineMemberDesc(warpEngineValueType()));
    }
    static void take(TransformWarpOperator* op, WarpEngine* engine) { op->_io_setWarpEngine(engine); }
};

void WarpEngineMemberDesc::readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity)
{
    auto* op = dynamic_cast<TransformWarpOperator*>(entity);
    const epKernel::ValueType* type = warpEngineValueType();
    if (!reader || !type)
        return;
    int32_t held = 0;
    // Any value but 1 ends the read with the operator unchanged, so a packet written without an
    // engine does not clear one that is already there.
    if (!reader->readInt(held) || held != 1)
        return;
    // Read into a separate engine, so a description that breaks off halfway leaves the operator's
    // own engine as it was.
    kr::Reference<WarpEngine> engine(new WarpEngine);
    type->readData(reader, engine.get());
    // Only a description that was read is handed over.
    if (op && reader->good() && engine->isDirty())
        TransformWarpOperatorSchema::take(op, engine.get());
}

// ---------------------------------------------------------------- undo state

kr::Reference<epKernel::ITxnState> TransformWarpOperator::TransformWarpOperatorTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new TransformWarpOperatorTxnState());
}

// The state owns an engine of its own to hold the saved contents. It does not share the operator's
// engine, which goes on changing after the save.
TransformWarpOperator::TransformWarpOperatorTxnState::TransformWarpOperatorTxnState() : m_engine(new WarpEngine) {}

TransformWarpOperator::TransformWarpOperatorTxnState::~TransformWarpOperatorTxnState() = default;

bool TransformWarpOperator::TransformWarpOperatorTxnState::cache(void* object, ETxnStateType type)
{
    if (!IllustrationOperatorTxnState::cache(object, type))
        return false;
    auto* op = static_cast<TransformWarpOperator*>(static_cast<epKernel::TransactedObject*>(object));
    // The engine's contents are saved, not the pointer. With no engine there is nothing to copy
    // and the flag alone is recorded.
    if (op->m_warpEngine)
        m_engine->cache(op->m_warpEngine.get());
    m_engineValid = op->m_warpEngineValid;
    return true;
}

bool TransformWarpOperator::TransformWarpOperatorTxnState::restore(void* object, ETxnStateStatus status,
                                                                   ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!IllustrationOperatorTxnState::restore(object, status, type))
        return false;
    auto* op = static_cast<TransformWarpOperator*>(static_cast<epKernel::TransactedObject*>(object));
    // Swapped instead of assigned, so the state then holds the flag that was in force before.
    // Restoring from it once more brings that flag back.
    std::swap(m_engineValid, op->m_warpEngineValid);
    // The saved contents go into the engine the operator holds now, so pointers to that engine
    // remain valid.
    if (op->m_warpEngine)
        m_engine->restore(op->m_warpEngine.get());
    // Comes last, because txnModify damages the input under the sample rectangle and that
    // rectangle comes from the engine just restored.
    op->txnModify();
    return true;
}

// ---------------------------------------------------------------- type

TransformWarpOperator::TransformWarpOperator() { defineTxnStateCreator(&TransformWarpOperatorTxnState::create); }

TransformWarpOperator::TransformWarpOperator(epKernel::IPFContext& context) : LayerProcessingOperator(context)
{
    defineTxnStateCreator(&TransformWarpOperatorTxnState::create);
}

TransformWarpOperator::~TransformWarpOperator() = default;

bool TransformWarpOperator::registerType(epKernel::AddIn* addIn)
{
    // A function static, since its address is handed to the registration and has to stay valid
    // after this call.
    static epKernel::Creator<TransformWarpOperator> creator;
    if (!epDC::dcRegisterEntityType(warpTypeRef(), "epIllustration::TransformWarpOperator", addIn,
                                    "epIllustration::LayerProcessingOperator", &creator))
        return false;
    // The schema is added once the type exists, because it is registered against warpTypeRef(). A
    // failed registration returns before this.
    TransformWarpOperatorSchema::add(addIn);
    return true;
}

const epKernel::EntityType& TransformWarpOperator::type()
{
    // Before registration the parent class's type stands in, so a caller gets a usable reference
    // instead of a null one.
    return warpTypeRef().isNull() ? LayerProcessingOperator::type() : *warpTypeRef();
}

const epKernel::EntityType& TransformWarpOperator::getType() const { return type(); }

TransformWarpOperator* TransformWarpOperator::getAsTransformWarpOperator(epKernel::Entity* entity)
{
    return dynamic_cast<TransformWarpOperator*>(entity);
}

kr::Reference<TransformWarpOperator> TransformWarpOperator::create(epKernel::Group* group, int flags)
{
    // A group that does not accept this type gives a null reference, and callers have to test for
    // it. Without a group the check is skipped.
    if (group && !group->isAllowed(type()))
        return kr::Reference<TransformWarpOperator>();
    return epDC::dcCreateMember<TransformWarpOperator>(group, flags);
}

kr::Reference<epKernel::Entity> TransformWarpOperator::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

// ---------------------------------------------------------------- settings

void TransformWarpOperator::setWarpEngine(WarpEngine* engine)
{
    // Runs before the members change, as the undo state copies the engine and the flag as they
    // stand when it is taken.
    transact(1);
    m_warpEngine = kr::Reference<WarpEngine>(engine);
    m_warpEngineValid = engine != nullptr;
}

// Gives null when the engine is marked invalid, even if one is still held. The code below that
// reads m_warpEngine directly does not make that distinction.
WarpEngine* TransformWarpOperator::getWarpEngine() const
{
    return m_warpEngineValid ? m_warpEngine.get() : nullptr;
}

// Announces a change of geometry. Whoever alters the engine from outside has to call it, since the
// engine's own setters are called without the operator taking part.
void TransformWarpOperator::warpEngineIsDirty() { modified(Entity::eTransform, nullptr); }

void TransformWarpOperator::setResampleQuality(EResampleFilterType quality)
{
    m_resampleQuality = quality;
    modified(Entity::eAppearance, nullptr);
}

// Stores the sizes without announcing a change, unlike setResampleQuality. They take effect at the
// next evaluation, through renderFilter.
void TransformWarpOperator::setLanczosFilterSize(int width, int height)
{
    m_lanczosFilterWidth = width;
    m_lanczosFilterHeight = height;
}

void TransformWarpOperator::getLanczosFilterSize(int& width, int& height) const
{
    width = m_lanczosFilterWidth;
    height = m_lanczosFilterHeight;
}

void TransformWarpOperator::setBoxShrink(int factorX, int factorY)
{
    // Held at 1 or more, because the factors are later used as divisors in boxShrunk and
    // contentWindow.
    m_boxShrinkX = std::max(1, factorX);
    m_boxShrinkY = std::max(1, factorY);
}

void TransformWarpOperator::getBoxShrink(int& factorX, int& factorY) const
{
    factorX = m_boxShrinkX;
    factorY = m_boxShrinkY;
}

bool TransformWarpOperator::getBiasUVFromXY(const krLinear::Point2& p, float& u, float& v) const
{
    // Without an engine the result is false and u and v are left as the caller passed them.
    return m_warpEngine && m_warpEngine->getUVFromPoint(p, u, v, true);
}

Image* TransformWarpOperator::getInputMaskImage() const
{
    return Image::getAsImage(
        const_cast<TransformWarpOperator*>(this)->getPredecessorByRoleName(names::roleWarpMaskInput()));
}

Image* TransformWarpOperator::getInputFrisketMaskImage() const
{
    return Image::getAsImage(
        const_cast<TransformWarpOperator*>(this)->getPredecessorByRoleName(names::roleWarpMaskFrisketInput()));
}

Image* TransformWarpOperator::getOutputMaskImage() const
{
    return Image::getAsImage(
        const_cast<TransformWarpOperator*>(this)->getSuccessorByRoleName(names::roleWarpMaskOutput()));
}

// ---------------------------------------------------------------- samples

int TransformWarpOperator::getNumOfChannel() const
{
    // With no input the count is 4, which makes the empty sample a colour image. Otherwise the
    // pixels' own count is preferred to the image's record.
    Image* input = getInputImage();
    if (!input)
        return 4;
    kr::TempReference<ilWQMImage> in = input->getWQMImage(false);
    return in.isNull() ? input->getNumChannel() : in->getNumChans();
}

ilTile TransformWarpOperator::sampleTile() const
{
    // The engine's sample rectangle as whole pixels, in canvas coordinates. Without an engine it
    // is empty, and the callers take that as nothing to do.
    return m_warpEngine ? m_warpEngine->getSampleRect().GetBoundsTile() : ilTile(0, 0, 0, 0, 0, 1);
}

// Takes the sample afresh. The order matters: the input is copied first, then the masks split that
// copy into a cutout and an underlayer, and the rigid pieces are cut from the cutout last.
void TransformWarpOperator::init()
{
    transact(1);
    const ilTile tile = sampleTile();
    // A new image every time, because updateSampleImage keeps an existing one of the right channel
    // count and returns at once for an empty tile.
    m_sampleImage = new ilKRTiledImage(tile, nullPixelFor(getNumOfChannel()));
    sampleChanged();
    updateSampleImage(tile);
    m_sampleUnderlayerImage = nullptr;
    m_sampleMaskImage = nullptr;
    updateSampleUnderlayerFromMaskImage(tile);
    takeRigidPiecesOut(tile);
    m_sampleValid = true;
}

void TransformWarpOperator::takeRigidPiecesOut(const ilTile& tile)
{
    m_rigidPixels.clear();
    m_rigidPlaced.clear();
    // Pieces are cut by alpha, which is read from the top byte of a 4-channel pixel, so other
    // formats are left alone.
    if (m_rigidPieces.empty() || m_sampleImage.isNull() || !tileHasPixels(tile) || getNumOfChannel() != 4)
        return;
    kr::TempReference<ilSmartImage> cut(new ilSmartImage(NullMaskPixel));
    bool any = false;
    for (const RigidPiece& piece : m_rigidPieces) {
        kr::TempReference<ilWQMImage> own = piece.pixels ? piece.pixels->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        ilSmartImage* smart = ilSmartImage::As_ilSmartImage(own.get());
        // Kept whole (a piece that stays is drawn whole); only its share of
        // the sample is cut.
        const ilTile whole = smart ? smart->getBounds() : ilTile(0, 0, 0, 0, 0, 1);
        const ilTile b = intersection(whole, tile);
        if (!smart || !tileHasPixels(whole)) {
            // An entry without pixels is still added, because placeRigidPieces matches
            // m_rigidPixels to m_rigidPieces by index.
            m_rigidPixels.emplace_back(kr::TempReference<ilKRTiledImage>(), whole);
            continue;
        }
        m_rigidPixels.emplace_back(kr::TempReference<ilKRTiledImage>(new ilKRTiledImage(own.get(), whole)), whole);
        for (int y = b.y; y < b.y + b.ny; ++y)
            for (int x = b.x; x < b.x + b.nx; ++x) {
                const unsigned alpha = smart->GetPixel(x, y) >> 24;
                // Where pieces overlap, the largest alpha wins: 100 and 180 cut 180, not their
                // sum.
                if (alpha > cut->GetPixel(x, y))
                    cut->SetPixelExp(x, y, alpha);
            }
        any = tileHasPixels(b) || any;
    }
    // Done before the early return, so that a piece lying wholly outside the sample is still
    // placed and drawn although there is nothing to cut for it.
    placeRigidPieces();
    if (!any)
        return;
    // What stays in the sample is the rest: the pieces' share of each pixel goes.
    kr::TempReference<ilKRTiledImage> mask(new ilKRTiledImage(cut.get(), tile));
    const ilPixel& empty = nullPixelFor(4);
    kr::TempReference<ilKRTiledImage> pieces(new ilKRTiledImage(tile, empty));
    kr::TempReference<ilKRTiledImage> rest(new ilKRTiledImage(tile, empty));
    // The third image receives what the mask selects and the fourth the rest. The selected part is
    // dropped, as the pieces are drawn from their own pixels.
    epImageUtility::cutImageWithSelection(m_sampleImage->image().get(), mask->image().get(), pieces->image().get(),
                                          rest->image().get());
    m_sampleImage = rest;
    sampleChanged();
}

void TransformWarpOperator::placeRigidPieces()
{
    m_rigidPlaced.clear();
    for (size_t i = 0; i < m_rigidPixels.size() && i < m_rigidPieces.size(); ++i) {
        const auto& [pixels, whole] = m_rigidPixels[i];
        ilTile at(0, 0, 0, 0, 0, 1);
        kr::TempReference<ilSmartImage> drawn;
        // The piece draws itself for the current engine and reports its place in `at`. If it gives
        // nothing back, its untouched pixels are used at their own bounds.
        if (!pixels.isNull() && m_warpEngine && m_rigidPieces[i].draw)
            drawn = m_rigidPieces[i].draw(*m_warpEngine, at);
        if (!drawn.isNull())
            m_rigidPlaced.emplace_back(kr::TempReference<ilImage>(drawn.get()), at);
        else if (!pixels.isNull())
            m_rigidPlaced.emplace_back(kr::TempReference<ilImage>(pixels.get()), whole);
    }
}

ilTile TransformWarpOperator::rigidBound() const
{
    ilTile all(0, 0, 0, 0, 0, 1);
    for (const auto& placed : m_rigidPlaced)
        if (tileHasPixels(placed.second))
            all = boundUnion(all, placed.second);
    return all;
}

void TransformWarpOperator::drawRigidPieces(ilKRTiledImage* target, const ilTile& D)
{
    if (!target)
        return;
    kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(target), 1));
    painter->blend_func(BlendFactor(1), BlendFactor(7));
    for (const auto& [pixels, at] : m_rigidPlaced) {
        // A piece keeps its canvas position, so source and target coordinates are the same and
        // just the part inside D is copied.
        const ilTile to = intersection(at, D);
        if (!pixels.isNull() && tileHasPixels(to))
            painter->rect_copy(to.x, to.y, to.nx, to.ny, pixels, to.x, to.y, nullptr, 1.0f, 1.0f);
    }
}

// Drops the sample and the remembered bound, so that nothing of the former engine is drawn or
// damaged. The engine itself stays.
void TransformWarpOperator::reset()
{
    m_boundTiles.reset();
    m_sampleImage = nullptr;
    m_sampleUnderlayerImage = nullptr;
    m_sampleMaskImage = nullptr;
    m_sampleValid = false;
    sampleChanged();
}

void TransformWarpOperator::updateSampleImage(const ilTile& tile)
{
    if (!tileHasPixels(tile))
        return;
    sampleChanged();
    const int channels = getNumOfChannel();
    // The image is kept when its channel count still fits, so a refresh of a small tile leaves the
    // other sample pixels in place.
    if (m_sampleImage.isNull() || m_sampleImage->getNumChans() != channels)
        m_sampleImage = new ilKRTiledImage(tile, nullPixelFor(channels));
    Image* input = getInputImage();
    if (!input)
        return;
    kr::TempReference<ilWQMImage> in = input->getWQMImage(false);
    if (in.isNull())
        return;
    // Source and target positions are equal: the sample is addressed in canvas coordinates, like
    // the input.
    m_sampleImage->copyTile3D(tile.x, tile.y, 0, tile.nx, tile.ny, 1, in.get(), tile.x, tile.y, 0);
    m_sampleImage->setSize(ilSize(tile.x + tile.nx, tile.y + tile.ny, 1, channels));
}

void TransformWarpOperator::updateSampleUnderlayerFromMaskImage(const ilTile& tile)
{
    m_sampleUnderlayerImage = nullptr;
    m_sampleMaskImage = nullptr;
    sampleChanged();
    Image* selection = getInputMaskImage();
    Image* frisket = getInputFrisketMaskImage();
    // The operator's own mask counts just when no selection image is wired. A frisket is combined
    // with whichever of the two is in use.
    const bool own = !selection && !m_ownMaskImage.isNull();
    // Both results are already null here, so leaving early means that the whole sample is warped
    // and nothing stays behind.
    if ((!selection && !frisket && !own) || m_freezeOutputImage || !tileHasPixels(tile) || m_sampleImage.isNull())
        return;
    if (selection) {
        kr::TempReference<ilWQMImage> mask = selection->getWQMImage(false);
        if (mask.isNull())
            return;
        m_sampleMaskImage = new ilKRTiledImage(mask.get(), tile);
    } else if (own) {
        m_sampleMaskImage = new ilKRTiledImage(m_ownMaskImage.get(), tile);
    }
    if (frisket) {
        kr::TempReference<ilWQMImage> mask = frisket->getWQMImage(false);
        if (mask.isNull())
            return;
        kr::TempReference<ilKRTiledImage> f(new ilKRTiledImage(mask.get(), tile));
        kr::TempReference<ilKRTiledImage> inverse(new ilKRTiledImage(tile, NullMaskPixel));
        // A frisket protects, a selection chooses, so the frisket is inverted before the two are
        // multiplied. Where the selection is 255 and the frisket 255, the inverse is 0 and so is
        // the product: the pixel stays in the underlayer.
        epImageUtility::invertMaskImage(f->image().get(), inverse->image().get());
        if (m_sampleMaskImage.isNull())
            m_sampleMaskImage = inverse;
        else
            epImageUtility::multiplyMaskImage(m_sampleMaskImage->image().get(), inverse->image().get(),
                                              m_sampleMaskImage->image().get());
    }
    const ilPixel& empty = nullPixelFor(getNumOfChannel());
    m_sampleUnderlayerImage = new ilKRTiledImage(tile, empty);
    // The cut reads the source while it writes the cutout: they must differ.
    kr::TempReference<ilKRTiledImage> cutout(new ilKRTiledImage(tile, empty));
    // The selected part goes to the cutout, which becomes the sample to be warped. The remainder
    // goes to the underlayer, which is put back unmoved.
    epImageUtility::cutImageWithSelection(m_sampleImage->image().get(), m_sampleMaskImage->image().get(),
                                          cutout->image().get(), m_sampleUnderlayerImage->image().get());
    m_sampleImage = cutout;
}

// The way in for a read from storage: unlike setWarpEngine it opens no transaction. The flag set
// at the end makes the first evaluation call init().
void TransformWarpOperator::_io_setWarpEngine(WarpEngine* engine)
{
    m_warpEngine = kr::Reference<WarpEngine>(engine);
    if (engine)
        m_warpEngineValid = true;
    // Read before its input: the first evaluation takes the sample.
    reset();
    m_sampleFromRead = true;
}

// The part of the sample that holds paint, found by one scan and kept while m_contentValid is set.
// The mask counts as well, because it is warped through the same bound into the mask output.
ilTile TransformWarpOperator::contentTile()
{
    if (!m_contentValid) {
        const ilTile S = sampleTile();
        m_content = boundUnion(paintedBound(m_sampleImage.get(), S), paintedBound(m_sampleMaskImage.get(), S));
        m_contentValid = true;
    }
    return m_content;
}

namespace {

// One side: taps a serve a rate of about 5 / (a + 1) of what they read. A
// whole box factor takes the shrink down to about a half, which the window
// then filters with some nine taps instead of up to 64.
void areaPreShrink(int& taps, int& box)
{
    // With 63 taps the factor is 64 / 10 = 6, so the box grows sixfold and 64 / 6 - 1 = 9 taps
    // remain. With 18 taps the factor is 1 and nothing changes; 19 is the first count to shrink,
    // to 9 taps and a doubled box.
    const int factor = (taps + 1) / 10;
    if (factor < 2)
        return;
    box *= factor;
    taps = std::max(4, (taps + 1) / factor - 1);
}

}  // namespace

// The sizes really used for drawing, derived from the stored ones. contentWindow, wholePixelCopy
// and drawSample all ask here, so the bound and the drawing agree on how far the filter reaches.
void TransformWarpOperator::renderFilter(int& tapsX, int& tapsY, int& boxX, int& boxY) const
{
    tapsX = m_lanczosFilterWidth;
    tapsY = m_lanczosFilterHeight;
    boxX = m_boxShrinkX;
    boxY = m_boxShrinkY;
    if (m_resampleQuality != eLanczosFilter)
        return;
    areaPreShrink(tapsX, boxX);
    areaPreShrink(tapsY, boxY);
}

bool TransformWarpOperator::filterInterpolates() const
{
    // Tells whether the filter returns a texel unchanged when it is sampled exactly at its centre.
    // wholePixelCopy depends on this to replace drawing by copying.
    switch (m_resampleQuality) {
    case eNearestFilter:
    case eBilinearFilter:
    case eBicubicFilter:
        return true;
    case eLanczosFilter: {
        // Up to five taps the kernel is not stretched: it is zero on every
        // other texel.
        int tx = 0, ty = 0, bx = 0, by = 0;
        renderFilter(tx, ty, bx, by);
        // A box above 1 has already averaged neighbours together, so no single texel comes back
        // unchanged.
        return tx <= 5 && ty <= 5 && bx == 1 && by == 1;
    }
    default:
        return false;
    }
}

// The content's bound, widened by the filter's reach, in the sample's normalised coordinates.
// renderBound uses it to find the pixels that can receive paint, and the shaders get it as their
// texture window.
TextureWindow TransformWarpOperator::contentWindow(const ilTile& content) const
{
    // The filter's reach in texels of the sample it reads, then in pixels.
    int tapsX = 0, tapsY = 0, boxX = 1, boxY = 1;
    renderFilter(tapsX, tapsY, boxX, boxY);
    int reachX = 3, reachY = 3;
    if (m_resampleQuality == eLanczosFilter) {
        reachX = tapsX / 2 + 2;
        reachY = tapsY / 2 + 2;
    }
    // One more texel of margin, then scaled from reduced texels to sample pixels. Lanczos with 5
    // taps and no box gives 5 / 2 + 2 = 4, plus 1, so 5 pixels.
    reachX = (reachX + 1) * boxX;
    reachY = (reachY + 1) * boxY;
    const ilTile S = sampleTile();
    // With a box shrink the normalised coordinates span whole blocks.
    const double w = double((S.nx + boxX - 1) / boxX) * boxX;
    const double h = double((S.ny + boxY - 1) / boxY) * boxY;
    TextureWindow window;
    window.s0 = (content.x - reachX - S.x) / w;
    window.s1 = (content.x + content.nx + reachX - S.x) / w;
    window.t0 = (content.y - reachY - S.y) / h;
    window.t1 = (content.y + content.ny + reachY - S.y) / h;
    // A filter that repeats the sample's edge outward reads content within
    // reach of an edge all the way out.
    if (repeatsEdge()) {
        const double far = 1e30;
        // Content that the filter can reach from this side is smeared outward without limit by the
        // repeated edge, so the window must be open there. Otherwise pixels that show it would be
        // left out.
        if (content.x - reachX <= S.x)
            window.s0 = -far;
        if (content.x + content.nx + reachX >= S.x + S.nx)
            window.s1 = far;
        if (content.y - reachY <= S.y)
            window.t0 = -far;
        if (content.y + content.ny + reachY >= S.y + S.ny)
            window.t1 = far;
    }
    return window;
}

bool TransformWarpOperator::repeatsEdge() const
{
    return m_resampleQuality == eLanczosFilter || m_resampleQuality == eBicubicFilter;
}

ilTile TransformWarpOperator::renderBound(const ilTile& content) const
{
    const ilTile D = m_warpEngine ? m_warpEngine->getBoundTile() : ilTile(0, 0, 0, 0, 0, 1);
    // With no content the bound is empty, for the solid filter too.
    if (!tileHasPixels(D) || !tileHasPixels(content))
        return ilTile(0, 0, 0, 0, 0, 1);
    // A solid colour paints every covered pixel whatever the sample holds.
    if (m_resampleQuality == eSolidFilter)
        return D;
    // Cut to the engine's own bound, since the widened window can reach past the warped sample.
    return intersection(m_warpEngine->getWarpedBound(contentWindow(content)), D);
}

// ---------------------------------------------------------------- evaluation

bool TransformWarpOperator::wholePixelCopy(int& shiftX, int& shiftY) const
{
    int tapsX = 0, tapsY = 0, boxX = 1, boxY = 1;
    renderFilter(tapsX, tapsY, boxX, boxY);
    shiftX = shiftY = 0;
    // The engine is asked last, once the filter is known to allow a copy. On other paths the
    // shifts stay 0, and callers use them just when the result is true.
    return boxX == 1 && boxY == 1 && filterInterpolates() && m_warpEngine &&
           m_warpEngine->getWholePixelShift(sampleTile(), shiftX, shiftY);
}

// Draws one sample through the grid into `target`, over D in canvas coordinates. It serves colour
// and mask alike, so both are shifted or filtered in the same way. The engine is used without a
// test at the end, so callers make sure there is one.
void TransformWarpOperator::drawSample(ilKRTiledImage* sample, ilKRTiledImage* target, const ilTile& D)
{
    const ilTile S = sampleTile();
    // A whole-pixel move through a filter that gives back the texel it sits
    // on is a copy of the sample.
    int shiftX = 0, shiftY = 0;
    if (wholePixelCopy(shiftX, shiftY)) {
        // D is moved back by the shift to find its source: with a shift of 10, a D that starts at
        // 110 reads from 100. Parts outside the sample are cut off and keep the target's
        // background.
        const ilTile read = intersection(ilTile(D.x - shiftX, D.y - shiftY, 0, D.nx, D.ny, 1), S);
        if (tileHasPixels(read))
            target->copyTile3D(read.x + shiftX, read.y + shiftY, 0, read.nx, read.ny, 1, sample, read.x, read.y, 0);
        return;
    }
    // The Lanczos and bicubic taps reach past the sample's edge even on a
    // whole-pixel move; reading transparent black there darkens the rim, so
    // they see the edge repeated (the shader draws nothing beyond the warped
    // sample).
    const ResampleFilter::EWrapMode wrap = repeatsEdge() ? ResampleFilter::eRepeatEdge : ResampleFilter::eClampToEdge;
    kr::Reference<ResampleFilter> filter = createResampleFilter(m_resampleQuality, wrap);
    if (!filter)
        return;
    int tapsX = 0, tapsY = 0, boxX = 1, boxY = 1;
    renderFilter(tapsX, tapsY, boxX, boxY);
    filter->setFilterSize(tapsX, tapsY);
    // A shrink stronger than the filter's taps reach reads a box-averaged
    // sample; the grid's normalised UVs cover it as they cover the sample.
    kr::TempReference<ilKRTiledImage> source(sample);
    ilTile sourceTile = S;
    if (boxX > 1 || boxY > 1)
        source = boxShrunk(sample, S, boxX, boxY, sourceTile);
    kr::Reference<PolygonShader> shader(new PolygonShader);
    if (!shader->init(kr::TempReference<ilImage>(source.get()), sourceTile, kr::TempReference<ilImage>(target), D))
        return;
    shader->beginDraw(0, 0, true, filter);
    // The window lets the shader pass over what reads no paint. The solid filter paints regardless
    // of the sample, so it must not be limited this way.
    if (m_resampleQuality != eSolidFilter)
        shader->setTextureWindow(contentWindow(contentTile()));
    m_warpEngine->doWarp(shader.get());
    shader->endDraw();
}

// Decides what has to be drawn again and marks it as damage on the output. Drawing is left to
// compute().
void TransformWarpOperator::computeTile(Image* input, Image* output)
{
    WarpEngine* engine = getWarpEngine();
    if (!engine)
        return;
    // Brings the engine up to date first, as the bounds and the piece positions below are read
    // from it.
    engine->update();
    if (!m_rigidPixels.empty())
        placeRigidPieces();
    if (!input && !output)
        return;
    ilTileManager viewable, expanded;
    if (input) {
        viewable = convertCoordinates(input->getViewableDamageTile(), eInputImageSpace, eOutputImageSpace, 1.0, 1.0);
        expanded = convertCoordinates(input->getExpandedDamageTile(), eInputImageSpace, eOutputImageSpace, 1.0, 1.0);
    }
    // Only where this layer's own pixels land: the engine's bound spans every
    // layer it moves. Pixels the input changed are refreshed first, so they
    // count too.
    ilTile content = contentTile();
    // During a drag the sample is not refreshed, so input changes are left out.
    // compute_warpSampleImage makes the same distinction.
    if (input && !engine->isInInteraction()) {
        ilTile changed = input->getViewableDamageTile().getUnionTile();
        if (tileHasPixels(changed)) {
            // The refresh grows the damage by up to 20 pixels.
            changed = ilTile(changed.x - 20, changed.y - 20, 0, changed.nx + 40, changed.ny + 40, 1);
            content = boundUnion(content, intersection(changed, sampleTile()));
        }
    }
    ilTile bound;
    convertCoordinates(boundUnion(renderBound(content), rigidBound()), bound, eCanvasSpace, eOutputImageSpace, 1.0,
                       1.0);
    if (m_held) {
        if (!tileHasPixels(m_piece)) {
            // The warp moved: everything the content covered and covers is
            // owed again.
            if (!engine->isBoundRectTooLarge()) {
                // One rectangle takes in the old bound, the new bound and what was owed before, so
                // the list stays at a single entry however long the drag lasts.
                ilTile all = boundUnion(m_boundTiles.getUnionTile(), bound);
                m_boundTiles.setTile(bound);
                for (const ilTile& t : m_owed)
                    all = boundUnion(all, t);
                m_owed.clear();
                if (tileHasPixels(all))
                    m_owed.push_back(all);
            }
            return;
        }
        // With a piece set, each owed tile is split: the part inside the piece becomes damage now,
        // and the bands around it stay owed for later pieces.
        ilTileManager now;
        std::vector<ilTile> rest;
        for (const ilTile& t : m_owed) {
            const ilTile in = intersection(t, m_piece);
            if (tileHasPixels(in))
                now.appendTile(in);
            ilTile bands[4];
            const int n = transformWarpBandsOutside(t, m_piece, bands);
            rest.insert(rest.end(), bands, bands + n);
        }
        m_owed.swap(rest);
        if (output && !now.isEmpty())
            output->addDamageTile(now, now);
        return;
    }
    if (!engine->isBoundRectTooLarge()) {
        // The former bound is needed as well as the new one: pixels that the warp has left must be
        // cleared, or its old position would stay visible.
        const ilTile previous = m_boundTiles.getUnionTile();
        m_boundTiles.setTile(bound);
        for (ilTileManager* list : {&viewable, &expanded}) {
            if (tileHasPixels(previous))
                list->appendTile(previous);
            list->appendTile(bound);
        }
        if (output)
            output->addDamageTile(viewable, expanded);
        if (Image* maskOut = getOutputMaskImage(); maskOut && !m_sampleMaskImage.isNull())
            maskOut->addDamageTile(viewable, expanded);
    } else if (m_boundTiles.isEmpty()) {
        m_boundTiles.setTile(bound);
    }
}

void TransformWarpOperator::compute(Image* input, Image* output)
{
    if (!m_warpEngine)
        return;
    if (!input && !output) {
        outputComputed.emit();
        return;
    }
    if (m_warpEngine->isBoundRectTooLarge())
        return;
    // While held and without a piece nothing is drawn, but the signal still goes out. computeTile
    // has already noted the area as owed.
    if (m_held && !tileHasPixels(m_piece)) {
        outputComputed.emit();
        return;
    }
    // Frozen, the operator passes the input's pixels through unwarped, and just where the output
    // is damaged.
    if (m_freezeOutputImage) {
        kr::TempReference<ilWQMImage> in = input ? input->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        kr::TempReference<ilWQMImage> out = output ? output->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        if (!in.isNull() && !out.isNull()) {
            kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(out.get()), 1));
            painter->blend_func(BlendFactor(1), BlendFactor(0));
            for (const ilTile& t : output->getViewableDamageTile().getTiles())
                painter->rect_copy(t.x, t.y, t.nx, t.ny, kr::TempReference<ilImage>(in.get()), t.x, t.y, nullptr,
                                   1.0f, 1.0f);
        }
    } else if (input && output) {
        compute_warpSampleImage(input, output);
    }
    outputComputed.emit();
}

void TransformWarpOperator::compute_warpSampleImage(Image* input, Image* output)
{
    const ilTile S = sampleTile();
    // The first evaluation after a read, when the input is wired at last. The flag is cleared
    // before init(), so this happens once.
    if (m_sampleFromRead && tileHasPixels(S) && m_sampleImage.isNull()) {
        m_sampleFromRead = false;
        init();
    }
    if (!tileHasPixels(S) || m_sampleImage.isNull())
        return;
    // While the user drags, the sample stays as it was taken. Otherwise the damaged part of the
    // input is copied into it again before drawing.
    if (!m_warpEngine->isInInteraction()) {
        ilTile u = input->getViewableDamageTile().getUnionTile();
        if (tileHasPixels(u)) {
            expandDamagedTile(u, u, 1.0f);
            updateSampleImage(intersection(u, S));
            // The refreshed pixels are split again by the selection, and
            // the rigid pieces taken out again.
            if (!m_sampleMaskImage.isNull())
                updateSampleUnderlayerFromMaskImage(S);
            if (!m_rigidPieces.empty())
                takeRigidPiecesOut(S);
        }
    }
    // A box pressed to nothing draws nothing: what it covered is cleared.
    const ilTile whole = m_warpEngine->getBoundTile();
    const bool none = whole.nx <= 0 || whole.ny <= 0;
    // Only this layer's own pixels are drawn: the engine's bound spans every
    // layer it moves, and the rest of it stays transparent.
    // Held, a piece of whole pages alone: each page's triangles are filled
    // as in a whole evaluation.
    // A rigid piece is drawn wherever it lands, within the warp's frame or not.
    const ilTile warped = none ? ilTile(0, 0, 0, 0, 0, 1) : renderBound(contentTile());
    // Rigid pieces are left out of the held case because canHoldFullResolution refuses an operator
    // that has any.
    const ilTile D = m_held ? intersection(warped, m_piece) : boundUnion(warped, rigidBound());
    const bool drawn = tileHasPixels(D);
    const int channels = getNumOfChannel();
    int shiftX = 0, shiftY = 0;
    const bool copied = drawn && wholePixelCopy(shiftX, shiftY);
    // Draws `sample` (over S) into `target` (over D) as the grid shows it.
    auto render = [&](const kr::TempReference<ilKRTiledImage>& sample, const kr::TempReference<ilKRTiledImage>& target) {
        if (drawn && tileHasPixels(warped))
            drawSample(sample.get(), target.get(), D);
    };
    // A copy with nothing left behind goes straight into the output.
    const bool direct = copied && m_sampleUnderlayerImage.isNull() && m_rigidPixels.empty();
    // When nothing is drawn here, or the copy goes straight to the output, one pixel stands in for
    // a full buffer.
    kr::TempReference<ilKRTiledImage> W(new ilKRTiledImage(drawn && !direct ? D : ilTile(0, 0, 0, 1, 1, 1),
                                                           nullPixelFor(channels)));
    if (!direct)
        render(m_sampleImage, W);
    if (!direct && drawn && !m_rigidPixels.empty())
        drawRigidPieces(W.get(), D);

    kr::TempReference<ilWQMImage> in = input->getWQMImage(false);
    kr::TempReference<ilWQMImage> out = output->getWQMImage(false);
    if (out.isNull())
        return;
    // Held, the damage of the pieces drawn before stays for the page to
    // take: only this piece is drawn again.
    ilTileManager pieceDamage;
    if (m_held)
        for (const ilTile& t : output->getViewableDamageTile().getTiles())
            if (const ilTile in = intersection(t, m_piece); tileHasPixels(in))
                pieceDamage.appendTile(in);
    const ilTileManager& damage = m_held ? pieceDamage : output->getViewableDamageTile();
    if (m_sampleUnderlayerImage.isNull()) {
        // W holds canvas pixels; the output's pixel data starts at the
        // output rectangle. Without one (never set, or the empty default) it
        // is the canvas itself.
        const IntRect& R = getOutputImageRect();
        const bool clipped = R.isSet() && R.width > 0 && R.height > 0;
        const ilTile rect = clipped ? ilTile(R.x, R.y, 0, R.width, R.height, 1) : D;
        const int ox = clipped ? R.x : 0, oy = clipped ? R.y : 0;
        const ilTile I = intersection(D, rect);
        if (drawn && direct) {
            // D lies in the damage: only the moved pixels are written, and
            // the rest of the damage is cleared.
            const ilTile from = intersection(ilTile(I.x - shiftX, I.y - shiftY, 0, I.nx, I.ny, 1), S);
            const ilTile to(from.x + shiftX - ox, from.y + shiftY - oy, 0, from.nx, from.ny, 1);
            transformWarpClearAround(output, damage, tileHasPixels(from) ? to : ilTile(0, 0, 0, 0, 0, 1));
            if (tileHasPixels(from))
                out->copyTile3D(to.x, to.y, 0, to.nx, to.ny, 1, m_sampleImage.get(), from.x, from.y, 0);
        } else if (drawn && I.nx > 0 && I.ny > 0) {
            const ilTile to(I.x - ox, I.y - oy, 0, I.nx, I.ny, 1);
            transformWarpClearAround(output, damage, to);
            out->copyTile3D(to.x, to.y, 0, to.nx, to.ny, 1, W.get(), I.x, I.y, 0);
        } else {
            output->clearImage(&damage);
        }
    } else {
        // With something left behind, the layers go down in order: the input over the damage, the
        // unselected remainder over the sample's place, and the warped cutout on top. Another
        // order would cover the warped pixels.
        if (!in.isNull())
            for (ilTile t : damage.getTiles()) {
                expandDamagedTile(t, t, 1.0f);
                output->copyImageFrom(in, t, t.x, t.y);
            }
        output->copyImageFrom(kr::TempReference<ilWQMImage>(m_sampleUnderlayerImage.get()), S, S.x, S.y);
        if (drawn) {
            kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(out.get()), 1));
            painter->blend_func(BlendFactor(1), BlendFactor(7));
            painter->rect_copy(D.x, D.y, D.nx, D.ny, kr::TempReference<ilImage>(W.get()), D.x, D.y, nullptr, 1.0f,
                               1.0f);
        }
    }
    Image* maskOut = getOutputMaskImage();
    if (!m_sampleMaskImage.isNull() && maskOut) {
        kr::TempReference<ilKRTiledImage> M(new ilKRTiledImage(drawn ? D : ilTile(0, 0, 0, 1, 1, 1), NullMaskPixel));
        // The mask goes through the same drawing as the colours, so the output mask lines up with
        // the moved pixels.
        render(m_sampleMaskImage, M);
        maskOut->clearImage(&damage);
        if (drawn)
            maskOut->copyImageFrom(kr::TempReference<ilWQMImage>(M.get()), D, D.x, D.y);
    }
}

// ---------------------------------------------------------------- drags shown at the view's level

bool TransformWarpOperator::canHoldFullResolution() const
{
    // The level drawing handles a plain 4-channel sample alone, so masks, rigid pieces, a frozen
    // output or a sample still to be taken rule it out.
    if (getInputMaskImage() || getInputFrisketMaskImage() || !m_ownMaskImage.isNull() || !m_rigidPieces.empty() ||
        !m_sampleUnderlayerImage.isNull() || !m_sampleMaskImage.isNull() || m_freezeOutputImage ||
        m_sampleImage.isNull() || m_sampleFromRead || getNumOfChannel() != 4 || !getOutputImage())
        return false;
    const IntRect& R = getOutputImageRect();
    // renderLevel writes at canvas positions, which match the output's own just when its rectangle
    // starts at 0,0.
    return !R.isSet() || (R.x == 0 && R.y == 0);
}

void TransformWarpOperator::holdFullResolution(bool hold)
{
    // Repeating the same state does nothing, so a second hold does not empty the list of what is
    // owed.
    if (hold == m_held)
        return;
    m_held = hold;
    m_piece = ilTile(0, 0, 0, 0, 0, 1);
    if (hold) {
        m_owed.clear();
        return;
    }
    // The reduced sample is kept for the length of one hold, so the next drag builds it from
    // current pixels.
    m_levelSample = nullptr;
    ilTileManager owed;
    for (const ilTile& t : m_owed)
        if (tileHasPixels(t))
            owed.appendTile(t);
    m_owed.clear();
    // What was put off during the hold becomes ordinary damage. m_held is already false, so the
    // evaluation that follows draws it without piece limits.
    if (Image* output = getOutputImage(); output && !owed.isEmpty())
        output->addDamageTile(owed, owed);
    modified(Entity::eTransform, nullptr);
}

// Draws the warp into a level reduced by 2 to the power k. False means that it could not be drawn;
// true with nothing written means that no part of the warp falls inside `area`.
bool TransformWarpOperator::renderLevel(ilSmartImage* level, int k, const ilTile& area, ilSmartImage* out,
                                        bool /*magnified*/)
{
    WarpEngine* engine = getWarpEngine();
    // With k at most 30 the shift 1 << k still fits in an int.
    if (!engine || !level || !out || k < 1 || k > 30 || m_sampleImage.isNull())
        return false;
    engine->update();
    if (engine->isBoundRectTooLarge())
        return false;
    const ilTile S = sampleTile();
    const ilTile content = contentTile();
    const ilTile D = renderBound(content);
    const ilTile L = intersection(ReducedLevels::reducedArea(D, k), area);
    if (!tileHasPixels(L) || !tileHasPixels(S))
        return true;
    // A small footprint is drawn at full resolution and averaged down: the
    // level's pixel centres alone miss what the warp squeezes under a level
    // pixel (a layer turned and pressed to a sliver shows by halves).
    if (int64_t(D.nx) * int64_t(D.ny) <= kExactLevelPixels)
        return renderLevelExactly(k, L, out);
    const ilTile SL = ReducedLevels::reducedArea(S, k);
    // The reduced sample is rebuilt when the level changes, not for each frame of the drag.
    if (m_levelSample.isNull() || m_levelSampleOf != k) {
        m_levelSample = new ilKRTiledImage(level, SL);
        m_levelSampleOf = k;
    }
    // A glance at the drag: four texels, whatever the drag's own filter. A
    // level pixel is several page pixels, so the nearest texel would hold
    // a move by part of one where it was and the frame would lag the drag
    // by up to half a level pixel, shown small or magnified alike.
    kr::Reference<ResampleFilter> filter = createResampleFilter(eBilinearFilter, ResampleFilter::eClampToEdge);
    if (!filter)
        return false;
    kr::TempReference<ilKRTiledImage> target(new ilKRTiledImage(L, nullPixelFor(4)));
    kr::Reference<PolygonShader> shader(new PolygonShader);
    if (!shader->init(kr::TempReference<ilImage>(m_levelSample.get()), SL, kr::TempReference<ilImage>(target.get()),
                      L))
        return false;
    // The grid stays in full-size coordinates and the shader scales it: at k = 2 the factor is
    // 0.25, so canvas x = 400 falls on level x = 100.
    const double scale = 1.0 / double(int64_t(1) << k);
    shader->setLevelMap(S, scale, scale);
    shader->beginDraw(0, 0, true, filter);
    shader->setTextureWindow(contentWindow(content));
    engine->doWarp(shader.get());
    shader->endDraw();
    out->copyTile3D(L.x, L.y, 0, L.nx, L.ny, 1, target.get(), L.x, L.y, 0);
    return true;
}

bool TransformWarpOperator::renderLevelExactly(int k, const ilTile& L, ilSmartImage* out)
{
    const int side = 1 << k;
    // The full-size square behind the level's tile. At k = 2 a tile 10 pixels wide at x = 5
    // becomes 40 pixels at x = 20, so each level pixel covers exactly 4x4 of them.
    const ilTile F(L.x * side, L.y * side, 0, L.nx * side, L.ny * side, 1);
    // Drawn as the evaluation draws the output, through the drag's own
    // filter: averaged down, it is the output's level, as the page at rest
    // shows it once the drag is let go there.
    kr::TempReference<ilKRTiledImage> full(new ilKRTiledImage(F, nullPixelFor(4)));
    if (const ilTile D = intersection(F, renderBound(contentTile())); tileHasPixels(D))
        drawSample(m_sampleImage.get(), full.get(), D);
    // Each level pixel the rounded mean of the square it covers.
    const uint32_t n = uint32_t(side) * uint32_t(side);
    std::vector<uint32_t> rows(size_t(F.nx) * size_t(side)), line(size_t(L.nx));
    std::vector<uint32_t> sum(size_t(L.nx) * 4);
    kr::TempReference<ilKRTiledImage> target(new ilKRTiledImage(L, nullPixelFor(4)));
    for (int j = 0; j < L.ny; ++j) {
        full->getTile3D(F.x, F.y + j * side, 0, F.nx, side, 1, rows.data());
        std::fill(sum.begin(), sum.end(), 0u);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < F.nx; ++x) {
                const uint32_t p = rows[size_t(y) * size_t(F.nx) + size_t(x)];
                for (int c = 0; c < 4; ++c)
                    sum[size_t(x / side) * 4 + size_t(c)] += p >> (8 * c) & 0xFFu;
            }
        for (int i = 0; i < L.nx; ++i) {
            uint32_t v = 0;
            // For four pixels with the values 10, 10, 11, 11 the sum is 42, and (42 + 2) / 4 gives
            // 11. A mean of bytes stays within 255, so no channel spills into the next one.
            for (int c = 0; c < 4; ++c)
                v |= (sum[size_t(i) * 4 + size_t(c)] + n / 2) / n << (8 * c);
            line[size_t(i)] = v;
        }
        target->setTile3D(L.x, L.y + j, 0, L.nx, 1, 1, line.data());
    }
    out->copyTile3D(L.x, L.y, 0, L.nx, L.ny, 1, target.get(), L.x, L.y, 0);
    return true;
}

// ---------------------------------------------------------------- transactions and copies

void TransformWarpOperator::txnModify()
{
    if (!canDoModification(true) || !m_warpEngine)
        return;
    // Damaging the input under the whole sample rectangle makes the next evaluation outside a drag
    // read those pixels again.
    if (Image* input = getInputImage())
        input->addDamageTile(ilTileManager(sampleTile()));
    IllustrationOperator::txnModify();
}

// Lets go of the sample images, which can be large, before the base class does its part.
void TransformWarpOperator::txnDestroy()
{
    sampleChanged();
    m_sampleImage = nullptr;
    m_sampleUnderlayerImage = nullptr;
    m_sampleMaskImage = nullptr;
    DCOperator::txnDestroy();
}

void TransformWarpOperator::deepCopy(epKernel::CloneContext& context)
{
    LayerProcessingOperator::deepCopy(context);
    const auto* source = dynamic_cast<const TransformWarpOperator*>(context.getSource());
    if (!source)
        return;
    // The copy gets an engine of its own, so that warping one layer does not move the other.
    if (source->m_warpEngine)
        m_warpEngine = source->m_warpEngine->clone();
    // The pixels are copied into new images over the same bounds, and a null image stays null. The
    // clone can therefore draw without calling init() first.
    auto copy = [](const kr::TempReference<ilKRTiledImage>& from) {
        if (from.isNull())
            return kr::TempReference<ilKRTiledImage>();
        return kr::TempReference<ilKRTiledImage>(new ilKRTiledImage(from.get(), from->getBounds()));
    };
    m_sampleImage = copy(source->m_sampleImage);
    m_sampleUnderlayerImage = copy(source->m_sampleUnderlayerImage);
    m_sampleMaskImage = copy(source->m_sampleMaskImage);
    sampleChanged();
    // Taken over with the pixels, so the clone's first move also clears the place its copied
    // output already covers.
    m_boundTiles = source->m_boundTiles;
    m_resampleQuality = source->m_resampleQuality;
    m_sampleValid = source->m_sampleValid;
    m_warpEngineValid = source->m_warpEngineValid;
}

kr::Reference<epKernel::Entity> TransformWarpOperator::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<TransformWarpOperator>(context, epDC::dcCloneOwner(context), &type());
}

}  // namespace epIllustration
