/*
 * Builds pages, layers and pen strokes in a document from exchange records. The base visitor walks
 * page, layers and curves and the callbacks create the objects; the same walk also runs as a
 * checking pass that creates nothing and counts curves that are too short. Each curve's spline is
 * placed by the matrix stack, flattened and viewed through the page's viewport if there is one,
 * brought to a common form and measured before it becomes a stroke. The visitor's error state
 * stops a building pass but lets a checking pass go on counting. The entry points choose the pass
 * from the context and then select, activate or report.
 */
#include "AddIns/Illustration/Exchange/CurveImport.h"

#include <QSettings>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdio>
#include <string>

#include "AddIns/CommonModel/Core/KernelSpans.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/Exchange/SplineRaise.h"
#include "AddIns/Illustration/VectorUtilities/VectorLayerUtility.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/Persistence/FileFilter.h"
#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_object.h"

namespace epIllustration {

namespace {

// In this pass the import callbacks make no objects and only measure; a context whose flag equals
// the constant below asks for it.
constexpr int kCheckingPass = 0;
constexpr int kQuietImportFlag = 5;

epKernel::Entity* entityOf(epKernel::TransactedObject* o) { return dynamic_cast<epKernel::Entity*>(o); }

double splineLength(const krNUX::nuxCompactSpline& s)
{
    NUX_SPLINE* bs = s.toNUX();
    // A spline the kernel form cannot be made from has length 0, so it counts as short under any
    // positive minimum.
    if (!bs)
        return 0.0;
    int count = 0;
    const double length = nux_len_bs(bs, 0.01, &count);
    nux_db_bs(&bs);
    return length;
}

// The kernel's projection: the spline made a chain of nodes, projected and
// read back; unchanged when the kernel refuses.
bool projectByKernel(krNUX::nuxCompactSpline& s, const double* point, const double* normal)
{
    NUX_SPLINE* bs = s.toNUX();
    if (!bs)
        return false;
    // On a refusal s is not assigned and the caller gets false. On success s has to read the chain
    // before the release below.
    const int status = nux_project(bs, point, normal);
    if (status != 0)
        std::printf("[ERROR] - Nux_project_obj_onto_plane ret %d in CurveInfo::projectSpline\n", status);
    else
        s = bs;
    nux_db_bs(&bs);
    return status == 0;
}

// The localised message with its first "%d" replaced by the count: the text
// comes from a language package and is never used as a format.
krString::IString smallCurvesMessage(int count)
{
    krString::IString t = epKernel::AddIn::LclzGetLocalizedString(
        getAddIn(), krString::CString("lclzIttyBittyCurvesFound"),
        krString::IString("File contains %d curves smaller than the minimum curve pixel tolerance\n",
                          krString::UTF8Encoding));
    std::string text = t.asUTF8() ? t.asUTF8() : "";
    // A translation without the placeholder is passed on as it stands, without the number. With
    // it, a count of 12 gives "File contains 12 curves ...".
    const size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(count));
    return krString::IString(text.c_str(), krString::UTF8Encoding);
}

void activate(epKernel::Document* document, RootLayerGroup* previous, RootLayerGroup* root,
              epKernel::OccurrenceRoot* occurrenceRoot)
{
    // A checking pass or a failed import arrives here with a null root, and the current page then
    // stays as it is.
    if (!root || root == previous)
        return;
    // The document's default group is set to the previous page first, so the switch starts from
    // that page.
    if (previous)
        document->setDefaultGroup(previous->getId());
    illustrationActivateRoot(previous, root, occurrenceRoot);
}

}  // namespace

// ---------------------------------------------------------------- matrices

void DataMatrixStack::getCombinedMatrix(krLinear::AffineMatrix& out, bool topFirst) const
{
    out = krLinear::AffineMatrix(1.0);
    // With A stored first and B after it, topFirst gives B * A and otherwise A * B. An empty stack
    // leaves the starting matrix.
    const int n = m_stack.size();
    if (topFirst)
        for (int k = n - 1; k >= 0; --k)
            out = out * m_stack[k];
    else
        for (int k = 0; k < n; ++k)
            out = out * m_stack[k];
}

// ---------------------------------------------------------------- the walk

epKernel::TransactedObject* IDataImportVisitor::onPageVisit(Illustration*, epKernel::OccurrenceRoot*, PageInfo*,
                                                            void*)
{
    return nullptr;
}
// The defaults create nothing. In a building pass a null page ends that page, and a null layer has
// its curves skipped.
epKernel::TransactedObject* IDataImportVisitor::onLayerVisit(LayerGroup*, LayerInfo*, void*) { return nullptr; }
void IDataImportVisitor::onLayerVisit_post(epKernel::TransactedObject*, LayerInfo*, void*) {}
epKernel::TransactedObject* IDataImportVisitor::onVectorStrokeVisit(Layer*, CurveInfo*, void*) { return nullptr; }
bool IDataImportVisitor::filter(IDataInfo*, epKernel::TransactedObject*, void*) { return false; }

RootLayerGroup* IDataImportVisitor::visitPageInfo(epKernel::Document* document, epKernel::OccurrenceRoot* occ,
                                                  PageInfo* page)
{
    Illustration* illustration = document ? Illustration::getAsIllustration(document) : nullptr;
    if (!page || filter(page, illustration, m_context))
        return nullptr;
    // The viewport is borrowed from the page record for the length of this walk; each way out
    // below sets it back to null so that no later page sees it.
    m_viewport = page->getViewPort();
    epKernel::TransactedObject* obj = onPageVisit(illustration, occ, page, m_context);
    epKernel::Entity* e = entityOf(obj);
    RootLayerGroup* root = e ? RootLayerGroup::getAsRootLayerGroup(e) : nullptr;
    // The checking pass counts every page's short curves, also after an
    // earlier page's: the message tells how many the file holds.
    if (getPass() != kCheckingPass && (!ok() || !root)) {
        m_viewport = nullptr;
        return nullptr;
    }
    m_current = root;
    // In the checking pass root is null, and the layers are still visited so that their curves are
    // measured.
    for (int i = 0; i < page->getLayerInfoNum(); ++i) {
        visitLayerInfo(root, page->getLayerInfo(i));
        // When building, an error in one layer ends the page and no root is returned, even if
        // earlier layers were made.
        if (!ok() && getPass() != kCheckingPass) {
            m_viewport = nullptr;
            return nullptr;
        }
    }
    m_viewport = nullptr;
    return getPass() == kCheckingPass ? nullptr : root;
}

// Makes one layer and its curves. Null comes back in the checking pass, for a filtered or refused
// layer, and after an error while building.
Layer* IDataImportVisitor::visitLayerInfo(LayerGroup* folder, LayerInfo* layer)
{
    if (!layer)
        return nullptr;
    const bool building = getPass() != kCheckingPass;
    // The layer filter is not asked while checking, so the count also takes in layers a building
    // pass would leave out.
    if (building && filter(layer, folder, m_context))
        return nullptr;
    epKernel::TransactedObject* obj = onLayerVisit(folder, layer, m_context);
    if (!ok() && building)
        return nullptr;
    epKernel::Entity* e = entityOf(obj);
    Layer* l = e ? Layer::getAsLayer(e) : nullptr;
    // The callback made no layer but raised no error: the curves are skipped and the page goes on
    // with its next layer.
    if ((!l || !ok()) && building)
        return l;
    m_current = l;
    for (int i = 0; i < layer->getCurveInfoNum(); ++i) {
        visitCurveInfo(l, layer->getCurveInfo(i));
        if (!ok() && building)
            return nullptr;
    }
    // Runs once all curves are in, so the layer still has the visibility and lock state it was
    // created with while strokes are added. An error while building returns before this point.
    onLayerVisit_post(l, layer, m_context);
    return l;
}

epKernel::TransactedObject* IDataImportVisitor::visitCurveInfo(Layer* layer, CurveInfo* curve)
{
    if (!curve)
        return nullptr;
    // A null target does not stop the curve: the callback still generates and measures it, which
    // is all the checking pass needs.
    Layer* vl = getPass() != kCheckingPass && layer && (layer->isVectorLayer() || layer->isVectorUnderlayLayer())
                    ? layer
                    : nullptr;
    if (filter(curve, vl, m_context))
        return nullptr;
    // Lives until the end of this method, so the curve's matrix is on the stack while the callback
    // combines the matrices in getSpline and does not reach the next curve.
    DataMatrixStacker placed(m_matrices, curve->getMatrix());
    epKernel::TransactedObject* obj = onVectorStrokeVisit(vl, curve, m_context);
    if (!ok())
        return nullptr;
    m_current = obj;
    return obj;
}

// Replaces the page's selection with the layer made last. Nothing happens in the checking pass,
// where the root is null.
void IDataImportVisitor::updateSelectedLayer(RootLayerGroup* root)
{
    if (root && m_lastLayer)
        root->setSelectedLayer(m_lastLayer, true, eSetReplace, LayerGroup::eBuildNow);
}

// ---------------------------------------------------------------- building

ImportCurvesVisitor::ImportCurvesVisitor()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("UserPreferences"));
    // The shortest length a curve may have, 5 when the user has set none. The entry points set it
    // to 0 when the context asks to ignore pixel resolution, and then no curve is dropped.
    m_minPixels = settings.value(QStringLiteral("MinimumCurveLength"), 5).toInt();
    settings.endGroup();
    std::printf("import min curve tol is: %d \n", m_minPixels);
}

epKernel::TransactedObject* ImportCurvesVisitor::onPageVisit(Illustration* illustration, epKernel::OccurrenceRoot*,
                                                             PageInfo* page, void*)
{
    if (getPass() == kCheckingPass || !illustration)
        return nullptr;
    kr::Reference<RootLayerGroup> root = RootLayerGroup::create(illustration, 6);
    if (root.isNull())
        return nullptr;
    root->setDisplayName(page->getName(), -1, false);
    root->createDefaultLayers(false, false);
    int w = 0, h = 0;
    page->getCanvasSize(w, h);
    // The size is applied only when both sides are positive; otherwise the canvas keeps the size
    // it already has.
    if (w > 0 && h > 0)
        if (Canvas* canvas = root->getCanvas())
            canvas->setSize(w, h);
    m_page = page;
    return root.get();   // the document holds it
}

epKernel::TransactedObject* ImportCurvesVisitor::onLayerVisit(LayerGroup* folder, LayerInfo* layer, void*)
{
    if (getPass() == kCheckingPass)
        return nullptr;
    epKernel::Instance* instance = nullptr;
    switch (layer->getLayerType()) {
    case LayerInfo::eVectorLayer:
        instance = folder ? folder->createVectorLayer(-1, 1) : nullptr;
        break;
    case LayerInfo::eVectorUnderlayLayer:
        instance = folder ? layerGroupCreateVectorUnderlayLayer(folder, -1) : nullptr;
        break;
    // An unknown type is an error, so it ends the whole page and not just this layer. The checking
    // pass returned earlier and does not notice it.
    default:
        std::printf("invalid layer type in ImportCurvesVisitor::onLayerVisit \n");
        setErr(1);
        return nullptr;
    }
    // A layer that could not be made gives null without an error, so the import goes on with the
    // next one.
    Layer* made = instance ? Layer::getLayer(instance) : nullptr;
    if (!made)
        return nullptr;
    made->setDisplayName(layer->getName(), -1, false);
    // The instance is remembered rather than the layer, because updateSelectedLayer selects by
    // instance.
    setLastLayerInstance(instance);
    m_layer = layer;
    return made;
}

// Applies the two states that onLayerVisit leaves alone. In the checking pass obj is null and
// nothing is done.
void ImportCurvesVisitor::onLayerVisit_post(epKernel::TransactedObject* obj, LayerInfo* layer, void*)
{
    epKernel::Entity* e = entityOf(obj);
    Layer* made = e ? Layer::getAsLayer(e) : nullptr;
    if (!made || !layer)
        return;
    made->setVisibility(layer->getVisibility());
    made->setLockState(layer->getLockStatus());
}

epKernel::TransactedObject* ImportCurvesVisitor::onVectorStrokeVisit(Layer* vectorLayer, CurveInfo* curve, void*)
{
    krNUX::nuxCompactSpline spline;
    // A curve without a usable spline is left out without raising an error, so the remaining
    // curves are still imported.
    if (!getSpline(curve, spline))
        return nullptr;
    // The kernel length is worked out only when the chord test has not already shown the curve to
    // be long enough, which spares long curves the kernel conversion. With a minimum of 5 the
    // chords are asked to reach 6; failing that, a length under 5 is short and exactly 5 is kept.
    // The spline is measured as placed, after matrices and view.
    if (!epVectorLayerUtility::splineChordsReach(spline, double(m_minPixels) + 1.0) &&
        splineLength(spline) < double(m_minPixels)) {
        // Both passes count and drop a short curve, but only the checking pass makes it an error.
        // When building it is left out and the rest goes on.
        ++m_small;
        if (getPass() == kCheckingPass)
            setErr(1);
        return nullptr;
    }
    if (getPass() == kCheckingPass || !vectorLayer)
        return nullptr;
    float c[4];
    curve->getColor(c[0], c[1], c[2], c[3]);
    // Brings each channel into 0 to 1, so 1.2 becomes 1 and -0.1 becomes 0.
    for (float& v : c)
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    // The curve takes the spline: a long one is then held once while its
    // stroke is first drawn. The stroke's polyline is left to be derived
    // from the curve when first asked for: the curve is then what its
    // vertices stand for, and an open of many strokes samples none.
    return vectorLayerCreatePenStroke(vectorLayer, std::move(spline), kr::vector<krLinear::Point2>(), c);
}

// Both passes go through here, so the check measures the same geometry that a building pass would
// turn into strokes. The order matters: placement by the matrices, then the projection, then the
// view, and the changes of degree and parameter last, on the finished geometry.
bool ImportCurvesVisitor::getSpline(CurveInfo* curve, krNUX::nuxCompactSpline& spline)
{
    if (!curve || !curve->generateSpline(spline) || spline.numSpans <= 0) {
        std::printf("[ERROR]: Spline generation wrong in ImportCurvesVisitor::onVectorStrokeVisit \n");
        return false;
    }
    if (!m_matrices.empty()) {
        krLinear::AffineMatrix m;
        m_matrices.getCombinedMatrix(m, true);
        krNUX::transform(spline, m);
    }
    if (m_viewport) {
        // The projection has to come before the view matrix, because the plane is described in the
        // coordinates the spline has before the view is applied. Without a viewport the spline
        // stays where the matrices put it.
        krLinear::Point point;
        krLinear::Normal normal;
        m_viewport->getProjectPlane(point, normal);
        projectOntoPlane(spline, point, normal);
        krLinear::AffineMatrix view;
        m_viewport->generateCompositedMatrix(view);
        krNUX::transform(spline, view);
    }
    raiseDegreeInPieces(spline, 3);
    // Whatever parameter range the record had, the stroke's curve runs from 0 to 1; this changes
    // the knots and not the shape.
    krNUX::reparameterise(spline, 0.0, 1.0);
    return true;
}

// Projects the spline in place, at right angles onto the plane through point; the matrix used is a
// true projection only for a normal of length 1. Splines that do not fit the direct calculation go
// to projectByKernel, whose result is returned. The checks come before the first write, so s is
// still whole when it is handed over.
bool ImportCurvesVisitor::projectOntoPlane(krNUX::nuxCompactSpline& s, const krLinear::Point& point,
                                           const krLinear::Normal& normal)
{
    const double P[3] = {point[0], point[1], point[2]}, N[3] = {normal[0], normal[1], normal[2]};
    const int d = s.dim;
    // Knots the kernel's form would join or spread: its road.
    if (!s.block || s.numSpans < 1 || s.degree < 1 || (d != 2 && d != 3) || !epCommonModel::knotsKeptAsTheyAre(s))
        return projectByKernel(s, P, N);
    // A weight the projection would leave at zero or below (or not a
    // number) keeps the kernel's homogeneous form: the kernel's road decides.
    if (s.rational)
        for (int j = 0; j < s.getNumCVs(); ++j) {
            // A control point holds its d coordinates and then, in a rational spline, its weight
            // at index d. The coordinates are stored already divided by the weight, which is why
            // they are multiplied by it below.
            const double* cv = s.CV(j);
            bool finite = cv[d] > 0.0 && std::isfinite(cv[d]);
            for (int i = 0; i < d && finite; ++i)
                finite = std::isfinite(cv[i]);
            if (!finite)
                return projectByKernel(s, P, N);
        }
    // The kernel's matrix and arithmetic, control point by control point:
    // a rational point taken to homogeneous form and back as the kernel
    // takes it, so the bits are the kernel's, without its chain of nodes
    // (a node and a knot allocated for every point of a long curve).
    double M[4][4] = {};
    // The plane's distance from the origin along the normal. For P = (0,0,2) and N = (0,0,1) it is
    // 2, the third row becomes (0,0,0,2), and the point (3,4,7) lands on (3,4,2). A 2D spline uses
    // just the first two parts of P and N, so with this normal the matrix is the identity and its
    // points do not move.
    double pn = 0.0;
    for (int i = 0; i < d; ++i)
        pn += P[i] * N[i];
    for (int i = 0; i < d; ++i) {
        for (int j = 0; j < d; ++j)
            M[i][j] = -N[j] * N[i] + (i == j ? 1.0 : 0.0);
        M[i][d] = pn * N[i];
    }
    // The rest of the last row is zero, so a weight goes through the projection unchanged.
    M[d][d] = 1.0;
    const double wscale = 1.0 / M[d][d];
    for (int j = 0; j < s.getNumCVs(); ++j) {
        double* cv = s.CV(j);
        // The result is gathered in q before cv is overwritten, since every row needs all the old
        // coordinates. With the plane above, (3,4,7) of weight 2 becomes h = (6,8,14,2), then q =
        // (6,8,4,2), and divided by the weight (3,4,2).
        double h[4], q[4];
        for (int i = 0; i < d; ++i)
            h[i] = s.rational ? cv[i] * cv[d] : cv[i];
        h[d] = s.rational ? cv[d] : 1.0;
        for (int r = 0; r <= d; ++r) {
            double sum = 0.0;
            for (int c = 0; c <= d; ++c)
                sum += M[r][c] * h[c];
            q[r] = sum;
        }
        if (s.rational) {
            const double w = q[d];
            const double iw = 1.0 / w;
            for (int i = 0; i < d; ++i)
                cv[i] = w != 1.0 && w != 0.0 ? q[i] * iw : q[i];
            cv[d] = w;
        } else {
            for (int i = 0; i < d; ++i)
                cv[i] = q[i] * wscale;
        }
    }
    // The end knots beyond the stored ones, as a spline read back from the
    // kernel has them.
    const int m = s.degree, n = s.numSpans;
    // The outer knot repeats the last spacing outwards: 0 and 1 at the lower end give -1, and
    // equal knots give the same knot again. For degree 1 that formula would use knot(1), which
    // lies past the start of the domain, so the end knots are simply repeated.
    if (m == 1) {
        s.knot(-1) = s.knot(0);
        s.knot(n + 1) = s.knot(n);
    } else {
        s.knot(-m) = s.knot(1 - m) - (s.knot(2 - m) - s.knot(1 - m));
        s.knot(n + m) = s.knot(n + m - 1) + (s.knot(n + m - 1) - s.knot(n + m - 2));
    }
    // The points and knots were written directly, so the spline is told of the change after the
    // last write.
    s.lastSpan = 0;
    s.modified();
    return true;
}

namespace {

// Takes count points at equal steps of the parameter, which are not equal distances along the
// curve, and keeps x and y.
void sample(const krNUX::nuxCompactSpline& s, int count, kr::vector<krLinear::Point2>& out)
{
    out.clear();
    double lo = 0.0, hi = 0.0;
    s.getDomain(lo, hi);
    for (int i = 0; i < count; ++i) {
        double p[4] = {0, 0, 0, 0};
        // The last sample uses hi itself, since the computed value could miss the end by a
        // rounding error. It also means a count of 1 does not divide by zero.
        s.eval(i == count - 1 ? hi : lo + (hi - lo) * i / double(count - 1), p);
        out.push_back(krLinear::Point2(p[0], p[1]));
    }
}

}  // namespace

void ImportCurvesVisitor::getStrokePoints(const krNUX::nuxCompactSpline& spline, kr::vector<krLinear::Point2>& points)
{
    // 201 points make 200 steps, so point 100 lies at mid-parameter; over a domain of 0 to 1 the
    // step is 0.005.
    sample(spline, 201, points);
}

void ImportCurvesVisitor::getInputPolyline(const krNUX::nuxCompactSpline& spline,
                                           kr::vector<krLinear::Point2>& points)
{
    sample(spline, 256, points);
}

// ---------------------------------------------------------------- entry points

RootLayerGroup* importCurves(epKernel::Document* document, epKernel::OccurrenceRoot* occ, PageInfo* page,
                             epKernel::FileFilterExecuteContext* context, bool activateIt, ImportCurvesVisitor* visitor)
{
    Illustration* illustration = document ? Illustration::getAsIllustration(document) : nullptr;
    // Read before the walk makes a new root, so that activate can tell the old page from the new
    // one.
    RootLayerGroup* previous = illustration ? illustration->getRootLayerGroup() : nullptr;
    ImportCurvesVisitor local;
    // A visitor passed in brings its short-curve count and error state from earlier pages. The
    // local one starts afresh.
    ImportCurvesVisitor* v = visitor ? visitor : &local;
    const bool quiet = context && int(context->getFlag()) == kQuietImportFlag;
    if (quiet)
        v->setPass(kCheckingPass);
    if (context && context->ignorePixelResolution())
        v->setMinPixelSize(0);
    RootLayerGroup* root = v->visitPageInfo(document, occ, page);
    // A checking pass that finds nothing wrong also comes this way and returns null, so null alone
    // does not mean failure; the error set on the context tells the two apart.
    if (v->ok()) {
        v->updateSelectedLayer(root);
        if (activateIt)
            activate(document, previous, root, occ);
        return root;
    }
    // The count is reported only for a checking run. While building, short curves are dropped
    // without a message.
    if (quiet && v->getSmallCount() > 0 && context)
        context->setErr(1, smallCurvesMessage(v->getSmallCount()));
    return nullptr;
}

RootLayerGroup* importCurves(epKernel::Document* document, epKernel::OccurrenceRoot* occ, const PageInfoList& pages,
                             epKernel::FileFilterExecuteContext* context)
{
    if (pages.empty())
        return nullptr;
    Illustration* illustration = document ? Illustration::getAsIllustration(document) : nullptr;
    RootLayerGroup* previous = illustration ? illustration->getRootLayerGroup() : nullptr;
    // One visitor serves all pages, so counts add up: with 2 short curves on the first page and 3
    // on the second, the message set last says 5.
    ImportCurvesVisitor visitor;
    RootLayerGroup* last = nullptr;
    for (const kr::Reference<PageInfo>& page : pages)
        last = importCurves(document, occ, page.get(), context, false, &visitor);
    // The pages are imported without being activated, and the switch is made once, to the last
    // one. If that page gave no root the current page stays.
    activate(document, previous, last, occ);
    return last;
}

Layer* importCurves(LayerGroup* folder, PageInfo* page, epKernel::FileFilterExecuteContext* context,
                    IDataImportVisitor* visitor)
{
    // The context's pass and minimum size are applied to the local visitor; a visitor passed in
    // works with the settings it already has.
    ImportCurvesVisitor local;
    if (context && int(context->getFlag()) == kQuietImportFlag)
        local.setPass(kCheckingPass);
    // Keeping every curve holds for a folder as for a page.
    if (context && context->ignorePixelResolution())
        local.setMinPixelSize(0);
    IDataImportVisitor* v = visitor ? visitor : &local;
    if (!page)
        return nullptr;
    // visitPageInfo, which otherwise sets the viewport, is not used on this road, so it has to be
    // set here before the first curve is generated.
    v->setCurPageViewPort(page->getViewPort());
    Layer* last = nullptr;
    for (int i = 0; i < page->getLayerInfoNum(); ++i) {
        last = v->visitLayerInfo(folder, page->getLayerInfo(i));
        if (!v->ok())
            std::printf("[ERROR]- can not create the layer from layerInfo in epIllustration::importCurves \n");
    }
    // What the last layer record gave: null in the checking pass, and also when that record failed
    // although earlier layers were made.
    return last;
}

// Adds the page record's layers to the page that is already current; no new root is made, and name
// and canvas size from the record are not applied.
Layer* importCurvesToDefaultGroup(epKernel::Document* document, PageInfo* page,
                                  epKernel::FileFilterExecuteContext* context)
{
    Illustration* illustration = document ? Illustration::getAsIllustration(document) : nullptr;
    RootLayerGroup* root = illustration ? illustration->getRootLayerGroup() : nullptr;
    if (!root)
        return nullptr;
    return importCurves(root, page, context, nullptr);
}

}  // namespace epIllustration
