/*
 * Checks LineStyle comparison, the render state classes with their per-field marks, the
 * StateMachine requests that hand those states to process functions, the context count in
 * Initializer and the counters in Stats. RecordingMachine notes the order of the process calls and
 * the flags in force at the time, which is how the four request kinds are told apart. Initializer
 * and Stats are shared instances, so the test on the first relies on a count of zero at its start
 * and the test on the second resets it first.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/OS/AppOutput.h"
#include "Base/OS/DebugChannel.h"
#include "Base/Utility/String.h"
#include "Render/LineStyle.h"
#include "Render/RenderState.h"
#include "Render/tests/NullTestMachine.h"

using namespace krRen;

TEST(LineStyle, EqualityIgnoresTheStippleFlagButOrderDoesNot)
{
    LineStyle solid;
    EXPECT_FALSE(solid.isStippled());
    EXPECT_EQ(solid.getWidth(), 1.0f);

    LineStyle zero;
    // Sets the stipple flag while factor and pattern equal the defaults, so the styles are equal
    // and yet ordered. Neither == nor < can be derived from the other.
    zero.setStipple(0, 0);
    EXPECT_TRUE(zero == solid);
    EXPECT_TRUE(solid < zero);
    EXPECT_TRUE(zero > solid);

    LineStyle dashed;
    dashed.setStipple(3, 0xF0F0);
    dashed.setWidth(2.0f);
    dashed.unsetStipple();
    LineStyle wide;
    wide.setWidth(2.0f);
    EXPECT_TRUE(dashed == wide);
    EXPECT_FALSE(dashed != wide);

    // Stippled orders after every solid style, whatever the widths.
    LineStyle thinDash;
    thinDash.setWidth(0.5f);
    thinDash.setStipple(1, 1);
    EXPECT_TRUE(wide < thinDash);
    EXPECT_TRUE(solid < wide);
    EXPECT_FALSE(wide < solid);

    // Factor is compared as signed, pattern as unsigned.
    LineStyle neg, pos;
    // The factor decides before the pattern: -1 comes first although 0xFFFF is the larger pattern.
    // Read as unsigned, -1 would be the largest factor.
    neg.setStipple(-1, 0xFFFF);
    pos.setStipple(1, 0);
    EXPECT_TRUE(neg < pos);
    LineStyle low, high;
    low.setStipple(1, 0x0001);
    // As a signed 16-bit number 0x8000 would be -32768 and sort below 1.
    high.setStipple(1, 0x8000);
    EXPECT_TRUE(low < high);

    LineStyle nan;
    nan.setWidth(NAN);
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != solid);

    nan.setDefaults();
    EXPECT_TRUE(nan == solid);
}

TEST(RenderState, DefaultsAndFlags)
{
    BlendState b;
    BlendFactor s, d;
    // The cast selects the const overload, which writes the factors to s and d; blendFactorsSet()
    // below shows that reading leaves no mark.
    static_cast<const BlendState&>(b).blendFactors(s, d);
    EXPECT_EQ(s, eBlendOne);
    EXPECT_EQ(d, eBlendZero);
    EXPECT_EQ(b.blendOperation(), 0);
    EXPECT_FALSE(b.blendEnable());
    EXPECT_FALSE(b.blendFactorsSet());

    DepthStencilState z;
    EXPECT_EQ(z.comparison(), 0);
    EXPECT_FALSE(z.depthTest());
    EXPECT_TRUE(z.depthWrite());
    EXPECT_FALSE(z.depthWriteSet());

    RasterizerState r;
    EXPECT_EQ(r.pointSize(), 1.0f);
    EXPECT_EQ(r.lineWidth(), 1.0f);
    EXPECT_FALSE(r.culling());
    r.lineWidth(1.0f);  // the same value still marks the field
    EXPECT_TRUE(r.lineWidthSet());
    RasterizerState copy = r;
    EXPECT_TRUE(copy.lineWidthSet());
}

namespace {

// Records each process call with the flags it saw.
class RecordingMachine : public NullTestMachine {
public:
    struct Call {
        std::string name;
        bool all, check, fieldSet;
    };
    std::vector<Call> calls;

    // Reads m_processAll and m_assert during the call, since the next request changes them. The
    // mark is passed in because the state types differ.
    void note(const char* n, bool set) { calls.push_back({n, m_processAll, m_assert, set}); }
    void processWinding(const RasterizerState& s) override { note("winding", s.windingSet()); }
    void processCullMode(const RasterizerState& s) override { note("cullMode", s.cullModeSet()); }
    void processCullEnable(const RasterizerState& s) override { note("cullEnable", s.cullingSet()); }
    void processPolygonMode(const RasterizerState& s) override { note("polygonMode", s.polygonModeSet()); }
    void processPointSize(const RasterizerState& s) override { note("pointSize", s.pointSizeSet()); }
    void processLineWidth(const RasterizerState& s) override { note("lineWidth", s.lineWidthSet()); }
    void processDepthComparison(const DepthStencilState& s) override { note("depthCmp", s.comparisonSet()); }
    void processDepthTest(const DepthStencilState& s) override { note("depthTest", s.depthTestSet()); }
    void processDepthWrite(const DepthStencilState& s) override { note("depthWrite", s.depthWriteSet()); }
    void processBlendFactors(const BlendState& s) override { note("blendFactors", s.blendFactorsSet()); }
    void processBlendOperation(const BlendState& s) override { note("blendOp", s.blendOperationSet()); }
    void processBlendEnable(const BlendState& s) override { note("blendEnable", s.blendEnableSet()); }
};

}  // namespace

TEST(StateMachine, RequestsSetFlagsAndProcessInOrder)
{
    RecordingMachine m;
    EXPECT_EQ(m.createTexture2D(), nullptr);

    const RasterizerState unflagged;
    // applySet still makes all six calls for a state with no marks; choosing what to send is left
    // to the process functions, which can see m_processAll and the marks.
    m.applySet(unflagged);
    const char* order[] = {"winding", "cullMode", "cullEnable", "polygonMode", "pointSize", "lineWidth"};
    ASSERT_EQ(m.calls.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m.calls[i].name, order[i]);
        EXPECT_FALSE(m.calls[i].all);
        EXPECT_FALSE(m.calls[i].check);
        EXPECT_FALSE(m.calls[i].fieldSet);
    }

    DepthStencilState z;
    z.depthTest(true);
    m.calls.clear();
    // The Set and All forms decide m_processAll, apply and assert decide m_assert: assertAll gives
    // true and true, assertSet false and true, applyAll true and false, applySet false and false.
    m.assertAll(z);
    ASSERT_EQ(m.calls.size(), 3u);
    EXPECT_TRUE(m.calls[0].all);
    EXPECT_TRUE(m.calls[0].check);
    // calls[1] is depthTest: its mark is still up during the call and is down by the time the
    // request returns.
    EXPECT_TRUE(m.calls[1].fieldSet);
    EXPECT_FALSE(z.depthTestSet());  // processed

    BlendState b;
    b.blendEnable(true);
    m.calls.clear();
    m.applySet(b);  // after assertAll both flags go down
    ASSERT_EQ(m.calls.size(), 3u);
    EXPECT_EQ(m.calls[0].name, "blendFactors");
    EXPECT_FALSE(m.calls[2].all);
    EXPECT_FALSE(m.calls[2].check);
    EXPECT_TRUE(m.calls[2].fieldSet);

    m.calls.clear();
    m.assertSet(b);
    EXPECT_FALSE(m.calls[0].all);
    EXPECT_TRUE(m.calls[0].check);
    m.calls.clear();
    m.applyAll(b);
    EXPECT_TRUE(m.calls[0].all);
    EXPECT_FALSE(m.calls[0].check);
}

namespace {

struct SignalCounter : krRTB::SignalClient {
    int first = 0, last = 0;
    void onFirst() { ++first; }
    void onLast() { ++last; }
};

}  // namespace

TEST(RenderInitializer, CountsContextsAndFiresAtTheEdges)
{
    char path[] = "/tmp/kr_render_outXXXXXX";
    // mkstemp writes the real name into path, and the descriptor is closed because the log opens
    // the file by that name.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    krOS::AppOutput::getInstance().out.open(krString::IString(path, krString::UTF8Encoding), false);
    debugChannelCache().enable(true);

    SignalCounter counter;
    Initializer& init = Initializer::getInstance();
    init.firstContextInitialized.connect(&counter, &SignalCounter::onFirst);
    init.lastContextFinalized.connect(&counter, &SignalCounter::onLast);
    // The count runs 1, 2, 1, 0. Just the step from 0 to 1 fires the first signal, and just the
    // step from 1 to 0 the last.
    init.contextInitialized();
    init.contextInitialized();
    init.contextFinalized();
    EXPECT_EQ(counter.last, 0);
    init.contextFinalized();
    EXPECT_EQ(counter.first, 1);
    EXPECT_EQ(counter.last, 1);

    // Unbalanced: negative, nothing fires.
    init.contextFinalized();
    EXPECT_EQ(init.getNumContexts(), -1);
    EXPECT_EQ(counter.last, 1);
    init.contextInitialized();  // back to zero from below: neither edge
    EXPECT_EQ(init.getNumContexts(), 0);
    EXPECT_EQ(counter.first, 1);
    EXPECT_EQ(counter.last, 1);

    // Channel off and file closed before reading, so buffered text has reached the file.
    debugChannelCache().enable(false);
    krOS::AppOutput::getInstance().out.close();
    FILE* f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f))
        text += buf;
    std::fclose(f);
    unlink(path);
    // A match at position 0 ties down the first four lines; what the unbalanced calls log after
    // them is left open.
    EXPECT_EQ(text.find("GL context initialized (have 1)\n"
                        "GL context initialized (have 2)\n"
                        "GL context finalized (1 remain)\n"
                        "GL context finalized (0 remain)\n"),
              0u)
        << text;
}

TEST(RenderStats, RatesAndTotals)
{
    Stats& s = Stats::get();
    s.reset();
    s.addVectorsDrawn(1000);
    s.setRefreshTime(0.5f);
    // 1000 vectors in 0.5 s is 2000 per second.
    EXPECT_EQ(s.getRefreshVecPerSec(), 2000);
    s.addGeomTime(1.5f);
    s.addGeomMem(10.0f);
    s.addTrianglesDrawn(7);
    s.reset();
    EXPECT_EQ(s.getVectorsDrawn(), 0);
    EXPECT_EQ(s.getTrianglesDrawn(), 0);
    EXPECT_EQ(s.getRefreshTime(), 0.0f);
    // The totals survive reset() and may hold amounts from earlier work, hence at least rather
    // than equal.
    EXPECT_GE(s.getTotalGeomTime(), 1.5f);
    EXPECT_GE(s.getTotalGeomMem(), 10.0f);
    s.setRefreshTime(0.0f);
    EXPECT_EQ(s.getRefreshVecPerSec(), 0);

    // The undecorated C entry point is found by name.
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    // dlsym returns a bare address, so the compiler cannot check the signature void(int) given
    // here; it must match the definition.
    auto fn = reinterpret_cast<void (*)(int)>(dlsym(self, "redraw_add_vectors_drawn"));
    ASSERT_NE(fn, nullptr);
    fn(5);
    EXPECT_EQ(s.getVectorsDrawn(), 5);
    dlclose(self);
    EXPECT_FALSE(debugChannelDraw().enabled());
    EXPECT_FALSE(debugChannelVBO().enabled());
}
