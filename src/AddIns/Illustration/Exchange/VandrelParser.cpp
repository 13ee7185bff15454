/*
 * Turns a pen file into strokes on a PenLayerTarget. The path overload of import tries the packet
 * reader first and the InkML reader second, and both hand an Epos::Document to importDocumentData,
 * which scales, filters and draws it. The LayerGroup overload wraps the group in a GroupPenTarget,
 * whose count of strokes made decides whether the import succeeded. A file that ends early is
 * refused before anything is drawn, so the target gets no half-read document.
 */
#include "AddIns/Illustration/Exchange/VandrelParser.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/Epos/EposModel.h"
#include "AddIns/Illustration/Epos/EposXml.h"
#include "AddIns/Illustration/Epos/InkML.h"
#include "AddIns/Illustration/Epos/WpiParser.h"
#include "Base/Utility/Vector.h"

namespace epIllustration {

namespace {

// The layer group of an illustration as the import's target.
class GroupPenTarget : public PenLayerTarget {
public:
    explicit GroupPenTarget(LayerGroup& group) : m_group(group) {}
    bool canvasSize(int32_t& width, int32_t& height) override
    {
        // The group's size goes into locals first, so width and height keep their old values when
        // the call fails.
        int w = 0, h = 0;
        if (!illustrationCanvasSize(m_group, w, h))
            return false;
        width = w;
        height = h;
        return true;
    }
    LayerNodeRef createVectorLayer() override { return m_group.createVectorLayer(-1, 1); }
    bool addPencilStroke(LayerNodeRef layer, const std::vector<krLinear::Point2>& points,
                         const std::vector<PenStampPoint>& profile) override
    {
        kr::vector<krLinear::Point2> pts;
        for (const krLinear::Point2& p : points)
            pts.push_back(p);
        kr::vector<float> params, pressures;
        for (const PenStampPoint& s : profile) {
            params.push_back(s.t);
            pressures.push_back(s.pressure);
        }
        const bool made = vectorLayerAddPencilStroke(static_cast<epKernel::Instance*>(layer), pts, params, pressures);
        // Only strokes that became a curve are counted; import(LayerGroup*) reads the count to
        // tell an import that drew something from one that made only empty layers.
        m_strokes += made ? 1 : 0;
        return made;
    }
    int strokes() const { return m_strokes; }

private:
    LayerGroup& m_group;
    int m_strokes = 0;
};

// Arc-length parameters of the polyline's vertices, 0 at the first and 1
// at the last.
std::vector<double> arcLengthParameters(const std::vector<krLinear::Point2>& pts)
{
    // Running lengths are stored first and divided by the total afterwards: (0,0), (3,4), (3,9)
    // gives 0, 5, 10 and then 0, 0.5, 1. When all points coincide the total is 0, and every
    // parameter stays 0 instead of dividing by zero.
    std::vector<double> t(pts.size(), 0.0);
    double total = 0.0;
    for (size_t i = 1; i < pts.size(); ++i) {
        total += std::hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1]);
        t[i] = total;
    }
    for (double& v : t)
        v = total > 0.0 ? v / total : 0.0;
    return t;
}

}  // namespace

bool VandrelParser::import(LayerGroup* group, const krString::IString& path)
{
    if (!group)
        return false;
    GroupPenTarget target(*group);
    // A file the reader takes no stroke from imports nothing: the caller
    // drops what it made and says so.
    return import(target, path) && target.strokes() > 0;
}

bool VandrelParser::import(PenLayerTarget& target, const krString::IString& path)
{
    bool result = false;
    {
        Epos::WpiParser parser(path.asWChar());
        if (parser.parseDocument() && !parser.endedEarly() && parser.document().get())
            result = importDocumentData(target, *parser.document());
    }
    // Any failure above leads on to the InkML reader, including a parsed packet document that
    // importDocumentData turned down.
    if (result)
        return true;
    Epos::InkMLDocument ink(path.asWChar());
    if (ink.load() && !fileEndsEarly(path)) {
        Epos::SharedRef<Epos::Document> doc = ink.getDocument();
        if (doc.get())
            result = importDocumentData(target, *doc);
    }
    return result;
}

bool VandrelParser::fileEndsEarly(const krString::IString& path)
{
    // Binary mode keeps the bytes as stored, since the first one chooses between the packet and
    // the markup check. A file that can't be opened reads as empty text and takes the markup path.
    std::ifstream in(path.asUTF8(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A packet file begins with its descriptor's tag; markup never does.
    if (!text.empty() && text[0] == 1) {
        Epos::WpiParser parser(path.asWChar());
        parser.parse();
        return parser.endedEarly();
    }
    return Epos::xmlTextEndsEarly(text);
}

bool VandrelParser::importDocumentData(PenLayerTarget& target, const Epos::Document& d)
{
    if (!d.complete.get())
        return false;
    // The canvas is asked for before any layer is created, so a target without an illustration is
    // left unchanged.
    int32_t canvasW = 0, canvasH = 0;
    if (!target.canvasSize(canvasW, canvasH))
        return false;
    // A complete document without layers counts as read; the LayerGroup overload still reports
    // false for it, as no stroke was made.
    if (d.children.empty())
        return true;
    const Epos::Point& lo = d.bounds.min.get();
    const Epos::Point& hi = d.bounds.max.get();
    const double w = hi.x.get() - lo.x.get(), h = hi.y.get() - lo.y.get();
    const double cx = w * 0.5 + lo.x.get(), cy = h * 0.5 + lo.y.get();
    const double W = double(canvasW), H = double(canvasH);
    const double extent = w > h ? w : h;
    // Zero-size bounds (or no canvas) give no finite scale: every stroke
    // then collapses and nothing is drawn.
    const double s = extent > 0.0 ? std::min(W, H) / extent : 0.0;
    const bool drawable = std::isfinite(s) && s > 0.0;

    for (const Epos::Layer& penLayer : d.children) {
        // The layer is made before the drawable check, so a pen layer gets its vector layer even
        // when its strokes can't be scaled.
        LayerNodeRef layer = target.createVectorLayer();
        if (!layer)
            continue;
        if (!drawable)
            continue;
        for (const Epos::Stroke& stroke : penLayer.children) {
            std::vector<krLinear::Point2> points;
            std::vector<double> pressures;
            double px = -999.989990234375, py = -999.989990234375;
            for (const Epos::Point& p : stroke.children) {
                const double X = (p.x.get() - cx) * s + W * 0.5;
                // Y is mirrored about the drawing's centre. With bounds (0,0) to (200,100), canvas
                // 1000 by 800 and s = 4, the point (0,0) lands at (100,600) and (200,100) at
                // (900,200).
                const double Y = (p.y.get() - cy) * s * -1.0 + H * 0.5;
                if (!std::isfinite(X) || !std::isfinite(Y))
                    continue;
                // Only consecutive repeats are dropped: A, A, B, A becomes A, B, A, with the
                // pressure of the first A kept. Points and pressures grow together, because the
                // profile below pairs them by index.
                if (X != px || Y != py) {
                    points.emplace_back(X, Y);
                    pressures.push_back(double(p.pressure.get()));
                }
                px = X;
                py = Y;
            }
            // A pen tap that leaves a single distinct point has no length to draw along.
            if (points.size() < 2)
                continue;
            const std::vector<double> t = arcLengthParameters(points);
            std::vector<PenStampPoint> profile(points.size());
            for (size_t i = 0; i < points.size(); ++i) {
                profile[i].t = float(std::clamp(t[i], 0.0, 1.0));
                // Pressure is scaled by 1/1000 and held to 0..1: 500 becomes 0.5 and 1500 becomes
                // 1.
                profile[i].pressure = float(std::clamp(pressures[i] / 1000.0, 0.0, 1.0));
            }
            // The result isn't needed here: a stroke that makes no curve is passed over and the
            // remaining ones are still drawn.
            target.addPencilStroke(layer, points, profile);
        }
    }
    return true;
}

}  // namespace epIllustration
