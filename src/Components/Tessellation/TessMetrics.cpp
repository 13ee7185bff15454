/*
 * Times the stages of a tessellation and counts imprinted points behind one virtual interface. The
 * base class has empty bodies and serves as the idle instance, while the local subclass keeps one
 * stop watch per stage and writes to the application output. getInstance chooses between the two
 * on every call, so callers can time stages unconditionally. Each stop must follow a start of the
 * same stage, and report reads the totals gathered since the last reset.
 */
#include "Tessellation/TessMetrics.h"

#include "Base/OS/AppOutput.h"
#include "Base/OS/StopWatch.h"

namespace krTess {

const char* getName(tessTimer stage)
{
    switch (stage) {
    case tessTimerTotal:
        return "total shell tessellation";
    case tessTimerBoundary:
        return "boundary tessellation";
    case tessTimerSurface:
        return "surface tessellation";
    case tessTimerSplitFaces:
        return "split faces";
    case tessTimerStitchFace:
        return "stitch face";
    case tessTimerClassify:
        return "point/quad classify";
    case tessTimerImprint:
        return "imprint boundaries";
    case tessTimerTriangulate:
        return "constrained triangulation";
    case tessTimerTriStrip:
        return "tri-strip face";
    default:
        return "error";
    }
}

TesselationMetrics::~TesselationMetrics() = default;
void TesselationMetrics::start(tessTimer) {}
void TesselationMetrics::stop(tessTimer, int) {}
void TesselationMetrics::imprintPoint() {}
void TesselationMetrics::report() {}
void TesselationMetrics::reset() {}

namespace {

class RealMetrics : public TesselationMetrics {
public:
    RealMetrics() : m_points(0), m_output(krOS::AppOutput::getInstance())
    {
        for (int i = 0; i < tessTimerCount; ++i) {
            m_running[i] = false;
            m_started[i] = 0.0;
        }
    }

    void start(tessTimer stage) override
    {
        if (!valid(stage))
            return;
        // The reading at the start is kept as a baseline because the watch carries its total from
        // run to run. If it reads 2.0 here and 2.5 in stop, the line printed shows 0.5, while
        // report shows the total. There is one baseline per stage, so a stage cannot be nested in
        // itself.
        m_started[stage] = m_watches[stage].start();
        m_running[stage] = true;
    }
    void stop(tessTimer stage, int level) override
    {
        if (!valid(stage))
            return;
        const double reading = m_watches[stage].stop();
        m_running[stage] = false;
        if (m_output.out.getLevel() >= level)
            m_output.out(level, "Tessellation: %s elapsed %s\n", getName(stage),
                         m_output.out.elapsed(reading - m_started[stage]));
    }
    void imprintPoint() override { ++m_points; }
    void report() override
    {
        krOS::AppOutputStream& out = m_output.out;
        if (out.getLevel() == 0)
            return;
        out("Tessellation statistics:\n");
        for (int i = 0; i < tessTimerCount; ++i) {
            const double total = m_watches[i].check();
            if (total > 0.0)
                out("    %s : %s\n", getName(tessTimer(i)), out.elapsed(total));
        }
        if (m_points > 0)
            out("    points imprinted : %d\n", m_points);
    }
    void reset() override
    {
        for (krOS::StopWatch& w : m_watches)
            w.clear();
        m_points = 0;
    }

private:
    static bool valid(tessTimer stage) { return stage >= 0 && stage < tessTimerCount; }

    krOS::StopWatch m_watches[tessTimerCount];
    bool m_running[tessTimerCount];
    double m_started[tessTimerCount];
    int32_t m_points;
    krOS::AppOutput& m_output;
};

// Being a local static, the flag is initialised on first use, so enable may be called even from
// another file's static initialiser.
bool& tessMetricsEnabled()
{
    static bool enabled = false;
    return enabled;
}

}  // namespace

void TesselationMetrics::enable() { tessMetricsEnabled() = true; }

TesselationMetrics& TesselationMetrics::getInstance()
{
    // A reference fetched before enable stays bound to this idle object; fetch the instance again
    // afterwards to get real timings.
    static TesselationMetrics idle;
    if (!tessMetricsEnabled())
        return idle;
    static RealMetrics real;
    return real;
}

}  // namespace krTess
