// The QPainter device against plain QPainter: the same triangles filled as
// one path, the same strip stroked, the same matrices as a QTransform;
// pixels agree within a small tolerance away from a one-pixel edge band.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include "Base/Linear/Matrix.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Render/Backend/Conversions.h"
#include "Render/Backend/DrawContext.h"

using krQRV::DevMatrix;

namespace {

constexpr int kQrvPixSize = 64;

QTransform qrvPixToQt(const DevMatrix& m)
{
    return QTransform(m.at(0, 0), m.at(0, 1), m.at(1, 0), m.at(1, 1), m.at(3, 0), m.at(3, 1));
}

QImage qrvPixImage()
{
    QImage image(kQrvPixSize, kQrvPixSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Model units of 4 pixels, origin at (8, 8).
DevMatrix qrvPixView()
{
    DevMatrix v = DevMatrix::identity();
    v.at(0, 0) = 4;
    v.at(1, 1) = 4;
    v.at(3, 0) = 8;
    v.at(3, 1) = 8;
    return v;
}

// Pixels that differ by more than the tolerance, outside the band where the
// reference changes within one pixel.
int qrvPixMismatches(const QImage& got, const QImage& reference, int tolerance = 3)
{
    int bad = 0;
    for (int y = 1; y + 1 < kQrvPixSize; ++y)
        for (int x = 1; x + 1 < kQrvPixSize; ++x) {
            const QRgb r = reference.pixel(x, y);
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx)
                    edge = reference.pixel(x + dx, y + dy) != r;
            if (edge)
                continue;
            const QRgb g = got.pixel(x, y);
            if (std::abs(qRed(g) - qRed(r)) > tolerance || std::abs(qGreen(g) - qGreen(r)) > tolerance ||
                std::abs(qBlue(g) - qBlue(r)) > tolerance)
                ++bad;
        }
    return bad;
}

struct QrvPixRig {
    explicit QrvPixRig(bool antialiasing)
        : image(qrvPixImage()), device(image), machine(device), context(machine)
    {
        device.setView(qrvPixView());
        device.setAntialiasing(antialiasing);
    }
    QImage image;
    krQRV::QPainterDevice device;
    krRen::QRVMachine machine;
    krRen::DrawContext context;
};

}  // namespace

TEST(QrvPainterPixels, TrianglesFillAsOnePathUnderWorldThenTransform)
{
    for (bool aa : {false, true}) {
        QrvPixRig rig(aa);
        const DevMatrix world = DevMatrix::translation(1, 2, 0);
        rig.device.setWorldMatrix(world);
        krLinear::AffineMatrix transform(1.0);
        transform.scale(1.5, 1.0, 1.0);
        rig.context.meshOutput().setTransform(transform);
        // Two triangles of a square plus one overlapping them, wound both ways:
        // half-transparent, so a seam or a double blend would show.
        kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh);
        const float v[5][2] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {3, 9}};
        mesh->resizeVertexArray(5);
        for (int i = 0; i < 5; ++i)
            mesh->getVertices()[i] = krLinear::PointFlt(v[i][0], v[i][1], 0.0f);
        mesh->resizeTriangleArray(3);
        mesh->getTriangles()[0] = krGeom::MeshTriangle{{0, 1, 2}};
        mesh->getTriangles()[1] = krGeom::MeshTriangle{{0, 2, 3}};
        mesh->getTriangles()[2] = krGeom::MeshTriangle{{4, 1, 0}};
        rig.context.meshOutput().setColour(krRen::Color8(0, 0, 255, 128));
        rig.context.meshOutput().setMesh(mesh.get());
        rig.context.meshOutput().outputAll();
        rig.device.end();

        QImage reference = qrvPixImage();
        {
            QPainter p(&reference);
            p.setRenderHint(QPainter::Antialiasing, aa);
            DevMatrix local;
            krQRV::assign(transform, local);
            p.setTransform(qrvPixToQt(world) * qrvPixToQt(local) * qrvPixToQt(qrvPixView()));
            QPainterPath path;
            path.setFillRule(Qt::WindingFill);
            QPolygonF square;
            for (int i = 0; i < 4; ++i)
                square << QPointF(v[i][0], v[i][1]);
            path.addPolygon(square);
            path.closeSubpath();
            // Wound like the square, so the winding rule unites them.
            path.addPolygon(QPolygonF({QPointF(0, 0), QPointF(6, 0), QPointF(3, 9)}));
            path.closeSubpath();
            p.fillPath(path, QColor(0, 0, 255, 128));
        }
        EXPECT_EQ(qrvPixMismatches(rig.image, reference), 0) << "antialiasing " << aa;
        // Inside the overlap the colour is blended once.
        const QRgb inside = rig.image.pixel(8 + int(4 * 1.5 * 3) + 4, 8 + 4 * 2 + 8);
        EXPECT_NEAR(qRed(inside), 127, 2);
        EXPECT_NEAR(qBlue(inside), 255, 2);
    }
}

TEST(QrvPainterPixels, StripStrokedWithTheOutputPen)
{
    for (bool aa : {false, true}) {
        QrvPixRig rig(aa);
        krRen::LineOutput& lines = rig.context.lineOutput();
        lines.setColour(krRen::Color8(255, 0, 0, 255));
        auto& drawLines = static_cast<krRen::LineDrawOutput&>(lines);
        drawLines.solidInstance()->asFloat(drawLines.solidInstance()->find("Width"), 3.0f);
        const float pts[9] = {1, 1, 0, 10, 3, 0, 4, 11, 0};
        lines.lineStrip(3, pts);
        rig.device.end();

        QImage reference = qrvPixImage();
        {
            QPainter p(&reference);
            p.setRenderHint(QPainter::Antialiasing, aa);
            p.setTransform(qrvPixToQt(qrvPixView()));
            QPen pen(QColor(255, 0, 0));
            pen.setCosmetic(true);
            pen.setWidthF(3.0);
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
            p.setPen(pen);
            const QPointF q[3] = {{1, 1}, {10, 3}, {4, 11}};
            p.drawPolyline(q, 3);
        }
        EXPECT_EQ(qrvPixMismatches(rig.image, reference), 0) << "antialiasing " << aa;
        EXPECT_EQ(rig.device.worldMatrix(), DevMatrix::identity());
    }
}

TEST(QrvPainterPixels, StipplePatternLeavesGapsAndPointsAreSquares)
{
    QrvPixRig rig(false);
    auto& lines = static_cast<krRen::LineDrawOutput&>(rig.context.lineOutput());
    krQRV::DevEffectInstance& pen = *lines.solidInstance();
    // Eight bits on, eight off, each bit two pixels: 16 drawn, 16 skipped.
    pen.asBool(pen.find("Stipple"), true);
    pen.asInt(pen.find("StippleFactor"), 2);
    pen.asInt(pen.find("StipplePattern"), 0x00FF);
    const float pts[6] = {-2, 0, 0, 14, 0, 0};  // pixels 0..64 along y = 8
    lines.lineStrip(2, pts);
    rig.context.pointOutput().setColour(0, 1, 0, 1);
    rig.context.pointOutput().setPointSize(2);  // one unit each side: 8 pixels
    const float point[3] = {10, 10, 0};         // pixel (48, 48)
    rig.context.pointOutput().points(1, point);
    rig.device.end();
    EXPECT_EQ(rig.image.pixel(8, 8), qRgb(0, 0, 0));
    EXPECT_EQ(rig.image.pixel(24, 8), qRgb(255, 255, 255));
    EXPECT_EQ(rig.image.pixel(40, 8), qRgb(0, 0, 0));
    EXPECT_EQ(rig.image.pixel(45, 45), qRgb(0, 255, 0));
    EXPECT_EQ(rig.image.pixel(51, 51), qRgb(0, 255, 0));
    EXPECT_EQ(rig.image.pixel(53, 48), qRgb(255, 255, 255));
    // A pattern without an on bit draws nothing.
    pen.asInt(pen.find("StipplePattern"), 0);
    const float across[6] = {0, 12, 0, 12, 12, 0};
    lines.lineStrip(2, across);
    rig.device.end();
    EXPECT_EQ(rig.image.pixel(20, 56), qRgb(255, 255, 255));
}

TEST(QrvPainterPixels, ColourChangesReachTheNextStripAndTurnedBoxesStayBoxes)
{
    QrvPixRig rig(false);
    krRen::LineOutput& lines = rig.context.lineOutput();
    const float top[6] = {-2, 10, 0, 14, 10, 0};  // pixel row 48
    const float low[6] = {-2, 12, 0, 14, 12, 0};  // pixel row 56
    lines.setColour(krRen::Color8(255, 0, 0, 255));
    lines.lineStrip(2, top);
    lines.setColour(krRen::Color8(0, 0, 255, 255));
    lines.lineStrip(2, low);
    // A point box turned 45 degrees about z is a diamond, not its bounds.
    krLinear::AffineMatrix turn(1.0);
    turn.rotateZ(0.78539816339744828);
    rig.context.pointOutput().setTransform(turn);
    rig.context.pointOutput().setColour(0, 0.5f, 0, 1);
    rig.context.pointOutput().setPointSize(4);  // two units each side
    const float at[3] = {0, 0, 0};               // pixel (8, 8), where the turn leaves it
    rig.context.pointOutput().points(1, at);
    rig.device.end();
    EXPECT_EQ(rig.image.pixel(4, 48), qRgb(255, 0, 0));
    EXPECT_EQ(rig.image.pixel(4, 56), qRgb(0, 0, 255));
    // The centre and a point 8 pixels down an axis are filled; the corners
    // of an upright square of the same size are not.
    EXPECT_EQ(rig.image.pixel(8, 8), qRgb(0, 128, 0));
    EXPECT_EQ(rig.image.pixel(8, 16), qRgb(0, 128, 0));
    EXPECT_EQ(rig.image.pixel(15, 15), qRgb(255, 255, 255));
    EXPECT_EQ(rig.image.pixel(1, 1), qRgb(255, 255, 255));
}
