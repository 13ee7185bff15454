/*
 * Converts laid-out text into the boundary curves of a fill region. Qt lays the string out as one
 * painter path, which is cut into contours; each contour becomes a list of line and quadratic
 * splines, and computeText files it as outer boundary or hole. getTextOutline takes the same route
 * but returns the lists without a region. Cutting and the test for holes work in Qt's layout
 * coordinates, with y running down; only getSplinesForPath flips y and adds the text's origin.
 * Apart from the enable flag the operator keeps no state of its own, and the geometry helpers are
 * static.
 */
#include "AddIns/Illustration/GraphOperators/TextToVectorFillOperator.h"

#include <cmath>

#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/VectorUtilities/QtPaintUtil.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"

namespace epIllustration {

namespace {

kr::Reference<epKernel::EntityType>& textToVectorFillTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// The layout starts its baseline at (0, 0), so this corner is where that point lands on the
// canvas.
QPointF originOf(const TextItemFields& text) { return QPointF(text.corners[3][0], text.corners[3][1]); }

}  // namespace

// A friend of the operator, because it takes the offset of a private member. The name and type
// strings describe that field and have to change with it.
struct TextToVectorFillOperatorSchema {
    static void add()
    {
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, static_cast<epKernel::ESchemaVersion>(2), epKernel::eSchemaWritten, textToVectorFillTypeRef().get(), true);
        const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        r1->addExplicitMemDesc("m_enable", "Bool", int64_t(offsetof(TextToVectorFillOperator, m_enable)), -1, flags);
#pragma GCC diagnostic pop
    }
};

TextToVectorFillOperator::TextToVectorFillOperator() = default;

TextToVectorFillOperator::TextToVectorFillOperator(epKernel::IPFContext& context) : IllustrationOperator(context) {}

TextToVectorFillOperator::~TextToVectorFillOperator() = default;

bool TextToVectorFillOperator::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<TextToVectorFillOperator> creator;
    if (!epDC::dcRegisterEntityType(textToVectorFillTypeRef(), "epIllustration::TextToVectorFillOperator", addIn,
                                    "epIllustration::IllustrationOperator", &creator))
        return false;
    // Comes after the registration, which fills the type reference the schema is attached to.
    TextToVectorFillOperatorSchema::add();
    return true;
}

const epKernel::EntityType& TextToVectorFillOperator::type()
{
    // Before registration the reference is null and the base operator's type stands in, so callers
    // get a valid reference at any time.
    return textToVectorFillTypeRef().isNull() ? IllustrationOperator::type() : *textToVectorFillTypeRef();
}

const epKernel::EntityType& TextToVectorFillOperator::getType() const { return type(); }

TextToVectorFillOperator* TextToVectorFillOperator::getAsTextToVectorFillOperator(epKernel::Entity* entity)
{
    return dynamic_cast<TextToVectorFillOperator*>(entity);
}

kr::Reference<TextToVectorFillOperator> TextToVectorFillOperator::create(epKernel::Group* group, int flags)
{
    if (group && !group->isAllowed(type()))
        return kr::Reference<TextToVectorFillOperator>();
    return epDC::dcCreateMember<TextToVectorFillOperator>(group, flags);
}

kr::Reference<epKernel::Entity> TextToVectorFillOperator::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

void TextToVectorFillOperator::setEnable(bool enable)
{
    transact(1);
    m_enable = enable;
    modified(Entity::eVisibility, nullptr);
}

// There is no dirty test as in the image operator: each evaluation that finds a text, a region and
// readable fields rebuilds the boundaries from scratch.
bool TextToVectorFillOperator::evaluate(epKernel::EvaluationContext*)
{
    if (!getDCGroup())
        return false;
    epKernel::Entity* text = getPredecessorByRoleName(names::roleVectorInputText());
    epCommonModel::Region* region =
        epCommonModel::Region::getAsRegion(getSuccessorByRoleName(names::roleVectorOutputVectorFill()));
    TextItemFields fields;
    if (text && region && vectorTextFields(text, fields))
        computeText(fields, region);
    return true;
}

void TextToVectorFillOperator::deepCopy(epKernel::CloneContext& context)
{
    IllustrationOperator::deepCopy(context);
    if (const auto* source = dynamic_cast<const TextToVectorFillOperator*>(context.getSource()))
        m_enable = source->m_enable;
}

kr::Reference<epKernel::Entity> TextToVectorFillOperator::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<TextToVectorFillOperator>(context, epDC::dcCloneOwner(context), &type());
}

QPainterPath TextToVectorFillOperator::layoutText(const TextItemFields& text)
{
    QPainterPath path;
    // The byte length is passed along, so the UTF-8 text is not cut at an embedded zero byte.
    path.addText(QPointF(0, 0), QtPaintUtil::createQFont(text.font),
                 QString::fromUtf8(text.text.data(), qsizetype(text.text.size())));
    return path;
}

std::vector<TextToVectorFillOperator::LineSplines> TextToVectorFillOperator::getTextOutline(const TextItemFields& text)
{
    std::vector<LineSplines> out;
    // A contour that yields no splines still adds an empty list, so indices match those of
    // getSubpaths.
    for (const QPainterPath& p : getSubpaths(layoutText(text)))
        out.push_back(getSplinesForPath(p, originOf(text)));
    return out;
}

std::vector<TextToVectorFillOperator::LineSplines> TextToVectorFillOperator::getTextOutline(epKernel::Entity* text)
{
    TextItemFields fields;
    if (!vectorTextFields(text, fields))
        return {};
    return getTextOutline(fields);
}

void TextToVectorFillOperator::computeText(const TextItemFields& text, epCommonModel::Region* region)
{
    if (!region)
        return;
    // Both sets are emptied first, so a new evaluation replaces the old outline instead of adding
    // to it. Empty text thus leaves the region without boundaries.
    region->clearOuterBounds();
    region->clearInnerBounds();
    const QList<QPainterPath> subpaths = getSubpaths(layoutText(text));
    // Index of the current hole. It moves on only after all splines of an inner contour are added,
    // so they share one index: the two openings of a "B" become holes 0 and 1.
    int hole = 0;
    for (const QPainterPath& p : subpaths) {
        const bool inner = checkPathsContainSubpath(subpaths, p);
        for (const krNUX::nuxCompactSpline& s : getSplinesForPath(p, originOf(text))) {
            if (inner)
                region->addToInnerBounds(hole, s);
            else
                region->addToOuterBounds(s);
        }
        if (inner)
            ++hole;
    }
}

// Qt stores a cubic as one CurveToElement with the first control point, then two
// CurveToDataElements with the second control point and the end. The cubic is therefore added only
// when the second data element arrives.
QList<QPainterPath> TextToVectorFillOperator::getSubpaths(const QPainterPath& path)
{
    QList<QPainterPath> out;
    QPainterPath current;
    QPointF c1, c2;
    // Which control points of the pending cubic were given: (0, 0) is a
    // real point of the layout.
    bool haveC2 = false;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p(e.x, e.y);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // A path holding nothing but a move counts as empty in Qt, so moves in a row leave no
            // empty contours behind.
            if (!current.isEmpty())
                out.append(current);
            current = QPainterPath();
            current.moveTo(p);
            break;
        case QPainterPath::LineToElement:
            current.lineTo(p);
            break;
        case QPainterPath::CurveToElement:
            c1 = p;
            haveC2 = false;
            break;
        case QPainterPath::CurveToDataElement:
            if (!haveC2) {
                c2 = p;
                haveC2 = true;
            } else {
                current.cubicTo(c1, c2, p);
                haveC2 = false;
            }
            break;
        }
    }
    // No move follows the last contour, so it is added here.
    if (!current.isEmpty())
        out.append(current);
    return out;
}

TextToVectorFillOperator::LineSplines TextToVectorFillOperator::getSplinesForPath(const QPainterPath& subpath,
                                                                                  const QPointF& origin)
{
    LineSplines out;
    QPointF prev(0, 0), first(0, 0);
    bool haveFirst = false;
    QPainterPath::ElementType prevType = QPainterPath::MoveToElement;
    std::vector<krLinear::Point> points;
    // Flips y from the raw element, while prev is stored already flipped and atPrev adds it. With
    // origin (100, 200), element (10, -30) gives (110, 230) here; prev holds (10, 30) and atPrev
    // gives (110, 230) as well.
    auto model = [&](const QPainterPath::Element& e) { return krLinear::Point(origin.x() + e.x, origin.y() - e.y, 0); };
    auto atPrev = [&] { return krLinear::Point(origin.x() + prev.x(), origin.y() + prev.y(), 0); };
    // Ends a run of curve points and turns it into one spline. Cubics with no line between them
    // share a run: two of them give six points and a single spline of four spans. A result without
    // spans is dropped.
    auto flush = [&] {
        if (!points.empty()) {
            const krNUX::nuxCompactSpline s = createBSpline(points);
            if (s.numSpans > 0)
                out.push_back(s);
            points.clear();
        }
    };
    for (int i = 0; i < subpath.elementCount(); ++i) {
        const QPainterPath::Element e = subpath.elementAt(i);
        switch (e.type) {
        case QPainterPath::LineToElement:
            if (!haveFirst) {
                first = QPointF(e.x, -e.y);
                haveFirst = true;
            }
            // The pending run is written before the line, which keeps the splines in path order.
            flush();
            out.push_back(createPolyLine(atPrev(), model(e)));
            break;
        case QPainterPath::CurveToElement:
            if (!haveFirst) {
                first = QPointF(e.x, -e.y);
                haveFirst = true;
            }
            points.push_back(model(e));
            // The run's spline starts at its first control point, so a straight piece leads there
            // from the end of the line before. It is stored at once, ahead of the run, which waits
            // for the next flush.
            if (prevType == QPainterPath::LineToElement)
                out.push_back(createPolyLine(atPrev(), model(e)));
            break;
        case QPainterPath::CurveToDataElement:
            points.push_back(model(e));
            break;
        case QPainterPath::MoveToElement:
            break;
        }
        prev = QPointF(e.x, -e.y);
        prevType = e.type;
    }
    // A contour ending in a curve still has its last run pending.
    flush();
    if (haveFirst && (std::fabs(prev.x() - first.x()) > 1e-12 || std::fabs(prev.y() - first.y()) > 1e-12))
        out.push_back(createPolyLine(atPrev(),
                                     krLinear::Point(origin.x() + first.x(), origin.y() + first.y(), 0)));
    return out;
}

// Degree 1 with a single span: knots 0 0 1 1, counted from index -1, make the curve run from a to
// b.
krNUX::nuxCompactSpline TextToVectorFillOperator::createPolyLine(const krLinear::Point& a, const krLinear::Point& b)
{
    krNUX::nuxCompactSpline s(1, 1, 0, 3, false);
    s.knot(-1) = 0;
    s.knot(0) = 0;
    s.knot(1) = 1;
    s.knot(2) = 1;
    for (int k = 0; k < 3; ++k) {
        s.CV(0)[k] = a[k];
        s.CV(1)[k] = b[k];
    }
    s.modified();
    return s;
}

krNUX::nuxCompactSpline TextToVectorFillOperator::createBSpline(const std::vector<krLinear::Point>& points)
{
    const int n = int(points.size());
    // Two points give a straight line; one or none gives a default spline, which the caller
    // recognises by its span count.
    if (n < 3)
        return n == 2 ? createPolyLine(points[0], points[1]) : krNUX::nuxCompactSpline();
    // Any number of points: the knots are made for the run, not taken from
    // a fixed table.
    krNUX::nuxCompactSpline s(n - 2, 2, 0, 3, false);
    // Knot indices start at -2 and the values are clamped to 0..n-2. Four points give 0 0 0 1 2 2
    // 2: three equal knots at each end make the curve start at the first point and end at the
    // last.
    for (int i = 0; i < n + 3; ++i)
        s.knot(i - 2) = double(std::min(std::max(i - 2, 0), n - 2));
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < 3; ++k)
            s.CV(j)[k] = points[size_t(j)][k];
    // Called once the knots and control points, written directly through the accessors, are all in
    // place.
    s.modified();
    return s;
}

// One containing contour is enough, whatever the depth of nesting. Each call scans the whole list,
// so sorting a text's contours takes time with the square of their number.
bool TextToVectorFillOperator::checkPathsContainSubpath(const QList<QPainterPath>& paths, const QPainterPath& path)
{
    for (const QPainterPath& p : paths)
        if (&p != &path && p != path && p.contains(path))
            return true;
    return false;
}

}  // namespace epIllustration
