// Null-safe calls of the vector stroke services: each answers failure while
// the services are not installed.
#pragma once

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"

namespace epIllustration {
namespace strokes {

// The table is asked for anew at every call, so a wrapper tests and calls the entry as it is
// installed at that moment.
inline const VectorStrokeServices& s() { return vectorStrokeServices(); }

inline epKernel::Entity* find(epKernel::Group* layer, const epCommonModel::NurbsCurve* curve)
{
    return layer && curve && s().findStroke ? s().findStroke(layer, curve) : nullptr;
}
inline epKernel::Entity* create(epKernel::Group* layer, epCommonModel::NurbsCurve* curve,
                                VectorStrokeAttributeBase* attribute, bool guide)
{
    // The attribute is the one pointer passed on without a test, so the service may be handed a
    // null one.
    return layer && curve && s().createStroke ? s().createStroke(layer, curve, attribute, guide) : nullptr;
}
inline bool registerStroke(epKernel::Group* layer, epKernel::Entity* stroke, bool undoable)
{
    // False covers a missing argument, a missing service and a refusal by the service alike.
    return layer && stroke && s().registerStroke && s().registerStroke(layer, stroke, undoable);
}
inline kr::Reference<VectorStrokeAttributeBase> createAttribute(epKernel::Group* layer, int style)
{
    return layer && s().createAttribute ? s().createAttribute(layer, style) : kr::Reference<VectorStrokeAttributeBase>();
}
inline bool isFrisketLayer(epKernel::Group* layer) { return layer && s().isFrisketLayer && s().isFrisketLayer(layer); }
inline epCommonModel::NurbsCurve* curve(epKernel::Entity* stroke)
{
    return stroke && s().curve ? s().curve(stroke) : nullptr;
}
inline bool isGuide(epKernel::Entity* stroke) { return stroke && s().isGuideCurve && s().isGuideCurve(stroke); }
inline bool isVisible(epKernel::Entity* stroke) { return stroke && s().isVisible && s().isVisible(stroke); }
inline VectorStrokeAttributeBase* attribute(epKernel::Entity* stroke)
{
    return stroke && s().attribute ? s().attribute(stroke) : nullptr;
}
// A missing stroke or service reads as state 0, the same as a stroke for which the service answers
// 0.
inline int dirtyState(epKernel::Entity* stroke) { return stroke && s().dirtyState ? s().dirtyState(stroke) : 0; }
inline void setDirty(epKernel::Entity* stroke, int state, bool notify)
{
    if (stroke && s().setDirty)
        s().setDirty(stroke, state, notify);
}
inline void resetDirty(epKernel::Entity* stroke)
{
    if (stroke && s().resetDirty)
        s().resetDirty(stroke);
}
// The one test here that answers true on failure: a caller that quantizes when this is false then
// does not try with nothing to call.
inline bool hasQuantized(epKernel::Entity* stroke)
{
    return !stroke || !s().hasQuantized || s().hasQuantized(stroke);
}
inline void quantize(epKernel::Entity* stroke)
{
    if (stroke && s().quantizeStampPoints)
        s().quantizeStampPoints(stroke);
}
// The fallback is 1.0, not 0.0, so the answer stays positive without a service. The stamp indices
// go through unchecked.
inline double safeRadius(epKernel::Entity* stroke, int first, int last)
{
    return stroke && s().safeRadius ? s().safeRadius(stroke, first, last) : 1.0;
}
inline double curveLength(epKernel::Entity* stroke)
{
    return stroke && s().curveLength ? s().curveLength(stroke) : 0.0;
}
// The service fills a local manager, which is returned by value. Without a stroke or service the
// caller gets it as default-constructed, with no sign that the call was not made.
inline ilTileManager lastStrokeBound(epKernel::Entity* stroke)
{
    ilTileManager out;
    if (stroke && s().lastStrokeBound)
        s().lastStrokeBound(stroke, out);
    return out;
}
inline void setLastStrokeBound(epKernel::Entity* stroke, const ilTileManager& bound)
{
    if (stroke && s().setLastStrokeBound)
        s().setLastStrokeBound(stroke, bound);
}

}  // namespace strokes
}  // namespace epIllustration
