// Every filter's own settings written with the document and read back.
#include <gtest/gtest.h>

#include <functional>

#include "AddIns/Illustration/EffectFilters/ColorCorrectionEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ColorReplaceEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EmbossEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/InnerGlowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/InnerShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SharpenBlurEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SymmetryEffectFilter.h"
#include "FilterTestUtil.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFInterfaces.h"

using namespace epIllustration;
using namespace fxtest;

namespace {

// One filter's test in two halves: make creates it in the given group with settings that can be
// recognised, and check compares them on the filter read back. The halves never meet in memory, so
// each value is written out twice and must be changed in both.
struct Case {
    const char* what;
    std::function<EffectFilter*(epKernel::Group*)> make;
    std::function<void(EffectFilter*)> check;
};

// Gives null both for a null pointer and for a filter of another class, so the assertion that
// follows each use catches a filter that is missing and one that came back as the wrong type.
template <class F>
F* as(EffectFilter* f)
{
    return dynamic_cast<F*>(f);
}

}  // namespace

TEST(EffectFilterStorage, EveryFilterKeepsItsOwnSettings)
{
    // The position in this array ties a case to its saved id, so cases may be added anywhere as
    // long as both loops below walk the same array. The check functions return void, which the
    // ASSERT macros need; a failed one leaves that check alone and the loop goes on to the next
    // filter.
    const Case cases[] = {
        {"colour correction",
         [](epKernel::Group* g) {
             auto* f = ColorCorrectionEffectFilter::create(g, 0).get();
             // Five different values with alternating signs, so two settings swapped in the file
             // or a lost sign would show.
             f->setBrightness(11);
             f->setContrast(-22);
             f->setShiftHue(33);
             f->setShiftSaturation(-44);
             f->setShiftLuminance(55);
             return static_cast<EffectFilter*>(f);
         },
         [](EffectFilter* e) {
             auto* f = as<ColorCorrectionEffectFilter>(e);
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(f->getBrightness(), 11);
             EXPECT_EQ(f->getContrast(), -22);
             EXPECT_EQ(f->getShiftHue(), 33);
             EXPECT_EQ(f->getShiftSaturation(), -44);
             EXPECT_EQ(f->getShiftLuminance(), 55);
         }},
        {"colour replacement",
         [](epKernel::Group* g) {
             auto* f = ColorReplaceEffectFilter::create(g, 0).get();
             f->setSourceRangeH(10, 50);
             // The fractions in these cases, such as 0.25, 0.125 and 12.5, are exact in binary,
             // which is why the checks can compare floats for equality without a tolerance.
             f->setTargetRangeL(0.25f, 0.75f);
             f->setSourceChannel(false, true, true);
             // The second argument is stored as well and is read back through mapSFrom(), not
             // through the getter of the mode.
             f->setTargetReplaceModeS(kReplaceAdjust, kChannelHue);
             f->setSourceToleranceRange(0.125f);
             f->setTargetShiftH(12.5f);
             f->setTargetAdjustL(-0.5f);
             const uint8_t none = 0, some = 77;
             // A mask of one channel, with 0 as the value wherever nothing has been drawn.
             kr::TempReference<ilSmartImage> mask(new ilSmartImage(ilPixel(ilTypeUChar, 1, &none)));
             // Marks a block 3 wide and 2 high with 77, covering x from 130 to 132 and y from 5 to
             // 6.
             mask->fillTile3D(130, 5, 0, 3, 2, 1, &some, nullptr);
             f->setSelectionMask(mask);
             return static_cast<EffectFilter*>(f);
         },
         [](EffectFilter* e) {
             auto* f = as<ColorReplaceEffectFilter>(e);
             ASSERT_NE(f, nullptr);
             float a = 0, b = 0;
             f->getSourceRangeH(a, b);
             EXPECT_EQ(a, 10.0f);
             EXPECT_EQ(b, 50.0f);
             f->getTargetRangeL(a, b);
             EXPECT_EQ(b, 0.75f);
             // The flags start as the opposite of what is expected, so a getter that left them
             // alone would fail the test.
             bool h = true, s = false, l = false;
             f->getSourceChannel(h, s, l);
             EXPECT_TRUE(!h && s && l);
             EXPECT_EQ(f->getTargetReplaceModeS(), kReplaceAdjust);
             EXPECT_EQ(f->mapSFrom(), kChannelHue);
             EXPECT_EQ(f->getSourceToleranceRange(), 0.125f);
             EXPECT_EQ(f->getTargetShiftH(), 12.5f);
             EXPECT_EQ(f->getTargetAdjustL(), -0.5f);
             ilSmartImage* mask = f->getSelectionMask().get();
             ASSERT_NE(mask, nullptr);
             EXPECT_EQ(mask->getNumChans(), 1);
             // Pixel (131, 6) is inside the marked block and (129, 6) is just left of it, so the
             // two lines check the value as well as the edge. With one channel the low byte alone
             // matters, hence the mask of 0xff.
             EXPECT_EQ(mask->GetPixel(131, 6) & 0xff, 77u);
             EXPECT_EQ(mask->GetPixel(129, 6) & 0xff, 0u);
         }},
        {"sharpen and blur",
         [](epKernel::Group* g) {
             auto* f = SharpenBlurEffectFilter::create(g, 0).get();
             // Blur is the chosen effect, yet the two sharpening values are set and checked too:
             // settings of the effect not in use must survive the file.
             f->setEffectType(SharpenBlurEffectFilter::kBlur);
             f->setSharpness(2.5f);
             f->setSharpenStrength(0.75f);
             f->setBlurStrength(7.25f);
             return static_cast<EffectFilter*>(f);
         },
         [](EffectFilter* e) {
             auto* f = as<SharpenBlurEffectFilter>(e);
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(f->getEffectType(), SharpenBlurEffectFilter::kBlur);
             EXPECT_EQ(f->getSharpness(), 2.5f);
             EXPECT_EQ(f->getSharpenStrength(), 0.75f);
             EXPECT_EQ(f->getBlurStrength(), 7.25f);
         }},
        {"inner glow",
         [](epKernel::Group* g) {
             auto* f = InnerGlowEffectFilter::create(g, 0).get();
             f->setRadius(2.5f);
             f->setIntensity(0.5f);
             // Three different bytes, so a change in the order of the colour channels would be
             // noticed.
             f->setColor(0x102030);
             return static_cast<EffectFilter*>(f);
         },
         [](EffectFilter* e) {
             auto* f = as<InnerGlowEffectFilter>(e);
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(f->getRadius(), 2.5f);
             EXPECT_EQ(f->getIntensity(), 0.5f);
             EXPECT_EQ(f->getPackedColor(), 0x102030);
         }},
        {"emboss",
         [](epKernel::Group* g) {
             auto* f = EmbossEffectFilter::create(g, 0).get();
             f->setRadius(3.5f);
             f->setAngle(45.0f);
             f->setIntensity(1.5f);
             return static_cast<EffectFilter*>(f);
         },
         [](EffectFilter* e) {
             auto* f = as<EmbossEffectFilter>(e);
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(f->getRadius(), 3.5f);
             EXPECT_EQ(f->getAngle(), 45.0f);
             EXPECT_EQ(f->getIntensity(), 1.5f);
         }},
        {"shadow",
         [](epKernel::Group* g) {
             auto* f = ShadowEffectFilter::create(g, 0).get();
             // Three unlike numbers, so that no setting can pass for another when read back.
             f->setLightDirection(77);
             f->setOffsetSize(6);
             f->setOpacity(40);
             return static_cast<EffectFilter*>(f);
         },
         [](EffectFilter* e) {
             auto* f = as<ShadowEffectFilter>(e);
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(f->getLightDirection(), 77);
             EXPECT_EQ(f->getOffsetSize(), 6);
             EXPECT_EQ(f->getOpacity(), 40);
         }},
        {"symmetry",
         [](epKernel::Group* g) {
             auto* f = SymmetryEffectFilter::create(g, 0).get();
             f->setSymmetryType(kRadial);
             f->setOriginInCanvasSpace(krLinear::Point2(123.25, -7.5));
             // The angle is wrapped into a full turn, so the check expects -30 + 360 = 330 and not
             // the number given here.
             f->setAngleInDegrees(-30);
             f->setNumRadialSections(9);
             f->setSourceSectionIndex(4);
             f->setIndicatorEnabled(true);
             return static_cast<EffectFilter*>(f);
         },
         [](EffectFilter* e) {
             auto* f = as<SymmetryEffectFilter>(e);
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(f->getSymmetryType(), kRadial);
             EXPECT_EQ(f->getOriginInCanvasSpace(), krLinear::Point2(123.25, -7.5));
             EXPECT_EQ(f->getAngleInDegrees(), 330.0);
             EXPECT_EQ(f->getNumRadialSections(), 9);
             EXPECT_EQ(f->getSourceSectionIndex(), 4);
             EXPECT_TRUE(f->getIndicatorEnabled());
         }},
        {"inner shadow",
         [](epKernel::Group* g) {
             auto* f = InnerShadowEffectFilter::create(g, 0).get();
             f->setOffsetDistance(9);
             f->setSoftness(30);
             return static_cast<EffectFilter*>(f);
         },
         [](EffectFilter* e) {
             auto* f = as<InnerShadowEffectFilter>(e);
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(f->getOffsetDistance(), 9);
             EXPECT_EQ(f->getSoftness(), 30);
         }},
    };
    // From here on all the filters go through one document and one file, so a filter that reads
    // too much or too little of its data can also upset those stored with it.
    FilterDoc probe;
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.path + "/all.ils";
    uint64_t groupId = 0;
    std::vector<uint64_t> ids;
    {
        // The writing document is confined to this block and released at its end; the path, the
        // group's id and the filters' ids are all that the reading part uses.
        kr::Reference<epKernel::Document> doc = epKernel::Document::create(0);
        kr::Reference<epDC::DCGroup> group = epDC::DCGroup::create(doc.get(), true, 0);
        kr::Reference<epKernel::Group> main = epKernel::Group::create(doc.get(), 0);
        doc->setDefaultGroup(main->getId());
        for (const Case& c : cases) {
            EffectFilter* f = c.make(group.get());
            ASSERT_NE(f, nullptr) << c.what;
            // Ids are pushed in the order of the cases, so ids[i] belongs to cases[i] when the
            // filters are looked up again.
            ids.push_back(f->getId());
        }
        groupId = group->getId();
        doc->setFilename(wide(path));
        doc->setNeedSave(true);
        doc->setDirtyPersistence(true, true);
        // Saved once all the filters are in the group. A failed save ends the test here, before
        // anything tries to open the file.
        ASSERT_TRUE(doc->save(false, false));
    }
    kr::Reference<epKernel::IPFReader> reader = epKernel::PFReaderFactory::getPFReader(wide(path));
    ASSERT_FALSE(reader.isNull());
    epKernel::IPFReaderContext context(reader.get());
    // Set before the read that follows; the context has to stay alive through the loading of the
    // group further down.
    context.setNormallyLoadingFile(true);
    kr::Reference<epKernel::Document> doc = reader->read(true);
    ASSERT_FALSE(doc.isNull());
    auto* g = dynamic_cast<epDC::DCGroup*>(doc->getGroup(epKernel::EntityKey(groupId)));
    ASSERT_NE(g, nullptr);
    // The group has to be loaded before its filters are looked up by id below.
    ASSERT_TRUE(doc->load(g));
    for (size_t i = 0; i < ids.size(); ++i) {
        // The check functions don't know which case they serve, so the trace adds the filter's
        // name to any failure reported inside them.
        SCOPED_TRACE(cases[i].what);
        cases[i].check(EffectFilter::getAsEffectFilter(g->getEntity(epKernel::EntityKey(ids[i]))));
    }
}
