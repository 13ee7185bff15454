/*
 * Turns pen samples into a curve operator with a vector stroke, and then lets that curve be
 * reshaped. Samples go both to the base, which fits the curve, and to m_samples, which keeps the
 * pressures for the stamp points. doApply builds the stroke and hands the operator to the shape
 * cycler. Cycling, smoothing and grip edits then rewrite the operator's tessellation in place, and
 * curveUpdated tells the handles. Whatever replaces the curve from outside the cycler must give it
 * the new tessellation as its candidate, or the next cycle would start from an old shape.
 */
#include "AddIns/Illustration/CurveTools/KCurveILStrokeContext.h"

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreviewRender.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrush.h"
#include "AddIns/Illustration/CurveTools/UserPreferences.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorUtilities/KCurveContextUtil.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Intern.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "StrokeFitting/ParamPolyline.h"
#include "StrokeFitting/ShapeCycler.h"

namespace epIllustration {

using krLinear::Point2;

namespace {

// Samples closer than this are one place.
constexpr double kSamePlace = 0.001;
// Repeats of the pen-up point that let the smoother reach it.
constexpr int kDrainRounds = 6;

// The base's stroke input takes single precision; m_samples keeps the doubles.
krLinear::Point2Flt single(const Point2& p)
{
    return krLinear::Point2Flt(static_cast<float>(p[0]), static_cast<float>(p[1]));
}

// A single point is not closed, although its first and last point agree.
bool isClosed(const kr::vector<Point2>& points)
{
    return points.size() > 1 && krLinear::equivalent(points[0], points[points.size() - 1], krLinear::epsilonTol);
}

// Empty when there is no operator or it has no tessellation yet, so callers can test the size
// alone.
kr::vector<Point2> tessellationOf(const epCommonModel::KCurveOperator* op)
{
    kr::vector<Point2> points;
    if (const epCommonModel::Polyline2d* line = op ? op->getTess() : nullptr)
        line->getVertices(points);
    return points;
}

void evaluateGroup(epDC::DCGroup* group)
{
    if (group)
        group->evaluate(group->getDCEvaluationContext(nullptr, nullptr));
}

}  // namespace

kr::Reference<KCurveILStrokeContext> KCurveILStrokeContext::create(epKernel::OperationContext* parent,
                                                                   VectorLayer* layer)
{
    kr::Reference<KCurveILStrokeContext> made(new KCurveILStrokeContext(layer));
    // The constructor passes no parent, so it is set here, before the notice that the context
    // exists goes out.
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

KCurveILStrokeContext* KCurveILStrokeContext::getAsKCurveILStrokeContext(epKernel::OperationContext* context)
{
    return dynamic_cast<KCurveILStrokeContext*>(context);
}

KCurveILStrokeContext::KCurveILStrokeContext(VectorLayer* layer)
    : KCurveStrokeContext(nullptr, layer), m_cycler(std::make_unique<TolvaneCM::ShapeCycler>())
{
    defineTxnStateCreator(&KCurveILStrokeContextTxnState::create);
    setSwitchTool(false);
    setStartSubTransaction(false);
    setMinCurveLength(static_cast<double>(minimumCurveLengthPreference()));
    // Mode 3 is left as it is and any other mode becomes 1. This changes the catalogue's own
    // brush, not a copy held by the tool; a missing catalogue or brush is skipped.
    if (Brushes* brushes = Brushes::get())
        if (CustomBrush* custom = CustomBrush::getAsCustomBrush(brushes->getBrush(krString::CString("CustomBrush"))))
            if (custom->getBrushMode() != BrushParams::EBrushMode(3))
                custom->setBrushMode(BrushParams::EBrushMode(1));
    // The preview's engine is built from the layer's raster image, so a tool without a layer goes
    // without one.
    if (layer)
        m_preview->constructStrokeEngine(layer->getRasterizedImg(), layer->isFrisketLayer(),
                                         Illustration::getAsIllustration(layer->getDocument()));
}

KCurveILStrokeContext::~KCurveILStrokeContext() = default;

krString::DynamicIString KCurveILStrokeContext::getOperationName() const
{
    return krString::intern_dynamic(krString::IString("KCurve Stroke Operation", krString::UTF8Encoding));
}

VectorLayer* KCurveILStrokeContext::getVectorLayer() const
{
    return VectorLayer::getAsVectorLayer(getOwnerGroup());
}

// ---------------------------------------------------------------- input

void KCurveILStrokeContext::startStroke()
{
    // The step the stroke makes must undo to the tool as it was before it,
    // even though the apply sets the new operator unrecorded.
    transact(1);
    KCurveStrokeContext::startStroke();
}

// Forgets the last stroke's samples and the pointer to its vector stroke; the stroke itself is
// left alone. Starting the tool runs this as well.
void KCurveILStrokeContext::initOnNewStroke()
{
    KCurveStrokeContext::initOnNewStroke();
    m_samples.clear();
    m_vectorStroke = nullptr;
}

bool KCurveILStrokeContext::addStrokePoint(const Point2& point, double pressure, double auxiliary, bool last)
{
    // The base decides first: a point it refuses is not recorded, so m_samples holds no point the
    // fit did not get.
    if (!KCurveStrokeContext::addStrokePoint(single(point)))
        return false;
    // Compared with the last sample kept, not the last one seen, so a slow pen still gets
    // recorded. With points at 0, 0.0006 and 0.0012 along a line, the second is skipped and the
    // third is kept.
    const bool same = !m_samples.empty() &&
                      krLinear::equivalent(m_samples[m_samples.size() - 1].point, point, kSamePlace);
    if (!last) {
        if (!same)
            m_samples.append(StrokeSample{point, pressure, auxiliary});
        return true;
    }
    // A pen-up on the spot adds no sample but overwrites the pressure and auxiliary value of the
    // last one, so the stroke ends with the pen-up's values.
    if (same) {
        m_samples[m_samples.size() - 1].pressure = pressure;
        m_samples[m_samples.size() - 1].auxiliary = auxiliary;
    } else {
        m_samples.append(StrokeSample{point, pressure, auxiliary});
    }
    // The repeats go to the base alone; in m_samples they would be several stamp points at one
    // place.
    for (int i = 0; i < kDrainRounds; ++i)
        KCurveStrokeContext::addStrokePoint(single(point));
    return true;
}

// ---------------------------------------------------------------- steps

bool KCurveILStrokeContext::doStart()
{
    KCurveStrokeContext::doStart();
    initOnNewStroke();
    return true;
}

void KCurveILStrokeContext::doEnd(bool aborted)
{
    KCurveStrokeContext::doEnd(aborted);
}

KCurveILStrokeContext::EApplyResult KCurveILStrokeContext::doApply(EApplyOption option)
{
    // Recording is off while the stroke is built and goes back to its former value at the end. A
    // new early return in between would have to restore it too.
    const bool transactable = getIsTransactable();
    setTransactable(false);
    // Asked before the base's apply, so it tells of the input as it stood before the fit. An apply
    // without new input gets the base's work and makes no second stroke.
    const bool hadInput = isNewCurveInputReady();
    // Keeps setOperator quiet while the base sets the new operator, since the vector stroke does
    // not exist yet.
    m_applying = true;
    const EApplyResult result = KCurveStrokeContext::doApply(option);
    m_applying = false;
    epCommonModel::KCurveOperator* op = getOperator();
    VectorLayer* layer = getVectorLayer();
    if (op && hadInput && layer) {
        epCommonModel::NurbsCurve* curve = op->getFirstNurbs();
        vectorLayerCleanupDataModel(layer);
        // A guide curve gets a stroke with no attribute that is hidden at once and not registered
        // with the layer.
        if (curve && m_guideCurveRendering) {
            m_vectorStroke = layer->createVectorStroke(curve, kr::Reference<VectorStrokeAttributeBase>(), true);
            if (m_vectorStroke)
                m_vectorStroke->setStrokeVisibility(false);
        } else if (curve) {
            kr::Reference<VectorStrokeAttributeBase> attribute =
                layer->createVectorStrokeAttribute(getCurrentBrush(), VectorStrokeAttributeBase::eDefaultTaper);
            if (attribute.isNull()) {
                // No brush catalogue: the pencil's defaults.
                attribute = kr::Reference<VectorStrokeAttributeBase>(BuiltInVectorStrokeAttribute::create(layer, 3).get());
                attribute->useDefaultStampPoints();
            }
            // Pen pressures are used when the default stamp points are switched off and there are
            // at least two samples; one sample gives no line to measure along.
            if (!m_defaultStampPoints && m_samples.size() >= 2)
                attribute->setStampPoints(computeStampPoints());
            // Comes after the pressures are set so that it wins: a closed curve gets flat stamp
            // points, whatever the pen recorded.
            if (isClosed(tessellationOf(op)))
                attribute->getStampPoints().setFlatStampPoints();
            m_vectorStroke = layer->createVectorStroke(curve, attribute, false);
            if (m_vectorStroke) {
                m_vectorStroke->setStrokeVisibility(m_rasterize);
                layer->registerStroke(m_vectorStroke, true);
            }
        }
        {
            epDC::EvalFrom from("KCurveILStrokeContext::doApply");
            evaluateGroup(layer);
        }
        // The same operator is set again, now with m_applying off. This gives the cycler its
        // candidate and raises curveUpdated once the stroke is made and evaluated.
        setOperator(op);
    }
    setTransactable(transactable);
    return result;
}

// The cycler is not part of the snapshot, so it starts again from the restored tessellation. The
// signal goes out without an operator as well, so that the handles can hide.
void KCurveILStrokeContext::operatorRestored()
{
    if (epCommonModel::KCurveOperator* op = getOperator())
        m_cycler->setCandidate(tessellationOf(op));
    curveUpdated.emit(false);
}

// Pairs each sample's pressure with the parameter the polyline through all samples gives to that
// point. Fewer than two samples give an empty result, and the callers check for that before they
// use it.
StampPoints KCurveILStrokeContext::computeStampPoints() const
{
    StampPoints out;
    if (m_samples.size() < 2)
        return out;
    kr::vector<Point2> points;
    for (const StrokeSample& s : m_samples)
        points.append(s.point);
    TolvaneCM::ParamPolyline2D line(points, false);
    for (int i = 0; i < m_samples.size(); ++i)
        out.addStampPoint(StampPoint(static_cast<float>(line.getParam(i)), static_cast<float>(m_samples[i].pressure),
                                     1.0, 1.0),
                          false);
    return out;
}

// ---------------------------------------------------------------- shapes

void KCurveILStrokeContext::setOperator(epCommonModel::KCurveOperator* op)
{
    KCurveStrokeContext::setOperator(op);
    // Reads back what the base kept. Without an operator there is no candidate to set, and no
    // signal is raised.
    if (!getOperator() || m_applying)
        return;
    m_cycler->setCandidate(tessellationOf(getOperator()));
    curveUpdated.emit(false);
}

void KCurveILStrokeContext::updateToNextShape()
{
    if (!getOperator())
        return;
    // The angles are passed before each step, so next works with the current settings.
    m_cycler->setAlignDegrees(getLineAlignAngle(), getAxisAlignAngle());
    if (m_cycler->next())
        onCycleShapeChanged();
}

bool KCurveILStrokeContext::setSmoothness(int level)
{
    // An unchanged level is turned away here. A dial drag sends many moves that round to the same
    // level, and each would otherwise evaluate the group and apply another step.
    if (!getOperator() || !isInSmoothessStage() || level == getSmoothness())
        return false;
    m_cycler->setSmoothIndex(level);
    onCycleShapeChanged();
    return true;
}

bool KCurveILStrokeContext::isInSmoothessStage() const { return m_cycler->getStage() == TolvaneCM::ShapeCycler::Smooth; }

int KCurveILStrokeContext::getSmoothness() const { return m_cycler->getSmoothIndex(); }

int KCurveILStrokeContext::getMaxSmoothness() const { return m_cycler->getMaxSmoothIndex(); }

int KCurveILStrokeContext::getShapeStage() const { return static_cast<int>(m_cycler->getStage()); }

// Puts the cycler's present shape into the operator, fits the stamp points to it and applies that
// as one named step. It uses the operator without a test, so callers must have checked that there
// is one, as both do.
void KCurveILStrokeContext::onCycleShapeChanged()
{
    epCommonModel::KCurveOperator* op = getOperator();
    const kr::vector<Point2>& shape = m_cycler->getTess();
    op->updateTessAndPins(shape);
    VectorStroke* stroke = getActiveVectorStroke();
    kr::Reference<VectorStrokeAttributeBase> attribute =
        stroke ? stroke->getStrokeAttribute() : kr::Reference<VectorStrokeAttributeBase>();
    if (!attribute.isNull()) {
        // Recorded before the stamp points change, so that an undo brings the old ones back.
        attribute->transact(1);
        if (isClosed(shape)) {
            attribute->getStampPoints().setFlatStampPoints();
        } else {
            // Read before the stamp points are replaced, because quantizing below needs the number
            // the stroke had until now.
            const int count = attribute->getNumOfSPs();
            if (m_defaultStampPoints || m_samples.size() < 2)
                attribute->useDefaultStampPoints();
            else
                attribute->setStampPoints(computeStampPoints());
            attribute->quantizeStampPoints(count);
        }
        stroke->setDirty(VectorStroke::eDirtyAll, true);
    }
    // Evaluated before the apply, so the step that is closed holds the finished stroke. The signal
    // comes last and finds everything in place.
    evaluateGroup(getOwnerGroup());
    const krString::IString name = epKernel::AddIn::LclzGetLocalizedString(
        getAddIn(), krString::CString("tagCycleShapeChanged"),
        krString::IString("Cycle Shape Changed", krString::UTF8Encoding));
    apply(krString::intern_dynamic(name));
    curveUpdated.emit(true);
}

// Makes the pins between the two end pins match the given vertex indices. The end pins are left as
// they are.
void KCurveILStrokeContext::setMidePinIndices(const kr::set<int>& indices)
{
    epCommonModel::KCurveOperator* op = getOperator();
    if (!op)
        return;
    kr::map<int, epCommonModel::Point3d*> pins;
    op->getPins(pins);
    kr::vector<int> inner;
    int i = 0;
    // The map runs in order of vertex index, so its first and last entries are the end pins. With
    // pins at 0, 12, 25 and 49, the inner ones are 12 and 25.
    for (const auto& pin : pins) {
        if (i != 0 && i != pins.size() - 1)
            inner.append(pin.first);
        ++i;
    }
    // Equal size and every inner pin found means the same set, as neither side holds an index
    // twice. Returning then matters because the handles ask for this on every curve update, and
    // most pins would be remade for nothing.
    bool same = inner.size() == indices.size();
    for (int index : inner)
        same = same && indices.find(index) != indices.end();
    if (same)
        return;
    op->removeMidPins();
    const kr::vector<Point2> points = tessellationOf(op);
    // An index outside the tessellation is skipped, so the operator can end up with fewer pins
    // than were asked for.
    for (int index : indices)
        if (index >= 0 && index < points.size())
            op->addPin(points[index], index);
}

// Called for each move of a grip, so it changes the curve but applies nothing; the manipulator
// applies when the grip is released. The edited points become the cycler's candidate, so a later
// cycle starts from them.
void KCurveILStrokeContext::updateCurve(const kr::vector<Point2>& points)
{
    epCommonModel::KCurveOperator* op = getOperator();
    if (!op)
        return;
    op->updateTessAndPins(points);
    m_cycler->setCandidate(points);
    refreshStroke();
    curveUpdated.emit(false);
}

bool KCurveILStrokeContext::deleteActiveEntity()
{
    epCommonModel::KCurveOperator* op = getOperator();
    if (!op)
        return false;
    // The group and the curves are fetched first, since the operator cannot be asked once it is
    // deleted.
    epDC::DCGroup* group = dynamic_cast<epDC::DCGroup*>(op->getMembership());
    kr::vector<epCommonModel::NurbsCurve*> curves;
    op->getNurbsCurves(curves);
    kr::vector<epKernel::Entity*> doomed;
    doomed.append(op);
    for (epCommonModel::NurbsCurve* c : curves)
        doomed.append(c);
    epDC::DCGroup::deepEntityDelete(doomed.begin(), doomed.end());
    // Dropped before the group is evaluated, so nothing that runs then can reach the deleted
    // operator through the tool.
    setOperator(nullptr);
    evaluateGroup(group);
    return true;
}

// Looked up from the operator on each call and not taken from m_vectorStroke, so it also fits an
// operator set from elsewhere or brought back by an undo.
VectorStroke* KCurveILStrokeContext::getActiveVectorStroke() const
{
    epCommonModel::KCurveOperator* op = getOperator();
    return op ? VectorStroke::getAsVectorStroke(KCurveContextUtil::getVectorStroke(op)) : nullptr;
}

void KCurveILStrokeContext::refreshStroke()
{
    if (VectorStroke* stroke = getActiveVectorStroke())
        stroke->setDirty(VectorStroke::eDirtyAll, true);
}

// ---------------------------------------------------------------- switches

void KCurveILStrokeContext::useDefaultStampPoints(bool on)
{
    m_defaultStampPoints = on;
    m_preview->setSyntheticPressure(on);
}

void KCurveILStrokeContext::setEnableRasterize(bool on)
{
    // Changes the current stroke, recorded so that it can be undone, and also keeps the choice for
    // strokes to come, which doApply reads from m_rasterize.
    if (VectorStroke* stroke = getActiveVectorStroke()) {
        stroke->transact(1);
        stroke->setStrokeVisibility(on);
    }
    m_rasterize = on;
}

bool KCurveILStrokeContext::getEnableRasterize() const
{
    VectorStroke* stroke = getActiveVectorStroke();
    // The stroke's own visibility wins over the switch: a guide curve is made hidden, so this
    // answers false for it even while m_rasterize is true.
    return stroke ? stroke->getStrokeVisibility() : m_rasterize;
}

}  // namespace epIllustration
