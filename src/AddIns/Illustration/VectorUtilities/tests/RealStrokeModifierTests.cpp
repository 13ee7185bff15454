// The overwrite-pressure modifiers on a real vector stroke of a vector
// layer (the real stroke services, not stand-ins): a painted stamp point
// changes and is marked dirty, and so is its stroke, with undo; a mask
// below the tolerance leaves both clean.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "AddIns/Illustration/VectorUtilities/VectorStrokeModifier.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace realmodtest {

using epIllustration::StampPoint;
using epIllustration::VectorStroke;

// Answers the modifier's questions with fixed settings. A mask value counts only above 255 -
// tolerance, so the default 10 admits values above 245, which full paint of 255 passes.
struct Tool : epIllustration::OverwritePressureContext {
    int32_t mode = 0, tolerance = 10;
    int32_t getEffectType() const override { return 0; }
    int32_t getEffectMode() const override { return mode; }
    int32_t getTolerance() const override { return tolerance; }
    double getMaxRadius() const override { return 4.0; }
};

struct StrokePage : dmtest::PageDoc {
    vctest::ConnectedStrokes connected;
    kr::Reference<epIllustration::VectorLayer> layer;
    VectorStroke* stroke = nullptr;
    kr::Reference<ilSmartImage> mask{new ilSmartImage(NullMaskPixel)};
    Tool tool;
    explicit StrokePage(uint8_t paint)
    {
        // The static initialiser runs once per process, so a second StrokePage does not register
        // the same types again.
        static const bool done = [] {
            vctest::registerStrokeTypes();
            epCommonModel::registerConstraintTypes(dmtest::addIn());
            epIllustration::VectorLayer::registerType(dmtest::addIn());
            vctest::registerLayerOperatorTypes();
            return true;
        }();
        (void)done;
        // The set-up gets a transaction of its own, so a later undo takes back only the change to
        // the pressure and not the layer and its stroke.
        epKernel::Transaction* t = start("set up");
        doc->setSize(64, 48);
        layer = epIllustration::VectorLayer::create(doc.get(), 1, 2);
        epCommonModel::NurbsCurve* c =
            epCommonModel::NurbsCurve::create(vctest::segment(10, 10, 30, 30), layer.get(), 6).get();
        kr::Reference<epIllustration::VectorStrokeAttributeBase> a(
            epIllustration::BuiltInVectorStrokeAttribute::create(layer.get(), 3).get());
        // One stamp point at parameter 0 with pressure 0.5 is all the stroke carries; both tests
        // measure against that 0.5.
        StampPoint p;
        p.setParam(0.0);
        p.setPressure(0.5);
        p.setSizeFactor(1.0);
        p.setIntensityFactor(1.0);
        a->getStampPoints().addStampPoint(p, false);
        stroke = layer->createVectorStroke(c, a, false);
        end(t);
        // One paint value fills a mask of the page's size, 64 by 48, and the same rectangle is
        // then added to the mask's bounds.
        mask->fillTile3D(0, 0, 0, 64, 48, 1, &paint, nullptr);
        mask->AddToBounds_(ilTile(0, 0, 64, 48));
    }
    // Runs a new modifier over the stroke and returns its answer, which is true when the stroke
    // was changed. A caller that expects a change must have a transaction open for undo to work
    // on.
    bool apply()
    {
        epIllustration::PressureModifer m;
        m.m_context = &tool;
        m.m_maskImage = mask;
        return m.modifyVectorStroke(stroke, ilTileManager());
    }
};

TEST(RealStrokeModifiers, APaintedStampPointAndItsStrokeBecomeDirty)
{
    StrokePage p(255);
    ASSERT_NE(p.stroke, nullptr);
    // The flags of the stroke and, below, of its stamp point are cleared first, so that a flag
    // found set afterwards comes from the modifier and not from the set-up.
    p.stroke->resetDirty();
    epIllustration::VectorStrokeAttributeBase* a = p.stroke->getStrokeAttribute().get();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->getNumOfSPs(), 1);
    a->getStampPoint(0).setDirty(false);
    epKernel::Transaction* t = p.start("overwrite pressure");
    EXPECT_TRUE(p.apply());
    p.end(t);
    // Mode 0 adds 0.2 under full paint: 0.5 + 0.2 * 255 / 255 = 0.7.
    EXPECT_NEAR(a->getStampPoint(0).getPressure(), 0.7, 1e-12);
    EXPECT_TRUE(a->getStampPoint(0).getDirty());
    EXPECT_NE(int(p.stroke->getDirty()), 0);
    // Undo brings the pressure back.
    ASSERT_TRUE(p.undo());
    EXPECT_NEAR(a->getStampPoint(0).getPressure(), 0.5, 1e-12);
}

TEST(RealStrokeModifiers, AMaskBelowTheToleranceLeavesTheStrokeClean)
{
    StrokePage p(100);
    p.tool.tolerance = 100;  // only values above 155 count
    p.stroke->resetDirty();
    epIllustration::VectorStrokeAttributeBase* a = p.stroke->getStrokeAttribute().get();
    a->getStampPoint(0).setDirty(false);
    // No transaction is open here, since a refused stroke is expected to write nothing. The paint
    // of 100 is not above 155.
    EXPECT_FALSE(p.apply());
    // Compared exactly, because an untouched pressure has gone through no arithmetic.
    EXPECT_EQ(a->getStampPoint(0).getPressure(), 0.5);
    EXPECT_FALSE(a->getStampPoint(0).getDirty());
    EXPECT_EQ(int(p.stroke->getDirty()), 0);
}

}  // namespace realmodtest
