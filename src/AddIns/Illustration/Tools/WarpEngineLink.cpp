/*
 * Flat calls that forward to a WarpEngine or a TransformWarpOperator after checking what they are
 * given. A bool result of false for a null pointer leaves the out parameters as they were. Calls
 * that need the tools wrap them in TransformView or WarpView on the stack, and the engine reads
 * and moves the tools through those wrappers. An engine from warpEngineCreate or
 * warpOperatorEngine carries a reference that the caller gives back through warpEngineRelease. An
 * interaction is bracketed by warpEngineStartInteraction and warpEngineEndInteraction, which must
 * be given the tool again.
 */
#include "AddIns/Illustration/Tools/WarpEngineLink.h"

#include <optional>

#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "AddIns/Illustration/Tools/TransformWarpContext.h"

namespace epIllustration {

namespace {

// Forwards straight to the wrapped context, so the setters change the real tool and nothing is
// cached here. It holds a bare reference and must not outlive that context.
class TransformView final : public TransformToolView {
public:
    explicit TransformView(TransformContext& t) : m_t(t) {}
    krLinear::Point2 getPivot() const override { return m_t.getPivot(); }
    krLinear::Vector2 getTranslation() const override { return m_t.getTranslation(); }
    double getRotation() const override { return m_t.getRotation(); }
    krLinear::Vector2 getScale() const override { return m_t.getScale(); }
    bool isGlobalMode() const override { return m_t.isGlobalMode(); }
    void setTranslation(const krLinear::Vector2& t) override { m_t.setTranslation(t); }
    void setPivot(const krLinear::Point2& p) override { m_t.setPivot(p); }
    void setScale(const krLinear::Vector2& s) override { m_t.setScale(s); }
    void setGlobalMode(bool on) override { m_t.setGlobalMode(on); }
    void setRotation(double degrees) override { m_t.setRotation(degrees); }

private:
    TransformContext& m_t;
};

// Presents the warp tool to the engine. Spline numbers are checked here before they reach the
// tool: outside 0 to 3 the spline getters give null and isValidSpline gives false.
class WarpView final : public TransformWarpToolView {
public:
    explicit WarpView(TransformWarpContext& w) : m_w(w) {}
    epCommonModel::ConstrainedCurveContext* getBoundaryContext(EWarpSplines which) override
    {
        return valid(which) ? m_w.getBoundaryContext(toTool(which)) : nullptr;
    }
    const krNUX::nuxCompactSpline* getBoundarySpline(EWarpSplines which) override
    {
        return valid(which) ? m_w.getBoundarySpline(toTool(which)) : nullptr;
    }
    bool isValidSpline(EWarpSplines which) override { return valid(which) && m_w.isValidSpline(toTool(which)); }
    krLinear::Point2 getBias() const override { return m_w.getBias(); }
    // Gives null when the tool has no transform context. The returned view is stored in this
    // WarpView, so it lasts no longer than that, and each successful call destroys the view handed
    // out before and builds a new one.
    TransformToolView* getTransformContext() override
    {
        TransformContext* t = m_w.getTransformContext();
        if (!t)
            return nullptr;
        m_transform.emplace(*t);
        return &*m_transform;
    }

private:
    // The check goes before toTool, which converts by number alone. The two EWarpSplines enums
    // must therefore keep the same numbering: 2 here becomes 2 there, whatever the names are.
    static bool valid(EWarpSplines which) { return int(which) >= 0 && int(which) <= 3; }
    static TransformWarpContext::EWarpSplines toTool(EWarpSplines which)
    {
        return TransformWarpContext::EWarpSplines(int(which));
    }
    TransformWarpContext& m_w;
    // Optional because a TransformView needs a context to refer to, and that is known only once
    // getTransformContext has found one.
    std::optional<TransformView> m_transform;
};

// The tools' corner quad and the engine's have one layout and corner order.
::Rect8f toEngine(const Rect8f& r)
{
    ::Rect8f out;
    // ::Rect8f is the global type, distinct from this namespace's Rect8f, so the eight numbers are
    // copied one at a time from v to p.
    for (int i = 0; i < 8; ++i)
        out.p[i] = r.v[i];
    return out;
}

}  // namespace

WarpEngine* warpEngineCreate(const Rect8f& sample, const krLinear::Range2d& limit, bool limitEnabled)
{
    auto* engine = new WarpEngine();
    // This is the reference the caller receives; warpEngineRelease drops it.
    engine->ref();
    engine->setBoundLimit(limit);
    // One flag switches both the minimum and the maximum limit here; warpEngineSetEnableBoundLimit
    // can set them apart later.
    engine->setEnableBoundLimit(limitEnabled, limitEnabled);
    // The sample rectangle must be in place before the next call, which lays the splines out from
    // it.
    engine->setSampleRect(toEngine(sample));
    engine->initSplinesWithSampleRect(0, 0);
    engine->setGridLooseness(1);
    engine->setMappingMode(WarpEngine::ePerspectiveMapping);
    return engine;
}

void warpEngineRelease(WarpEngine* engine)
{
    if (engine)
        engine->unref();
}

// A null operator, or one with no engine, gives null and takes no reference. warpEngineRelease
// accepts that null, so callers can pair the two calls without a test.
WarpEngine* warpOperatorEngine(TransformWarpOperator* op)
{
    WarpEngine* engine = op ? op->getWarpEngine() : nullptr;
    if (engine)
        engine->ref();
    return engine;
}

bool warpEngineSampleRect(WarpEngine* engine, Rect8f& out)
{
    if (!engine)
        return false;
    for (int i = 0; i < 8; ++i)
        out.v[i] = engine->getSampleRect().p[i];
    return true;
}

bool warpEngineSampleCenter(WarpEngine* engine, krLinear::Point2& out)
{
    if (!engine)
        return false;
    const krLinear::Point2Flt c = engine->getSampleCenterPt();
    out = krLinear::Point2(c[0], c[1]);
    return true;
}

bool warpEngineStartInteraction(WarpEngine* engine, TransformWarpContext* tool)
{
    if (!engine || !tool)
        return false;
    // The view ends with this call, so a pointer to it is good only while startInteraction runs.
    // Ending the interaction builds another view on the tool.
    WarpView view(*tool);
    engine->startInteraction(&view);
    return true;
}

bool warpEngineEndInteraction(WarpEngine* engine, TransformWarpContext* tool)
{
    if (!engine || !tool)
        return false;
    WarpView view(*tool);
    engine->endInteraction(&view);
    return true;
}

bool warpEngineBias(WarpEngine* engine, krLinear::Point2& uv)
{
    if (!engine)
        return false;
    uv = engine->getBias();
    return true;
}

bool warpEngineSetBias(WarpEngine* engine, const krLinear::Point2& uv)
{
    if (!engine)
        return false;
    engine->setBias(uv, true);
    return true;
}

bool warpEngineSplinePoints(WarpEngine* engine, int spline, kr::vector<krLinear::Point2>& out)
{
    kr::vector<krLinear::Point>* points = nullptr;
    // All three tests come before out is cleared, so a failed call keeps the caller's old points.
    // On success the old points are replaced, not added to.
    if (!engine || !engine->getSplinePoints(EWarpSplines(spline), &points) || !points)
        return false;
    out.clear();
    for (const krLinear::Point& p : *points)
        out.push_back(krLinear::Point2(p[0], p[1]));
    return true;
}

bool warpEngineSyncXformValues(WarpEngine* engine, TransformContext* transform)
{
    if (!engine || !transform)
        return false;
    TransformView view(*transform);
    engine->syncXformValues(&view);
    return true;
}

bool warpEngineUpdateSplines(WarpEngine* engine, TransformWarpContext* tool, int spline)
{
    // The number is checked before the cast to EWarpSplines, with the same range WarpView accepts:
    // -1 and 4 both return false and the engine is not called.
    if (!engine || !tool || spline < 0 || spline > 3)
        return false;
    WarpView view(*tool);
    engine->updateSplines(&view, EWarpSplines(spline));
    return true;
}

bool warpEngineMappingMode(WarpEngine* engine, int32_t& mode)
{
    if (!engine)
        return false;
    mode = engine->getMappingMode();
    return true;
}

bool warpEngineSetMappingMode(WarpEngine* engine, int32_t mode)
{
    // Only the two named modes get through to the cast; another number returns false and leaves
    // the engine's mode alone.
    if (!engine || (mode != WarpEngine::eGridMapping && mode != WarpEngine::ePerspectiveMapping))
        return false;
    engine->setMappingMode(WarpEngine::EMappingMode(mode));
    return true;
}

// True says that there was an engine to pass the value to. The looseness itself is not checked
// here; warpEngineCreate starts with 1.
bool warpEngineSetGridLooseness(WarpEngine* engine, int looseness)
{
    if (!engine)
        return false;
    engine->setGridLooseness(looseness);
    return true;
}

bool warpEngineSetBoundLimit(WarpEngine* engine, const krLinear::Range2d& limit)
{
    if (!engine)
        return false;
    engine->setBoundLimit(limit);
    return true;
}

bool warpEngineSetEnableBoundLimit(WarpEngine* engine, bool minimum, bool maximum)
{
    if (!engine)
        return false;
    engine->setEnableBoundLimit(minimum, maximum);
    return true;
}

// Two answers: the return value says whether there was an engine to ask, and valid holds its
// verdict. Read valid only after a true return.
bool warpEngineBoundRectSizeValid(WarpEngine* engine, bool& valid)
{
    if (!engine)
        return false;
    valid = engine->isBoundRectSizeValid();
    return true;
}

bool warpEnginePointFromUV(WarpEngine* engine, const krLinear::Point2& uv, krLinear::Point2& xy)
{
    // False means either no engine or that the engine gave no point for this uv. The coordinates
    // are narrowed to float on the way in.
    return engine && engine->getPointFromUV(float(uv[0]), float(uv[1]), xy, false);
}

bool warpOperatorInit(TransformWarpOperator* op)
{
    if (!op)
        return false;
    op->init();
    return true;
}

bool warpOperatorSetResampleQuality(TransformWarpOperator* op, int32_t quality)
{
    // The range test accepts every number from eNearestFilter to eLanczosFilter, so it relies on
    // the filters in use lying between those two.
    if (!op || quality < eNearestFilter || quality > eLanczosFilter)
        return false;
    op->setResampleQuality(EResampleFilterType(quality));
    return true;
}

bool warpOperatorResampleQuality(TransformWarpOperator* op, int32_t& quality)
{
    if (!op)
        return false;
    quality = op->getResampleQuality();
    return true;
}

bool warpOperatorBiasUVFromXY(TransformWarpOperator* op, const krLinear::Point2& xy, krLinear::Point2& uv)
{
    // The operator writes to these locals, so uv changes only when the conversion succeeds.
    float u = 0.f, v = 0.f;
    if (!op || !op->getBiasUVFromXY(xy, u, v))
        return false;
    uv = krLinear::Point2(u, v);
    return true;
}

bool warpOperatorMarkEngineDirty(TransformWarpOperator* op)
{
    if (!op)
        return false;
    op->warpEngineIsDirty();
    return true;
}

// Sets all three roles on every call; null does not mean leave as it is. Passing a mask with null
// for the other two wires the mask and removes a frisket and an output set earlier.
bool warpOperatorSetMaskImages(TransformWarpOperator* op, Image* mask, Image* frisket, Image* maskOut)
{
    if (!op)
        return false;
    // The count is asked first so that removeInput runs only when the role has an input. Passing
    // null twice in a row is then harmless: the second call finds nothing to remove.
    auto input = [op](const krString::ConstantCString& name, Image* image) {
        const epDC::Role role(name, 0, true);
        if (image)
            op->setInput(role, image);
        else if (op->getNumInputs(name) > 0)
            op->removeInput(role);
    };
    input(names::roleWarpMaskInput(), mask);
    input(names::roleWarpMaskFrisketInput(), frisket);
    const epDC::Role out(names::roleWarpMaskOutput(), 0, true);
    if (maskOut)
        op->setOutput(out, maskOut);
    else if (op->getNumOutputs(names::roleWarpMaskOutput()) > 0)
        op->removeOutput(out);
    return true;
}

krRTB::SignalVoid* warpOperatorImageChangedSignal(TransformWarpOperator* op)
{
    // The signal is a member of the operator, so the pointer must not be used after the operator
    // is gone.
    return op ? &op->outputComputed : nullptr;
}

}  // namespace epIllustration
