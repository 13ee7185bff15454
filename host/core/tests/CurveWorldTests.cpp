// The host's world draws the curve model's items as plain QPainter would:
// solid and dashed curves, a filled ground quad and an image handle match a
// reference drawn directly, outside a one-pixel band along every edge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include "AddIns/CommonModel/Display/DrawItem.h"
#include "CurveWorld.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "RasterImage/Image.h"
#include "TestApplication.h"

using epCommonModel::DrawItem;

namespace {

QGuiApplication& app()
{
    return testApplication();
}

// World point (x, y) lands on pixel (4x + 2, 4y + 2), so the ground quad, 30 by 20, covers 2 to
// 122 across and 2 to 82 down, inside the 128 by 96 images.
constexpr float kScale = 4.0f;
constexpr float kOffset = 2.0f;

QPointF px(float x, float y)
{
    return QPointF(x * kScale + kOffset, y * kScale + kOffset);
}

// The mapping of px as a matrix, with the offsets at (3, 0) and (3, 1). The world draws through
// this and the reference through px, so the two must change together or the pictures no longer
// line up.
krQRV::DevMatrix view()
{
    krQRV::DevMatrix m = krQRV::DevMatrix::identity();
    m.at(0, 0) = kScale;
    m.at(1, 1) = kScale;
    m.at(3, 0) = kOffset;
    m.at(3, 1) = kOffset;
    return m;
}

// Joins each point to the next, so n points make n - 1 lines. Give it at least two points; with
// none, the line count asked for would be -1.
kr::Reference<krGeom::CompactMesh> polyline(const std::vector<std::pair<float, float>>& pts)
{
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh());
    mesh->resizeVertexArray(static_cast<int32_t>(pts.size()));
    mesh->resizeLineArray(static_cast<int32_t>(pts.size()) - 1);
    for (size_t i = 0; i < pts.size(); ++i)
        mesh->getVertices()[i] = krGeom::MeshVertex{pts[i].first, pts[i].second, 0.0f};
    for (int i = 0; i + 1 < static_cast<int>(pts.size()); ++i) {
        mesh->getLines()[i][0] = i;
        mesh->getLines()[i][1] = i + 1;
    }
    return mesh;
}

// The mesh has no texture coordinates, yet the image handle below is expected to show its picture
// from corner to corner of such a quad.
kr::Reference<krGeom::CompactMesh> quad(float x0, float y0, float x1, float y1)
{
    const krGeom::MeshVertex v[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh(4, v));
    mesh->resizeTriangleArray(2);
    mesh->getTriangles()[0] = krGeom::MeshTriangle{{0, 1, 2}};
    mesh->getTriangles()[1] = krGeom::MeshTriangle{{0, 2, 3}};
    return mesh;
}

// Pixels that differ from the reference, leaving out those next to an edge
// of the reference (any of the 8 neighbours differs).
int mismatchesOffEdges(const QImage& image, const QImage& reference)
{
    int count = 0;
    // The outermost pixels are left out, so that the eight neighbours read below exist.
    for (int y = 1; y + 1 < reference.height(); ++y)
        for (int x = 1; x + 1 < reference.width(); ++x) {
            const QRgb r = reference.pixel(x, y);
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx)
                    edge = reference.pixel(x + dx, y + dy) != r;
            if (edge)
                continue;
            const QRgb p = image.pixel(x, y);
            // A channel may be off by up to 2; alpha isn't compared.
            if (std::abs(qRed(p) - qRed(r)) > 2 || std::abs(qGreen(p) - qGreen(r)) > 2 ||
                std::abs(qBlue(p) - qBlue(r)) > 2)
                ++count;
        }
    return count;
}

}  // namespace

TEST(CurveWorld, DrawsItemsAsPlainQPainterWould)
{
    app();
    epCommonModel::WorldRefresh refresh(nullptr);
    krHost::CurveWorld world(refresh);
    // A DrawItem enters the world as it is made and leaves it when its last reference goes, as the
    // counts of 5 and 4 below show. The world is declared before the items, so it outlives them.
    auto item = [&](DrawItem::Slab slab) {
        return kr::Reference<DrawItem>(new DrawItem(world, nullptr, DrawItem::eNoEffect, slab));
    };

    // The ground is in slab 4, and the curves and the handle, in slabs 3 and 0, are expected on
    // top of it. Its 0.8 becomes 0.8 * 255 = 204 in the reference.
    kr::Reference<DrawItem> ground = item(DrawItem::eSlab4);
    ground->mesh(quad(0, 0, 30, 20).get());
    ground->color(krUtil::Color(0.8f, 1.0f, 0.8f, 1.0f), DrawItem::eDefaultState);

    kr::Reference<DrawItem> solid = item(DrawItem::eSlab3);
    solid->mesh(polyline({{2, 2}, {12, 6}, {20, 3}}).get());
    solid->color(krUtil::Color(1, 0, 0, 1), DrawItem::eDefaultState);
    solid->lineStyle(DrawItem::eSolid, 3.0f);

    kr::Reference<DrawItem> dashed = item(DrawItem::eSlab3);
    dashed->mesh(polyline({{2, 15}, {28, 15}}).get());
    dashed->color(krUtil::Color(0, 0, 1, 1), DrawItem::eDefaultState);
    dashed->lineStyle(DrawItem::eDashed, 1.0f);
    // Placed by its transform, not its vertices.
    krLinear::AffineMatrix down(1.0);
    down.translate(0, 2, 0);
    // The vertices are at y 15 and the transform adds 2, so the reference draws this line at y 17.
    dashed->transform(down);

    // Bottom row red, top row blue.
    auto* texture = new krImage::TypedImage<krImage::Byte4>();
    texture->resize(4, 2);
    for (int x = 0; x < 4; ++x) {
        texture->at(x, 0) = krImage::Byte4{255, 0, 0, 255};
        texture->at(x, 1) = krImage::Byte4{0, 0, 255, 255};
    }
    kr::Reference<krImage::Image> image(texture);
    kr::Reference<DrawItem> handle = item(DrawItem::eSlab0);
    handle->mesh(quad(22, 6, 26, 8).get());
    handle->image(image.get(), DrawItem::eMinification1, DrawItem::eMagnification1);

    kr::Reference<DrawItem> hidden = item(DrawItem::eSlab3);
    hidden->mesh(polyline({{0, 0}, {30, 20}}).get());
    // Still counted among the items, but the reference has no such line, so drawing it would show
    // as mismatches.
    hidden->visible(false);
    EXPECT_EQ(world.numItems(), 5);

    QImage drawn(128, 96, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::white);
    world.draw(drawn, view(), false);

    QImage reference(128, 96, QImage::Format_ARGB32_Premultiplied);
    reference.fill(Qt::white);
    {
        // The block ends the painter before the reference is read.
        QPainter p(&reference);
        QPainterPath ground;
        ground.addPolygon(QPolygonF({px(0, 0), px(30, 0), px(30, 20), px(0, 20)}));
        ground.closeSubpath();
        p.fillPath(ground, QColor(204, 255, 204));
        QPen red(QColor(255, 0, 0));
        red.setWidthF(3);
        red.setCosmetic(true);
        red.setCapStyle(Qt::FlatCap);
        red.setJoinStyle(Qt::MiterJoin);
        p.setPen(red);
        p.drawLine(px(2, 2), px(12, 6));
        p.drawLine(px(12, 6), px(20, 3));
        // 0xFCFC from its first on bit: 6 on, 2 off, twice; the two off
        // bits before it are the offset.
        QPen blue(QColor(0, 0, 255));
        blue.setWidthF(1);
        blue.setCosmetic(true);
        blue.setCapStyle(Qt::FlatCap);
        // Dash lengths are in pen widths, here pixels, and repeat every 16. Offset 14 starts in
        // the last gap, so from pixel 10 the line is off to 12, on to 18, off to 20, on to 26, and
        // so on.
        blue.setDashPattern({6, 2, 6, 2});
        blue.setDashOffset(14);
        p.setPen(blue);
        p.drawLine(px(2, 17), px(28, 17));
        // QImage's row 0 is the top one, so blue goes first here, while the item's image has its
        // blue in row 1.
        QImage tex(4, 2, QImage::Format_RGBA8888);
        for (int x = 0; x < 4; ++x) {
            tex.setPixelColor(x, 0, QColor(0, 0, 255));
            tex.setPixelColor(x, 1, QColor(255, 0, 0));
        }
        // The quad covers pixels (90, 26) to (106, 34), so each of the 4 by 2 texels becomes a 4
        // by 4 block. The checks at y 6.2 and 7.8 read rows 27 and 33, one in each half.
        p.drawImage(QRectF(px(22, 6), px(26, 8)), tex);
    }
    EXPECT_EQ(mismatchesOffEdges(drawn, reference), 0);
    // The pictures are not blank: the curves and the handle are there.
    EXPECT_EQ(drawn.pixelColor(px(12, 6).toPoint()), QColor(255, 0, 0));
    // The image's y runs down the picture: its top row (blue) at world y 6.
    EXPECT_EQ(drawn.pixelColor(px(24, 6.2f).toPoint()), QColor(0, 0, 255));
    EXPECT_EQ(drawn.pixelColor(px(24, 7.8f).toPoint()), QColor(255, 0, 0));
    EXPECT_EQ(drawn.pixelColor(px(15, 10).toPoint()), QColor(204, 255, 204));

    // A removed item is drawn no more.
    solid = kr::Reference<DrawItem>();
    EXPECT_EQ(world.numItems(), 4);
    drawn.fill(Qt::white);
    world.draw(drawn, view(), false);
    EXPECT_EQ(drawn.pixelColor(px(12, 6).toPoint()), QColor(204, 255, 204));
}

TEST(RecordingCurveWorld, LogsWhatReachedIt)
{
    epCommonModel::WorldRefresh refresh(nullptr);
    krHost::RecordingCurveWorld world(refresh);
    {
        kr::Reference<DrawItem> i(new DrawItem(world, nullptr, DrawItem::eNoEffect, DrawItem::eSlab3));
        i->color(krUtil::Color(1, 1, 1, 1), DrawItem::eActive);
        i->color(krUtil::Color(1, 1, 1, 1), DrawItem::eActive);
        i->visible(false);
    }
    // Four entries for five steps: the second colour equals the first and isn't logged. The last
    // entry comes from the end of the block, where the item's reference goes while the world still
    // lives.
    EXPECT_EQ(world.log, (std::vector<std::string>{"drawItemAdded", "colorChanged", "visibleChanged", "drawItemRemoved"}));
}
