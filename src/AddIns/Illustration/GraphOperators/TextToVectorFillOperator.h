// Turns a text item into curves: its glyph outlines, laid out with the
// item's font by Qt, become straight and quadratic B-splines, written as
// the outer and inner boundaries of a vector fill region.
#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/GraphOperators/IllustrationOperator.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

namespace epCommonModel {
class Region;
}

namespace epIllustration {

class DRAWDECK_API TextToVectorFillOperator : public IllustrationOperator {
public:
    using LineSplines = std::vector<krNUX::nuxCompactSpline>;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static TextToVectorFillOperator* getAsTextToVectorFillOperator(epKernel::Entity* entity);
    static kr::Reference<TextToVectorFillOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    bool isEnabled() const { return m_enable; }
    void setEnable(bool enable);
    bool evaluate(epKernel::EvaluationContext* context) override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    // One list of splines per contour of the laid-out text, in path order.
    static std::vector<LineSplines> getTextOutline(const TextItemFields& text);
    // The same for a text item; empty while text items are not built.
    static std::vector<LineSplines> getTextOutline(epKernel::Entity* text);
    // Rewrites the region's boundaries: contours inside another contour
    // are its holes, every other contour joins the outer boundary.
    static void computeText(const TextItemFields& text, epCommonModel::Region* region);

    static QPainterPath layoutText(const TextItemFields& text);
    static QList<QPainterPath> getSubpaths(const QPainterPath& path);
    static LineSplines getSplinesForPath(const QPainterPath& subpath, const QPointF& origin);
    static krNUX::nuxCompactSpline createPolyLine(const krLinear::Point& a, const krLinear::Point& b);
    // The quadratic B-spline with these control points, clamped uniform
    // knots; empty for fewer than three points.
    static krNUX::nuxCompactSpline createBSpline(const std::vector<krLinear::Point>& points);
    static bool checkPathsContainSubpath(const QList<QPainterPath>& paths, const QPainterPath& path);

    TextToVectorFillOperator();
    explicit TextToVectorFillOperator(epKernel::IPFContext& context);

protected:
    ~TextToVectorFillOperator() override;

private:
    friend struct TextToVectorFillOperatorSchema;
    bool m_enable = false;
};

}  // namespace epIllustration
