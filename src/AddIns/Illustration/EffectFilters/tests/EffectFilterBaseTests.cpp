// The shared part of every layer effect: defaults, the kernel made from
// offset size and softness (against OpenCV's Gaussian), undo of the switch
// and of the shared settings, copying, and storage.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "AddIns/Illustration/EffectFilters/DodgeBurnEffectFilter.h"
#include "Base/Utility/Intern.h"
#include "FilterTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFInterfaces.h"

using epIllustration::DodgeBurnEffectFilter;
using epIllustration::EffectFilter;
using namespace fxtest;

namespace {

// The shared behaviour is tested through a concrete filter. The pointer returned does not own the
// filter and is valid only while d lives.
DodgeBurnEffectFilter* makeFilter(FilterDoc& d)
{
    return DodgeBurnEffectFilter::create(d.group.get(), 6).get();
}

// The weights of a 7 x 7 kernel of sigma 1, as OpenCV builds them.
cv::Mat openCvGaussian(int n, double sigma)
{
    // getGaussianKernel returns a column of n weights that sum to 1. Multiplied by its own
    // transpose it gives the n x n kernel, whose weights sum to 1 as well.
    const cv::Mat g = cv::getGaussianKernel(n, sigma, CV_64F);
    return g * g.t();
}

}  // namespace

TEST(EffectFilterBase, NewFilterIsDisabledWithTheSharedDefaults)
{
    FilterDoc d;
    EffectFilter* f = makeFilter(d);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->enabled());
    EXPECT_EQ(f->getLightDirection(), 120);
    EXPECT_EQ(f->getOffsetDistance(), 5);
    EXPECT_EQ(f->getOffsetSize(), 3);
    EXPECT_EQ(f->getSoftness(), 100);
    EXPECT_EQ(f->getOpacity(), 75);
    EXPECT_EQ(f->getNoise(), 0);
    // The shared colour is opaque black by default, held as floats; it is separate from the packed
    // integer colour of the dodge and burn filter.
    const PaintColor c = f->getColor();
    EXPECT_EQ(c.r, 0.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_EQ(c.a, 1.0f);
    EXPECT_EQ(f->getBlendMode(), 0);
    EXPECT_EQ(f->getName(), krString::intern_dynamic(wide("DodgeBurnEffectFilter")));
    EXPECT_EQ(EffectFilter::getAsEffectFilter(f), f);
    // The checked cast gives null for an entity of another kind instead of a wrong pointer.
    EXPECT_EQ(EffectFilter::getAsEffectFilter(d.image()), nullptr);
}

TEST(EffectFilterKernel, FullSoftnessIsTheNormalisedGaussianOfSigmaOneThirdOfTheSize)
{
    FilterDoc d;
    EffectFilter* f = makeFilter(d);
    ConvolutionKernel* k = f->getKernel();
    ASSERT_NE(k, nullptr);
    // An offset size of 3 reaches three pixels to each side of the centre, so the kernel is 2 * 3
    // + 1 = 7 wide and sigma is 3 / 3 = 1.
    ASSERT_EQ(k->GetSize(), 7u);
    const cv::Mat ref = openCvGaussian(7, 1.0);
    double sum = 0;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            // The weights lie row by row in one array, so the row is multiplied by the width of 7.
            const float w = k->getKernel()[y * 7 + x];
            sum += w;
            EXPECT_NEAR(w, ref.at<double>(y, x), 1e-6) << x << "," << y;
        }
    EXPECT_NEAR(sum, 1.0, 1e-5);
}

TEST(EffectFilterKernel, SoftnessRaisesTheDiscWeightsAndLeavesTheCorners)
{
    const cv::Mat ref = openCvGaussian(7, 1.0);
    // Softness outside 0..100 acts as the nearest end.
    const struct {
        int softness;
        double power;
    } cases[] = {{50, 0.5}, {150, 1.0}, {-5, 0.0}, {0, 0.0}, {100, 1.0}};
    for (const auto& c : cases) {
        FilterDoc d;
        EffectFilter* f = makeFilter(d);
        f->setSoftness(c.softness);
        ConvolutionKernel* k = f->getKernel();
        ASSERT_EQ(k->GetSize(), 7u);
        int inDisc = 0;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) {
                const int dx = x - 3, dy = y - 3;
                const double g = ref.at<double>(y, x);
                // The disc has the offset size 3 as its radius, edge included. The cells outside
                // it keep their Gaussian weight whatever the softness.
                const bool disc = dx * dx + dy * dy <= 9;
                inDisc += disc;
                const double want = disc ? std::pow(g, c.power) : g;
                // The margin grows with the weight, up to 2e-4 for a weight of 1, because the
                // kernel holds single-precision values while the reference is in double.
                EXPECT_NEAR(k->getKernel()[y * 7 + x], want, 2e-6 * (want > 1e-3 ? want * 100 : 1))
                    << "softness " << c.softness << " at " << dx << "," << dy;
            }
        // 29 of the 49 cells lie within radius 3, which guards the test's own disc rule against a
        // slip at the edge.
        EXPECT_EQ(inDisc, 29);
    }
}

TEST(EffectFilterKernel, BuiltOnceUntilSizeOrSoftnessIsSet)
{
    FilterDoc d;
    EffectFilter* f = makeFilter(d);
    // The kernel is built on the first getKernel() and kept after that; the setters only mark it
    // stale, so setting several values costs one rebuild.
    EXPECT_TRUE(f->isKernelStale());
    ConvolutionKernel* first = f->getKernel();
    EXPECT_FALSE(f->isKernelStale());
    EXPECT_EQ(f->getKernel(), first);
    // Setting the same softness still asks for a new kernel.
    f->setSoftness(100);
    EXPECT_TRUE(f->isKernelStale());
    // Size 0 would mean a sigma of 0, so it is a case of its own: a single cell of weight 1, which
    // leaves the input as it is.
    f->setOffsetSize(0);
    ConvolutionKernel* single = f->getKernel();
    ASSERT_EQ(single->GetSize(), 1u);
    EXPECT_FLOAT_EQ(single->getKernel()[0], 1.0f);
    // Sizes are bounded: a stored or asked-for size cannot demand a huge kernel.
    f->setOffsetSize(1000000);
    EXPECT_EQ(f->getOffsetSize(), 250);
    // A negative size acts as 0 and gives the single-cell kernel.
    f->setOffsetSize(-4);
    EXPECT_EQ(f->getKernel()->GetSize(), 1u);
}

TEST(EffectFilterUndo, SwitchUndoDamagesTheWholeLayerAndEqualValuesRecordNothing)
{
    FilterDoc d;
    DamageRecorder damage;
    EffectFilter* f = makeFilter(d);
    epKernel::Transaction* t = d.start("enable");
    // The filter is already off, so nothing may be recorded. The check has to come before the real
    // change, after which the state is no longer null.
    f->setEnabled(false);
    EXPECT_EQ(f->getTxnState(), nullptr);
    f->setEnabled(true);
    EXPECT_NE(f->getTxnState(), nullptr);
    d.end(t);
    damage.clear();
    ASSERT_TRUE(d.undo());
    EXPECT_FALSE(f->enabled());
    EXPECT_EQ(damage.entire(), 1);
    ASSERT_TRUE(d.redo());
    EXPECT_TRUE(f->enabled());
    // The recorder was not cleared after the undo, so 2 means one report for the undo and one for
    // the redo.
    EXPECT_EQ(damage.entire(), 2);
}

TEST(EffectFilterUndo, SharedSettingsAreUndoneAndRedone)
{
    FilterDoc d;
    DamageRecorder damage;
    EffectFilter* f = makeFilter(d);
    // The kernel is built for the old size first, so the size change has to replace a kernel that
    // already exists and not merely build a first one.
    ConvolutionKernel* before = f->getKernel();
    ASSERT_EQ(before->GetSize(), 7u);
    epKernel::Transaction* t = d.start("shadow settings");
    f->setLightDirection(45);
    f->setOffsetDistance(9);
    f->setOffsetSize(1);
    f->setSoftness(40);
    f->setOpacity(30);
    f->setNoise(7);
    f->setColor(PaintColor(0.25f, 0.5f, 0.75f, 1.0f));
    f->setBlendMode(3);
    d.end(t);
    // Building the 3 x 3 kernel here leaves it cached when the undo runs. If undo restored the
    // size without marking the kernel stale, the size check after it would still see 3.
    EXPECT_EQ(f->getKernel()->GetSize(), 3u);
    damage.clear();
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(f->getLightDirection(), 120);
    EXPECT_EQ(f->getOffsetDistance(), 5);
    EXPECT_EQ(f->getOffsetSize(), 3);
    EXPECT_EQ(f->getSoftness(), 100);
    EXPECT_EQ(f->getOpacity(), 75);
    EXPECT_EQ(f->getNoise(), 0);
    EXPECT_EQ(f->getColor().b, 0.0f);
    EXPECT_EQ(f->getBlendMode(), 0);
    EXPECT_GE(damage.entire(), 1);
    // The kernel follows the restored size.
    EXPECT_EQ(f->getKernel()->GetSize(), 7u);
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(f->getLightDirection(), 45);
    EXPECT_EQ(f->getSoftness(), 40);
    EXPECT_EQ(f->getColor().b, 0.75f);
    EXPECT_EQ(f->getBlendMode(), 3);
    EXPECT_EQ(f->getKernel()->GetSize(), 3u);
}

TEST(EffectFilterCopy, CloneTakesEverySettingAndSharesTheKernel)
{
    FilterDoc d;
    DodgeBurnEffectFilter* f = DodgeBurnEffectFilter::create(d.group.get(), 6).get();
    f->setEnabled(true);
    f->setLightDirection(10);
    f->setOffsetSize(2);
    // The two setColor overloads set different things: this one the shared float colour, the
    // integer one below the filter's own packed colour. The copy is checked for both.
    f->setColor(PaintColor(1.0f, 0.0f, 0.0f, 0.5f));
    f->setEffectType(DodgeBurnEffectFilter::kBurn);
    f->setColor(0x123456);
    // The kernel must be built before cloning, otherwise there would be none to share and the copy
    // would start out stale.
    ConvolutionKernel* k = f->getKernel();
    epKernel::CloneContext context(f);
    kr::Reference<epKernel::Entity> copy = f->clone(context);
    auto* c = DodgeBurnEffectFilter::getAsDodgeBurnEffectFilter(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->enabled());
    EXPECT_EQ(c->getLightDirection(), 10);
    EXPECT_EQ(c->getOffsetSize(), 2);
    EXPECT_EQ(c->getColor().a, 0.5f);
    EXPECT_EQ(c->getEffectType(), DodgeBurnEffectFilter::kBurn);
    EXPECT_EQ(c->getPackedColor(), 0x123456);
    EXPECT_FALSE(c->isKernelStale());
    // The same pointer shows that the copy did not build a kernel of its own.
    EXPECT_EQ(c->getKernel(), k);
}

TEST(EffectFilterStorage, EverySharedAndOwnSettingSurvivesSavingAndReading)
{
    FilterDoc probe;
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.path + "/filters.ils";
    // Only the ids leave the block below. The saved document and its filter are released at its
    // end, so what is checked afterwards comes from the file.
    uint64_t groupId = 0, id = 0;
    {
        kr::Reference<epKernel::Document> doc = epKernel::Document::create(0);
        kr::Reference<epDC::DCGroup> group = epDC::DCGroup::create(doc.get(), true, 0);
        kr::Reference<epKernel::Group> main = epKernel::Group::create(doc.get(), 0);
        doc->setDefaultGroup(main->getId());
        kr::Reference<DodgeBurnEffectFilter> f = DodgeBurnEffectFilter::create(group.get(), 0);
        ASSERT_FALSE(f.isNull());
        // Every value set here differs from the default of a new filter, so a setting lost on the
        // way would show up as its default after reading.
        f->setEnabled(true);
        f->setLightDirection(33);
        f->setOffsetDistance(12);
        f->setOffsetSize(4);
        f->setSoftness(60);
        f->setOpacity(20);
        f->setNoise(3);
        f->setColor(PaintColor(0.2f, 0.4f, 0.6f, 0.8f));
        f->setBlendMode(7);
        f->setEffectType(DodgeBurnEffectFilter::kDodge);
        f->setColor(0x00804020);
        groupId = group->getId();
        id = f->getId();
        doc->setFilename(wide(path));
        doc->setNeedSave(true);
        doc->setDirtyPersistence(true, true);
        ASSERT_TRUE(doc->save(false, false));
    }
    kr::Reference<epKernel::IPFReader> reader = epKernel::PFReaderFactory::getPFReader(wide(path));
    ASSERT_FALSE(reader.isNull());
    epKernel::IPFReaderContext context(reader.get());
    context.setNormallyLoadingFile(true);
    kr::Reference<epKernel::Document> doc = reader->read(true);
    ASSERT_FALSE(doc.isNull());
    // Entities are found again by the ids noted before saving, which therefore have to survive the
    // round trip as well.
    auto* g = dynamic_cast<epDC::DCGroup*>(doc->getGroup(epKernel::EntityKey(groupId)));
    ASSERT_NE(g, nullptr);
    // The group is loaded explicitly before the filter is looked up in it.
    ASSERT_TRUE(doc->load(g));
    auto* f = DodgeBurnEffectFilter::getAsDodgeBurnEffectFilter(g->getEntity(epKernel::EntityKey(id)));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->enabled());
    EXPECT_EQ(f->getLightDirection(), 33);
    EXPECT_EQ(f->getOffsetDistance(), 12);
    EXPECT_EQ(f->getOffsetSize(), 4);
    EXPECT_EQ(f->getSoftness(), 60);
    EXPECT_EQ(f->getOpacity(), 20);
    EXPECT_EQ(f->getNoise(), 3);
    // The margin of one byte step allows for a colour stored with 8 bits per channel.
    EXPECT_NEAR(f->getColor().g, 0.4f, 1.0f / 255);
    EXPECT_NEAR(f->getColor().a, 0.8f, 1.0f / 255);
    EXPECT_EQ(f->getBlendMode(), 7);
    EXPECT_EQ(f->getEffectType(), DodgeBurnEffectFilter::kDodge);
    EXPECT_EQ(f->getPackedColor(), 0x00804020);
    EXPECT_EQ(f->getName(), krString::intern_dynamic(wide("DodgeBurnEffectFilter")));
    // The kernel is rebuilt from what was read.
    EXPECT_EQ(f->getKernel()->GetSize(), 9u);
}
