/*
 * Checks the tessellation settings, the reports printed from them and the stage timers. Reports
 * are compared as exact text, written to a temporary file through an output stream and read back.
 * A tolerance of -1 is unset, and a chord or normal tested against an unset tolerance is accepted.
 * The timer test works on process-wide objects: its idle part has to come before metrics are
 * enabled, and it closes the shared output stream when done.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Base/Linear/Range.h"
#include "Base/OS/AppOutput.h"
#include "Base/OS/StopWatch.h"
#include "Base/Utility/String.h"
#include "Tessellation/TessMetrics.h"
#include "Tessellation/TessProperties.h"
#include "TessTestFiles.h"

using namespace krTess;
using krLinear::Normal;
using krLinear::Point;

namespace {

// A temporary file for an output stream; removed with the object.
struct PropsTempFile {
    // mkstemp fills in the X characters, so the buffer must be writable and the path is taken
    // after the call. It also returns an open descriptor, which is closed at once because the file
    // is used by path from here on.
    PropsTempFile()
    {
        char buf[] = "/tmp/tessPropsXXXXXX";
        const int fd = mkstemp(buf);
        if (fd >= 0)
            close(fd);
        path = buf;
    }
    ~PropsTempFile() { std::remove(path.c_str()); }
    std::string read() const { return tessReadFile(path); }
    krString::IString wpath() const { return krString::IString(path.c_str(), krString::UTF8Encoding); }
    std::string path;
};

std::string propsReport(const TessellationProperties& p)
{
    PropsTempFile file;
    {
        krOS::AppOutputStream out;
        out.open(file.wpath(), false);
        reportProperties(p, out);
        // Closed before the file is read back, so that no report text is still held in the stream.
        out.close();
    }
    return file.read();
}

}  // namespace

TEST(TessProperties, freshSettingsAreInertButTheSpanLimit)
{
    TessellationProperties p;
    EXPECT_EQ(propsReport(p), "Tessellation settings: \n    adaptive; max span subdivisions = 10\n");
    double dev = 0.0, cosine = 1.0;
    // The tests differ in polarity: true from testMaxChord, testChordDev and testNormalDev means
    // the limit is exceeded, while true from testMinChord means the chord is long enough.
    EXPECT_FALSE(p.testMaxChord(Point(0, 0, 0), Point(1e9, 0, 0)));
    EXPECT_TRUE(p.testMinChord(Point(0, 0, 0), Point(0, 0, 0)));
    EXPECT_FALSE(p.testChordDev(Point(0, 0, 0), Point(0, 5, 0), Point(1, 0, 0), 1.0, dev));
    EXPECT_FALSE(p.testNormalDev(Normal(1, 0, 0), Normal(0, 1, 0), cosine));
    // The limit itself is still allowed: 10 passes and 11 is over.
    EXPECT_FALSE(p.testMaxSpanSubdivision(10));
    EXPECT_TRUE(p.testMaxSpanSubdivision(11));

    // A normal tolerance of 0 switches the normal test off.
    p.setNormalTolerance(0.0);
    EXPECT_FALSE(p.testNormalDev(Normal(1, 0, 0), Normal(0, 1, 0), cosine));
    p.setNormalTolerance(2.0);
    EXPECT_TRUE(p.testNormalDev(Normal(1, 0, 0), Normal(0, 1, 0), cosine));
    EXPECT_NEAR(cosine, 0.0, 1e-15);
    // Opposite directions count as parallel.
    EXPECT_FALSE(p.testNormalDev(Normal(1, 0, 0), Normal(-1, 0, 0), cosine));
}

TEST(TessProperties, chordLimitsAndScaling)
{
    TessellationProperties p;
    p.setMinChordLength(0.5);
    p.setMaxChordLength(1.0);
    // The minimum comes back as 0.25, a quarter of the maximum, whether the maximum was set after
    // it or before it.
    EXPECT_DOUBLE_EQ(p.getMinChordLength(), 0.25);
    p.setMinChordLength(0.5);
    EXPECT_DOUBLE_EQ(p.getMinChordLength(), 0.25);
    EXPECT_TRUE(p.testMaxChord(Point(0, 0, 0), Point(1.01, 0, 0)));
    // A chord of exactly the maximum length is accepted.
    EXPECT_FALSE(p.testMaxChord(Point(0, 0, 0), Point(1.0, 0, 0)));
    EXPECT_FALSE(p.testMinChord(Point(0, 0, 0), Point(0.2, 0, 0)));

    // A maximum of exactly 0 fails every chord.
    TessellationProperties zero;
    zero.setMaxChordLength(0.0);
    EXPECT_TRUE(zero.testMaxChord(Point(0, 0, 0), Point(0, 0, 0)));

    TessellationProperties s;
    s.setChordalDeviation(0.01);
    // A factor of 0 is ignored. A factor of 2 divides the deviation, 0.01 / 2 = 0.005, and the
    // stored square has to follow.
    s.scaleTolerances(0.0);
    EXPECT_DOUBLE_EQ(s.getChordalDeviation(), 0.01);
    s.scaleTolerances(2.0);
    EXPECT_DOUBLE_EQ(s.getChordalDeviation(), 0.005);
    EXPECT_DOUBLE_EQ(s.getChordalDeviationSquared(), 0.005 * 0.005);
    // Unset limits stay at -1; scaling them would turn the marker into an ordinary number.
    EXPECT_EQ(s.getMaxChordLength(), -1.0);
    EXPECT_EQ(s.getMinChordLength(), -1.0);

    // The stored-only setters leave the derived values alone.
    s.setNumSamples(7);
    s.setIsAdaptive(false);
    EXPECT_DOUBLE_EQ(s.getChordalDeviationSquared(), 0.005 * 0.005);
}

TEST(TessProperties, chordDeviationTests)
{
    TessellationProperties p;
    p.setChordalDeviation(0.1);
    double dev = 0.0;
    // The point lies beyond the chord's end at x = 3, so the distance to the segment would be
    // about 2, not 0.2.
    EXPECT_TRUE(p.testChordDev(Point(0, 0, 0), Point(3, 0.2, 0), Point(1, 0, 0), 1.0, dev));
    EXPECT_DOUBLE_EQ(dev, 0.2);  // the distance from the infinite line
    EXPECT_FALSE(p.testChordDev(Point(0, 0, 0), Point(0.5, 0.05, 0), Point(1, 0, 0), 1.0, dev));
    EXPECT_DOUBLE_EQ(dev, 0.2);  // the largest seen stays
    // A chord without length measures from its start.
    double d2 = 0.0;
    EXPECT_TRUE(p.testChordDev(Point(1, 1, 1), Point(1, 1, 1.3), Point(1, 1, 1), 1.0, d2));
    EXPECT_DOUBLE_EQ(d2, 0.3);
    // The factor loosens the limit: 0.3 is over 0.1 but within 4 * 0.1.
    EXPECT_FALSE(p.testChordDev(Point(1, 1, 1), Point(1, 1, 1.3), Point(1, 1, 1), 4.0, d2));

    // Quadrilateral: q is measured against the half nearer to it.
    double q = 0.0;
    const Point c0(0, 0, 0), c1(1, 0, 0), c2(1, 1, 0), c3(0, 1, 1);
    // The point is nearest to the half c0, c1, c2, which lies in z = 0, so the deviation is its
    // height 0.15, above the limit of 0.1. The sign is left open.
    EXPECT_TRUE(p.testChordDev(c0, c1, c2, c3, Point(0.9, 0.2, 0.15), 1.0, q));
    EXPECT_NEAR(std::fabs(q), 0.15, 1e-15);
    // With c3 equal to c0 the half nearer to the point has no area, so nothing is reported in
    // spite of the height of 0.5.
    EXPECT_FALSE(p.testChordDev(c0, c1, c2, c0, Point(0.2, 0.9, 0.5), 1.0, q));  // degenerate half
}

TEST(TessProperties, equivalenceAndFixedReports)
{
    TessellationProperties a, b;
    a.setChordalDeviation(0.01);
    b.setChordalDeviation(0.01 + 1e-13);
    // The multiplier takes no part in the comparison, and deviations 1e-13 apart count as equal.
    // The sample count does matter, even for adaptive settings.
    b.setChordalDeviationMultiplier(3.0);
    EXPECT_TRUE(equivalent(a, b));
    b.setNumSamples(3);
    EXPECT_FALSE(equivalent(a, b));

    TessellationProperties f;
    f.setIsAdaptive(false);
    f.setNumSamples(2);
    EXPECT_EQ(propsReport(f), "Tessellation settings: \n    non-adaptive; type = per span; num samples = 2 (knot values)\n");
    f.setSampleType(TessellationProperties::sampleEntireDomain);
    f.setNumSamples(5);
    EXPECT_EQ(propsReport(f), "Tessellation settings: \n    non-adaptive; type = entire domain; num samples = 5\n");

    TessellationProperties all;
    all.setChordalDeviation(0.01);
    all.setMaxChordLength(2.0);
    all.setMinChordLength(0.1);
    all.setNormalTolerance(2.0);
    // 0 is a set value and appears in the report; a fresh object leaves this entry out.
    all.setMinSubdivisions(0);
    EXPECT_EQ(propsReport(all), "Tessellation settings: \n    adaptive; chord deviation = 0.010; min chord = 0.100; "
                                "max chord = 2.000; normal tol = 2.0; min subdivisions = 0; max span subdivisions = 10\n");
}

TEST(TessProperties, adjustFillsUnsetTolerancesFromTheBox)
{
    TessellationProperties p;
    // This side makes the box diagonal 100, so the expected values read as fractions of it: the
    // deviation is 1/100 of the diagonal, and the minimum chord a tenth of the deviation.
    const double side = 100.0 / std::sqrt(3.0);
    adjustProperties(p, krLinear::Range3d(Point(0, 0, 0), Point(side, side, side)));
    EXPECT_NEAR(p.getChordalDeviation(), 1.0, 1e-12);
    EXPECT_EQ(p.getMaxChordLength(), -1.0);
    EXPECT_NEAR(p.getMinChordLength(), 0.1, 1e-12);
    EXPECT_EQ(p.getNormalTolerance(), 10.0);
    EXPECT_EQ(p.getSampleType(), TessellationProperties::sampleKnotValues);
    EXPECT_EQ(p.getNumSamples(), 2);

    // A set deviation keeps the normal tolerance unset; a too small
    // maximum chord grows to the diagonal / 250.
    TessellationProperties q;
    q.setChordalDeviation(0.5);
    q.setMaxChordLength(0.1);
    adjustProperties(q, krLinear::Range3d(Point(0, 0, 0), Point(side, side, side)));
    EXPECT_EQ(q.getChordalDeviation(), 0.5);
    EXPECT_NEAR(q.getMaxChordLength(), 0.4, 1e-12);
    // A tenth of the deviation that was set, 0.5, and not of one derived from the box.
    EXPECT_NEAR(q.getMinChordLength(), 0.05, 1e-12);
    EXPECT_EQ(q.getNormalTolerance(), -1.0);
}

TEST(TessMetrics, idleUntilEnabledThenSumsEachStage)
{
    krOS::AppOutput& app = krOS::AppOutput::getInstance();
    PropsTempFile file;
    ASSERT_TRUE(app.out.open(file.wpath(), false));
    // stop prints its elapsed line if the level passed to it does not exceed this one.
    app.out.setLevel(2);

    TesselationMetrics& idle = TesselationMetrics::getInstance();
    EXPECT_EQ(&idle, &TesselationMetrics::getInstance());
    // Needs metrics not yet enabled in this process; until then getInstance returns an object that
    // times and prints nothing.
    idle.start(tessTimerImprint);
    krOS::spin(2);
    idle.stop(tessTimerImprint, 2);
    idle.report();
    EXPECT_EQ(file.read(), "");

    TesselationMetrics::enable();
    TesselationMetrics& real = TesselationMetrics::getInstance();
    EXPECT_NE(&real, &idle);
    real.reset();
    for (int run = 0; run < 2; ++run) {
        real.start(tessTimerImprint);
        krOS::spin(20);
        real.stop(tessTimerImprint, 2);
    }
    // Above the stream's level: nothing printed, the watch still stops.
    real.start(tessTimerTriangulate);
    krOS::spin(5);
    real.stop(tessTimerTriangulate, 3);
    real.imprintPoint();
    real.report();
    app.out.setLevel(0);
    app.out.close();

    const std::string text = file.read();
    double first = 0.0, second = 0.0, total = 0.0, triangulate = 0.0;
    int points = 0;
    const size_t a = text.find("Tessellation: imprint boundaries elapsed ");
    ASSERT_NE(a, std::string::npos) << text;
    // Searching from a + 1 finds the second run's line and not the first again.
    const size_t b = text.find("Tessellation: imprint boundaries elapsed ", a + 1);
    ASSERT_NE(b, std::string::npos) << text;
    EXPECT_EQ(text.find("Tessellation: constrained triangulation"), std::string::npos);
    std::sscanf(text.c_str() + a, "Tessellation: imprint boundaries elapsed %lf", &first);
    std::sscanf(text.c_str() + b, "Tessellation: imprint boundaries elapsed %lf", &second);
    const size_t r = text.find("Tessellation statistics:\n");
    ASSERT_NE(r, std::string::npos);
    // Searched from the statistics heading on, so the totals are read from the report and not from
    // the elapsed lines.
    const size_t s = text.find("imprint boundaries : ", r);
    ASSERT_NE(s, std::string::npos);
    std::sscanf(text.c_str() + s, "imprint boundaries : %lf", &total);
    const size_t t = text.find("constrained triangulation : ", r);
    ASSERT_NE(t, std::string::npos);
    std::sscanf(text.c_str() + t, "constrained triangulation : %lf", &triangulate);
    ASSERT_NE(text.find("points imprinted : 1\n", r), std::string::npos);
    (void)points;
    // Each run spins for 20 ms; the bound leaves a little room below that.
    EXPECT_GE(first, 0.019);
    EXPECT_GE(second, 0.019);
    // The total adds up both runs. The tolerance covers the rounding of the three printed values.
    EXPECT_NEAR(total, first + second, 0.0015);
    // This stage printed no elapsed line, but its time still reaches the totals.
    EXPECT_GE(triangulate, 0.004);
    // A value outside the known timers gets a fixed name.
    EXPECT_STREQ(getName(tessTimer(42)), "error");
}
