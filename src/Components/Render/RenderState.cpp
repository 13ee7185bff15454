/*
 * Implements the render-state blocks, the dispatch that feeds them to a backend, and the
 * process-wide context count and drawing statistics. A setter on a block raises a flag; an apply
 * or assert request stores its mode in the machine, runs the backend's virtual process operations
 * over the block, then lowers the flags. The Initializer and Stats singletons and the debug
 * channels are created on first use.
 */
#include "Render/RenderState.h"

#include <cmath>

#include "Base/OS/DebugChannel.h"

namespace krRen {

RasterizerState::RasterizerState()
    : m_winding(eCounterClockwise), m_cullMode(eCullBack), m_polygonMode(ePolygonFill), m_pointSize(1.0f),
      m_lineWidth(1.0f), m_culling(false)
{
    // Defaults count as not set, so applySet on a fresh block changes nothing; applyAll is needed
    // to send the defaults to the device.
    clearSetFlags();
}

RasterizerState::~RasterizerState() = default;

void RasterizerState::clearSetFlags() const
{
    m_windingSet = m_cullModeSet = m_polygonModeSet = m_pointSizeSet = m_lineWidthSet = m_cullingSet = false;
}

DepthStencilState::DepthStencilState() : m_comparison(eCompareLess), m_depthTest(false), m_depthWrite(true)
{
    clearSetFlags();
}

DepthStencilState::~DepthStencilState() = default;

void DepthStencilState::clearSetFlags() const
{
    m_comparisonSet = m_depthTestSet = m_depthWriteSet = false;
}

BlendState::BlendState()
    : m_source(eBlendOne), m_destination(eBlendZero), m_operation(eBlendAdd), m_enable(false)
{
    clearSetFlags();
}

BlendState::~BlendState() = default;

void BlendState::clearSetFlags() const
{
    m_factorsSet = m_operationSet = m_enableSet = false;
}

// ---- StateMachine ------------------------------------------------------------

StateMachine::StateMachine() : m_processAll(true), m_assert(false) {}

StateMachine::~StateMachine() = default;

// Default for backends without textures, so callers must be ready for null.
Tex2D* StateMachine::createTexture2D()
{
    return nullptr;
}

void StateMachine::process(const RasterizerState& s)
{
    processWinding(s);
    processCullMode(s);
    processCullEnable(s);
    processPolygonMode(s);
    processPointSize(s);
    processLineWidth(s);
    // Must come last, because the operations above read the flags. Asserting lowers them as well,
    // so an applySet right after an assertSet finds nothing pending. The flags belong to the
    // block, not the machine: a second machine given the same block needs applyAll.
    s.clearSetFlags();
}

void StateMachine::process(const DepthStencilState& s)
{
    processDepthComparison(s);
    processDepthTest(s);
    processDepthWrite(s);
    s.clearSetFlags();
}

void StateMachine::process(const BlendState& s)
{
    processBlendFactors(s);
    processBlendOperation(s);
    processBlendEnable(s);
    s.clearSetFlags();
}

// Defines one request for the three block types. Both mode members are written before process()
// because the backend operations read them, and they keep their values until the next request.
#define KR_STATE_REQUEST(name, all, check)            \
    void StateMachine::name(const RasterizerState& s) \
    {                                                 \
        m_processAll = all;                           \
        m_assert = check;                             \
        process(s);                                   \
    }                                                 \
    void StateMachine::name(const DepthStencilState& s) \
    {                                                 \
        m_processAll = all;                           \
        m_assert = check;                             \
        process(s);                                   \
    }                                                 \
    void StateMachine::name(const BlendState& s)      \
    {                                                 \
        m_processAll = all;                           \
        m_assert = check;                             \
        process(s);                                   \
    }

KR_STATE_REQUEST(applyAll, true, false)
KR_STATE_REQUEST(applySet, false, false)
KR_STATE_REQUEST(assertAll, true, true)
KR_STATE_REQUEST(assertSet, false, true)

#undef KR_STATE_REQUEST

// ---- Initializer -------------------------------------------------------------

Initializer::Initializer() : m_count(0) {}
Initializer::~Initializer() = default;

Initializer& Initializer::getInstance()
{
    static Initializer instance;
    return instance;
}

void Initializer::contextInitialized()
{
    // Emitted before the count rises, so a listener on the first context still reads 0 from
    // getNumContexts().
    if (m_count == 0)
        firstContextInitialized.emit();
    ++m_count;
    debugChannelCache().print("GL context initialized (have %d)\n", m_count);
}

void Initializer::contextFinalized()
{
    --m_count;
    debugChannelCache().print("GL context finalized (%d remain)\n", m_count);
    // Emitted after the count falls, so listeners read 0 here too. A context created later emits
    // the first-context signal again.
    if (m_count == 0)
        lastContextFinalized.emit();
}

// ---- Stats -------------------------------------------------------------------

Stats::Stats()
    : m_vectorsDrawn(0), m_refreshTime(0.0f), m_vecPerSec(0), m_trianglesDrawn(0), m_geomTime(0.0f),
      m_geomMem(0.0f)
{
}

Stats& Stats::get()
{
    // Never destroyed: drawing code may report after static destruction began.
    static Stats* stats = new Stats();
    return *stats;
}

void Stats::reset()
{
    m_vectorsDrawn = 0;
    m_refreshTime = 0.0f;
    m_vecPerSec = 0;
    m_trianglesDrawn = 0;
}

// Uses the vectors counted so far, so call it after the frame's vectors are added and before
// reset(). For example, 1000 vectors in 3 seconds give 333. A rate of 3e9, infinity or NaN fails
// the range test and gives 0, which avoids an undefined float-to-int conversion.
void Stats::setRefreshTime(float seconds)
{
    m_refreshTime = seconds;
    const float rate = seconds > 0.0f ? static_cast<float>(m_vectorsDrawn) / seconds : 0.0f;
    // A rate beyond 32 bits is not a number of vectors any frame drew.
    m_vecPerSec = (rate > -2147483648.0f && rate < 2147483648.0f) ? static_cast<int32_t>(rate) : 0;
}

krOS::DebugChannel& debugChannelCache()
{
    // A function-local static is built on first call, so other static initialisers can already use
    // the channel.
    static krOS::DebugChannel channel;
    return channel;
}

krOS::DebugChannel& debugChannelDraw()
{
    static krOS::DebugChannel channel;
    return channel;
}

krOS::DebugChannel& debugChannelVBO()
{
    static krOS::DebugChannel channel;
    return channel;
}

}  // namespace krRen

// C linkage lets C code add to the same counter that Stats::get() exposes.
extern "C" void redraw_add_vectors_drawn(int count)
{
    krRen::Stats::get().addVectorsDrawn(count);
}
