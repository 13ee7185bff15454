/*
 * Holds one drawing's document together with the root that carries its undo history, adds strokes
 * as steps of that history, and reads content and history afresh on each query. Every way to make
 * a drawing ends in the one constructor, which settles the group, then the root, then the saved
 * mark. An addition starts an operation on m_root, changes a group, ends the operation with a flag
 * for failure, and passes null to resetActiveOccurrenceRoot. Whether the drawing is modified comes
 * from comparing transaction ids, not from a flag set by edits. Framing merges stroke polylines
 * with curve boxes from splineExtent, which searches for the turns of each coordinate.
 */
#include "Sketch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Transactions/OperationContext.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFit.h"

#if KR_HOST_CURVES
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Contexts/KCurveStrokeContext.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/ExtensionSystem/Application.h"
#endif

namespace krHost {

using namespace epKernel;

namespace {

// The tool step that adds one stroke.
class StrokeOperation : public OperationContext {
public:
    krString::DynamicIString getOperationName() const override
    {
        return krString::intern_dynamic(krString::IString(u"Stroke"));
    }
};

} // namespace

Sketch::Sketch(kr::Reference<Document> document) : m_document(document)
{
    if (Group* group = m_document->getDefaultGroup())
        group->setTransactable(true);
#if KR_HOST_CURVES
    // The curves' group: the one the file holds, or a new one that is part
    // of the drawing from the start (no step of its own).
    kr::vector<Entity*> members;
    m_document->getAllMembers(members);
    // The first group that is loaded, or can be, is taken and the search ends there. One whose
    // load fails is passed over, so a document with no other still gets a new group below.
    for (Entity* e : members)
        if (epDC::DCGroup* dc = dynamic_cast<epDC::DCGroup*>(e)) {
            // A file's groups come with their summary only.
            if (dc->getLoadStatus() == Group::eSummaryOnly && !m_document->load(dc))
                continue;
            m_curves = kr::Reference<epDC::DCGroup>(dc);
            break;
        }
    if (m_curves.isNull())
        m_curves = epDC::DCGroup::create(m_document.get(), true, 2);
    if (m_curves) {
        m_curves->setTransactable(true);
        // The group is handed a bare pointer while m_evaluation holds the reference, so the
        // destructor clears the group's pointer before it lets the context go.
        m_evaluation = epCommonModel::CMEvaluationContext::create(nullptr, nullptr);
        m_curves->setEvaluationContext(m_evaluation.get());
        // The view shows the curves' group; its history holds every step.
        m_root = Application::instance().createOccurrenceRoot(m_curves.get());
    }
#endif
    // Reached with no curves' group, or where the curve model is not built: the root then shows no
    // group and serves for the history alone.
    if (m_root.isNull())
        m_root = OccurrenceRoot::create(nullptr);
    // Taken last, so that nothing the setup may have recorded counts as a change by the user.
    m_savedMark = historyMark();
}

// The order matters: the history is emptied while document and groups still exist, and m_root
// stays held until the last call that needs its pointer.
Sketch::~Sketch()
{
    // The history holds what undo took out; it goes with the drawing.
    if (TransactionManager* m = m_root->getTransactionManager()) {
        m->reset();
        m->onDocClose(m_root.get());
    }
#if KR_HOST_CURVES
    if (m_curves)
        m_curves->setEvaluationContext(nullptr);
    m_curves = nullptr;
    m_evaluation = nullptr;
    Application::instance().removeOccurrenceRoot(m_root.get());
#endif
    m_document = nullptr;
    m_root = nullptr;
    // Last, what undo had taken out: the history does not let go of those.
    m_made.clear();
    resetActiveOccurrenceRoot(nullptr);
}

std::unique_ptr<Sketch> Sketch::create(HostFailure& failure)
{
    kr::Reference<Document> doc = HostKernel::createDocument(failure);
    if (doc.isNull())
        return nullptr;
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<Sketch>(new Sketch(doc));
}

std::unique_ptr<Sketch> Sketch::open(const std::string& path, std::string& why)
{
    kr::Reference<FileFilterExecuteContext> context;
    if (!hostExecuteFilter(FileFilterExecuteContext::eOpen, path, nullptr, context, why))
        return nullptr;
    return adopt(kr::Reference<Document>(context->getDocument()), path, why);
}

std::unique_ptr<Sketch> Sketch::adopt(kr::Reference<Document> doc, const std::string& path, std::string& why)
{
    // The default group is required here because strokes are added to it and listed from it.
    if (doc.isNull() || !doc->getDefaultGroup()) {
        why = path + ": no drawing in the file";
        return nullptr;
    }
    std::unique_ptr<Sketch> sketch(new Sketch(doc));
    // Only adopt and saveAs set the path; a drawing from create has an empty one until its first
    // save.
    sketch->m_path = path;
    return sketch;
}

HostStroke* Sketch::addStroke(const StrokeInput& input, double tolerance)
{
    Group* group = m_document->getDefaultGroup();
    kr::Reference<HostStroke> stroke(new HostStroke());
    stroke->samples = input.samples;
    stroke->pressures = input.pressures;
    stroke->times = input.times;
    // Fitting comes before the operation starts, so a stroke that cannot be fitted leaves no trace
    // in the history.
    if (!group || !fitStroke(input.samples, tolerance, stroke->segments))
        return nullptr;
    kr::Reference<StrokeOperation> op(new StrokeOperation());
    if (!op->start(m_root.get()))
        return nullptr;
    // strokes() sorts by this id, which is what gives the order of making.
    stroke->setId(m_document->getNewEntityId());
    const bool added = group->addEntity(kr::Reference<Entity>(stroke.get()), true);
    op->end(!added, false, false);
    // This reference keeps the returned bare pointer valid after an undo takes the stroke out of
    // the group, until the drawing itself goes.
    m_made.push_back(stroke);
    resetActiveOccurrenceRoot(nullptr);
    return added ? stroke.get() : nullptr;
}

#if KR_HOST_CURVES
bool Sketch::addCurveStroke(const StrokeInput& input)
{
    // Four numbers are two points, the least that makes a line.
    if (m_curves.isNull() || input.samples.size() < 4)
        return false;
    kr::Reference<epCommonModel::KCurveStrokeContext> tool =
        epCommonModel::KCurveStrokeContext::create(nullptr, m_curves.get());
    if (!tool->start(m_root.get()))
        return false;
    tool->startStroke();
    // A last x without its y is dropped: five numbers give the points at 0 and 2, and the loop
    // ends at 4.
    for (size_t i = 0; i + 1 < input.samples.size(); i += 2)
        tool->addStrokePoint(krLinear::Point2Flt(static_cast<float>(input.samples[i]),
                                                 static_cast<float>(input.samples[i + 1])));
    tool->doApply(OperationContext::eApplyFromApply);
    // Whether the tool has an operator after the apply decides everything below: evaluation, how
    // the step ends, and the result.
    const bool kept = tool->getOperator() != nullptr;
    if (kept) {
        // Fitted inside the step, so that undo takes the curve back too.
        m_curves->evaluate(m_evaluation.get());
        tool->setHasEffectiveOperation(true, false);
    }
    tool->end(!kept, true, false);
    resetActiveOccurrenceRoot(nullptr);
    return kept;
}

std::vector<epCommonModel::NurbsCurve*> Sketch::curves() const
{
    std::vector<epCommonModel::NurbsCurve*> out;
    if (m_curves.isNull())
        return out;
    kr::vector<Entity*> members;
    m_curves->getAllMembers(members);
    // A member counts only if it is visible and its id still leads to the same object in the
    // group, so a listed entity that the group no longer finds by id is left out.
    for (Entity* e : members)
        if (auto* c = dynamic_cast<epCommonModel::NurbsCurve*>(e))
            if (c->isVisible() && m_curves->getEntity(EntityKey(c->getId())) == c)
                out.push_back(c);
    std::sort(out.begin(), out.end(),
              [](epCommonModel::NurbsCurve* a, epCommonModel::NurbsCurve* b) { return a->getId() < b->getId(); });
    return out;
}
#endif

bool Sketch::undo()
{
    // The test comes first, so undoTransaction is not called on an empty history.
    const bool done = canUndo() && undoTransaction(m_root.get(), nullptr);
    resetActiveOccurrenceRoot(nullptr);
    return done;
}

bool Sketch::redo()
{
    const bool done = canRedo() && redoTransaction(m_root.get(), nullptr);
    resetActiveOccurrenceRoot(nullptr);
    return done;
}

bool Sketch::canUndo() const
{
    kr::vector<kr::Reference<Transaction>> list;
    return getDoneTransactions(m_root.get(), list) > 0;
}

bool Sketch::canRedo() const
{
    kr::vector<kr::Reference<Transaction>> list;
    return getUnDoneTransactions(m_root.get(), list) > 0;
}

int Sketch::doneSteps() const
{
    kr::vector<kr::Reference<Transaction>> list;
    return getDoneTransactions(m_root.get(), list);
}

std::vector<std::string> Sketch::doneStepNames() const
{
    kr::vector<kr::Reference<Transaction>> list;
    const int n = getDoneTransactions(m_root.get(), list);
    // Bare pointers suffice for sorting, since list holds the references until the function
    // returns.
    std::vector<Transaction*> done;
    for (int i = 0; i < n; ++i)
        done.push_back(list[i].get());
    std::sort(done.begin(), done.end(), [](Transaction* a, Transaction* b) { return a->getId() < b->getId(); });
    std::vector<std::string> names;
    for (Transaction* t : done)
        names.push_back(hostNarrow(t->getName()));
    return names;
}

// The highest id among the done steps, or 0 when there are none. A count would not do: after one
// undo and one new stroke it is the same as before, while the newest id differs.
uint64_t Sketch::historyMark() const
{
    kr::vector<kr::Reference<Transaction>> list;
    const int n = getDoneTransactions(m_root.get(), list);
    uint64_t newest = 0;
    for (int i = 0; i < n; ++i)
        newest = std::max(newest, list[i]->getId());
    return newest;
}

bool Sketch::isModified() const
{
    // Saved with steps 5 and 7 done, the mark is 7; undoing step 7 makes 5 the newest, so the
    // drawing counts as modified although nothing was added.
    return historyMark() != m_savedMark;
}

std::vector<HostStroke*> Sketch::strokes() const
{
    std::vector<HostStroke*> out;
    Group* group = m_document->getDefaultGroup();
    if (!group)
        return out;
    kr::vector<Entity*> members;
    group->getAllMembers(members);
    for (Entity* e : members)
        if (auto* s = dynamic_cast<HostStroke*>(e))
            out.push_back(s);
    std::sort(out.begin(), out.end(), [](HostStroke* a, HostStroke* b) { return a->getId() < b->getId(); });
    return out;
}

namespace {

// The parameter in [a, b] where coordinate k's derivative changes sign:
// Newton's steps kept inside the bracket, halving it where they leave it.
// NaN where the derivative keeps one sign across the bracket.
double sketchExtremeParameter(const krNUX::nuxCompactSpline& g, int k, double a, double b)
{
    double p[4], d1[4], d2[4];
    g.eval(a, p, d1);
    const double da = d1[k];
    g.eval(b, p, d1);
    const double db = d1[k];
    if (da == 0)
        return a;
    if (db == 0)
        return b;
    // Zeros at the ends must be dealt with before this, as a zero would pass for a negative slope
    // here.
    if ((da > 0) == (db > 0))
        return std::nan("");
    // The end where the derivative is below zero, and the one above it.
    double below = da < 0 ? a : b, above = da < 0 ? b : a;
    double t = 0.5 * (a + b);
    for (int i = 0; i < 100; ++i) {
        g.eval(t, p, d1, d2);
        if (d1[k] == 0)
            return t;
        (d1[k] < 0 ? below : above) = t;
        // With the bracket 0 to 1, t = 0.5, slope -2 and second derivative 4, below becomes 0.5
        // and the step lands on 1. That is not inside the bracket, so the midpoint 0.75 is used.
        double next = d2[k] != 0 ? t - d1[k] / d2[k] : std::nan("");
        const double lo = std::min(below, above), hi = std::max(below, above);
        // Written as a negation so that NaN, from a zero second derivative, also falls back to
        // halving.
        if (!(next > lo && next < hi))
            next = 0.5 * (lo + hi);
        // Ends when the step no longer moves t, or the bracket is down to a few rounding units of
        // its ends.
        if (next == t ||
            hi - lo <= 4 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(lo), std::fabs(hi)))
            return next;
        t = next;
    }
    return t;
}

} // namespace

bool splineExtent(const krNUX::nuxCompactSpline& g, double& x0, double& y0, double& x1, double& y1)
{
    // Plane curves keep two or three coordinates; the buffers here hold four.
    if (!g.block || g.dim < 2 || g.dim > 4)
        return false;
    double lo = 0, hi = 0;
    g.getDomain(lo, hi);
    // The negated test also refuses a NaN domain. Equal ends pass: all samples coincide and the
    // box is a single point.
    if (!(hi >= lo))
        return false;
    // Samples bracket every turn of x and y; each turn is then found where
    // the coordinate's derivative vanishes.
    const int n = 8 * std::max(1, g.numSpans);
    std::vector<double> t(static_cast<size_t>(n) + 1), v[2];
    v[0].resize(t.size());
    v[1].resize(t.size());
    for (int i = 0; i <= n; ++i) {
        // The last sample takes hi itself, so rounding cannot put it short of the domain's end or
        // past it.
        t[i] = i == n ? hi : lo + (hi - lo) * i / n;
        double p[4] = {0, 0, 0, 0};
        g.eval(t[i], p);
        v[0][i] = p[0];
        v[1][i] = p[1];
    }
    double box[2][2];
    for (int k = 0; k < 2; ++k) {
        box[k][0] = *std::min_element(v[k].begin(), v[k].end());
        box[k][1] = *std::max_element(v[k].begin(), v[k].end());
        for (int i = 0; i <= n; ++i) {
            // At the first and last sample the missing neighbour is the sample itself, so an end
            // counts as a peak or a dip and its one interval is searched too.
            const int before = std::max(0, i - 1), after = std::min(n, i + 1);
            // Equal neighbours count: in 1, 3, 3, 1 both middle samples are peaks, and the turn
            // between them is found.
            const bool peak = v[k][i] >= v[k][before] && v[k][i] >= v[k][after];
            const bool dip = v[k][i] <= v[k][before] && v[k][i] <= v[k][after];
            if (!peak && !dip)
                continue;
            // A turn near either side of the sample.
            for (const auto& [a, b] :
                 {std::pair<double, double>(t[before], t[i]), std::pair<double, double>(t[i], t[after])}) {
                // Skips the empty interval that the clamping above makes at either end.
                if (!(b > a))
                    continue;
                const double at = sketchExtremeParameter(g, k, a, b);
                // No turn in this interval, so the sampled values stand.
                if (std::isnan(at))
                    continue;
                double p[4] = {0, 0, 0, 0};
                g.eval(at, p);
                box[k][0] = std::min(box[k][0], p[k]);
                box[k][1] = std::max(box[k][1], p[k]);
            }
        }
    }
    x0 = box[0][0];
    x1 = box[0][1];
    y0 = box[1][0];
    y1 = box[1][1];
    // The outputs are written even when this is false, so callers must go by the result.
    return std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1);
}

bool Sketch::hasContent() const
{
#if KR_HOST_CURVES
    if (!curves().empty())
        return true;
#endif
    return !strokes().empty();
}

// The four outputs are untouched when the result is false; the first point sets them, so they need
// no starting values.
bool Sketch::bounds(double& x0, double& y0, double& x1, double& y1) const
{
    bool any = false;
    auto take = [&](double x, double y) {
        if (!any) {
            x0 = x1 = x;
            y0 = y1 = y;
            any = true;
            return;
        }
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    };
    std::vector<double> line;
    for (HostStroke* s : strokes()) {
        strokePolyline(s->segments, 8, line);
        for (size_t i = 0; i + 1 < line.size(); i += 2)
            take(line[i], line[i + 1]);
    }
#if KR_HOST_CURVES
    // Home frames the curves' own extent: a box of points sampled at their
    // parameters would change with the knots of a curve made again.
    for (epCommonModel::NurbsCurve* c : curves()) {
        double cx0, cy0, cx1, cy1;
        // A curve with no usable extent is left out, and two opposite corners are enough to take
        // in the box of any other.
        if (splineExtent(c->getSpline(), cx0, cy0, cx1, cy1)) {
            take(cx0, cy0);
            take(cx1, cy1);
        }
    }
#endif
    return any;
}

bool Sketch::saveAs(const std::string& path, std::string& why)
{
    kr::Reference<FileFilterExecuteContext> context;
    m_document->setNeedSave(true);
    if (!hostExecuteFilter(FileFilterExecuteContext::eSaveAs, path, m_document.get(), context, why))
        return false;
    // Path and mark change only after the filter succeeds, so a failed save leaves the drawing
    // with its former path and still modified if it was.
    m_path = path;
    m_savedMark = historyMark();
    return true;
}

} // namespace krHost
