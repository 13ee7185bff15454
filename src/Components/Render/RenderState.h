// Render-state blocks and the state machine of the fixed-function model: a
// matrix stack per matrix mode, a current colour and line style, and three
// blocks (rasterizer, depth, blend) whose fields carry set flags. A machine
// applies or asserts all fields of a block or only those set since it was
// last processed.
#pragma once

#include <cstdint>

#include "Base/Utility/Color.h"
#include "Base/Utility/Signal.h"
#include "drawplane_export.h"

namespace krLinear {
class AffineMatrix;
class ProjMatrix;
}  // namespace krLinear

namespace krOS {
class DebugChannel;
}

namespace krRen {

class LineStyle;
class Tex2D;

// Four bytes red, green, blue, alpha; a backend divides each by 255.
using Color8 = krUtil::Color8;

// The enumerations fix int32_t as their underlying type, so their size does not vary between
// compilers.
enum Winding : int32_t { eCounterClockwise = 0, eClockwise = 1 };
enum CullMode : int32_t { eCullBack = 0, eCullFront = 1, eCullFrontAndBack = 2 };
enum PolygonMode : int32_t { ePolygonFill = 0, ePolygonLine = 1, ePolygonPoint = 2 };
// Values run on from 0 to 7 in this order; inserting an enumerator in the middle renumbers the
// later ones.
enum Comparison : int32_t {
    eCompareLess = 0,
    eCompareLessEqual,
    eCompareEqual,
    eCompareGreaterEqual,
    eCompareGreater,
    eCompareNotEqual,
    eCompareAlways,
    eCompareNever,
};
// Factors name the weight given to the incoming (source) or stored (destination) colour. With
// source alpha 0.25, eBlendSrcAlpha weighs 0.25 and eBlendOneMinusSrcAlpha 0.75.
enum BlendFactor : int32_t {
    eBlendZero = 0,
    eBlendOne = 1,
    eBlendSrcColor,
    eBlendOneMinusSrcColor,
    eBlendSrcAlpha,
    eBlendOneMinusSrcAlpha,
    eBlendDstColor,
    eBlendOneMinusDstColor,
    eBlendDstAlpha,
    eBlendOneMinusDstAlpha,
};
enum BlendOperation : int32_t { eBlendAdd = 0, eBlendSubtract, eBlendReverseSubtract, eBlendMin, eBlendMax };
enum MatrixMode : int32_t { eModelView = 0, eProjection = 1, eTexture = 2 };

// Holds wanted values only; nothing reaches the device until a StateMachine processes the block.
// For each field, the overload with an argument stores the value and raises its flag, while the
// one without reads it.
class DRAWPLANE_API RasterizerState {
public:
    RasterizerState();
    virtual ~RasterizerState();
    // Copying takes the set flags along, so fields pending in the source are pending in the copy
    // as well.
    RasterizerState(const RasterizerState&) = default;
    RasterizerState& operator=(const RasterizerState&) = default;

    // The flag goes up even when the value is unchanged, so setting the current value again makes
    // applySet send it once more.
    void winding(Winding v) { m_winding = v; m_windingSet = true; }
    Winding winding() const { return m_winding; }
    bool windingSet() const { return m_windingSet; }
    // Chooses which faces to drop but does not turn culling on; that is the separate culling()
    // switch, which starts off.
    void cullMode(CullMode v) { m_cullMode = v; m_cullModeSet = true; }
    CullMode cullMode() const { return m_cullMode; }
    bool cullModeSet() const { return m_cullModeSet; }
    void polygonMode(PolygonMode v) { m_polygonMode = v; m_polygonModeSet = true; }
    PolygonMode polygonMode() const { return m_polygonMode; }
    bool polygonModeSet() const { return m_polygonModeSet; }
    // Stored as given, with no range check; the same holds for lineWidth().
    void pointSize(float v) { m_pointSize = v; m_pointSizeSet = true; }
    float pointSize() const { return m_pointSize; }
    bool pointSizeSet() const { return m_pointSizeSet; }
    void lineWidth(float v) { m_lineWidth = v; m_lineWidthSet = true; }
    float lineWidth() const { return m_lineWidth; }
    bool lineWidthSet() const { return m_lineWidthSet; }
    void culling(bool v) { m_culling = v; m_cullingSet = true; }
    bool culling() const { return m_culling; }
    bool cullingSet() const { return m_cullingSet; }

    // Marks the block processed; const so that a block passed in by const
    // reference can be.
    void clearSetFlags() const;

private:
    Winding m_winding;
    CullMode m_cullMode;
    PolygonMode m_polygonMode;
    float m_pointSize;
    float m_lineWidth;
    bool m_culling;
    // Mutable so that processing can lower them through a const reference. They have no
    // initialisers, so the constructor must call clearSetFlags(), and a new field needs its flag
    // added there.
    mutable bool m_windingSet, m_cullModeSet, m_polygonModeSet, m_pointSizeSet, m_lineWidthSet, m_cullingSet;
};

// Covers depth only and has no stencil fields. By default the test is off, writing is on and the
// comparison is eCompareLess.
class DRAWPLANE_API DepthStencilState {
public:
    DepthStencilState();
    virtual ~DepthStencilState();
    DepthStencilState(const DepthStencilState&) = default;
    DepthStencilState& operator=(const DepthStencilState&) = default;

    // Setting a comparison does not enable the test; call depthTest(true) as well.
    void comparison(Comparison v) { m_comparison = v; m_comparisonSet = true; }
    Comparison comparison() const { return m_comparison; }
    bool comparisonSet() const { return m_comparisonSet; }
    void depthTest(bool v) { m_depthTest = v; m_depthTestSet = true; }
    bool depthTest() const { return m_depthTest; }
    bool depthTestSet() const { return m_depthTestSet; }
    void depthWrite(bool v) { m_depthWrite = v; m_depthWriteSet = true; }
    bool depthWrite() const { return m_depthWrite; }
    bool depthWriteSet() const { return m_depthWriteSet; }

    // Called by the machine once the whole block is processed. Calling it earlier makes applySet
    // and assertSet skip the pending changes.
    void clearSetFlags() const;

private:
    Comparison m_comparison;
    bool m_depthTest;
    bool m_depthWrite;
    mutable bool m_comparisonSet, m_depthTestSet, m_depthWriteSet;
};

// The defaults, factors one and zero with add, give source * 1 + destination * 0, the plain source
// colour, and blending itself starts disabled.
class DRAWPLANE_API BlendState {
public:
    BlendState();
    virtual ~BlendState();
    BlendState(const BlendState&) = default;
    BlendState& operator=(const BlendState&) = default;

    // The two factors are set as a pair and share one flag, so changing one means passing the
    // other again.
    void blendFactors(BlendFactor source, BlendFactor destination)
    {
        m_source = source;
        m_destination = destination;
        m_factorsSet = true;
    }
    // Reads the pair back through its arguments. Call it through a const reference, the form the
    // process operations receive: on a const block the setter above is not a candidate.
    void blendFactors(BlendFactor& source, BlendFactor& destination) const
    {
        source = m_source;
        destination = m_destination;
    }
    bool blendFactorsSet() const { return m_factorsSet; }
    void blendOperation(BlendOperation v) { m_operation = v; m_operationSet = true; }
    BlendOperation blendOperation() const { return m_operation; }
    bool blendOperationSet() const { return m_operationSet; }
    // Factors and operation can be set while this is off; setting them does not switch it on.
    void blendEnable(bool v) { m_enable = v; m_enableSet = true; }
    bool blendEnable() const { return m_enable; }
    bool blendEnableSet() const { return m_enableSet; }

    void clearSetFlags() const;

private:
    BlendFactor m_source;
    BlendFactor m_destination;
    BlendOperation m_operation;
    bool m_enable;
    mutable bool m_factorsSet, m_operationSet, m_enableSet;
};

// Base of every backend machine. The process operations look at one field:
// when the process-all flag or the field's set flag is up they apply it to
// the device (assert flag down) or check the device holds it (assert up).
class DRAWPLANE_API StateMachine {
public:
    StateMachine();
    StateMachine(const StateMachine&) = default;
    StateMachine& operator=(const StateMachine&) = default;
    virtual ~StateMachine();

    // There is a stack per mode, so select the mode before loading, multiplying, pushing or
    // popping.
    virtual void matrixMode(MatrixMode mode) = 0;
    virtual void loadMatrix(const krLinear::AffineMatrix& m) = 0;
    virtual void loadMatrix(const krLinear::ProjMatrix& m) = 0;
    virtual void multMatrix(const krLinear::AffineMatrix& m) = 0;
    virtual void multMatrix(const krLinear::ProjMatrix& m) = 0;
    // Pair with popMatrix() under the same matrix mode, or the pop acts on another stack.
    virtual void pushMatrix() = 0;
    virtual void popMatrix() = 0;
    virtual void setColor(const Color8& c) = 0;
    virtual void setColor(float red, float green, float blue, float alpha) = 0;
    virtual void setLineStyle(const LineStyle& style) = 0;
    // A new texture owned by the caller; null: the machine has no textures.
    virtual Tex2D* createTexture2D();
    // An implementation should leave the set flags alone, as process() lowers them after the last
    // operation. A new block field needs an operation of its own here and a call in the matching
    // process() overload.
    virtual void processWinding(const RasterizerState& s) = 0;
    virtual void processCullMode(const RasterizerState& s) = 0;
    virtual void processCullEnable(const RasterizerState& s) = 0;
    virtual void processPolygonMode(const RasterizerState& s) = 0;
    virtual void processPointSize(const RasterizerState& s) = 0;
    virtual void processLineWidth(const RasterizerState& s) = 0;
    virtual void processDepthComparison(const DepthStencilState& s) = 0;
    virtual void processDepthTest(const DepthStencilState& s) = 0;
    virtual void processDepthWrite(const DepthStencilState& s) = 0;
    virtual void processBlendFactors(const BlendState& s) = 0;
    virtual void processBlendOperation(const BlendState& s) = 0;
    virtual void processBlendEnable(const BlendState& s) = 0;

    // Sends every field regardless of flags, which suits a device whose state is unknown, such as
    // a new context.
    void applyAll(const RasterizerState& s);
    void applyAll(const DepthStencilState& s);
    void applyAll(const BlendState& s);
    // Sends only fields set since the block was last processed. After pointSize(3) on a clean
    // block, only the point size goes out.
    void applySet(const RasterizerState& s);
    void applySet(const DepthStencilState& s);
    void applySet(const BlendState& s);
    // Compares instead of changing the device, but still counts as processing and lowers the
    // block's flags.
    void assertAll(const RasterizerState& s);
    void assertAll(const DepthStencilState& s);
    void assertAll(const BlendState& s);
    void assertSet(const RasterizerState& s);
    void assertSet(const DepthStencilState& s);
    void assertSet(const BlendState& s);

protected:
    // True makes the operations ignore the set flags. Each public request rewrites this and
    // m_assert, so values assigned between requests do not last.
    bool m_processAll;
    bool m_assert;

private:
    // Private, so that the mode members have been set by a public request before a block is
    // processed.
    void process(const RasterizerState& s);
    void process(const DepthStencilState& s);
    void process(const BlendState& s);
};

// The live graphics contexts of the process.
class DRAWPLANE_API Initializer {
public:
    static Initializer& getInstance();

    // Call once per context created, and contextFinalized() once per context destroyed. Two
    // contexts opened and closed take the count through 1, 2, 1, 0, with one emission of each
    // signal.
    void contextInitialized();
    void contextFinalized();
    int32_t getNumContexts() const { return m_count; }

    krRTB::SignalVoid firstContextInitialized;
    krRTB::SignalVoid lastContextFinalized;

    // With copying deleted and the constructor private, getInstance() gives the only instance, so
    // the count covers the whole process.
    Initializer(const Initializer&) = delete;
    Initializer& operator=(const Initializer&) = delete;

private:
    Initializer();
    ~Initializer();
    int32_t m_count;
};

// Process-wide render statistics.
class DRAWPLANE_API Stats {
public:
    static Stats& get();

    // Zeroes the counters and the refresh figures; the totals stay.
    void reset();
    // Accumulates over calls until reset(). It does not refresh the vectors-per-second figure,
    // which is computed only in setRefreshTime().
    void addVectorsDrawn(int n) { m_vectorsDrawn += n; }
    int getVectorsDrawn() const { return m_vectorsDrawn; }
    void addTrianglesDrawn(int n) { m_trianglesDrawn += n; }
    int getTrianglesDrawn() const { return m_trianglesDrawn; }
    // Also sets vectors per second (truncated); a time of 0 or less gives 0.
    void setRefreshTime(float seconds);
    float getRefreshTime() const { return m_refreshTime; }
    int getRefreshVecPerSec() const { return m_vecPerSec; }
    // Adds to a running total that reset() leaves standing, so per-frame figures need the
    // difference of two readings.
    void addGeomTime(float t) { m_geomTime += t; }
    float getTotalGeomTime() const { return m_geomTime; }
    // A negative amount lowers the total.
    void addGeomMem(float m) { m_geomMem += m; }
    float getTotalGeomMem() const { return m_geomMem; }

    Stats(const Stats&) = delete;
    Stats& operator=(const Stats&) = delete;

private:
    // Private: the single object comes from get().
    Stats();
    int32_t m_vectorsDrawn;
    float m_refreshTime;
    int32_t m_vecPerSec;
    int32_t m_trianglesDrawn;
    float m_geomTime;
    float m_geomMem;
};

// Off until the host enables them.
DRAWPLANE_API krOS::DebugChannel& debugChannelCache();
// Each function returns its own channel, so one can be enabled without the others.
DRAWPLANE_API krOS::DebugChannel& debugChannelDraw();
DRAWPLANE_API krOS::DebugChannel& debugChannelVBO();

}  // namespace krRen

extern "C" DRAWPLANE_API void redraw_add_vectors_drawn(int count);
