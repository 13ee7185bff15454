#include "AddIns/Illustration/Exchange/SvgExport.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPaintEngine>
#include <QPainterPath>
#include <QSvgGenerator>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/Exchange/CurveGathering.h"
#include "AddIns/Illustration/Exchange/DocumentLayerTree.h"
#include "AddIns/Illustration/Exchange/SaveProblem.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorUtilities/QtPaintUtil.h"
#include "Base/OS/WriteProblem.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_spline.h"

namespace epIllustration {

namespace {

constexpr double kSvgPi = 3.141592653589793;
// How far an approximated curve may leave the true one, in canvas pixels.
constexpr double kCurveTolerance = 0.05;

krString::IString text(const char* key, const char* english)
{
    return epKernel::AddIn::LclzGetLocalizedString(getAddIn(), krString::CString(key),
                                                   krString::IString(english, krString::UTF8Encoding));
}

QString qstring(const krString::IString& s) { return QString::fromUtf8(s.asUTF8() ? s.asUTF8() : ""); }

std::string svgNameOf(const LayerGroupItem& item)
{
    const krString::IString name = item.getDisplayName();
    return name.asUTF8() ? name.asUTF8() : "";
}

// Canvas y runs up, the file's y runs down.
struct SvgFlipTransform {
    double width, height;
    QPointF operator()(double x, double y) const { return QPointF(x, height - y); }
    QPointF operator()(const krLinear::Point& p) const { return QPointF(p[0], height - p[1]); }
};

// Right-sided unless fromLeft: a piece's end takes the derivative of the
// span it ends.
void svgEval(const krNUX::nuxCompactSpline& s, double u, double* p, double* d, bool fromLeft = false)
{
    double P[4] = {0, 0, 0, 0}, D[4] = {0, 0, 0, 0};
    double* r[2] = {P, D};
    s.eval_n(u, !fromLeft, r, 1);
    for (int i = 0; i < 2; ++i) {
        p[i] = P[i];
        d[i] = D[i];
    }
}

// The exact cubic Bezier spans of a non-rational cubic; false when a span
// does not convert (nothing is added then).
bool exactCubicPath(const krNUX::nuxCompactSpline& spline, const SvgFlipTransform& flip, QPainterPath& out)
{
    NUX_SPLINE* bs = spline.toNUX();
    if (!bs)
        return false;
    QPainterPath path;
    bool first = true, ok = true;
    double block[4][3];
    double* rows[4] = {block[0], block[1], block[2], block[3]};
    for (NUX_CNODE* nd = bs->node0; nd && nd != bs->noden && nd->next; nd = nd->next) {
        if (!nd->t || !nd->next->t || *nd->t == *nd->next->t)
            continue;
        bs->node = nd;
        if (nux_bs_sp_to_Bez_ary(bs, rows, 1) != 0) {
            ok = false;
            break;
        }
        if (first) {
            path.moveTo(flip(block[0][0], block[0][1]));
            first = false;
        }
        path.cubicTo(flip(block[1][0], block[1][1]), flip(block[2][0], block[2][1]), flip(block[3][0], block[3][1]));
    }
    nux_db_bs(&bs);
    if (!ok || first)
        return false;
    out = path;
    return true;
}

// One cubic per piece of [t0, t1] from the ends and their derivatives,
// halving the piece until the cubic stays within the tolerance.
void hermiteCubics(const krNUX::nuxCompactSpline& s, double t0, double t1, const SvgFlipTransform& flip,
                   QPainterPath& path, int depth)
{
    double p0[2], d0[2], p1[2], d1[2];
    svgEval(s, t0, p0, d0);
    svgEval(s, t1, p1, d1, true);
    const double k = (t1 - t0) / 3.0;
    const double c1[2] = {p0[0] + d0[0] * k, p0[1] + d0[1] * k};
    const double c2[2] = {p1[0] - d1[0] * k, p1[1] - d1[1] * k};
    double worst = 0.0;
    for (int i = 1; i < 8; ++i) {
        const double u = i / 8.0, v = 1.0 - u;
        const double b[2] = {v * v * v * p0[0] + 3 * v * v * u * c1[0] + 3 * v * u * u * c2[0] + u * u * u * p1[0],
                             v * v * v * p0[1] + 3 * v * v * u * c1[1] + 3 * v * u * u * c2[1] + u * u * u * p1[1]};
        double q[2], dq[2];
        svgEval(s, t0 + (t1 - t0) * u, q, dq);
        worst = std::max(worst, std::hypot(b[0] - q[0], b[1] - q[1]));
    }
    if (worst > kCurveTolerance && depth < 16) {
        const double mid = 0.5 * (t0 + t1);
        hermiteCubics(s, t0, mid, flip, path, depth + 1);
        hermiteCubics(s, mid, t1, flip, path, depth + 1);
        return;
    }
    path.cubicTo(flip(c1[0], c1[1]), flip(c2[0], c2[1]), flip(p1[0], p1[1]));
}

// Any spline (rational, any degree) as cubic Beziers, span by span.
bool approximatedCubicPath(const krNUX::nuxCompactSpline& s, const SvgFlipTransform& flip, QPainterPath& out)
{
    if (s.numSpans <= 0 || s.dim < 2)
        return false;
    double lo = 0.0, hi = 0.0;
    s.getDomain(lo, hi);
    if (!(hi > lo))
        return false;
    kr::vector<double> knots;
    kr::vector<int> mults;
    krNUX::getKnotMults(s, knots, mults);
    kr::vector<double> breaks;
    breaks.push_back(lo);
    for (double t : knots)
        if (t > lo && t < hi)
            breaks.push_back(t);
    breaks.push_back(hi);
    QPainterPath path;
    double p[2], d[2];
    svgEval(s, lo, p, d);
    path.moveTo(flip(p[0], p[1]));
    for (int i = 0; i + 1 < breaks.size(); ++i)
        hermiteCubics(s, breaks[i], breaks[i + 1], flip, path, 0);
    out = path;
    return true;
}

bool isExactCubic(const krNUX::nuxCompactSpline& s) { return s.dim == 3 && s.degree == 3 && !s.rational; }

void paintCurve(QPainter& painter, const CurveInfo& curve, const SvgFlipTransform& flip)
{
    float c[4];
    curve.getColor(c[0], c[1], c[2], c[3]);
    for (float& v : c)
        v = std::clamp(v, 0.0f, 1.0f);
    QPen pen(QColor::fromRgbF(c[0], c[1], c[2], c[3]));
    pen.setWidthF(curve.getWidth());
    if (painter.pen() != pen)
        painter.setPen(pen);

    IAnalyticCurveData* data = curve.getAnalyticCurveData();
    const int type = data ? data->getCurveType() : 0;
    if (type == IAnalyticCurveData::eCircle) {
        auto* c = static_cast<CircleData*>(data);
        const QPointF centre = flip(c->center());
        const double rad = c->radius();
        painter.drawEllipse(QRectF(centre.x() - rad, centre.y() - rad, 2 * rad, 2 * rad));
        return;
    }
    if (type == IAnalyticCurveData::eLine) {
        auto* l = static_cast<LineData*>(data);
        painter.drawLine(flip(l->startPoint()), flip(l->endPoint()));
        return;
    }
    krNUX::nuxCompactSpline spline;
    const bool haveSpline = curve.getSpline(spline) && spline.numSpans > 0;
    QPainterPath path;
    if (haveSpline && isExactCubic(spline)) {
        if (exactCubicPath(spline, flip, path))
            painter.drawPath(path);
        return;
    }
    if (type == IAnalyticCurveData::eEllipse) {
        auto* e = static_cast<EllipseData*>(data);
        const krLinear::Vector major = e->majorAxis();
        const double ea = major.length(), eb = e->radiusRatio() * ea;
        if (!(ea > 0.0))
            return;
        double sweep = e->endAngle() - e->startAngle();
        while (sweep < 0.0)
            sweep += 2 * kSvgPi;
        if (sweep >= 6.283184307179586 || sweep == 0.0) {
            const double theta = angleTo(krLinear::Vector(1, 0, 0), major, krLinear::Vector(0, 0, 1));
            const QPointF centre = flip(e->center());
            painter.save();
            painter.translate(centre);
            painter.rotate(theta * -180.0 / kSvgPi);
            painter.drawEllipse(QRectF(-ea, -eb, 2 * ea, 2 * eb));
            painter.restore();
            return;
        }
        // An elliptic arc keeps its ends.
        krNUX::nuxCompactSpline arc;
        if (e->generateSpline(arc) && approximatedCubicPath(arc, flip, path))
            painter.drawPath(path);
        return;
    }
    // Whatever else the curve is, its own spline leaves as cubics.
    if (haveSpline && approximatedCubicPath(spline, flip, path))
        painter.drawPath(path);
}

// One spline of a region's boundary as a path of its own.
bool boundaryPiece(const krNUX::nuxCompactSpline& s, const SvgFlipTransform& flip, QPainterPath& out)
{
    if (s.numSpans <= 0)
        return false;
    return isExactCubic(s) ? exactCubicPath(s, flip, out) : approximatedCubicPath(s, flip, out);
}

// One closed loop of boundary splines; a piece that runs against the loop
// is turned round so that the loop stays one chain.
bool boundaryLoop(const kr::vector<const krNUX::nuxCompactSpline*>& splines, const SvgFlipTransform& flip,
                  QPainterPath& out)
{
    QPainterPath loop;
    for (const krNUX::nuxCompactSpline* s : splines) {
        QPainterPath piece;
        if (!s || !boundaryPiece(*s, flip, piece))
            continue;
        if (loop.isEmpty()) {
            loop = piece;
            continue;
        }
        const QPointF at = loop.currentPosition();
        const QPointF a = piece.pointAtPercent(0.0), b = piece.currentPosition();
        if (std::hypot(b.x() - at.x(), b.y() - at.y()) < std::hypot(a.x() - at.x(), a.y() - at.y()))
            piece = piece.toReversed();
        loop.connectPath(piece);
    }
    if (loop.isEmpty())
        return false;
    loop.closeSubpath();
    out.addPath(loop);
    return true;
}

// The region's outer boundary with its holes cut out.
bool regionPath(const epCommonModel::Region& region, const SvgFlipTransform& flip, QPainterPath& out)
{
    kr::vector<const krNUX::nuxCompactSpline*> outer;
    if (region.getOuterBound(outer) == 0)
        return false;
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    if (!boundaryLoop(outer, flip, path))
        return false;
    for (int i = 0; i < region.getNumInnerBound(); ++i) {
        kr::vector<const krNUX::nuxCompactSpline*> hole;
        if (region.getInnerBound(i, hole) > 0)
            boundaryLoop(hole, flip, path);
    }
    out = path;
    return true;
}

QColor colourOf(PaintColor c, bool invert)
{
    if (invert)
        c = FillWarpOperator::invertedLuminance(c);
    return QColor::fromRgbF(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f),
                            std::clamp(c.a, 0.0f, 1.0f));
}

// The key colours as gradient stops; the eased run between two keys is
// followed by stops in between, as the page blends it.
QGradientStops gradientStops(const ColorSequence& keys, bool invert)
{
    constexpr int kStepsBetweenKeys = 8;
    QGradientStops stops;
    const int n = keys.getColorSequenceSize();
    for (int i = 0; i < n; ++i) {
        const double at = std::clamp(keys.getColorSequenceIndex(i).position, 0.0, 1.0);
        if (i > 0) {
            const double from = std::clamp(keys.getColorSequenceIndex(i - 1).position, 0.0, 1.0);
            for (int k = 1; k < kStepsBetweenKeys; ++k) {
                const double x = from + (at - from) * k / kStepsBetweenKeys;
                stops.push_back({x, colourOf(keys.getColor(x), invert)});
            }
        }
        stops.push_back({at, colourOf(keys.getKeyColor(i), invert)});
    }
    // Before the first key and past the last the ends' colours hold.
    if (!stops.empty() && stops.front().first > 0.0)
        stops.insert(stops.begin(), {0.0, stops.front().second});
    if (!stops.empty() && stops.back().first < 1.0)
        stops.push_back({1.0, stops.back().second});
    return stops;
}

// Where the warp of the fill puts (u, v); the middle of the boundary curves
// while the warp has no grid yet.
bool warpPoint(const FillWarpOperator& op, float u, float v, krLinear::Point2& out)
{
    if (op.getBiasXYFromUV(u, v, out))
        return true;
    epCommonModel::NurbsCurve* left = op.getInputLeftCurve();
    epCommonModel::NurbsCurve* right = op.getInputRightCurve();
    epCommonModel::NurbsCurve* lower = op.getInputLowerCurve();
    epCommonModel::NurbsCurve* upper = op.getInputUpperCurve();
    if (!left || !right || !lower || !upper)
        return false;
    auto middle = [](const epCommonModel::NurbsCurve& c, krLinear::Point2& p) {
        double lo = 0.0, hi = 0.0;
        c.getSpline().getDomain(lo, hi);
        krLinear::Point q;
        if (!c.evalPoint(0.5 * (lo + hi), q))
            return false;
        p = krLinear::Point2(q[0], q[1]);
        return true;
    };
    krLinear::Point2 l, r, b, t;
    if (!middle(*left, l) || !middle(*right, r) || !middle(*lower, b) || !middle(*upper, t))
        return false;
    // Along u from the left curve to the right one, along v from the lower
    // to the upper, about the middle of the four.
    const double cx = 0.25 * (l[0] + r[0] + b[0] + t[0]), cy = 0.25 * (l[1] + r[1] + b[1] + t[1]);
    out = krLinear::Point2(cx + (u - 0.5) * (r[0] - l[0]) + (v - 0.5) * (t[0] - b[0]),
                           cy + (u - 0.5) * (r[1] - l[1]) + (v - 0.5) * (t[1] - b[1]));
    return true;
}

// What a fill paints its region with; false for a fill that paints nothing
// the file can say as a colour or gradient (disabled, textures).
bool fillBrush(const FillWarpOperator& op, const SvgFlipTransform& flip, QBrush& out)
{
    FillInfo* info = op.isEnabled() ? op.getInputFillInfo() : nullptr;
    if (!info)
        return false;
    const bool invert = op.getInvColorLum();
    const FillInfo::EGradientMode mode = info->getFloodFillType();
    if (mode == FillInfo::eFillSolid) {
        out = QBrush(colourOf(info->getColor(0), invert));
        return true;
    }
    if (mode != FillInfo::eFillLinear && mode != FillInfo::eFillRadial)
        return false;
    krLinear::Point2 a, b;
    const float u0 = mode == FillInfo::eFillLinear ? 0.0f : 0.5f;
    if (!warpPoint(op, u0, 0.5f, a) || !warpPoint(op, 1.0f, 0.5f, b))
        return false;
    const QGradientStops stops = gradientStops(info->getColorSequence(), invert);
    const QPointF from = flip(a[0], a[1]), to = flip(b[0], b[1]);
    if (mode == FillInfo::eFillLinear) {
        QLinearGradient g(from, to);
        g.setStops(stops);
        g.setSpread(QGradient::PadSpread);
        out = QBrush(g);
    } else {
        QRadialGradient g(from, std::hypot(to.x() - from.x(), to.y() - from.y()));
        g.setStops(stops);
        g.setSpread(QGradient::PadSpread);
        out = QBrush(g);
    }
    return true;
}

struct LayerFill {
    int index;
    QPainterPath path;
    QBrush brush;
};

// A paint device that keeps what is drawn on it as one path: text drawn on
// it leaves the outlines of its glyphs (and the lines of its decorations),
// laid out as on any other device.
class SvgGlyphOutlineEngine : public QPaintEngine {
public:
    SvgGlyphOutlineEngine() : QPaintEngine(QPaintEngine::AllFeatures) { outline.setFillRule(Qt::WindingFill); }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
    }
    // On the baseline's whole pixel, where pictures of text put the glyphs.
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        QPaintEngine::drawTextItem(QPointF(p.x(), std::floor(p.y() + 0.5)), item);
    }
    void drawPath(const QPainterPath& path) override { outline.addPath(m_transform.map(path)); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
    {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        path.closeSubpath();
        drawPath(path);
    }
    // Glyphs of colour pictures have no outline.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    Type type() const override { return QPaintEngine::User; }

    QPainterPath outline;

private:
    QTransform m_transform;
};

class SvgGlyphOutlineDevice : public QPaintDevice {
public:
    // The resolution of the picture the page draws its texts into.
    SvgGlyphOutlineDevice(int w, int h) : m_like(1, 1, QImage::Format_ARGB32_Premultiplied), m_w(w), m_h(h) {}
    ~SvgGlyphOutlineDevice() override = default;
    QPaintEngine* paintEngine() const override { return &m_engine; }
    QPainterPath outline() const { return m_engine.outline; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_w;
        case PdmHeight: return m_h;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDpiX: return m_like.logicalDpiX();
        case PdmDpiY: return m_like.logicalDpiY();
        case PdmPhysicalDpiX: return m_like.physicalDpiX();
        case PdmPhysicalDpiY: return m_like.physicalDpiY();
        case PdmWidthMM: return int(m_w * 25.4 / std::max(1, m_like.logicalDpiX()));
        case PdmHeightMM: return int(m_h * 25.4 / std::max(1, m_like.logicalDpiY()));
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }

private:
    QImage m_like;
    int m_w, m_h;
    mutable SvgGlyphOutlineEngine m_engine;
};

// The outlines of a text's glyphs where the page draws them: laid out in
// its box as the text's picture is, that picture turned about the origin
// by the text's rotation and moved by its whole-pixel translation.
bool textOutline(epKernel::Entity* text, const SvgFlipTransform& flip, QPainterPath& out)
{
    TextItemFields f;
    if (!vectorTextFields(text, f) || !f.visible || f.text.empty())
        return false;
    const QRect b = QtPaintUtil::getSampleImageBound(f);
    if (b.width() <= 0 || b.height() <= 0)
        return false;
    // Drawn as the text's picture is: its box over a picture of its size,
    // left-aligned and vertically centred.
    SvgGlyphOutlineDevice device(b.width(), b.height());
    {
        QPainter painter(&device);
        painter.setFont(QtPaintUtil::createQFont(f.font));
        painter.setWindow(b);
        painter.setViewport(0, 0, b.width(), b.height());
        painter.drawText(b, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(f.text.data(), qsizetype(f.text.size())));
    }
    const QPainterPath glyphs = device.outline();
    if (glyphs.isEmpty())
        return false;
    // The picture's rows run up from the row of its box's top.
    const QTransform rows(1, 0, 0, -1, b.left(), double(b.top()) + b.height());
    const double a = f.rotation * kSvgPi / 180.0;
    const QTransform placed(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), double(int(f.translate[0] + 0.5)),
                            double(int(f.translate[1] + 0.5)));
    const QTransform file(1, 0, 0, -1, 0, flip.height);
    out = (rows * placed * file).map(glyphs);
    out.setFillRule(Qt::WindingFill);
    return true;
}

// The layer's texts as filled outlines, each with the place of its picture
// among the blend's inputs; in the colour of its fill (the font's).
void layerTexts(VectorLayer& layer, const SvgFlipTransform& flip, std::vector<LayerFill>& out)
{
    epDC::DCOperator* blend = layer.getCurveBlendOp();
    if (!blend)
        return;
    kr::vector<epKernel::Entity*> texts;
    layer.getAllVectorTexts(texts);
    for (epKernel::Entity* e : texts) {
        VectorText* text = VectorText::getAsVectorText(e);
        Image* picture = text ? layer.getTextImage(text) : nullptr;
        int index = -1;
        for (int i = 0; picture && i < blend->getNumInputs(vectorNames::roleBlendInput()); ++i)
            if (blend->getInputEntity(epDC::Role(vectorNames::roleBlendInput(), i, true)) == picture) {
                index = i;
                break;
            }
        // A text out of the blend is not on the page.
        if (index < 0)
            continue;
        LayerFill fill{index, QPainterPath(), QBrush()};
        auto* op = dynamic_cast<FillWarpOperator*>(layer.getFillWarpOperator(text));
        kr::Reference<FontInfo> font = text->getFontInfo();
        if (!(op && fillBrush(*op, flip, fill.brush)) && !font.isNull())
            fill.brush = QBrush(colourOf(font->getColor(), op && op->getInvColorLum()));
        if (!textOutline(text, flip, fill.path))
            continue;
        out.push_back(fill);
    }
}

// The layer's fills and texts as the layer blends them, lowest first, each
// with the place of the layer's strokes among the blend's inputs.
std::vector<LayerFill> layerFills(VectorLayer& layer, const SvgFlipTransform& flip, int& strokesAt)
{
    strokesAt = -1;
    if (epDC::DCOperator* blend = layer.getCurveBlendOp()) {
        const krString::DynamicIString strokes = vectorNames::strokeImageName();
        for (int i = 0; i < blend->getNumInputs(vectorNames::roleBlendInput()); ++i) {
            epKernel::Entity* e = blend->getInputEntity(epDC::Role(vectorNames::roleBlendInput(), i, true));
            if (e && e->getName() == strokes) {
                strokesAt = i;
                break;
            }
        }
    }
    std::vector<LayerFill> fills;
    bool textures = false;
    kr::vector<epKernel::Entity*> regions;
    layer.getAllVectorFillRegion(regions);
    for (epKernel::Entity* e : regions) {
        VectorFillRegion* region = VectorFillRegion::getAsVectorFillRegion(e);
        const int index = region ? layer.getVectorFillRegionDisplayIndex(region) : -1;
        auto* op = region ? dynamic_cast<FillWarpOperator*>(layer.getFillWarpOperator(region)) : nullptr;
        LayerFill fill{index, QPainterPath(), QBrush()};
        // A region out of the blend is not on the page.
        if (index < 0 || !op)
            continue;
        if (!fillBrush(*op, flip, fill.brush)) {
            if (op->isEnabled() && op->getInputFillInfo())
                textures = true;
            continue;
        }
        if (!regionPath(*region, flip, fill.path))
            continue;
        fills.push_back(fill);
    }
    if (textures)
        noteSaveLoss(svgNameOf(layer) + " loses its texture fills");
    layerTexts(layer, flip, fills);
    std::stable_sort(fills.begin(), fills.end(),
                     [](const LayerFill& a, const LayerFill& b) { return a.index < b.index; });
    return fills;
}

void paintFill(QPainter& painter, const LayerFill& fill)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill.brush);
    painter.drawPath(fill.path);
    painter.setBrush(Qt::NoBrush);
}

// The vector layer a page record's layer stands for; null for a record of
// no layer of the page.
VectorLayer* vectorLayerOf(const LayerInfo& layer)
{
    auto* entity = dynamic_cast<epKernel::Entity*>(layer.getNativeObject());
    return entity ? VectorLayer::getAsVectorLayer(entity) : nullptr;
}

bool paintedLayer(const LayerInfo* layer)
{
    return layer && layer->getVisibility() && layer->getLayerType() == LayerInfo::eVectorLayer;
}

void paintLayer(QPainter& painter, const LayerInfo& layer, const SvgFlipTransform& flip)
{
    VectorLayer* vector = vectorLayerOf(layer);
    int strokesAt = -1;
    const std::vector<LayerFill> fills = vector ? layerFills(*vector, flip, strokesAt) : std::vector<LayerFill>();
    size_t next = 0;
    // Fills blended below the strokes go first, those above after them.
    for (; next < fills.size() && (strokesAt < 0 || fills[next].index < strokesAt); ++next)
        paintFill(painter, fills[next]);
    for (int j = 0; j < layer.getCurveInfoNum(); ++j)
        if (const CurveInfo* c = layer.getCurveInfo(j))
            paintCurve(painter, *c, flip);
    for (; next < fills.size(); ++next)
        paintFill(painter, fills[next]);
}

// The blend of SVG's compositing that does what the layer's mode does;
// empty for normal and for modes SVG has none of.
const char* svgBlendOf(int32_t mode)
{
    switch (mode) {
    case 2: return "multiply";
    case 3: return "darken";
    case 4: return "color-burn";
    case 5: return "lighten";
    case 6: return "screen";
    case 7: return "color-dodge";
    case 8: return "overlay";
    case 9: return "soft-light";
    case 10: return "hard-light";
    case 11: return "hue";
    case 12: return "saturation";
    case 13: return "color";
    default: return "";
    }
}

// The generator's text of what paint draws on a page of the size.
QByteArray generatedSvg(int width, int height, int resolution, const std::function<void(QPainter&)>& paint)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setTitle(qstring(text("lclzSvgTitleStr", "Quendrix-Quillcraft Vereroru SVG")));
        generator.setDescription(qstring(text("lclzSvgDescStr", "This file is generated by Quendrix Quillcraft Vereroru")));
        generator.setResolution(resolution);
        generator.setSize(QSize(width, height));
        generator.setViewBox(QRect(0, 0, width, height));
        QPainter painter;
        if (!painter.begin(&generator))
            return QByteArray();
        if (paint)
            paint(painter);
        painter.end();
    }
    return buffer.data();
}

// A generated text's definitions and the content of its outermost group:
// the generator writes one <defs> and one group round all it draws.
struct SvgPiece {
    QByteArray defs, content;
};

bool svgPieceOf(const QByteArray& svg, SvgPiece& out)
{
    const int defsOpen = svg.indexOf("<defs>");
    const int defsClose = svg.indexOf("</defs>", defsOpen);
    const int group = svg.indexOf("<g ", defsClose);
    const int groupEnd = svg.indexOf('>', group);
    const int close = svg.lastIndexOf("</g>");
    if (defsOpen < 0 || defsClose < 0 || group < 0 || groupEnd < 0 || close < groupEnd)
        return false;
    out.defs = svg.mid(defsOpen + 6, defsClose - defsOpen - 6);
    out.content = svg.mid(groupEnd + 1, close - groupEnd - 1);
    return true;
}

// Names of the generator's definitions made apart from those of the other
// pieces.
void renameDefinitions(SvgPiece& piece, const QByteArray& prefix)
{
    for (QByteArray* text : {&piece.defs, &piece.content}) {
        text->replace("id=\"gradient", "id=\"" + prefix + "gradient");
        text->replace("url(#gradient", "url(#" + prefix + "gradient");
    }
}

// Premultiplied RGBA rows from the bottom as an upright Qt image.
QImage uprightImage(const uint8_t* rgba, int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = rgba + size_t(h - 1 - y) * size_t(w) * 4;
        auto* dst = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x, src += 4)
            dst[x] = (uint32_t(src[3]) << 24) | (uint32_t(src[0]) << 16) | (uint32_t(src[1]) << 8) | src[2];
    }
    return image;
}

// Whether a visible paint layer of the page holds pixels.
bool pageHasPaint(RootLayerGroup* root)
{
    for (epKernel::Instance* i : root->getChildren(true, true)) {
        Layer* layer = Layer::getLayer(i);
        if (!layer || !layer->isPaintLayer())
            continue;
        if (layer->getLoadStatus() == epKernel::Group::eSummaryOnly && layer->getDocument())
            layer->getDocument()->load(layer);
        if (!layer->isEmpty())
            return true;
    }
    return false;
}

// What the picture under the paths holds.
enum class PictureKind {
    ePaintLayers,     // the paint layers alone
    eWithoutCurves,   // every visible layer but those the file writes as paths
    eWholePage,       // every visible layer
};

bool layerPicture(epKernel::Document* document, RootLayerGroup* root, PictureKind kind, int w, int h, QImage& out)
{
    if (kind == PictureKind::ePaintLayers) {
        kr::vector<uint8_t> rgba;
        if (!rootLayerGroupCompositedPaintLayers(root, rgba) || rgba.size() != w * h * 4)
            return false;
        out = uprightImage(rgba.data(), w, h);
        return true;
    }
    // The vector layers written as paths are hidden while the page is
    // composited, so that no curve or fill is in the file twice; neither
    // step is recorded.
    kr::vector<Layer*> hidden;
    if (kind == PictureKind::eWithoutCurves) {
        epKernel::TxnHelper::instance().suppress();
        for (epKernel::Instance* i : root->getChildren(false, true)) {
            Layer* layer = Layer::getLayer(i);
            if (layer && layer->isVectorLayer() && layer->getVisibility()) {
                layer->setVisibility(false);
                hidden.push_back(layer);
            }
        }
    }
    illustrationSetRenderedAtFullResolution(document, true);
    DocumentLayerTree tree(document, root);
    LayerRaster raster;
    const bool made = tree.composite(raster);
    illustrationSetRenderedAtFullResolution(document, false);
    if (kind == PictureKind::eWithoutCurves) {
        for (Layer* layer : hidden)
            layer->setVisibility(true);
        epKernel::TxnHelper::instance().unsuppress();
    }
    if (!made || raster.width != w || raster.height != h)
        return false;
    out = uprightImage(raster.pixels.data(), w, h);
    return true;
}

// The folders that hold the layer, innermost first, the page's own root
// left out.
std::vector<LayerGroup*> svgFoldersOf(epKernel::Group* layer)
{
    std::vector<LayerGroup*> out;
    for (epKernel::Group* at = layer; at && out.size() < 256;) {
        kr::vector<epKernel::Instance*> instances;
        at->getAllInstancedBy(instances);
        LayerGroup* folder = instances.empty() ? nullptr : LayerGroup::getAsLayerGroup(instances[0]->getMembership());
        if (!folder || RootLayerGroup::getAsRootLayerGroup(folder))
            break;
        out.push_back(folder);
        at = folder;
    }
    return out;
}

// What of the page's layers written as groups the file cannot hold: a
// blend SVG has none of, and the state of the folders around them (each
// layer is a group of the file's own).
void noteSvgLosses(const PageInfoList& pages)
{
    const PageInfo* page = !pages.empty() ? pages[0].get() : nullptr;
    std::vector<LayerGroup*> folders;
    for (int i = 0; page && i < page->getLayerInfoNum(); ++i) {
        const LayerInfo* info = page->getLayerInfo(i);
        VectorLayer* vector = paintedLayer(info) ? vectorLayerOf(*info) : nullptr;
        if (!vector)
            continue;
        if (vector->getBlendMode() != 0 && !*svgBlendOf(vector->getBlendMode()))
            noteSaveLoss(svgNameOf(*vector) + " loses its blend mode");
        for (LayerGroup* folder : svgFoldersOf(vector))
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(folder);
    }
    for (LayerGroup* folder : folders) {
        const bool mode = folder->getBlendMode() != 0, opacity = folder->getOpacity() < 1.0;
        if (mode || opacity)
            noteSaveLoss(svgNameOf(*folder) + " loses its " +
                         (mode && opacity ? "blend mode and opacity" : mode ? "blend mode" : "opacity"));
    }
}

}  // namespace

// ---------------------------------------------------------------- options

kr::Reference<SvgExportOptions> SvgExportOptions::create()
{
    return kr::Reference<SvgExportOptions>(new SvgExportOptions());
}

SvgExportOptions* SvgExportOptions::getAsSvgExportOptions(epKernel::IFileOptions* options)
{
    return dynamic_cast<SvgExportOptions*>(options);
}

SvgExportOptions::SvgExportOptions(const SvgExportOptions& other)
    : epKernel::IExportOptions(),
      m_layerSource(other.m_layerSource),
      m_composited(other.m_composited),
      m_boundBox(other.m_boundBox)
{
}

SvgExportOptions& SvgExportOptions::operator=(const SvgExportOptions& other)
{
    m_layerSource = other.m_layerSource;
    m_composited = other.m_composited;
    m_boundBox = other.m_boundBox;
    return *this;
}

void SvgExportOptions::setLayerSource(const krString::IString& value)
{
    if (value == krString::IString(u"VectorLayerOnly"))
        m_layerSource = eVectorLayerOnly;
    else if (value == krString::IString(u"PaintLayerOnly"))
        m_layerSource = ePaintLayerOnly;
    else if (value == krString::IString(u"SelectedLayerOnly"))
        m_layerSource = eSelectedLayerOnly;
    else
        m_layerSource = eAllLayers;
}

void SvgExportOptions::setAttributes(const std::map<krString::CString, krString::IString>& attributes)
{
    const krString::IString yes(u"true");
    for (const auto& [key, value] : attributes) {
        if (key == krString::CString("SvgLayerSource"))
            setLayerSource(value);
        else if (key == krString::CString("SvgExportCompositedLayers"))
            m_composited = value == yes;
        else if (key == krString::CString("SvgDrawBoundBox"))
            m_boundBox = value == yes;
    }
}

kr::Reference<SvgImportOptions> SvgImportOptions::create()
{
    return kr::Reference<SvgImportOptions>(new SvgImportOptions());
}

SvgImportOptions* SvgImportOptions::getAsSvgImportOptions(epKernel::IFileOptions* options)
{
    return dynamic_cast<SvgImportOptions*>(options);
}

// ---------------------------------------------------------------- filter

SvgFileFilter::SvgFileFilter() : epKernel::FileFilter(krString::CString("epSvgFile"))
{
    kr::Reference<epKernel::FileFilterItem> item(new epKernel::FileFilterItem(text("lclzSvgFile", "SVG File")));
    item->addFileExtension(krString::CString("svg"));
    item->setModeBits(epKernel::FileFilterItem::eExport);
    addItem(item.get());
    kr::Reference<SvgExportOptions> options = SvgExportOptions::create();
    addFileOptions(options.get());
}

SvgFileFilter::~SvgFileFilter() = default;

void SvgFileFilter::registerFilter()
{
    kr::Reference<SvgFileFilter> filter(new SvgFileFilter());
    epKernel::FileFilterRegistry::instance().addFilter(filter.get(), 5.0);
}

bool SvgFileFilter::registerFilterOf(epKernel::AddIn*)
{
    registerFilter();
    return true;
}

bool SvgFileFilter::execute(epKernel::FileFilterExecuteContext* context)
{
    if (!context)
        return false;
    if (context->getFlag() == epKernel::FileFilterExecuteContext::eExport)
        exportFile(kr::Reference<epKernel::FileFilterExecuteContext>(context));
    return context->ok();
}

bool SvgFileFilter::exportFile(kr::Reference<epKernel::FileFilterExecuteContext> context)
{
    SvgExportOptions* options =
        SvgExportOptions::getAsSvgExportOptions(getFileOptions(4, krString::IString()));
    epKernel::Document* document = context->getDocument();
    clearSaveError();
    const bool written = writeSvgDocument(document, context->getFilename().name(), options);
    // With the system's reason, where the write met one.
    if (!written && document)
        context->setErr(1, krOS::withWriteReason(text("lclzSvgExportFailed", "The SVG file could not be written.")));
    if (written)
        context->setWarning(saveLossMessage(text("lclzSvgExportLosses", "The SVG file does not hold all of the page")));
    return written;
}

// ---------------------------------------------------------------- writer

bool writeSvgPages(const krString::IString& path, int width, int height, int resolution, const PageInfoList& pages,
                   const QImage* picture, bool boundBox)
{
    const SvgFlipTransform flip{double(width), double(height)};
    // The picture, each layer and the frame are drawn apart and laid in one
    // file, each layer in a group of its own: its opacity and blend act on
    // the layer as a whole, as the page composites it, not on each shape.
    QByteArray bytes = generatedSvg(width, height, resolution, [&](QPainter& painter) {
        if (picture && !picture->isNull())
            painter.drawImage(QPointF(0, 0), *picture);
    });
    QByteArray defs, content;
    const PageInfo* page = !pages.empty() ? pages[0].get() : nullptr;
    for (int i = 0; page && i < page->getLayerInfoNum(); ++i) {
        const LayerInfo* layer = page->getLayerInfo(i);
        if (!paintedLayer(layer))
            continue;
        SvgPiece piece;
        const QByteArray drawn = generatedSvg(width, height, resolution,
                                              [&](QPainter& painter) { paintLayer(painter, *layer, flip); });
        if (!svgPieceOf(drawn, piece))
            return false;
        renameDefinitions(piece, "layer" + QByteArray::number(i) + "-");
        VectorLayer* vector = vectorLayerOf(*layer);
        const double opacity = vector ? std::clamp(vector->getOpacity(), 0.0, 1.0) : 1.0;
        const char* blend = vector ? svgBlendOf(vector->getBlendMode()) : "";
        QByteArray open = "<g";
        if (opacity < 1.0)
            open += " opacity=\"" + QByteArray::number(opacity, 'g', 6) + "\"";
        if (*blend)
            open += QByteArray(" style=\"mix-blend-mode:") + blend + "\"";
        defs += piece.defs;
        content += open + ">" + piece.content + "</g>\n";
    }
    if (boundBox) {
        SvgPiece piece;
        const QByteArray drawn = generatedSvg(width, height, resolution, [&](QPainter& painter) {
            QPen pen(QColor(0, 0, 255, 255));
            pen.setWidth(0);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRect(0, 0, width, height));
        });
        if (!svgPieceOf(drawn, piece))
            return false;
        content += piece.content;
    }
    const int defsClose = bytes.indexOf("</defs>");
    if (defsClose < 0)
        return false;
    bytes.insert(defsClose, defs);
    const int close = bytes.lastIndexOf("</g>");
    if (close < 0)
        return false;
    bytes.insert(close, content);
    return writeWholeFile(path, bytes.constData(), size_t(bytes.size()));
}

bool writeSvgDocument(epKernel::Document* document, const krString::IString& path, SvgExportOptions* options)
{
    Illustration* illustration = document ? Illustration::getAsIllustration(document) : nullptr;
    if (!document)
        return false;
    const bool composited = options ? options->getExportCompositedLayers() : false;
    const bool boundBox = options ? options->getDrawBoundBox() : true;
    const int source = options ? options->getLayerSource() : SvgExportOptions::eAllLayers;
    RootLayerGroup* root = illustration ? illustration->getRootLayerGroup() : nullptr;
    Canvas* canvas = root ? root->getCanvas() : nullptr;
    const int w = canvas ? canvas->getSizeX() : 0, h = canvas ? canvas->getSizeY() : 0;
    const int resolution = canvas ? canvas->getResolution() : 72;

    PageInfoList pages;
    if (root && source == SvgExportOptions::eSelectedLayerOnly)
        gatherSelectedLayers(root, pages);
    else if (root && source != SvgExportOptions::ePaintLayerOnly)
        gatherAllStrokeCurves(root, pages);

    // The picture holds what the paths do not: for "PaintLayerOnly" the
    // whole page (the composite asked for) or its paint layers; beside the
    // paths of every layer the page without them (the composite asked for)
    // or its paint, when it has any.
    QImage picture;
    bool wantPicture = false;
    PictureKind kind = PictureKind::ePaintLayers;
    if (source == SvgExportOptions::ePaintLayerOnly) {
        wantPicture = true;
        kind = composited ? PictureKind::eWholePage : PictureKind::ePaintLayers;
    } else if (source == SvgExportOptions::eAllLayers && root) {
        wantPicture = composited || pageHasPaint(root);
        kind = composited ? PictureKind::eWithoutCurves : PictureKind::ePaintLayers;
    }
    if (root && wantPicture && w > 0 && h > 0 && !layerPicture(document, root, kind, w, h, picture))
        std::printf("The layers' picture could not be made for the SVG export\n");
    clearSaveLosses();
    noteSvgLosses(pages);
    return writeSvgPages(path, w, h, resolution, pages, picture.isNull() ? nullptr : &picture, boundBox);
}

}  // namespace epIllustration
