// Seeded walks of KCurve edits (strokes, pin drags, hinge changes,
// deletions, fills, breaks and merges) with undos and redos between them: wherever the history
// stands, a forced save holds the bytes saved when it last stood there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Contexts/KCurveStrokeContext.h"
#include "AddIns/CommonModel/Core/tests/KCurveTestUtil.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/RegionOperators.h"
#include "AddIns/CommonModel/Fills/RegionRepairKit.h"
#include "AddIns/CommonModel/Fills/SegmentName.h"
#include "AddIns/CommonModel/Fills/SegmentNames.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Transactions/Transactions.h"

using namespace epCommonModel;
using namespace kctest;
using krLinear::Point;

namespace {

// Stands in for the file header's clock during the walk, so that two saves of one state cannot
// differ merely in the time they were written.
int64_t kcFixedClock()
{
    return 1700000000;
}

class HistoryTool : public KCurveStrokeContext {
public:
    explicit HistoryTool(epDC::DCGroup* group) : KCurveStrokeContext(nullptr, group) { notifyContextCreated(); }
};

// One document with its own root, group, evaluation context and stroke tool, on which edits are
// made, saved and described. A fresh one is built per seed, so no history carries over from one
// walk to the next.
struct KHistory {
    // Transactions are opened, closed, undone and redone against this root, so the edits and the
    // test's undos must go through the same one.
    kr::Reference<epKernel::OccurrenceRoot> view;
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epDC::DCGroup> group;
    kr::Reference<CMEvaluationContext> context;
    kr::Reference<HistoryTool> tool;
    // Not enabled: a break updates names against no segments.
    CurveSegmentManager manager;

    KHistory()
    {
        kcRegister();
        // The function-local static runs the registrations once per process, although the
        // constructor runs again for each seed.
        static const bool fills = [] {
            epKernel::AddIn* a = commonModelAddInObject();
            SegmentName::registerType(a);
            Contour::registerType(a);
            Region::registerType(a);
            RegionOperator::registerType(a);
            CurveToContourOperator::registerType(a);
            return true;
        }();
        (void)fills;
        view = epKernel::OccurrenceRoot::create(nullptr);
        doc = epKernel::Document::create(2);
        group = epDC::DCGroup::create(doc.get(), true, 2);
        kr::Reference<epKernel::Group> main = epKernel::Group::create(doc.get(), 2);
        doc->setDefaultGroup(main->getId());
        context = CMEvaluationContext::create(nullptr, nullptr);
        group->setEvaluationContext(context.get());
        tool = kr::Reference<HistoryTool>(new HistoryTool(group.get()));
        doc->getCurrentRevision(true);
    }
    // The body runs before the members are released, so the active root is reset while the view is
    // still held here.
    ~KHistory() { epKernel::resetActiveOccurrenceRoot(nullptr); }

    // Marks the groups among the members dirty first, so that a save with nothing newly changed
    // still writes them out. Answers the bytes of the file, or the text "save failed", which
    // callers must test for before comparing two results.
    std::string forcedSave(const std::string& path)
    {
        kr::vector<epKernel::Entity*> members;
        doc->getAllMembers(members);
        for (epKernel::Entity* e : members)
            if (e && e->isGroup())
                static_cast<epKernel::Group*>(e)->setDirtyPersistence(true, true);
        doc->setNeedSave(true);
        kr::Reference<epKernel::PFBinWriter> writer =
            epKernel::PFBinWriter::create(doc.get(), krString::IString(path.c_str(), krString::UTF8Encoding));
        epKernel::IPFWriterContext writing(writer.get());
        const bool written = writer->write();
        // The operands run left to right and stop at the first failure: the write comes first,
        // then the closing of the writer context, then its check. The file is read back only after
        // all three have passed.
        if (!(written && writing.done() && writing.good(false)))
            return "save failed";
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Writes the group's state as text: its dirty and frame state, then one line per member with
    // its graph links, flags and geometry. The document's identifier counter is left out, so two
    // visits to one point of the history can be compared even when that counter has moved on.
    std::string describe() const
    {
        kr::vector<epKernel::Entity*> members;
        group->getAllMembers(members);
        std::vector<epKernel::Entity*> all(members.begin(), members.end());
        // Sorted by identifier, so the text does not depend on the order in which the group hands
        // out its members.
        std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->getId() < b->getId(); });
        std::ostringstream s;
        s << "groupdirty " << group->isDirty() << " frames " << group->getEnt2Frames().size() << " active " << group->getActiveFrameId() << "\n";
        for (auto* e : all) {
            // The root mark tells whether looking the identifier up in the group gives this very
            // object, so a member that is listed but no longer found by its identifier shows up as
            // a difference.
            s << e->getId() << " " << e->getType().getNameText() << " root " << (group->getEntity(epKernel::EntityKey(e->getId())) == e);
            if (epDC::DCNodeInfo* n = group->getInfo(e)) {
                s << " dirty " << n->isDirty() << " preds";
                for (const auto& p : *n->getPredecessors()) s << " " << p.first.getName().asChar() << p.first.getIndex() << ":" << p.second;
                s << " succs";
                for (const auto& p : *n->getSuccessors()) s << " " << p.first.getName().asChar() << p.first.getIndex() << ":" << p.second;
            } else s << " nonode";
            if (auto* c = dynamic_cast<NurbsCurve*>(e)) {
                s << " cvs " << c->getSpline().numCVs << " valid " << c->isValid();
                // Seventeen significant digits tell any two different doubles apart, so equal text
                // means equal coordinates and not merely close ones.
                s.precision(17);
                for (int k = 0; k < c->getSpline().numCVs; ++k) s << " " << c->getSpline().CV(k)[0] << "," << c->getSpline().CV(k)[1];
            }
            if (auto* l = dynamic_cast<Polyline2d*>(e)) {
                s << " verts " << l->getGeom().getNumVertices() << " init " << l->isInitialized();
                s.precision(17);
                for (int k = 0; k < l->getGeom().getNumVertices(); ++k) s << " " << l->getGeom().getVertex(k).point[0] << "," << l->getGeom().getVertex(k).point[1];
            }
            s << " flags vis " << e->isVisible() << " transient " << e->isTransient();
            if (auto* p = dynamic_cast<Point3d*>(e)) s << " at " << p->evalPoint()[0] << "," << p->evalPoint()[1] << " vis " << p->isVisible();
            s << "\n";
        }
        return s.str();
    }

    // Gives only operators that the group still finds by their identifier and that have a
    // polyline, since the edits use that polyline without testing it. Sorting by identifier makes
    // a given random draw pick the same operator whatever order the members come in.
    std::vector<KCurveOperator*> operators() const
    {
        kr::vector<epKernel::Entity*> members;
        group->getAllMembers(members);
        std::vector<KCurveOperator*> ops;
        for (epKernel::Entity* e : members)
            if (auto* op = dynamic_cast<KCurveOperator*>(e))
                if (group->getEntity(epKernel::EntityKey(op->getId())) == op && op->getTess())
                    ops.push_back(op);
        std::sort(ops.begin(), ops.end(), [](auto* a, auto* b) { return a->getId() < b->getId(); });
        return ops;
    }

    // Feeds the tool a bowed line, turned by a random angle, through the calls of a real stroke:
    // start, points, apply. The random values are drawn in separate steps, so a seed gives the
    // same stroke on each run.
    void stroke(std::mt19937& rng)
    {
        const double x0 = rng() % 200, y0 = rng() % 200;
        const double len = 40.0 + rng() % 160;
        // From -2.0 to 2.0. The cast to int comes before the subtraction because the generator's
        // values are unsigned and 3 - 20 would wrap round instead of giving -17.
        const double bend = (static_cast<int>(rng() % 41) - 20) / 10.0;
        const double turn = (rng() % 628) / 100.0;
        tool->startStroke();
        const int samples = 30 + rng() % 200;
        for (int i = 0; i < samples; ++i) {
            // Dividing by one less than the count puts the last point at exactly 1; the count is
            // at least 30, so the divisor is never zero.
            const double t = static_cast<double>(i) / (samples - 1);
            // The bow is zero at both ends and greatest in the middle, at a quarter of bend times
            // length: a length of 100 and a bend of 2 give 50.
            const double along = len * t, across = bend * len * t * (1 - t);
            tool->addStrokePoint(krLinear::Point2Flt(static_cast<float>(x0 + std::cos(turn) * along - std::sin(turn) * across),
                                                     static_cast<float>(y0 + std::sin(turn) * along + std::cos(turn) * across)));
        }
        tool->doApply(epKernel::OperationContext::eApplyFromApply);
    }

    // Moves one random pin through a whole drag. The operator must have at least one pin, because
    // the draw is taken modulo their number.
    void drag(KCurveOperator* op, std::mt19937& rng)
    {
        kr::map<int, Point3d*> pins = pinsOf(*op);
        auto it = pins.begin();
        for (unsigned k = rng() % pins.size(); k > 0; --k)
            ++it;
        Point3d* pin = it->second;
        // The step in x is 1 to 9 and the one in y is -4 to 4, so the pin never stays where it
        // was.
        const Point to = pin->evalPoint() + krLinear::Vector(1.0 + rng() % 9, -4.0 + rng() % 9, 0.0);
        tool->setOperator(op);
        tool->startDragPoint();
        tool->setPosition(pin, to);
        // Evaluated between the move and the end of the drag, so the group has followed the pin
        // while the drag is still open.
        group->evaluate(context.get());
        tool->endDrag();
    }

    // A fill of the whole curve of the operator: one free-ended name, its
    // contour, the region and its operator.
    bool fill(KCurveOperator* op)
    {
        NurbsCurve* curve = op->getFirstNurbs();
        double lo = 0, hi = 0;
        // Tested before anything is created, so a curve without a domain leaves the group as it
        // was and the caller can make a stroke instead.
        if (!curveDomain(curve, lo, hi))
            return false;
        // No curve bounds either end, so the name runs over the whole domain; the last argument is
        // a parameter inside it, 0.5 for a domain from 0 to 1.
        SegmentName* name = nameSegmentForceParam(curve, nullptr, lo, nullptr, hi, (lo + hi) / 2);
        if (!name)
            return false;
        SegmentNameData data;
        name2Data(name, data);
        data2Name(name->findOrCreateResolvedName(), data);
        kr::Reference<Contour> outer = Contour::create(group.get(), 6);
        outer->addSegName(name);
        kr::Reference<Region> region = Region::create(group.get(), 6);
        kr::Reference<RegionOperator> rop = RegionOperator::create(group.get(), 6);
        rop->setRegion(region.get());
        rop->setOuterContour(outer.get());
        rop->evaluate(context.get());
        return true;
    }

    // The stroke cut in two at a vertex: it keeps the first part, a new
    // stroke takes the rest, and the names follow.
    bool cut(KCurveOperator* op, std::mt19937& rng)
    {
        const Polyline2d* line = op->getTess();
        const int n = line ? line->getGeom().getNumVertices() : 0;
        if (n < 10)
            return false;
        // Leaves at least five vertices on each side. With 10 vertices the cut falls at 4 or 5: at
        // 5 the first part has vertices 0 to 5 and the rest 5 to 9. Fewer than 10 are refused
        // above, which also keeps the modulus positive.
        const int at = 4 + static_cast<int>(rng() % (n - 8));
        kr::vector<krLinear::Point2> first, rest;
        for (int i = 0; i < n; ++i) {
            // The vertex at the cut passes both tests and goes into both parts, so the two strokes
            // meet there without a gap.
            const auto& p = line->getGeom().getVertex(i).point;
            if (i <= at)
                first.append(krLinear::Point2(p[0], p[1]));
            if (i >= at)
                rest.append(krLinear::Point2(p[0], p[1]));
        }
        // The new stroke is made before the old one is shortened: if it cannot be created, the
        // second operand is not run and the old stroke keeps all its vertices.
        kr::Reference<KCurveOperator> piece = KCurveOperator::create(rest, group.get(), 6);
        if (piece.isNull() || !op->updateTessAndPins(first))
            return false;
        kr::vector<KCurveOperator*> ops;
        ops.push_back(op);
        ops.push_back(piece.get());
        RegionRepairKit::replaceCurves(manager, ops);
        return true;
    }

    // One recorded edit; the group evaluates inside it as a tool's does.
    // Answers its kind: stroke, drag, hinge, deletion, fill, merge, break.
    char edit(std::mt19937& rng)
    {
        epKernel::Transaction* t =
            epKernel::startTransaction(view.get(), krString::intern_dynamic(krString::IString("edit", krString::UTF8Encoding)));
        std::vector<KCurveOperator*> ops = operators();
        // An empty group can only take a stroke. Otherwise 0 is a stroke, 1 a drag, 2 and 3 hinge
        // changes, 4 a deletion, 5 a fill, 6 a merge and 7 a cut.
        const unsigned kind = ops.empty() ? 0 : rng() % 8;
        KCurveOperator* op = ops.empty() ? nullptr : ops[rng() % ops.size()];
        bool changed = true;
        if (kind == 2 || kind == 3) {
            kr::set<int> hinges;
            op->getHingeIndices(hinges);
            // Kind 3 removes a hinge if there is one and otherwise adds one, as kind 2 does. A new
            // hinge falls on an inner vertex: with 30 vertices the draw gives 1 to 28, never the
            // ends 0 and 29. The lower bound of 1 keeps the modulus from being zero on a line of
            // two points.
            const int n = op->getTess()->getNumVertices();
            if (kind == 3 && !hinges.empty())
                changed = op->removeHingeIndex(*hinges.begin()) != nullptr;
            else
                changed = op->addHingeIndex(1 + static_cast<int>(rng() % std::max(1, n - 2))) != nullptr;
            op->forceModification();
        }
        // A hinge change that did nothing turns into a stroke here. Kinds 5 to 7 learn only in
        // their own branches whether they changed anything, so their fallback comes after the
        // chain.
        if ((kind == 0 || !changed) && kind < 5)
            stroke(rng);
        else if (kind == 1)
            drag(op, rng);
        else if (kind == 4)
            epDC::DCGroup::deepEntityDelete(op->getTess());
        else if (kind == 5)
            changed = fill(op);
        else if (kind == 6) {
            // Another stroke joined into this one, then deleted as the
            // combine tool does.
            KCurveOperator* other = ops[(std::find(ops.begin(), ops.end(), op) - ops.begin() + 1) % ops.size()];
            // The other stroke is the next by identifier, wrapping round: with three operators,
            // the one after index 2 is index 0. A lone operator meets itself, and the edit falls
            // back to a stroke.
            changed = other != op;
            if (changed) {
                RegionRepairKit::mergeCurves(op, other);
                epDC::DCGroup::deepEntityDelete(other->getTess());
            }
        }
        else if (kind == 7)
            changed = cut(op, rng);
        if (kind >= 5 && !changed)
            stroke(rng);
        // Must come before the transaction ends, so that what the evaluation changes belongs to
        // the edit and is undone with it.
        group->evaluate(context.get());
        epKernel::endTransaction(view.get(), t);
        // A fallback is reported as the stroke that was really made, so the trail in a failure
        // message can be followed.
        if (kind == 0 || !changed)
            return 's';
        return "sdhhxfmb"[kind];
    }
};

}  // namespace

// The document's identifier counter is stored and, so that identifiers are
// never handed out twice, never goes back on undo. Where an undone edit
// had drawn identifiers the bytes differ in it alone; there the state is
// compared member by member instead.
TEST(KCurveHistory, AForcedSaveAtAPointOfTheHistoryEqualsTheSaveMadeWhenItStoodThere)
{
    epKernel::PFFileHeader::setClockForTests(&kcFixedClock);
    // Puts the clock back when the test leaves by any path, including the early return of a failed
    // ASSERT.
    struct Reset {
        ~Reset() { epKernel::PFFileHeader::setClockForTests(nullptr); }
    } reset;
    cmtest::TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.path + "/k.ils";
    struct Point {
        std::string bytes;
        std::string state;
        uint64_t maxId;
    };
    for (unsigned seed : {11u, 12u, 13u, 14u}) {
        SCOPED_TRACE(seed);
        KHistory h;
        std::mt19937 rng(seed);
        // Braced initializers run left to right, so each snapshot saves, then describes, then
        // reads the counter. Both sides of a comparison are thus taken in the same order.
        auto here = [&] { return Point{h.forcedSave(path), h.describe(), h.doc->getMaxId()}; };
        // Entry k is the snapshot after k edits, with the untouched document at 0; done is the
        // entry where the history now stands, and entries beyond it can be redone.
        std::vector<Point> saved{here()};
        ASSERT_NE(saved[0].bytes, "save failed");
        size_t done = 0;
        std::string trail;
        for (int step = 0; step < 40; ++step) {
            // Half the draws edit, three in ten undo and two in ten redo. With nothing to undo,
            // the step is always an edit.
            const unsigned pick = rng() % 10;
            if (pick < 5 || done == 0) {
                trail += h.edit(rng);
                ++done;
                // A new edit ends the redo branch, so its snapshots go too. After four edits and
                // two undos, done goes from 2 to 3: entries 0 to 2 stay and the new snapshot
                // becomes entry 3.
                saved.resize(done);
                saved.push_back(here());
                ASSERT_NE(saved.back().bytes, "save failed");
                continue;
            }
            if (pick < 8) {
                ASSERT_TRUE(epKernel::undoTransaction(h.view.get(), nullptr));
                trail += 'u';
                --done;
            } else if (done + 1 < saved.size()) {
                ASSERT_TRUE(epKernel::redoTransaction(h.view.get(), nullptr));
                trail += 'r';
                ++done;
            } else {
                // Nothing to redo: the step is spent without moving, so there is nothing to
                // compare.
                continue;
            }
            // Undo marks what it restores for evaluation, as the host's
            // update after it evaluates; the stored dirty marks follow.
            h.group->evaluate(h.context.get());
            const Point now = here();
            EXPECT_EQ(now.state, saved[done].state) << trail << " at " << done;
            // If an edit raises the counter from 30 to 40, undoing it leaves 40 against a saved 30
            // and only the state is compared; redoing it with the counter still at 40 compares the
            // bytes as well.
            if (now.maxId == saved[done].maxId) {
                // Compared inside ASSERT_TRUE, so a failure prints the trail and not two whole
                // binary files.
                ASSERT_TRUE(now.bytes == saved[done].bytes) << trail << " at " << done;
            }
        }
    }
}
