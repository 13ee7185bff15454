// The import of exchange records: the placement of a record's spline by its
// matrix and its page's viewport, the checking pass and its message, the
// minimum length from the settings, pages, their canvas size and refused
// layer kinds on a real illustration.
#include <gtest/gtest.h>

#include <QSettings>

#include <cmath>

#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "AddIns/Illustration/Exchange/CurveImport.h"
#include "ExchangeOracle.h"
#include "Kernel/Persistence/FileFilter.h"

using namespace epIllustration;
using krLinear::Normal;
using krLinear::Point;
using krLinear::Vector;

namespace {

constexpr double kImportPi = 3.141592653589793;

// The line starts at the origin and runs along x, so `length` is both its length and the x of its
// end point.
kr::Reference<CurveInfo> lineRecord(double length, uint64_t handle = 1)
{
    kr::Reference<LineData> line = LineData::create(Point(0, 0, 0), Point(length, 0, 0));
    return CurveInfo::create(handle, line.get(), {});
}

// Puts one line record per length into a single layer, with handles counting up from 1 in list
// order. Two pages built here therefore repeat the same page, layer and record handles.
kr::Reference<PageInfo> pageWith(std::initializer_list<double> lengths, int layerType = 0)
{
    kr::Reference<PageInfo> page = PageInfo::create(uint64_t(100), krString::IString(u"Layout1"));
    kr::Reference<LayerInfo> layer = LayerInfo::create(uint64_t(200), krString::IString(u"0"));
    layer->setLayerTypeInfo(layerType);
    uint64_t h = 1;
    for (double l : lengths)
        layer->push(lineRecord(l, h++));
    page->push(layer);
    return page;
}

// The number is cast to the filter's flag unchecked, so callers must pass one the filter knows.
// The file name is just a label here; this helper neither creates nor opens the file.
kr::Reference<epKernel::FileFilterExecuteContext> context(int flag, epKernel::Document* doc)
{
    return epKernel::FileFilterExecuteContext::create(static_cast<epKernel::FileFilterExecuteContext::EExecuteFlag>(flag),
                                                      krOS::Filename(krString::IString(u"/tmp/x.dxf")), doc);
}

}  // namespace

TEST(CurveImport, MatrixStackCombinesTopFirstOrBottomFirst)
{
    DataMatrixStack stack;
    krLinear::AffineMatrix move(1.0), turn(1.0);
    move.translate(10, 0, 0);
    turn.rotateZ(kImportPi / 2);
    stack.push(move);   // bottom
    {
        // The stacker pushes `turn` for the length of this block and pops it on leaving, which is
        // why `move` is the current matrix again afterwards.
        DataMatrixStacker top(stack, turn);
        krLinear::AffineMatrix m;
        // With true, (1, 0) is turned to (0, 1) and then moved to (10, 1).
        stack.getCombinedMatrix(m, true);
        // The top matrix first: turned, then moved.
        Point p = Point(1, 0, 0) * m;
        EXPECT_NEAR(p[0], 10, 1e-12);
        EXPECT_NEAR(p[1], 1, 1e-12);
        // With false the bottom matrix goes first: (1, 0) is moved to (11, 0) and then turned to
        // (0, 11). The two orders give different points, so a swapped flag can't go unnoticed.
        stack.getCombinedMatrix(m, false);
        p = Point(1, 0, 0) * m;
        EXPECT_NEAR(p[0], 0, 1e-12);
        EXPECT_NEAR(p[1], 11, 1e-12);
    }
    EXPECT_TRUE(stack.current() == move);
    stack.pop();
    EXPECT_TRUE(stack.empty());
}

TEST(CurveImport, RecordMatrixThenViewportTwistPlaceTheSpline)
{
    ImportCurvesVisitor v;
    kr::Reference<CurveInfo> c = lineRecord(4);
    krLinear::AffineMatrix m(1.0);
    m.translate(10, 0, 0);
    c->setMatrix(m);
    kr::Reference<PageViewPortInfo> view = PageViewPortInfo::create();
    view->setTwist(kImportPi / 2);
    v.setCurPageViewPort(view.get());
    krNUX::nuxCompactSpline s;
    {
        // The caller has to push the record's matrix before asking for the spline. The expected
        // points show it applied exactly once: were it applied again from the record itself, the
        // line would start at (0, 20) instead of (0, 10).
        DataMatrixStacker placed(v.getMatrixStack(), c->getMatrix());
        ASSERT_TRUE(v.getSpline(c.get(), s));
    }
    // Even a straight line comes back with degree 3 or more and the domain 0 to 1, so the end
    // points can be evaluated at 0 and 1 below.
    EXPECT_GE(s.degree, 3);
    double lo, hi;
    s.getDomain(lo, hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 1.0);
    // (0, 0) -> (10, 0) -> (0, 10); (4, 0) -> (14, 0) -> (0, 14).
    Point a = xtest::splinePoint(s, 0), b = xtest::splinePoint(s, 1);
    EXPECT_NEAR(a[0], 0, 1e-9);
    EXPECT_NEAR(a[1], 10, 1e-9);
    EXPECT_NEAR(b[0], 0, 1e-9);
    EXPECT_NEAR(b[1], 14, 1e-9);

    // The polyline a stroke gets has 256 points from end to end.
    kr::vector<krLinear::Point2> poly;
    ImportCurvesVisitor::getInputPolyline(s, poly);
    ASSERT_EQ(poly.size(), 256);
    EXPECT_NEAR(poly[0][1], 10, 1e-9);
    EXPECT_NEAR(poly[255][1], 14, 1e-9);
    // The same vector is passed in still holding 256 points; a size of 201 shows that it is
    // replaced, as appending would give 457.
    ImportCurvesVisitor::getStrokePoints(s, poly);
    EXPECT_EQ(poly.size(), 201);

    // A record without a shape gives no spline.
    EXPECT_FALSE(v.getSpline(CurveInfo::create(uint64_t(3), nullptr, {}).get(), s));
}

TEST(CurveImport, MinimumLengthComesFromTheSettings)
{
    QSettings settings;
    // A value left in the user's settings would hide the default of 5, so the key is removed
    // before the first check.
    settings.remove(QStringLiteral("UserPreferences/MinimumCurveLength"));
    EXPECT_EQ(ImportCurvesVisitor().getMinPixelSize(), 5);
    settings.setValue(QStringLiteral("UserPreferences/MinimumCurveLength"), 12);
    settings.sync();
    EXPECT_EQ(ImportCurvesVisitor().getMinPixelSize(), 12);
    // Removed again because the checking pass below counts on the default: a leftover minimum of
    // 12 would make its curve of length 10 short as well.
    settings.remove(QStringLiteral("UserPreferences/MinimumCurveLength"));
    settings.sync();
}

TEST(CurveImport, CheckingPassCountsShortCurvesAndCreatesNothing)
{
    dmtest::PageDoc d;
    epKernel::Transaction* t = d.start("import");
    const int before = d.doc->getNumEntities();
    // Against the default minimum of 5, the lengths 2 and 4 are short and 10 is not, hence the
    // count of 2 in the message.
    kr::Reference<PageInfo> page = pageWith({2, 4, 10});
    auto ctx = context(5, d.doc.get());
    // In the checking pass a null result is the normal outcome, not a failure. What was found is
    // reported through the context alone.
    EXPECT_EQ(importCurves(d.doc.get(), d.view.get(), page.get(), ctx.get(), true, nullptr), nullptr);
    EXPECT_EQ(d.doc->getNumEntities(), before);
    // The error number only says that something was found: it is 1 although two curves are short.
    // The count appears in the description.
    EXPECT_EQ(ctx->getErrNo(), 1);
    EXPECT_EQ(dmtest::utf8(ctx->getErrDescription()),
              "File contains 2 curves smaller than the minimum curve pixel tolerance\n");

    // Without the pixel resolution nothing is short.
    auto quiet = context(5, d.doc.get());
    // The same page with the same short curves now reports no error, so the context's setting
    // alone decides whether lengths are judged.
    quiet->setIgnorePixelResolution(true);
    EXPECT_EQ(importCurves(d.doc.get(), d.view.get(), page.get(), quiet.get(), true, nullptr), nullptr);
    EXPECT_EQ(quiet->getErrNo(), 0);

    // The pages form carries the count over from page to page.
    PageInfoList pages;
    // Each page holds one short curve, 1 on the first and 3 on the second, while 20 passes. A
    // count restarted for each page would give 1 in the message instead of 2.
    pages.push_back(pageWith({1}));
    pages.push_back(pageWith({3, 20}));
    auto both = context(5, d.doc.get());
    // This form is given no checking argument, yet with this context it also returns null and adds
    // no entity.
    EXPECT_EQ(importCurves(d.doc.get(), d.view.get(), pages, both.get()), nullptr);
    EXPECT_EQ(dmtest::utf8(both->getErrDescription()),
              "File contains 2 curves smaller than the minimum curve pixel tolerance\n");
    EXPECT_EQ(d.doc->getNumEntities(), before);
    d.end(t);
}

TEST(CurveImport, PagesGetTheirCanvasAndARefusedLayerKindFailsThePage)
{
    dmtest::PageDoc d;
    epKernel::Transaction* t = d.start("import");
    auto ctx = context(3, d.doc.get());
    kr::Reference<PageInfo> sized = PageInfo::create(uint64_t(7), krString::IString(u"Layout2"));
    sized->setCanvasSize(300, 200);
    // With checking off, the call returns the root of a newly made page, distinct from the one the
    // document already had. A null visitor is accepted here.
    RootLayerGroup* root = importCurves(d.doc.get(), d.view.get(), sized.get(), ctx.get(), false, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root, d.root);
    EXPECT_EQ(dmtest::utf8(root->getDisplayName()), "Layout2");
    ASSERT_NE(root->getCanvas(), nullptr);
    EXPECT_EQ(root->getCanvas()->getSizeX(), 300);
    EXPECT_EQ(root->getCanvas()->getSizeY(), 200);

    // A zero size leaves the canvas as the new page made it.
    kr::Reference<PageInfo> unsized = PageInfo::create(uint64_t(8), krString::IString(u"Layout3"));
    RootLayerGroup* plain = importCurves(d.doc.get(), d.view.get(), unsized.get(), ctx.get(), false, nullptr);
    ASSERT_NE(plain, nullptr);
    // A page made directly serves as the yardstick, so the test doesn't need to know the default
    // width.
    kr::Reference<RootLayerGroup> fresh = RootLayerGroup::create(d.doc.get(), 6);
    ASSERT_NE(fresh->getCanvas(), nullptr);
    EXPECT_EQ(plain->getCanvas()->getSizeX(), fresh->getCanvas()->getSizeX());

    // Layer type 2 fails the page.
    ImportCurvesVisitor v;
    // At length 20 the curve is well above the minimum, so the layer type is what makes this page
    // fail.
    kr::Reference<PageInfo> bad = pageWith({20}, 2);
    // Here null does mean failure, unlike in the checking pass. The visitor is passed in so that
    // its error state can be read after the call.
    EXPECT_EQ(importCurves(d.doc.get(), d.view.get(), bad.get(), ctx.get(), false, &v), nullptr);
    EXPECT_FALSE(v.ok());
    EXPECT_EQ(v.getErr(), 1);
    d.end(t);
}
