/*
 * Keeps the draw items in the order they were added and paints them onto a QImage. draw() works in
 * two passes: triangles and lines go through the painter device slab by slab from 4 down to 0,
 * while items with an image are set aside and laid over the result afterwards with a QPainter. The
 * list holds bare pointers, so an item must be removed before it is destroyed.
 */
#include "CurveWorld.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QTransform>

#include "AddIns/CommonModel/Display/DrawItem.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "RasterImage/Image.h"
#include "Render/Backend/DrawContext.h"

namespace krHost {

namespace {

krRen::Color8 color8(const krUtil::Color& c)
{
    // Adding 0.5 before the cast rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128. Values
    // outside 0 to 1 are clamped first so that the result fits a byte.
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return krRen::Color8(byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3]));
}

// Row 0 of the texture is its bottom row.
QImage toQImage(const krImage::Image& image)
{
    // Other pixel types give a null image, which draw() later skips.
    if (image.pixelTypeId() != krImage::PixelByte4)
        return QImage();
    const auto& rgba = static_cast<const krImage::TypedImage<krImage::Byte4>&>(image);
    QImage out(rgba.xSize(), rgba.ySize(), QImage::Format_RGBA8888);
    for (int y = 0; y < rgba.ySize(); ++y)
        for (int x = 0; x < rgba.xSize(); ++x) {
            const krImage::Byte4& p = rgba.at(x, rgba.ySize() - 1 - y);
            out.setPixelColor(x, y, QColor(p.r, p.g, p.b, p.a));
        }
    return out;
}

QPointF project(const krQRV::DevMatrix& m, float x, float y, float z)
{
    const float p[3] = {x, y, z};
    float h[4];
    m.transform(p, h);
    return QPointF(h[0] / h[3], h[1] / h[3]);
}

krQRV::DevMatrix devMatrix(const krLinear::AffineMatrix& a)
{
    // The affine matrix holds four rows of three, the last being the translation. Identity
    // supplies the fourth column, 0 0 0 1, that the loop leaves alone.
    krQRV::DevMatrix m = krQRV::DevMatrix::identity();
    const double* e = a;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            m.at(row, col) = static_cast<float>(e[row * 3 + col]);
    return m;
}

}  // namespace

CurveWorld::CurveWorld(epCommonModel::WorldRefresh& refresh) : World(refresh)
{
    m_dashed.setStipple(1, 0xFCFC);
    m_dotted.setStipple(1, 0xAAAA);
}

CurveWorld::~CurveWorld() = default;

void CurveWorld::drawItemAdded(epCommonModel::DrawItem& item)
{
    m_items.push_back(&item);
}

void CurveWorld::drawItemRemoved(epCommonModel::DrawItem& item)
{
    // Erases each entry for the item and does nothing when there is none; the others keep their
    // order, on which drawing depends.
    m_items.erase(std::remove(m_items.begin(), m_items.end(), &item), m_items.end());
}

const krRen::LineStyle& CurveWorld::styleOf(const epCommonModel::DrawItem& item) const
{
    switch (item.lineStyle()) {
    case epCommonModel::DrawItem::eDashed: return m_dashed;
    case epCommonModel::DrawItem::eDotted: return m_dotted;
    default: return m_solid;
    }
}

void CurveWorld::draw(QImage& image, const krQRV::DevMatrix& view, bool antialiasing, bool handlesOnly)
{
    struct Textured {
        const epCommonModel::DrawItem* item;
        QImage texture;
    };
    std::vector<Textured> textured;
    {
        // This scope closes the device's painting before the QPainter below opens on the same
        // image, since Qt allows one active painter per paint device.
        krQRV::QPainterDevice device(image);
        device.setAntialiasing(antialiasing);
        device.setView(view);
        krRen::QRVMachine machine(device);
        krRen::DrawContext context(machine);
        auto& lines = static_cast<krRen::LineDrawOutput&>(context.lineOutput());
        auto& meshes = static_cast<krRen::MeshDrawOutput&>(context.meshOutput());
        std::vector<float> xyz;
        // The back slab first; within a slab, in the order the items came.
        for (int slab = 4; slab >= 0; --slab) {
            for (const epCommonModel::DrawItem* item : m_items) {
                const krGeom::CompactMesh* mesh = item->mesh();
                if (item->slab() != slab || !item->visible() || !mesh || (handlesOnly && item->leaf()))
                    continue;
                // An item with an image gets neither fill nor lines here. Being collected in slab
                // order, the images still cover one another from back to front.
                if (item->image()) {
                    textured.push_back({item, toQImage(*item->image())});
                    continue;
                }
                const krRen::Color8 colour = color8(item->color());
                // Triangles go before the item's lines so that an outline stays visible over its
                // fill.
                if (mesh->getNumTriangles() > 0) {
                    meshes.setTransform(item->transform());
                    meshes.setColour(colour);
                    meshes.setMesh(mesh);
                    meshes.outputAll();
                }
                const int strips = mesh->getNumLineStrips();
                if (mesh->getNumLines() == 0 && strips == 0)
                    continue;
                // The effect is chosen by style and weight alone, so colour and opacity must be
                // set anew for each item. A weight of 0 or less draws as 1.
                krQRV::DevEffectInstance* pen =
                    m_styles.getEffect(&styleOf(*item), item->lineWeight() > 0 ? item->lineWeight() : 1.0);
                if (!pen)
                    continue;
                const krUtil::Color& c = item->color();
                pen->color(c[0], c[1], c[2]);
                pen->opacity(c[3]);
                lines.setTransform(item->transform());
                const krGeom::MeshVertex* v = mesh->getVertices();
                for (int i = 0; i < mesh->getNumLines(); ++i) {
                    const krGeom::MeshLine& l = mesh->getLines()[i];
                    const float pts[6] = {v[l[0]].x, v[l[0]].y, v[l[0]].z, v[l[1]].x, v[l[1]].y, v[l[1]].z};
                    lines.lineStrip(2, pts, pen);
                }
                const int32_t* points = mesh->getLineStripPoints();
                const int32_t* lengths = mesh->getLineStripLengths();
                int at = 0;
                for (int s = 0; s < strips; ++s) {
                    xyz.resize(3 * static_cast<size_t>(lengths[s]));
                    for (int k = 0; k < lengths[s]; ++k) {
                        const krGeom::MeshVertex& p = v[points[at + k]];
                        xyz[3 * k] = p.x;
                        xyz[3 * k + 1] = p.y;
                        xyz[3 * k + 2] = p.z;
                    }
                    lines.lineStrip(lengths[s], xyz.data(), pen);
                    at += lengths[s];
                }
            }
        }
        device.end();
    }
    // Texture quads go over the rest, each image mapped onto its mesh by
    // the texture coordinates: a handle turned in its mesh or by its
    // transform shows its image turned.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, antialiasing);
    for (const Textured& t : textured) {
        if (t.texture.isNull())
            continue;
        const krGeom::CompactMesh* mesh = t.item->mesh();
        // Points are row vectors, so the item's transform stands first and the view second.
        const krQRV::DevMatrix full = krQRV::DevMatrix::multiply(devMatrix(t.item->transform()), view);
        const double w = t.texture.width(), h = t.texture.height();
        const krGeom::MeshUV* uv = mesh->getUVs();
        QTransform place;
        bool placed = false;
        if (uv && mesh->getNumTriangles() > 0) {
            // The first triangle's map from texture to screen holds for the
            // whole quad; the image's rows run down from v = 1.
            const int32_t* tri = mesh->getTriangles()[0].v;
            const krGeom::MeshVertex* v = mesh->getVertices();
            QPointF p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = project(full, v[tri[k]].x, v[tri[k]].y, v[tri[k]].z);
            const double du1 = uv[tri[1]].u - uv[tri[0]].u, dv1 = uv[tri[1]].v - uv[tri[0]].v;
            const double du2 = uv[tri[2]].u - uv[tri[0]].u, dv2 = uv[tri[2]].v - uv[tri[0]].v;
            // The edges obey e1 = su du1 + sv dv1 and e2 = su du2 + sv dv2; su and sv come from
            // solving this pair. A det near 0 means the texture coordinates lie on one line, and
            // the box placement below takes over.
            const double det = du1 * dv2 - du2 * dv1;
            if (std::fabs(det) > 1e-12) {
                const QPointF e1 = p[1] - p[0], e2 = p[2] - p[0];
                // Screen per unit of u and of v.
                const QPointF su = (e1 * dv2 - e2 * dv1) / det, sv = (e2 * du1 - e1 * du2) / det;
                // The screen place of u = 0, v = 1, the image's top left. Let uv (0,0), (1,0),
                // (0,1) lie at (10,50), (30,50), (10,10): su is (20,0), sv is (0,-40) and origin
                // is (10,10). A 20 by 20 image is then scaled by 1 across and 2 down, ending at
                // (30,50).
                const QPointF origin = p[0] - su * uv[tri[0]].u + sv * (1.0 - uv[tri[0]].v);
                place = QTransform(su.x() / w, su.y() / w, -sv.x() / h, -sv.y() / h, origin.x(), origin.y());
                placed = true;
            }
        }
        if (!placed) {
            // Without texture coordinates: upright over the mesh's box.
            krGeom::BoundingBox box;
            mesh->getBoundingBox(box);
            const QPointF a = project(full, box.min()[0], box.min()[1], box.min()[2]);
            const QPointF b = project(full, box.max()[0], box.max()[1], box.min()[2]);
            // The view may turn an axis round, so normalizing keeps width and height positive and
            // the image unmirrored.
            const QRectF rect = QRectF(a, b).normalized();
            place = QTransform(rect.width() / w, 0.0, 0.0, rect.height() / h, rect.left(), rect.top());
        }
        painter.setTransform(place);
        painter.drawImage(QPointF(0.0, 0.0), t.texture);
    }
}

}  // namespace krHost
