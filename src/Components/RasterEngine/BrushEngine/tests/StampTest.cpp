/*
 * Checks the values a Stamp stores and the notices it sends. Setters clamp, wrap or round their
 * input, and the tests compare the getters with the stored result. StampNoticeLog attaches to a
 * stamp and collects one code per notice, which shows when setters stay silent, when suspended
 * notices merge and how changes of a shared source travel on. The StampFullOpacity tests replace a
 * global host callback, and the fixture puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"
#include "RasterEngine/BrushEngine/Stamp.h"
#include "RasterEngine/ImageGraph/WarpSolvers.h"
#include "RasterEngine/ImageGraph/ilConstImg.h"

namespace {

// Collects the codes of the notices a stamp sends.
class StampNoticeLog : public Observer {
public:
    explicit StampNoticeLog(Stamp* s) : stamp_(s) { s->attach(this); }
    ~StampNoticeLog() override { stamp_->detach(this); }
    // The notice itself carries no code, so the log asks the stamp, which has to hold the current
    // code by the time it notifies.
    void update(Observable*) override { codes.push_back(int(stamp_->updated())); }
    void disconnect(Observable*) override {}
    std::vector<int> codes;

private:
    Stamp* stamp_;
};

// A global, because the host callback is a plain function without arguments. Tests flip it to
// change the switch while a stamp is alive.
bool stampTestFullOpacity = false;
bool stampTestSwitch() { return stampTestFullOpacity; }

}  // namespace

// Turns the host's full-opacity switch on for the fixture's life.
class StampFullOpacity : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved so that TearDown can restore it; otherwise the switch would stay installed for
        // later tests.
        saved_ = ImageCoreCB().forceFullOpacity;
        ImageCoreCB().forceFullOpacity = &stampTestSwitch;
        stampTestFullOpacity = true;
    }
    void TearDown() override
    {
        stampTestFullOpacity = false;
        ImageCoreCB().forceFullOpacity = saved_;
    }
    ImageCoreBoolFn saved_ = nullptr;
};

namespace {

// Reads only pixel (0, 0), which is enough for a source of a single colour. The buffer takes its
// size from the image's channel count.
std::vector<uint8_t> stampSourceBytes(Stamp& s)
{
    kr::TempReference<ilImage> img = s.get_il_source();
    EXPECT_FALSE(img.isNull());
    std::vector<uint8_t> b(size_t(img->getNumChans()), 0);
    EXPECT_EQ(img->getTile(0, 0, 1, 1, b.data()), 0);
    return b;
}

}  // namespace

TEST(Stamp, DefaultsAreAnOpaqueBlackRoundDab)
{
    kr::Reference<Stamp> s(new Stamp);
    EXPECT_EQ(s->get_radius(), 5.0f);
    EXPECT_EQ(s->get_squish(), 1.0f);
    EXPECT_EQ(s->get_angle(), 0.0f);
    EXPECT_EQ(s->get_opacity(), 1.0f);
    EXPECT_EQ(s->get_sides(), 40);
    EXPECT_EQ(s->getMaxRadius(), 512.0f);
    EXPECT_TRUE(s->can_use_sep_alpha());
    EXPECT_FALSE(s->noise());
    EXPECT_TRUE(s->get_xform().isIdentity());
    EXPECT_FALSE(s->get_stamp_mask());
    EXPECT_FALSE(s->get_source_transp());
    // Bytes in red, green, blue, alpha order.
    EXPECT_EQ(stampSourceBytes(*s), (std::vector<uint8_t>{0, 0, 0, 255}));
    Poly1D expected(1, 0, 1.42525f, -7.01f, 4.587f, 0, 0, 0);
    ASSERT_TRUE(s->get_profile());
    // Compares the two polynomials by value, since the stamp has its own profile object.
    EXPECT_TRUE(*s->get_profile() == expected);
}

TEST(Stamp, RadiusIsClampedAndKeptInEighths)
{
    // The radius is rounded to the nearest eighth, halves upwards: 5.06 * 8 = 40.48 becomes 40, or
    // 5.0, while 5.07 * 8 = 40.56 becomes 41, or 5.125. So 0.0625 is the smallest input here that
    // does not end up as 0.
    struct Case {
        float in, out;
    } cases[] = {
        {600, 512}, {5.06f, 5.0f}, {5.07f, 5.125f}, {0, 0}, {-3, 0}, {0.0624f, 0}, {0.0625f, 0.125f},
        {0.18f, 0.125f}, {512, 512},
    };
    for (const Case& c : cases) {
        Stamp s;
        s.set_radius(c.in);
        EXPECT_EQ(s.get_radius(), c.out) << c.in;
    }
}

TEST(Stamp, AngleWrapsIntoOneTurn)
{
    struct Case {
        float in, out;
    } cases[] = {{-90, 270}, {720, 0}, {370, 10}, {359.5f, 359.5f}, {-720, 0}};
    for (const Case& c : cases) {
        Stamp s;
        s.set_angle(c.in);
        EXPECT_EQ(s.get_angle(), c.out) << c.in;
    }
    Stamp tiny;
    // 360 - 1e-6 is too close to 360 for a float to tell apart, so the wrapped angle may come out
    // as exactly 360; hence the inclusive upper limit.
    tiny.set_angle(-1e-6f);
    EXPECT_GE(tiny.get_angle(), 359.0f);
    EXPECT_LE(tiny.get_angle(), 360.0f);
}

TEST(Stamp, OpacityAndSquishAreNormalised)
{
    Stamp s;
    s.set_opacity(0.3f);
    // Opacity is kept in steps of 1/256: 0.3 * 256 = 76.8, which rounds to 77.
    EXPECT_EQ(s.get_opacity(), 77.0f / 256.0f);
    s.set_opacity(7);
    EXPECT_EQ(s.get_opacity(), 1.0f);
    s.set_opacity(-1);
    EXPECT_EQ(s.get_opacity(), 0.0f);
    s.set_squish(3);
    EXPECT_EQ(s.get_squish(), 2.0f);
    // The setter lets squish go down to -1, whereas the constructor below stops at 0 for the same
    // input.
    s.set_squish(-5);
    EXPECT_EQ(s.get_squish(), -1.0f);

    // The parameter constructor clamps squish to 0..2 and radius to 0..512.
    Stamp p(900, nullptr, SrcToStampDefault, nullptr, nullptr, 0.3f, 6, -5, 0, 1, 0);
    EXPECT_EQ(p.get_squish(), 0.0f);
    EXPECT_EQ(p.get_radius(), 512.0f);
    EXPECT_EQ(p.get_opacity(), 77.0f / 256.0f);
    // A stamp built without a source has no image to give, and both getters answer with a null
    // reference.
    EXPECT_TRUE(p.get_il_source().isNull());
    EXPECT_TRUE(p.get_il_source_size().isNull());
}

TEST(Stamp, ColoursAreRedGreenBlueAlpha)
{
    Stamp s;
    s.set_color(1, 0.5f, 0, 2);
    // Components are clamped to 1 and scaled by 255 with the fraction dropped: 0.5 gives 127.5 and
    // is stored as 127, and the alpha of 2 becomes 255.
    EXPECT_EQ(stampSourceBytes(s), (std::vector<uint8_t>{255, 127, 0, 255}));
    const float rgba[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    s.set_color(rgba);
    EXPECT_EQ(stampSourceBytes(s), (std::vector<uint8_t>{51, 102, 153, 204}));
    s.set_transp_color(rgba);
    kr::TempReference<ilImage> t = s.get_il_source_transp();
    ASSERT_FALSE(t.isNull());
    uint8_t b[4] = {};
    ASSERT_EQ(t->getTile(0, 0, 1, 1, b), 0);
    EXPECT_EQ(b[0], 51);
    EXPECT_EQ(b[3], 204);
}

TEST(Stamp, SettersNotifyOnlyRealChanges)
{
    Stamp s;
    StampNoticeLog log(&s);
    s.set_radius(5.0f);   // unchanged
    s.set_radius(6.0f);   // 1
    s.set_squish(1);      // unchanged
    s.set_squish(0.5f);   // 9
    s.set_angle(0);       // unchanged
    s.set_angle(45);      // 10
    s.set_opacity(1);     // unchanged
    s.set_opacity(0.5f);  // 8
    s.set_sides(40);      // unchanged
    s.set_sides(5);       // 6
    s.set_method(SrcToStampSeparable);  // 7
    s.set_source_offset(0, 0);          // unchanged
    s.set_source_offset(1, 0);          // 12
    s.set_identity_xform();             // 11 always
    // The profile is compared by identity, not by value, so handing back the same object counts as
    // no change.
    s.set_profile(s.get_profile());     // same object: nothing
    s.set_profile(kr::Reference<GenericFunction>(new Poly1D(1, 0, 0, 0, 0, 0, 0, 0)));  // 2
    s.set_source(s.get_source());  // 3 even for the same source
    // The stamp had no mask before, yet setting null again still sends a notice.
    s.set_stamp_mask(nullptr);     // 5
    s.set_color(1, 1, 1, 1);       // 3
    s.set_transp_color(1, 1, 1, 1);  // 4
    EXPECT_EQ(log.codes, (std::vector<int>{1, 9, 10, 8, 6, 7, 12, 11, 2, 3, 5, 3, 4}));
    // was_updated refers to the latest notice only: the source colour changed just before, but the
    // transparent colour came last.
    EXPECT_TRUE(s.was_updated(Stamp::ParamSourceTransp));
    EXPECT_FALSE(s.was_updated(Stamp::ParamSource));
}

TEST(Stamp, SuspendedNoticesCollapseIntoOne)
{
    Stamp s;
    StampNoticeLog log(&s);
    s.SuspendNotifies();
    // Suspensions nest, so the first ResumeNotifies below sends nothing and the second one sends
    // the notice.
    s.SuspendNotifies();
    s.set_radius(9);
    s.set_angle(10);
    s.ResumeNotifies();
    EXPECT_TRUE(log.codes.empty());
    s.ResumeNotifies();
    EXPECT_EQ(log.codes, std::vector<int>{13});
    // Code 13 covers all parameters at once, so asking about a single one, such as the radius, is
    // answered with true.
    EXPECT_TRUE(s.was_updated(Stamp::ParamRadius));
    // A pair with nothing in between still sends its notice; an unmatched
    // resume sends none.
    s.SuspendNotifies();
    s.ResumeNotifies();
    s.ResumeNotifies();
    EXPECT_EQ(log.codes, (std::vector<int>{13, 13}));
    // The unmatched resume must not upset the nesting count; a plain change is reported at once
    // again, under its own code.
    s.set_radius(3);
    EXPECT_EQ(log.codes.back(), 1);
}

TEST(Stamp, SourceChangesArePassedOnUnderTheStampsCodes)
{
    Stamp s;
    kr::Reference<ImagePaintObj> mask(
        new ImagePaintObj(kr::Reference<ilImage>(new ilConstImg(ilPixel(ilTypeUChar, 1, (const uint8_t*)"\x80")))));
    s.set_stamp_mask(mask);
    StampNoticeLog log(&s);
    s.get_source()->notify();
    mask->notify();
    EXPECT_EQ(log.codes, (std::vector<int>{3, 5}));
    // A released source no longer reaches the stamp.
    kr::Reference<ImagePaintObj> old = s.get_source();
    // set_color installs a new source object and sends a notice itself, so the log is cleared
    // before the old source is tested. The reference in old keeps that object alive for the call.
    s.set_color(0, 1, 0, 1);
    log.codes.clear();
    old->notify();
    EXPECT_TRUE(log.codes.empty());
    EXPECT_FALSE(s.isAttachedTo(old.get()));
}

TEST(Stamp, CopiesShareSourcesButNotObservers)
{
    kr::Reference<Stamp> a(new Stamp);
    a->set_radius(12.3f);
    a->set_squish(0.5f);
    a->set_angle(33);
    a->set_opacity(0.25f);
    a->set_source_offset(4, -2);
    a->can_use_sep_alpha(0);
    StampNoticeLog log(a.get());
    kr::Reference<Stamp> b(new Stamp(*a));
    // Compared with the getter because 12.3 is stored as 12.25.
    EXPECT_EQ(b->get_radius(), a->get_radius());
    EXPECT_EQ(b->get_squish(), 0.5f);
    EXPECT_EQ(b->get_angle(), 33.0f);
    EXPECT_EQ(b->get_opacity(), 0.25f);
    EXPECT_FALSE(b->can_use_sep_alpha());
    EXPECT_EQ(b->get_source().get(), a->get_source().get());
    int x = 0, y = 0;
    b->get_source_offset(x, y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, -2);
    // If the copy had taken over the observers of a, this change would show up in its log.
    b->set_radius(2);
    EXPECT_TRUE(log.codes.empty());
    // Both stamps hear their shared source.
    StampNoticeLog logB(b.get());
    a->get_source()->notify();
    EXPECT_EQ(log.codes, std::vector<int>{3});
    EXPECT_EQ(logB.codes, std::vector<int>{3});

    // Assignment copies the values and sends one notice 13.
    Stamp c;
    StampNoticeLog logC(&c);
    // The target keeps its own observers through the assignment, and the many changed values
    // arrive as a single notice.
    c = *a;
    EXPECT_EQ(c.get_radius(), a->get_radius());
    EXPECT_EQ(c.get_source().get(), a->get_source().get());
    EXPECT_EQ(logC.codes, std::vector<int>{13});
}

TEST(Stamp, SizedSourceAsksForTheDabsFootprint)
{
    Stamp s;
    s.set_radius(3.3f);  // 3.25 after rounding
    s.set_squish(0.5f);
    kr::TempReference<ilImage> img = s.get_il_source_size();
    ASSERT_FALSE(img.isNull());
    // For a source of one colour, asking by size returns the very same image as the plain getter.
    EXPECT_EQ(img.get(), s.get_il_source().get());
    EXPECT_GT(s.mem_used(), int64_t(sizeof(Stamp)));
}

TEST_F(StampFullOpacity, SwitchHoldsOpacityAtOneAndKeepsTheRequest)
{
    Stamp s;
    StampNoticeLog log(&s);
    // The notice is sent although the effective opacity stays at 1, because the requested value
    // has changed.
    s.set_opacity(0.5f);
    EXPECT_EQ(s.get_opacity(), 1.0f);
    EXPECT_EQ(s.getRealOpacity(), 0.5f);
    EXPECT_TRUE(s.isOpacityMunged());
    EXPECT_EQ(log.codes, std::vector<int>{8});
    // Switched off: the next radius change gives the opacity back.
    stampTestFullOpacity = false;
    log.codes.clear();
    // The radius stays the same, so no code 1 is sent, but the call still looks at the switch
    // again and reports the opacity that comes back.
    s.set_radius(s.get_radius());
    EXPECT_EQ(s.get_opacity(), 0.5f);
    EXPECT_FALSE(s.isOpacityMunged());
    EXPECT_EQ(log.codes, std::vector<int>{8});
}

TEST_F(StampFullOpacity, CopiesOfAStampTakeTheSwitchIntoAccount)
{
    Stamp p(4, nullptr, SrcToStampDefault, nullptr, nullptr, 0.25f, 6, 1, 0, 1, 0);
    EXPECT_EQ(p.get_opacity(), 1.0f);
    EXPECT_EQ(p.getRealOpacity(), 0.25f);
    stampTestFullOpacity = false;
    // The copy looks at the switch for itself and starts from the requested 0.25, not from the 1
    // that p still shows.
    Stamp q(p);
    EXPECT_EQ(q.get_opacity(), 0.25f);
    EXPECT_FALSE(q.isOpacityMunged());
}
