#include "Sketch.h"

#include <algorithm>
#include <cmath>

#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Transactions/OperationContext.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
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
        m_evaluation = epCommonModel::CMEvaluationContext::create(nullptr, nullptr);
        m_curves->setEvaluationContext(m_evaluation.get());
        // The view shows the curves' group; its history holds every step.
        m_root = Application::instance().createOccurrenceRoot(m_curves.get());
    }
#endif
    if (m_root.isNull())
        m_root = OccurrenceRoot::create(nullptr);
    m_savedMark = historyMark();
}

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
    if (doc.isNull() || !doc->getDefaultGroup()) {
        why = path + ": no drawing in the file";
        return nullptr;
    }
    std::unique_ptr<Sketch> sketch(new Sketch(doc));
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
    if (!group || !fitStroke(input.samples, tolerance, stroke->segments))
        return nullptr;
    kr::Reference<StrokeOperation> op(new StrokeOperation());
    if (!op->start(m_root.get()))
        return nullptr;
    stroke->setId(m_document->getNewEntityId());
    const bool added = group->addEntity(kr::Reference<Entity>(stroke.get()), true);
    op->end(!added, false, false);
    m_made.push_back(stroke);
    resetActiveOccurrenceRoot(nullptr);
    return added ? stroke.get() : nullptr;
}

#if KR_HOST_CURVES
bool Sketch::addCurveStroke(const StrokeInput& input)
{
    if (m_curves.isNull() || input.samples.size() < 4)
        return false;
    kr::Reference<epCommonModel::KCurveStrokeContext> tool =
        epCommonModel::KCurveStrokeContext::create(nullptr, m_curves.get());
    if (!tool->start(m_root.get()))
        return false;
    tool->startStroke();
    for (size_t i = 0; i + 1 < input.samples.size(); i += 2)
        tool->addStrokePoint(krLinear::Point2Flt(static_cast<float>(input.samples[i]),
                                                 static_cast<float>(input.samples[i + 1])));
    tool->doApply(OperationContext::eApplyFromApply);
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
    std::vector<Transaction*> done;
    for (int i = 0; i < n; ++i)
        done.push_back(list[i].get());
    std::sort(done.begin(), done.end(), [](Transaction* a, Transaction* b) { return a->getId() < b->getId(); });
    std::vector<std::string> names;
    for (Transaction* t : done)
        names.push_back(hostNarrow(t->getName()));
    return names;
}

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
    for (epCommonModel::NurbsCurve* c : curves()) {
        const krNUX::nuxCompactSpline& g = c->getSpline();
        double lo = 0, hi = 0;
        g.getDomain(lo, hi);
        const int n = 8 * std::max(1, g.numSpans);
        for (int i = 0; i <= n; ++i) {
            double p[4] = {0, 0, 0, 0};
            g.eval(lo + (hi - lo) * i / n, p);
            take(p[0], p[1]);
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
    m_path = path;
    m_savedMark = historyMark();
    return true;
}

} // namespace krHost
