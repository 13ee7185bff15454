// The resampling filters: exact weights of the bilinear blend, wrap modes,
// Lanczos sizes and flat areas, the factories, and the bicubic filter
// against OpenCV's cubic remap (the same -0.75 kernel).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "AddIns/Illustration/RasterPaint/ResampleFilter.h"
#include "RasterEngine/PagedImages/TiledImage.h"

using epIllustration::createResampleFilter;
using epIllustration::ResampleFilter;

namespace filtertest {

// A tiled source of w x h pixels at the origin, of 1 or 4 bytes.
struct Source {
    kr::Reference<krTiledImage::Image> image;
    kr::Reference<krTiledImage::PixelReader> reader;
    int w, h, bytes;
    Source(int w_, int h_, int bytes_, const std::vector<uint32_t>& values) : w(w_), h(h_), bytes(bytes_)
    {
        if (bytes == 4) {
            image = new krTiledImage::TypedImage<krImage::Byte4>();
        } else {
            image = new krTiledImage::TypedImage<unsigned char>();
        }
        image->reserve(krTiledImage::Rect(0, 0, w, h));
        std::vector<uint8_t> raw(size_t(w) * h * bytes);
        for (size_t i = 0; i < values.size(); ++i) {
            if (bytes == 4)
                std::memcpy(&raw[i * 4], &values[i], 4);
            else
                raw[i] = uint8_t(values[i]);
        }
        krTiledImage::convertRectTileType(*image, krTiledImage::Rect(0, 0, w, h), krTiledImage::Tile::Filled, false);
        krTiledImage::setPixelRect(*image, raw.data(), krTiledImage::Rect(0, 0, w, h));
        if (bytes == 4)
            reader = new krTiledImage::TypedPixelReader<uint32_t>(image.get(), krTiledImage::Rect(0, 0, w, h));
        else
            reader = new krTiledImage::TypedPixelReader<unsigned char>(image.get(), krTiledImage::Rect(0, 0, w, h));
    }
    kr::Reference<ResampleFilter> filter(epIllustration::EResampleFilterType type, ResampleFilter::EWrapMode wrap)
    {
        kr::Reference<ResampleFilter> f = createResampleFilter(type, wrap);
        EXPECT_TRUE(f->start(reader.get(), 0, 0, w, h));
        return f;
    }
};

uint8_t sample1(ResampleFilter& f, double x, double y)
{
    unsigned char v = 0;
    f.resample1(&v, x, y);
    return v;
}

uint32_t sample4(ResampleFilter& f, double x, double y)
{
    unsigned int v = 0;
    f.resample4(&v, x, y);
    return v;
}

}  // namespace filtertest

using namespace filtertest;

TEST(ResampleBilinear, CentresAreExactAndHalfwayWeighs129To127)
{
    Source one(4, 1, 1, {0, 200, 50, 50});
    kr::Reference<ResampleFilter> f = one.filter(epIllustration::eBilinearFilter, ResampleFilter::eRepeatEdge);
    EXPECT_EQ(sample1(*f, 1.5, 0.5), 200);
    EXPECT_EQ(sample1(*f, 2.5, 0.5), 50);
    // x = 1.0 lies between texels 0 and 1: 129 * 0 + 127 * 200 over 256.
    EXPECT_EQ(sample1(*f, 1.0, 0.5), (127 * 200 * 256) >> 16);

    Source four(4, 1, 4, {0, 0xC8C8C8C8u, 0x32323232u, 0x32323232u});
    kr::Reference<ResampleFilter> g = four.filter(epIllustration::eBilinearFilter, ResampleFilter::eRepeatEdge);
    EXPECT_EQ(sample4(*g, 1.5, 0.5), 0xC8C8C8C8u);
    const uint32_t c = (127u * 200u) >> 8;
    EXPECT_EQ(sample4(*g, 1.0, 0.5), c | c << 8 | c << 16 | c << 24);
}

TEST(ResampleWrap, BordersBlendToBlackRepeatTheEdgeOrTheOppositeSide)
{
    // Row 10, 20, 30, 240: half a pixel left of the first centre reads the
    // texel at -1.
    struct Case {
        ResampleFilter::EWrapMode wrap;
        uint32_t outside;
    } cases[] = {
        {ResampleFilter::eClampToEdge, 0},
        {ResampleFilter::eRepeatEdge, 10},
        {ResampleFilter::eRepeatPattern, 240},
    };
    for (const Case& c : cases) {
        Source s(4, 1, 1, {10, 20, 30, 240});
        kr::Reference<ResampleFilter> f = s.filter(epIllustration::eNearestFilter, c.wrap);
        EXPECT_EQ(sample1(*f, -0.5, 0.5), c.outside) << c.wrap;
        EXPECT_EQ(sample1(*f, 0.5, 0.5), 10u);
        kr::Reference<ResampleFilter> g = s.filter(epIllustration::eBilinearFilter, c.wrap);
        const uint32_t fx = uint32_t(0.5 * 255);
        const uint32_t want = ((10 * fx + c.outside * (256 - fx)) * 256) >> 16;
        EXPECT_EQ(sample1(*g, 0.0, 0.5), want) << c.wrap;
    }
}

TEST(ResampleLanczos, SizesOffsetsAndScales)
{
    kr::Reference<ResampleFilter> f = createResampleFilter(epIllustration::eLanczosFilter, ResampleFilter::eClampToEdge);
    auto* l = static_cast<epIllustration::LanczosFilter*>(f.get());
    int w = 0, h = 0;
    f->getFilterSize(w, h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(l->firstColumnOffset(), -1);
    EXPECT_EQ(l->columnEndOffset(), 3);
    EXPECT_EQ(l->columnScale(), 1.0);
    EXPECT_TRUE(f->setFilterSize(2, 2));
    f->getFilterSize(w, h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    EXPECT_TRUE(f->setFilterSize(6, 6));
    EXPECT_EQ(l->firstColumnOffset(), -2);
    EXPECT_EQ(l->columnEndOffset(), 4);  // taps -2 .. 3
    EXPECT_DOUBLE_EQ(l->columnScale(), 5.0 / 7.0);
    EXPECT_DOUBLE_EQ(l->rowScale(), 5.0 / 7.0);
    // The fixed-size filters refuse another size.
    kr::Reference<ResampleFilter> b = createResampleFilter(epIllustration::eBicubicFilter, ResampleFilter::eClampToEdge);
    EXPECT_FALSE(b->setFilterSize(6, 6));
    b->getFilterSize(w, h);
    EXPECT_EQ(w, 4);
}

TEST(ResampleLanczos, FlatAreasStayFlatAtEverySize)
{
    const uint32_t grey = 0xC8785028u;
    Source s(32, 32, 4, std::vector<uint32_t>(32 * 32, grey));
    for (int size : {4, 5, 6, 8, 11}) {
        kr::Reference<ResampleFilter> f = s.filter(epIllustration::eLanczosFilter, ResampleFilter::eRepeatEdge);
        f->setFilterSize(size, size);
        for (double x : {10.5, 11.0, 12.3, 15.77})
            EXPECT_EQ(sample4(*f, x, x + 0.4), grey) << size << " at " << x;
        kr::Reference<ResampleFilter> c = s.filter(epIllustration::eBicubicFilter, ResampleFilter::eRepeatEdge);
        EXPECT_EQ(sample4(*c, 12.3, 9.9), grey);
    }
}

TEST(ResampleFactory, TypesStartStopAndSolidColour)
{
    for (int bad : {5, -1, 99})
        EXPECT_TRUE(createResampleFilter(epIllustration::EResampleFilterType(bad), ResampleFilter::eClampToEdge).isNull())
            << bad;
    for (int t = 0; t <= 4; ++t) {
        kr::Reference<ResampleFilter> f =
            createResampleFilter(epIllustration::EResampleFilterType(t), ResampleFilter::eRepeatPattern);
        ASSERT_FALSE(f.isNull());
        EXPECT_EQ(f->getFilterType(), t);
        EXPECT_EQ(f->getWrapMode(), ResampleFilter::eRepeatPattern);
    }

    Source s(4, 4, 1, std::vector<uint32_t>(16, 7));
    kr::Reference<ResampleFilter> f = s.filter(epIllustration::eNearestFilter, ResampleFilter::eClampToEdge);
    // A second start fails and keeps the first rectangle.
    EXPECT_FALSE(f->start(s.reader.get(), 0, 0, 1, 1));
    EXPECT_EQ(sample1(*f, 3.5, 3.5), 7);
    EXPECT_TRUE(f->stop());
    EXPECT_FALSE(f->stop());
    EXPECT_TRUE(f->start(s.reader.get(), 0, 0, 2, 2));
    EXPECT_EQ(sample1(*f, 3.5, 3.5), 0);

    kr::Reference<ResampleFilter> solid = createResampleFilter(epIllustration::eSolidFilter, ResampleFilter::eClampToEdge);
    static_cast<epIllustration::SolidFilter*>(solid.get())->setSolidColor(0x11223344);
    EXPECT_EQ(sample4(*solid, -1000, 5), 0x11223344u);
    EXPECT_EQ(sample1(*solid, 3, 3), 0x44);
    kr::Reference<ResampleFilter> copy = epIllustration::cloneResampleFilter(*solid);
    EXPECT_EQ(sample4(*copy, 0, 0), 0xFF00FF00u);
    kr::Reference<ResampleFilter> lanczos = createResampleFilter(epIllustration::eLanczosFilter, ResampleFilter::eRepeatEdge);
    lanczos->setFilterSize(8, 6);
    int w = 0, h = 0;
    epIllustration::cloneResampleFilter(*lanczos)->getFilterSize(w, h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 6);
}

// OpenCV's remap places pixel centres at integers and quantises positions to
// 1/32 of a pixel; the positions here lie on that grid, and its float path
// keeps the weights unrounded, so the bytes differ by the truncation only.
TEST(ResampleBicubic, MatchesOpenCVCubicRemap)
{
    const int w = 24, h = 18;
    std::vector<uint32_t> values(size_t(w) * h);
    cv::Mat src(h, w, CV_32FC1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = uint32_t((x * 37 + y * y * 11 + (x * y) % 7 * 20) % 256);
            values[size_t(y) * w + x] = v;
            src.at<float>(y, x) = float(v);
        }
    struct Border {
        ResampleFilter::EWrapMode wrap;
        int cv;
    } borders[] = {
        {ResampleFilter::eClampToEdge, cv::BORDER_CONSTANT},
        {ResampleFilter::eRepeatEdge, cv::BORDER_REPLICATE},
        {ResampleFilter::eRepeatPattern, cv::BORDER_WRAP},
    };
    for (const Border& b : borders) {
        Source s(w, h, 1, values);
        kr::Reference<ResampleFilter> f = s.filter(epIllustration::eBicubicFilter, b.wrap);
        const int n = 40;
        cv::Mat mapX(n, n, CV_32FC1), mapY(n, n, CV_32FC1);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // From -1 to past the far edge, on the 1/32 grid.
                mapX.at<float>(j, i) = -1.0f + float(i * (w + 1) * 32 / n) / 32.0f;
                mapY.at<float>(j, i) = -1.0f + float(j * (h + 1) * 32 / n) / 32.0f;
            }
        cv::Mat out;
        cv::remap(src, out, mapX, mapY, cv::INTER_CUBIC, b.cv, cv::Scalar(0));
        int worst = 0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const double x = mapX.at<float>(j, i) + 0.5, y = mapY.at<float>(j, i) + 0.5;
                const float ref = out.at<float>(j, i);
                const int want = ref < 0 ? 0 : (ref > 255 ? 255 : int(ref));
                const int got = sample1(*f, x, y);
                const int d = got > want ? got - want : want - got;
                worst = d > worst ? d : worst;
            }
        // Float sums in OpenCV against double sums here: one step of
        // truncation either way.
        EXPECT_LE(worst, 1) << "border " << b.cv;
    }
}

namespace filtertest {

// The same pixels through the plain reader interface: every texel is
// fetched on its own.
class PlainReader : public krTiledImage::PixelReader {
public:
    PlainReader(const krTiledImage::Image* image, const krTiledImage::PixelReader& typed)
        : PixelReader(image, krTiledImage::Rect::Empty), m_typed(typed)
    {
    }
    const void* pixel(int32_t x, int32_t y) const override { return m_typed.pixel(x, y); }

private:
    const krTiledImage::PixelReader& m_typed;
};

}  // namespace filtertest

// Windows read straight from a tile's rows give what texel-by-texel reads
// give: across tile seams, over a tile of one colour, at the source's edge.
TEST(ResampleTiles, WindowsReadFromTileRowsEqualTexelByTexelReads)
{
    const int w = 300, h = 200;
    for (int bytes : {1, 4}) {
        std::vector<uint32_t> values(size_t(w) * h);
        uint32_t v = 2463534242u;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                v ^= v << 13;
                v ^= v >> 17;
                v ^= v << 5;
                // The tile from (128, 0) is of one colour.
                values[size_t(y) * w + x] = x >= 128 && x < 256 && y < 128 ? 0x80402010u : v;
            }
        Source source(w, h, bytes, values);
        // Compared with the empty pixel, the even tile turns into one colour.
        const uint32_t empty = 0;
        krTiledImage::compactRect(*source.image, krTiledImage::Rect(128, 0, 128, 128), &empty);
        ASSERT_EQ(source.image->tileContainer().getTileNode(krTiledImage::Pos(1, 0))->isSolid(), true);
        PlainReader plain(source.image.get(), *source.reader);
        struct Kind {
            epIllustration::EResampleFilterType type;
            int taps;
        };
        for (const Kind& k : {Kind{epIllustration::eBicubicFilter, 4}, Kind{epIllustration::eLanczosFilter, 4},
                              Kind{epIllustration::eLanczosFilter, 9}, Kind{epIllustration::eLanczosFilter, 20}})
            for (ResampleFilter::EWrapMode wrap : {ResampleFilter::eClampToEdge, ResampleFilter::eRepeatEdge}) {
                kr::Reference<ResampleFilter> fast = source.filter(k.type, wrap);
                kr::Reference<ResampleFilter> slow = createResampleFilter(k.type, wrap);
                ASSERT_TRUE(slow->start(&plain, 0, 0, w, h));
                fast->setFilterSize(k.taps, k.taps);
                slow->setFilterSize(k.taps, k.taps);
                int differ = 0, samples = 0;
                for (double y = -3.3; y < h + 3; y += 3.71)
                    for (double x = -3.7; x < w + 3; x += 2.93) {
                        ++samples;
                        if (bytes == 4)
                            differ += sample4(*fast, x, y) != sample4(*slow, x, y);
                        else
                            differ += sample1(*fast, x, y) != sample1(*slow, x, y);
                    }
                EXPECT_GT(samples, 5000);
                EXPECT_EQ(differ, 0) << "bytes " << bytes << ", type " << k.type << ", taps " << k.taps << ", wrap "
                                     << wrap;
            }
    }
}

// A run of a row sums its windows in floats, sharing columns where the row
// keeps to one source row: every pixel within a level per channel of the
// pixel the double path samples at the same place (nearest: the same).
TEST(ResampleRows, FloatRunsStayWithinALevelOfTheDoubleSamples)
{
    const int w = 300, h = 200;
    std::vector<uint32_t> values(size_t(w) * h);
    uint32_t v = 88172645u;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            v ^= v << 13;
            v ^= v >> 17;
            v ^= v << 5;
            // Noise on the left, a soft ramp on the right, one flat tile.
            const uint32_t ramp = uint32_t(x + y) & 0xFF;
            values[size_t(y) * w + x] = x >= 128 && x < 256 && y < 128 ? 0x80402010u
                                        : x >= 256                     ? ramp * 0x01010101u
                                                                       : v;
        }
    Source source(w, h, 4, values);
    const uint32_t empty = 0;
    krTiledImage::compactRect(*source.image, krTiledImage::Rect(128, 0, 128, 128), &empty);
    // Texture place of output pixel (X, Y): (c + a X + b Y, f + d X + e Y).
    struct Map {
        const char* name;
        double a, b, c, d, e, f;
        int x0, n, rows;
    };
    const double turn = 30 * 3.14159265358979 / 180, ct = std::cos(turn), st = std::sin(turn);
    const Map maps[] = {
        {"shrink 0.5", 2, 0, -5, 0, 2, -5, 0, 160, 105},
        {"shrink 0.9", 1 / 0.9, 0, -3, 0, 1 / 0.9, -3, 0, 280, 185},
        {"shrink 0.1", 10, 0, -20, 0, 10, -20, 0, 34, 24},
        {"enlarge 3", 1 / 3.0, 0, -2, 0, 1 / 3.0, -2, 3, 900, 610},
        {"mirrored", -1.3, 0, 310, 0, 0.8, 0.25, 0, 250, 250},
        {"turned 30 at 0.9", ct / 0.9, -st / 0.9, 40, st / 0.9, ct / 0.9, -130, 0, 300, 300},
        {"turned 30 at 0.5", ct * 2, -st * 2, 20, st * 2, ct * 2, -200, 0, 170, 170},
        {"skewed enlarge", 0.4, 0.1, -1, 0.05, 0.45, -2, 0, 750, 450},
        {"far outside", 1, 0, -900, 0, 1, 3, 0, 50, 10},
    };
    struct Kind {
        epIllustration::EResampleFilterType type;
        int tapsX, tapsY;
    };
    const Kind kinds[] = {{epIllustration::eNearestFilter, 1, 1},
                          {epIllustration::eBilinearFilter, 2, 2},
                          {epIllustration::eBicubicFilter, 4, 4},
                          {epIllustration::eLanczosFilter, 4, 4},
                          {epIllustration::eLanczosFilter, 9, 9},
                          {epIllustration::eLanczosFilter, 9, 5},
                          {epIllustration::eLanczosFilter, 20, 20}};
    int allDiffer = 0, allTotal = 0;
    for (const Kind& k : kinds)
        for (ResampleFilter::EWrapMode wrap :
             {ResampleFilter::eClampToEdge, ResampleFilter::eRepeatEdge, ResampleFilter::eRepeatPattern}) {
            kr::Reference<ResampleFilter> f = source.filter(k.type, wrap);
            f->setFilterSize(k.tapsX, k.tapsY);
            for (const Map& m : maps) {
                int worst = 0, differ = 0, total = 0;
                std::vector<unsigned int> run(size_t(m.n));
                for (int y = 0; y < m.rows; y += std::max(1, m.rows / 20)) {
                    ResampleFilter::RowStep row;
                    row.x = m.x0;
                    row.leftX = 0;
                    row.s = m.c + m.b * (y + 0.5);
                    row.t = m.f + m.e * (y + 0.5);
                    row.dsdx = m.a;
                    row.dtdx = m.d;
                    f->resampleRow4(run.data(), m.n, row);
                    for (int i = 0; i < m.n; ++i) {
                        const double d = (m.x0 + i) + 0.5;
                        const uint32_t want = sample4(*f, row.s + d * row.dsdx, row.t + d * row.dtdx);
                        ++total;
                        differ += want != run[size_t(i)];
                        for (int c = 0; c < 32; c += 8) {
                            const int delta = int(want >> c & 0xFF) - int(run[size_t(i)] >> c & 0xFF);
                            worst = std::max(worst, delta < 0 ? -delta : delta);
                        }
                    }
                }
                // Nearest texels are copied, not summed; bilinear blends
                // are integers either way.
                const bool exact = k.type == epIllustration::eNearestFilter || k.type == epIllustration::eBilinearFilter;
                EXPECT_LE(worst, exact ? 0 : 1) << m.name << ", type " << k.type << ", taps " << k.tapsX << "x" << k.tapsY
                                    << ", wrap " << wrap;
                allDiffer += differ;
                allTotal += total;
            }
        }
    // Rounding apart, the same pixels (a run far past a repeated edge is
    // one texel over and over, so this counts over the whole table).
    EXPECT_LT(allDiffer * 50, allTotal);
}

// The bilinear blend read from a tile's own pixels (and a run's tile kept
// from pixel to pixel) is the blend of the four texels read one by one:
// across a tile's seam, at the source's edges and past them, over noise.
TEST(ResampleBilinear, TileReadsBlendAsTexelByTexel)
{
    const int w = 300, h = 200;
    std::vector<uint32_t> values(size_t(w) * h);
    uint32_t v = 2463534242u;
    for (uint32_t& p : values) {
        v ^= v << 13;
        v ^= v >> 17;
        v ^= v << 5;
        p = v;
    }
    Source source(w, h, 4, values);
    const auto texel = [&](int i, int j) -> uint32_t {
        return i < 0 || j < 0 || i >= w || j >= h ? 0u : values[size_t(j) * w + size_t(i)];
    };
    // The blend as written channel by channel.
    const auto want = [&](double x, double y) {
        const int e = int(std::floor(x + 0.5)), f = int(std::floor(y + 0.5));
        const uint32_t fx = uint32_t((x + 0.5 - e) * 255), fy = uint32_t((y + 0.5 - f) * 255);
        const uint32_t a = texel(e - 1, f - 1), b = texel(e, f - 1), c = texel(e - 1, f), d = texel(e, f);
        uint32_t r = 0;
        for (int k = 0; k < 32; k += 8) {
            const uint32_t top = ((b >> k & 0xFF) * fx + (a >> k & 0xFF) * (256 - fx)) >> 8;
            const uint32_t bottom = ((d >> k & 0xFF) * fx + (c >> k & 0xFF) * (256 - fx)) >> 8;
            r |= std::min(255u, (top * (256 - fy) + bottom * fy) >> 8) << k;
        }
        return r;
    };
    kr::Reference<ResampleFilter> f = source.filter(epIllustration::eBilinearFilter, ResampleFilter::eClampToEdge);
    int differ = 0, total = 0;
    // Rows and columns through the seam at 128, the edges, and beyond.
    for (double y : {-0.7, 0.0, 0.31, 1.5, 63.77, 127.5, 128.0, 128.49, 199.2, 199.9, 200.6})
        for (double x = -1.3; x < w + 1.0; x += 0.37) {
            ++total;
            differ += sample4(*f, x, y) != want(x, y);
        }
    EXPECT_EQ(differ, 0) << total;
    // A run moved by part of a pixel, as a drag moves a layer.
    for (double y : {0.2, 127.6, 150.3}) {
        ResampleFilter::RowStep row;
        row.x = -3;
        row.s = 0.43;
        row.t = y;
        row.dsdx = 1;
        std::vector<unsigned int> run(size_t(w) + 6);
        f->resampleRow4(run.data(), int(run.size()), row);
        for (size_t k = 0; k < run.size(); ++k) {
            const double x = row.s + (row.x + int(k) + 0.5 - row.leftX);
            EXPECT_EQ(run[k], want(x, y)) << "at " << x << ", " << y;
        }
    }
}
