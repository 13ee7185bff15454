// The stored entities of fills and texts: fill descriptions, curve loops
// and fill regions; font descriptions and their size limits; text boxes,
// their rotation and resizing; undo, copies and the document file.
#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"

using epCommonModel::NurbsCurve;
using epIllustration::FontInfo;
using epIllustration::NurbsCurveLoop;
using epIllustration::VectorFillDescription;
using epIllustration::VectorFillRegion;
using epIllustration::VectorLayer;
using epIllustration::VectorText;

namespace {

// Tests that create entities without a page call this themselves. The others get it through the
// constructor of FillTextPage.
void registerFillTextTypes() { vctest::registerContentTypes(); }

struct FillTextPage : dmtest::PageDoc {
    vctest::ConnectedStrokes connected;
    // The layer is held by reference for the life of the page, and the tests use it as the parent
    // of what they create.
    kr::Reference<VectorLayer> layer;
    FillTextPage()
    {
        registerFillTextTypes();
        epKernel::Transaction* t = start("set up");
        doc->setSize(64, 48);
        layer = VectorLayer::create(doc.get(), 1, 2);
        end(t);
    }
    // Makes a straight curve in the layer. The temporary reference is gone on return, so the
    // caller gets a pointer it does not own and relies on the layer to keep the curve. Call it
    // within a transaction, as the tests do.
    NurbsCurve* curve(double x0, double y0, double x1, double y1)
    {
        return NurbsCurve::create(vctest::segment(x0, y0, x1, y1), layer.get(), 6).get();
    }
};

// Reads the file back with the types above registered; the layer's
// members are loaded.
struct ReopenedLayer {
    kr::Reference<epKernel::Document> doc;
    // Plain pointers to entities of the document, to be used only while the document above is
    // held.
    kr::vector<epKernel::Entity*> members;
    explicit ReopenedLayer(const std::string& path)
    {
        // If there is no reader, or the reading fails, the document stays null and the member list
        // empty. Tests therefore check the document before they look for members.
        kr::Reference<epKernel::IPFReader> reader = epKernel::PFReaderFactory::getPFReader(dmtest::wide(path));
        if (reader.isNull())
            return;
        epKernel::IPFReaderContext context(reader.get());
        context.setNormallyLoadingFile(true);
        doc = reader->read(true);
        if (doc.isNull())
            return;
        kr::vector<epKernel::Entity*> top;
        doc->getAllMembers(top);
        for (epKernel::Entity* m : top)
            if (VectorLayer* v = VectorLayer::getAsVectorLayer(m)) {
                // The layer is loaded before its members are asked for, so that the list holds the
                // loaded entities.
                doc->load(v);
                v->getAllMembers(members);
            }
    }
    // Returns the first member that the given cast accepts, in the order of the list, or null if
    // there is none. The cast is one of the getAs functions, which return null for an entity of
    // another type.
    template <class C, class F>
    C* first(F cast) const
    {
        for (epKernel::Entity* e : members)
            if (C* c = cast(e))
                return c;
        return nullptr;
    }
};

// The file name is set first because save takes no path. The result is that of the save, and
// callers assert it before reopening the file.
bool saveTo(FillTextPage& p, const std::string& path)
{
    p.doc->setFilename(dmtest::wide(path));
    p.doc->setNeedSave(true);
    p.doc->setDirtyPersistence(true, true);
    return p.doc->save(false, false);
}

// ---- fill entities -------------------------------------------------------------------------

TEST(FillEntities, NewDescriptionIsOpaqueBlueBytesAndCopiesKeepTheColour)
{
    FillTextPage p;
    epKernel::Transaction* t = p.start("fill");
    kr::Reference<VectorFillDescription> d = VectorFillDescription::create(p.layer.get(), 6);
    // The copy is made in the same transaction as the source and into the same layer.
    epKernel::CloneContext context = epKernel::CloneContext::cloneEntity(d.get(), p.layer.get());
    kr::Reference<epKernel::Entity> copy = d->clone(context);
    p.end(t);
    const ilPixel c = d->getColor();
    // The type and the number of channels are asserted before the channels are read, since index 3
    // exists only in a pixel with four of them.
    ASSERT_EQ(c.type(), ilTypeUChar);
    ASSERT_EQ(c.nc(), 4);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(c[2], 255);
    EXPECT_EQ(c[3], 255);
    auto* copied = VectorFillDescription::getAsVectorFillDescription(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->getColor() == c);
    // The cast tells types apart: a layer is not a fill description, so the result is null.
    EXPECT_EQ(VectorFillDescription::getAsVectorFillDescription(p.layer.get()), nullptr);
}

// Curves sit in the loop under an index that need not be consecutive. The test leaves a gap on
// purpose to tell "one past the largest index" from "the number of curves".
TEST(FillEntities, InsertingTakesTheIndexAfterTheLargestOne)
{
    FillTextPage p;
    epKernel::Transaction* t = p.start("loop");
    kr::Reference<NurbsCurveLoop> loop = NurbsCurveLoop::create(p.layer.get(), 6);
    NurbsCurve* a = p.curve(0, 0, 10, 0);
    NurbsCurve* b = p.curve(10, 0, 10, 10);
    NurbsCurve* c = p.curve(10, 10, 0, 0);
    ASSERT_TRUE(loop->insertCurve(a));
    // This edge is made directly in the graph under index 5, past insertCurve. The indices in use
    // are then 0 and 5, so the next insertion has to take 6; taking the count would give 2.
    const epDC::Role five(NurbsCurveLoop::s_roleLoopCrv(), 5, true);
    epDC::DCGroup::createDependency(five, loop.get(), five, b);
    ASSERT_TRUE(loop->insertCurve(c));
    p.end(t);
    // The count is the number of curves, not the largest index plus one. Code that walks indices 0
    // to 2 here would meet only the first curve and miss those at 5 and 6.
    EXPECT_EQ(loop->getNumCurves(), 3);
    EXPECT_EQ(loop->getCurve(0), a);
    EXPECT_EQ(loop->getCurve(1), nullptr);
    EXPECT_EQ(loop->getCurve(5), b);
    EXPECT_EQ(loop->getCurve(6), c);

    // The removal has a transaction of its own, so the undo below takes back the removal alone and
    // leaves the insertions in place.
    t = p.start("clear");
    loop->removeAllCurves();
    p.end(t);
    EXPECT_EQ(loop->getNumCurves(), 0);
    // The edges are the graph's: undo brings them back.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(loop->getNumCurves(), 3);
}

// A loop is valid when the gap between each curve's end and the next one's start, and from the
// last back to the first, is no larger than the tolerance. The gaps used here, 0.5, 2 and 0.25,
// are exact in binary, so the checks at equality do not hang on rounding.
TEST(FillEntities, ALoopClosesWithinTheToleranceInclusive)
{
    FillTextPage p;
    epKernel::Transaction* t = p.start("loop");
    kr::Reference<NurbsCurveLoop> loop = NurbsCurveLoop::create(p.layer.get(), 6);
    EXPECT_FALSE(loop->isValid(1.0));  // no curves
    loop->insertCurve(p.curve(0, 0, 10, 0));
    loop->insertCurve(p.curve(10, 0, 10, 10));
    // Ends at (0, 0.5) while the first curve starts at (0, 0), so the closing gap is 0.5: a
    // tolerance of 0.5 accepts it and 0.49 does not.
    loop->insertCurve(p.curve(10, 10, 0, 0.5));
    kr::Reference<NurbsCurveLoop> gapped = NurbsCurveLoop::create(p.layer.get(), 6);
    gapped->insertCurve(p.curve(0, 0, 10, 0));
    // Here the gap lies between the curves, from (10, 0) to (10, 2), and the loop closes exactly
    // at the origin. It takes a tolerance of 2 to pass.
    gapped->insertCurve(p.curve(10, 2, 0, 0));
    kr::Reference<NurbsCurveLoop> single = NurbsCurveLoop::create(p.layer.get(), 6);
    // A single curve is measured against itself: its end is 0.25 from its own start.
    single->insertCurve(p.curve(0, 0, 0.25, 0));
    p.end(t);
    EXPECT_TRUE(loop->isValid(0.5));
    EXPECT_FALSE(loop->isValid(0.49));
    EXPECT_FALSE(gapped->isValid(1.0));
    EXPECT_TRUE(gapped->isValid(2.0));
    EXPECT_TRUE(single->isValid(0.25));
    EXPECT_FALSE(single->isValid(0.2));
}

// With no parent there is no graph to hold the edges. Each call must still return cleanly: the
// insertion of null is refused, the count is zero and any index gives null.
TEST(FillEntities, OutsideAGraphALoopIsEmpty)
{
    registerFillTextTypes();
    kr::Reference<NurbsCurveLoop> loop = NurbsCurveLoop::create(nullptr, 0);
    EXPECT_FALSE(loop->insertCurve(nullptr));
    EXPECT_EQ(loop->getNumCurves(), 0);
    EXPECT_EQ(loop->getCurve(0), nullptr);
    // Even a wide tolerance does not make an empty loop valid.
    EXPECT_FALSE(loop->isValid(100.0));
    loop->removeAllCurves();
}

TEST(FillEntities, ARegionCopyKeepsTheRegionsData)
{
    FillTextPage p;
    epKernel::Transaction* t = p.start("region");
    kr::Reference<VectorFillRegion> r = VectorFillRegion::create(p.layer.get(), 6);
    r->setValid(true);
    r->addToOuterBounds(vctest::segment(0, 0, 5, 5));
    // The first argument is the index of the inner bound, so this makes bound 0, the one the copy
    // is later expected to have.
    r->addToInnerBounds(0, vctest::segment(1, 1, 2, 2));
    epKernel::CloneContext context = epKernel::CloneContext::cloneEntity(r.get(), p.layer.get());
    kr::Reference<epKernel::Entity> copy = r->clone(context);
    p.end(t);
    // The region can also be reached through the cast of its base type.
    EXPECT_NE(epCommonModel::Region::getAsRegion(r.get()), nullptr);
    auto* c = VectorFillRegion::getAsVectorFillRegion(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->getValid());
    EXPECT_TRUE(c->hasOuterBound());
    EXPECT_EQ(c->getNumInnerBound(), 1);
    // The copy reports the derived type's name, so cloning has not cut it down to the base region.
    EXPECT_EQ(std::string(c->getType().getName().asChar()), "epIllustration::VectorFillRegion");
}

// ---- fonts ---------------------------------------------------------------------------------

TEST(FontDescription, NewDescriptionHasTheDefaults)
{
    registerFillTextTypes();
    kr::Reference<FontInfo> f = FontInfo::create(nullptr, 0);
    EXPECT_STREQ(f->getFamily().asUTF8(), "Arrial");
    EXPECT_EQ(f->getPointSize(), 10.0);
    // A size of -1 means that this unit is not in use; here the point size is the one in force.
    EXPECT_EQ(f->getPixelSize(), -1);
    EXPECT_EQ(f->getWeight(), 50);
    EXPECT_EQ(f->getStretch(), 100);
    EXPECT_EQ(f->getLetterSpacing(), 100);
    EXPECT_EQ(f->getWordSpacing(), 0.0);
    EXPECT_EQ(f->getStyle(), FontInfo::eNormal);
    EXPECT_FALSE(f->getUnderline() || f->getOverline() || f->getStrikeOut() || f->getKerning());
    EXPECT_EQ(f->getCapitalization(), FontInfo::eMixedCase);
    EXPECT_TRUE(f->getColor() == PaintColor(0.0f, 0.0f, 1.0f, 1.0f));
}

// Setting one size puts the other at -1, so the unit set last is the one that counts. Values
// outside the limits are moved to the nearest limit: 4 pixels become 10, and 600 points or 1000
// pixels become 512.
TEST(FontDescription, SizesAreClampedAndExcludeEachOther)
{
    registerFillTextTypes();
    kr::Reference<FontInfo> f = FontInfo::create(nullptr, 0);
    f->setPixelSize(4);
    EXPECT_EQ(f->getPixelSize(), 10);
    EXPECT_EQ(f->getPointSize(), -1.0);
    f->setPointSize(600);
    EXPECT_EQ(f->getPointSize(), 512.0);
    EXPECT_EQ(f->getPixelSize(), -1);
    f->setPixelSize(1000);
    EXPECT_EQ(f->getPixelSize(), 512);

    // The range is static and so shared by every font description in the process. It is read first
    // and put back at the end, or later tests would clamp to 20 and 40.
    double min = 0, max = 0;
    FontInfo::getFontPointSizeRange(min, max);
    FontInfo::setFontPointSizeRange(20, 40);
    f->setPointSize(10);
    EXPECT_EQ(f->getPointSize(), 20.0);
    f->setPointSize(41);
    EXPECT_EQ(f->getPointSize(), 40.0);
    FontInfo::setFontPointSizeRange(min, max);
}

// Bold is not stored on its own but read from the weight: anything above 50 is bold, so 50 is not
// and 51 is.
TEST(FontDescription, BoldAndItalicReadTheWeightAndStyle)
{
    registerFillTextTypes();
    kr::Reference<FontInfo> f = FontInfo::create(nullptr, 0);
    struct Case {
        int weight;
        bool bold;
    } cases[] = {{50, false}, {51, true}, {75, true}, {0, false}};
    for (const Case& c : cases) {
        f->setWeight(c.weight);
        EXPECT_EQ(f->getBold(), c.bold) << c.weight;
    }
    // A weight of 63 reads as bold, and turning bold off sets 50. Turning it on again sets 75, so
    // the earlier 63 is not remembered.
    f->setWeight(63);
    f->setBold(false);
    EXPECT_EQ(f->getWeight(), 50);
    f->setBold(true);
    EXPECT_EQ(f->getWeight(), 75);
    f->setItalic(true);
    EXPECT_EQ(f->getStyle(), FontInfo::eItalic);
    // Only eItalic reads as italic; another style value does not.
    f->setStyle(static_cast<FontInfo::EStyle>(2));
    EXPECT_FALSE(f->getItalic());
}

// Older documents kept a whole Qt 4 font description in the family; it
// stays as written, and weights stay on the Qt 4 scale.
TEST(FontDescription, FamiliesAndWeightsKeepTheQt4FormThroughTheFile)
{
    // QFont needs a QGuiApplication, so this has to run before the fonts at the end of the test
    // are parsed.
    vctest::offscreenApp();
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/fonts.ils";
    const char* const older = "Arial,12,-1,5,75,0,0,0,0,0";
    {
        // The block ends the page's life before the file is read, so what is checked below comes
        // from the file and not from entities still in memory.
        FillTextPage p;
        epKernel::Transaction* t = p.start("text");
        kr::Reference<VectorText> text = VectorText::create(p.layer.get(), 6);
        text->getFontInfo()->setFamily(krString::IString(older, krString::UTF8Encoding));
        text->getFontInfo()->setBold(true);
        // Set after the family and the weight. It puts the point size at -1, and that -1 has to
        // come back from the file as well.
        text->getFontInfo()->setPixelSize(30);
        text->setString(krString::IString("Hello", krString::UTF8Encoding));
        // A corner at (3, 4) with width 20 and height 10 puts the opposite one, corner 2, at (23,
        // 14), which is what the reopened text is asked for.
        text->setBoundingBox(krLinear::Point2(3, 4), 20, 10);
        text->setXformPivot(krLinear::Point2(1.5, 2.5));
        text->setXformRotate(-30);
        text->setVisibility(false);
        p.end(t);
        ASSERT_TRUE(saveTo(p, path));
    }
    // Nothing below reads this page, but it keeps its ConnectedStrokes member alive while the file
    // is read.
    FillTextPage standIns;
    ReopenedLayer r(path);
    ASSERT_FALSE(r.doc.isNull());
    VectorText* text = r.first<VectorText>(&VectorText::getAsVectorText);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->getString().asUTF8(), "Hello");
    EXPECT_EQ(text->getCorner(VectorText::eCorner2)[0], 23.0);
    EXPECT_EQ(text->getCorner(VectorText::eCorner2)[1], 14.0);
    EXPECT_EQ(text->getXformPivot()[1], 2.5);
    EXPECT_EQ(text->getXformRotate(), -30.0);
    EXPECT_FALSE(text->getVisibility());
    ASSERT_FALSE(text->getFontInfo().isNull());
    // Refers to the font that the text holds, so it is good only while the text keeps that font.
    const FontInfo& f = *text->getFontInfo();
    EXPECT_STREQ(f.getFamily().asUTF8(), older);
    EXPECT_EQ(f.getWeight(), 75);
    EXPECT_EQ(f.getPixelSize(), 30);
    EXPECT_EQ(f.getPointSize(), -1.0);

    // The family was stored whole, so Qt can still parse it as a description: the name is the part
    // before the first comma, and the 75 in the fifth field makes it bold.
    QFont parsed;
    ASSERT_TRUE(parsed.fromString(QString::fromUtf8(f.getFamily().asUTF8())));
    EXPECT_TRUE(parsed.bold());
    EXPECT_EQ(parsed.family(), QStringLiteral("Arial"));
    // The stored weight is on Qt's legacy scale: Qt reads it as bold.
    QFont built;
    // The stored weight goes into the fifth field, where the older form has it, giving "Liberation
    // Sans,12,-1,5,75,0,0,0,0,0".
    const QString described = QStringLiteral("Liberation Sans,12,-1,5,%1,0,0,0,0,0").arg(f.getWeight());
    ASSERT_TRUE(built.fromString(described));
    EXPECT_EQ(built.weight(), QFont::Bold);
}

// ---- texts ---------------------------------------------------------------------------------

TEST(VectorTextBox, NewTextHasTheSevenUnitBoxAndItsFont)
{
    FillTextPage p;
    epKernel::Transaction* t = p.start("text");
    kr::Reference<VectorText> text = VectorText::create(p.layer.get(), 6);
    p.end(t);
    // Corners 0 to 3 go round the box from the origin: along the width first, then the height,
    // then back.
    const double expected[4][2] = {{0, 0}, {7, 0}, {7, 7}, {0, 7}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(text->getCorner(static_cast<VectorText::ETextCorner>(k))[0], expected[k][0]) << k;
        EXPECT_EQ(text->getCorner(static_cast<VectorText::ETextCorner>(k))[1], expected[k][1]) << k;
    }
    // Stored as first, second, third, fourth point: corners 0, 3, 2, 1.
    const epIllustration::Rect8f box = text->getBoundingBox();
    // Entries 2 and 3 are the x and y of the second stored point, which is corner 3 at (0, 7).
    EXPECT_EQ(box.v[2], 0.0f);
    EXPECT_EQ(box.v[3], 7.0f);
    EXPECT_TRUE(text->isValidBoundingBox());
    EXPECT_TRUE(text->getVisibility());
    EXPECT_EQ(text->getDirty(), VectorText::eDirtyContent);
    ASSERT_FALSE(text->getFontInfo().isNull());
    // The font is an entity in its own right and belongs to the same layer as its text.
    EXPECT_EQ(text->getFontInfo()->getMembership(), p.layer.get());
    // A corner or bound outside the enumeration gives 0 here instead of reading past the stored
    // points.
    EXPECT_EQ(text->getCorner(static_cast<VectorText::ETextCorner>(4))[0], 0.0);
    EXPECT_EQ(text->getBound(static_cast<VectorText::ETextBound>(-1))[0], 0.0);
    EXPECT_EQ(text->getCenter()[0], 3.5);
    EXPECT_EQ(text->getWidth(), 7.0);
}

// The angle is that of the vector from corner 0 to corner 1, brought into the range from 0 up to
// 360 degrees: the direction (c, -s) lies at -30 and reads as 330.
TEST(VectorTextBox, RotationIsTheAngleOfTheWidthEdge)
{
    registerFillTextTypes();
    kr::Reference<VectorText> text = VectorText::create(nullptr, 0);
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    struct Case {
        double ux, uy;
        double degrees;
    } cases[] = {{1, 0, 0}, {-1, 0, 180}, {c, -s, 330}, {c, s, 30}, {0, 1, 90}, {0, -1, 270}};
    for (const Case& k : cases) {
        // A 20 by 20 box along (ux, uy).
        const krLinear::Point2 o(50, 50);
        // The second vector is the first turned by a quarter: (ux, uy) becomes (-uy, ux). The four
        // corners are therefore a true square in every direction tried.
        const krLinear::Vector2 u(20 * k.ux, 20 * k.uy), v(-20 * k.uy, 20 * k.ux);
        text->setBoundingBox(o, o + u, o + u + v, o + v);
        EXPECT_NEAR(text->getGlobalRotate(), k.degrees, 1e-3) << k.ux << "," << k.uy;
    }
    // A width of 3 is below the 7 that resizing enforces. The box is stored but counts as invalid,
    // and its angle then reads as 0.
    text->setBoundingBox(krLinear::Point2(0, 0), 3, 20);
    EXPECT_FALSE(text->isValidBoundingBox());
    EXPECT_EQ(text->getGlobalRotate(), 0.0);
}

TEST(VectorTextBox, ResizingKeepsTheNamedPart)
{
    registerFillTextTypes();
    kr::Reference<VectorText> text = VectorText::create(nullptr, 0);
    text->setBoundingBox(krLinear::Point2(10, 20), 30, 40);
    // The width of 3 is raised to 7, while the height of 200 is taken as given. Corner 3 stays at
    // (10, 60), so corner 0 moves to y = 60 - 200 = -140.
    text->resizeBoundingBox(VectorText::eResizeKeepCorner3, 3, 200);
    EXPECT_NEAR(text->getWidth(), 7.0, 1e-5);
    EXPECT_NEAR(text->getHeight(), 200.0, 1e-5);
    EXPECT_EQ(text->getCorner(VectorText::eCorner3)[0], 10.0);
    EXPECT_EQ(text->getCorner(VectorText::eCorner3)[1], 60.0);
    EXPECT_NEAR(text->getCorner(VectorText::eCorner0)[1], -140.0, 1e-4);

    // A rotated box keeps its centre and directions.
    const krLinear::Point2 o(100, 100);
    // A box of 30 by 20 turned by 0.5 radians, about 28.6 degrees.
    const krLinear::Vector2 u(30 * std::cos(0.5), 30 * std::sin(0.5)), v(-20 * std::sin(0.5), 20 * std::cos(0.5));
    text->setBoundingBox(o, o + u, o + u + v, o + v);
    // The angle and the centre are read back from the text before the resize, so the later checks
    // compare two stored results.
    const double angle = text->getGlobalRotate();
    const krLinear::Point2 centre = text->getCenter();
    text->resizeBoundingBox(VectorText::eResizeCentre, 50, 9);
    EXPECT_NEAR(text->getWidth(), 50.0, 1e-4);
    EXPECT_NEAR(text->getHeight(), 9.0, 1e-4);
    EXPECT_NEAR(text->getCenter()[0], centre[0], 1e-4);
    EXPECT_NEAR(text->getCenter()[1], centre[1], 1e-4);
    EXPECT_NEAR(text->getGlobalRotate(), angle, 1e-3);

    // Each edge type keeps its edge.
    struct Case {
        VectorText::EResizeType type;
        // The two corners that must not move. The edge types name both ends of their edge, and the
        // corner types name the same corner twice.
        int keptA, keptB;
    } cases[] = {{VectorText::eResizeKeepTop, 2, 3},    {VectorText::eResizeKeepBottom, 0, 1},
                 {VectorText::eResizeKeepLeft, 3, 0},   {VectorText::eResizeKeepRight, 1, 2},
                 {VectorText::eResizeKeepCorner0, 0, 0}, {VectorText::eResizeKeepCorner1, 1, 1},
                 {VectorText::eResizeKeepCorner2, 2, 2}};
    for (const Case& c : cases) {
        // The box is set again for each type, because the previous resize has changed it. Its
        // corners 0 to 3 are (10, 20), (40, 20), (40, 60) and (10, 60), so eResizeKeepTop holds
        // the edge at y = 60.
        text->setBoundingBox(krLinear::Point2(10, 20), 30, 40);
        const krLinear::Point2 a = text->getCorner(static_cast<VectorText::ETextCorner>(c.keptA));
        const krLinear::Point2 b = text->getCorner(static_cast<VectorText::ETextCorner>(c.keptB));
        text->resizeBoundingBox(c.type, 12, 16);
        // The kept corners are compared exactly: they have to be left alone, not worked out again
        // with a small rounding error.
        EXPECT_TRUE(text->getCorner(static_cast<VectorText::ETextCorner>(c.keptA)) == a) << c.type;
        EXPECT_TRUE(text->getCorner(static_cast<VectorText::ETextCorner>(c.keptB)) == b) << c.type;
        EXPECT_TRUE(text->isValidBoundingBox()) << c.type;
    }
}

TEST(VectorTextBox, AResizeTypeOutsideTheRangeChangesNothing)
{
    registerFillTextTypes();
    kr::Reference<VectorText> text = VectorText::create(nullptr, 0);
    text->setBoundingBox(krLinear::Point2(10, 20), 30, 40);
    // Cleared first, because a new text already asks for a repaint and a wrongly raised level
    // would not show.
    text->setDirty(VectorText::eDirtyNone);
    for (int type : {-1, 9}) {
        text->resizeBoundingBox(static_cast<VectorText::EResizeType>(type), 100, 100);
        EXPECT_EQ(text->getWidth(), 30.0) << type;
        EXPECT_EQ(text->getHeight(), 40.0) << type;
        EXPECT_EQ(text->getDirty(), VectorText::eDirtyNone) << type;
    }
}

// The repaint level goes up with what a setter changes: the pivot and the rotation leave it alone,
// the visibility raises it to eDirtyVisibility and the string to eDirtyContent. The order of the
// calls matters, since each check builds on the level left by the one before.
TEST(VectorTextBox, RepaintLevelsOfTheSetters)
{
    registerFillTextTypes();
    kr::Reference<VectorText> text = VectorText::create(nullptr, 0);
    text->setDirty(VectorText::eDirtyNone);
    text->setXformPivot(krLinear::Point2(4, 4));
    text->setXformRotate(12);
    EXPECT_EQ(text->getDirty(), VectorText::eDirtyNone);
    text->setVisibility(false);
    EXPECT_EQ(text->getDirty(), VectorText::eDirtyVisibility);
    text->setString(krString::IString("x", krString::UTF8Encoding));
    EXPECT_EQ(text->getDirty(), VectorText::eDirtyContent);
}

TEST(VectorTextBox, EditsUndoAndRedoAsOneStepEach)
{
    FillTextPage p;
    epKernel::Transaction* t = p.start("text");
    kr::Reference<VectorText> text = VectorText::create(p.layer.get(), 6);
    p.end(t);
    // Holds the first font beyond the edit below, which gives the text another one, so that its
    // values can be checked after the undo and the redo.
    kr::Reference<FontInfo> original = text->getFontInfo();
    t = p.start("edit");
    text->setString(krString::IString("abc", krString::UTF8Encoding));
    text->setBoundingBox(krLinear::Point2(5, 5), 40, 20);
    // The size and the weight are changed on the first font, and only then is it copied into a new
    // one. The new font thus starts at 30 points and bold, and the undo has to restore both the
    // first font's values and the text's link to it.
    text->getFontInfo()->setPointSize(30);
    text->getFontInfo()->setBold(true);
    text->setFontInfo(FontInfo::create(*original, p.layer.get(), 6));
    p.end(t);
    kr::Reference<FontInfo> replaced = text->getFontInfo();
    ASSERT_NE(replaced.get(), original.get());
    EXPECT_EQ(replaced->getPointSize(), 30.0);
    // Cleared so that the eDirtyContent seen after the undo can only come from the undo itself.
    text->setDirty(VectorText::eDirtyNone);
    // One undo takes back all the edits of the transaction together: string, box, font values and
    // the change of font.
    ASSERT_TRUE(p.undo());
    EXPECT_STREQ(text->getString().asUTF8(), "");
    EXPECT_EQ(text->getWidth(), 7.0);
    EXPECT_EQ(text->getFontInfo().get(), original.get());
    EXPECT_EQ(original->getPointSize(), 10.0);
    EXPECT_FALSE(original->getBold());
    EXPECT_EQ(text->getDirty(), VectorText::eDirtyContent);
    ASSERT_TRUE(p.redo());
    EXPECT_STREQ(text->getString().asUTF8(), "abc");
    EXPECT_EQ(text->getWidth(), 40.0);
    // The redo brings back the same font object, not an equal one.
    EXPECT_EQ(text->getFontInfo().get(), replaced.get());
    EXPECT_TRUE(original->getBold());
}

TEST(VectorTextBox, ACopyHasItsOwnFontEvenWhenTheSourceHadNone)
{
    FillTextPage p;
    epKernel::Transaction* t = p.start("copies");
    kr::Reference<VectorText> text = VectorText::create(p.layer.get(), 6);
    text->getFontInfo()->setFamily(krString::IString("Liberation Serif", krString::UTF8Encoding));
    text->setString(krString::IString("copy me", krString::UTF8Encoding));
    // The source is cleared, so the eDirtyContent found on the copy is the copy's own state and
    // was not taken over.
    text->setDirty(VectorText::eDirtyNone);
    epKernel::CloneContext context = epKernel::CloneContext::cloneEntity(text.get(), p.layer.get());
    kr::Reference<epKernel::Entity> copy = text->clone(context);
    kr::Reference<VectorText> bare = VectorText::create(p.layer.get(), 6);
    // Takes the font away, so the clone has nothing to copy. It must still end up with a font, one
    // with the default family.
    bare->setFontInfo(kr::Reference<FontInfo>());
    epKernel::CloneContext bareContext = epKernel::CloneContext::cloneEntity(bare.get(), p.layer.get());
    kr::Reference<epKernel::Entity> bareCopy = bare->clone(bareContext);
    p.end(t);
    auto* c = VectorText::getAsVectorText(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->getString().asUTF8(), "copy me");
    ASSERT_FALSE(c->getFontInfo().isNull());
    // The copy's font is another object with the same family, so editing one text's font leaves
    // the other's alone.
    EXPECT_NE(c->getFontInfo().get(), text->getFontInfo().get());
    EXPECT_STREQ(c->getFontInfo()->getFamily().asUTF8(), "Liberation Serif");
    EXPECT_EQ(c->getDirty(), VectorText::eDirtyContent);
    auto* b = VectorText::getAsVectorText(bareCopy.get());
    ASSERT_NE(b, nullptr);
    ASSERT_FALSE(b->getFontInfo().isNull());
    EXPECT_STREQ(b->getFontInfo()->getFamily().asUTF8(), "Arrial");
}

TEST(FillEntities, DescriptionsLoopsAndRegionsComeBackFromTheFile)
{
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/fills.ils";
    {
        FillTextPage p;
        epKernel::Transaction* t = p.start("fills");
        // The returned reference is dropped at once. The description stays as a member of the
        // layer, which is how it reaches the file.
        VectorFillDescription::create(p.layer.get(), 6);
        kr::Reference<NurbsCurveLoop> loop = NurbsCurveLoop::create(p.layer.get(), 6);
        loop->insertCurve(p.curve(0, 0, 10, 0));
        // Runs back from (10, 0) to (0, 0), so two curves close the loop exactly and it passes the
        // tiny tolerance used after reading.
        loop->insertCurve(p.curve(10, 0, 0, 0));
        kr::Reference<VectorFillRegion> r = VectorFillRegion::create(p.layer.get(), 6);
        r->setValid(true);
        r->addToOuterBounds(vctest::segment(0, 0, 5, 5));
        p.end(t);
        ASSERT_TRUE(saveTo(p, path));
    }
    // As in the font test, the page stays alive while the file is read, with its ConnectedStrokes
    // member.
    FillTextPage standIns;
    ReopenedLayer r(path);
    ASSERT_FALSE(r.doc.isNull());
    VectorFillDescription* d = r.first<VectorFillDescription>(&VectorFillDescription::getAsVectorFillDescription);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getColor().nc(), 4);
    EXPECT_EQ(d->getColor()[2], 255);
    NurbsCurveLoop* loop = r.first<NurbsCurveLoop>(&NurbsCurveLoop::getAsNurbsCurveLoop);
    ASSERT_NE(loop, nullptr);
    // Both the curves and the edges that tie them to the loop have to come back: the count needs
    // the edges, and the validity check below needs the curves' end points.
    EXPECT_EQ(loop->getNumCurves(), 2);
    EXPECT_TRUE(loop->isValid(1e-9));
    VectorFillRegion* region = r.first<VectorFillRegion>(&VectorFillRegion::getAsVectorFillRegion);
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(region->getValid());
    EXPECT_TRUE(region->hasOuterBound());
}

}  // namespace
