// Nested blocks from the block graph: what an insert would make and how deep
// it nests, counted before anything is made, and the boxes of inserts, each
// taken without walking every insert of every level again: thirty levels of
// four inserts, wide, deep and saturating variants, cycles of blocks.
#include <gtest/gtest.h>

#include "ktdb/KtDbDrawing.h"
#include "ktdb/KtDbImport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A drawing built here: blocks of lines and inserts of other blocks.
struct Blocks {
    KtDbDatabase db{true};
    KtDbBlockTableRecord* block(const std::string& name)
    {
        auto* b = new KtDbBlockTableRecord;
        b->name = name;
        KtDbObjectId id;
        EXPECT_EQ(db.addUserBlock(b, id), Ostd::eOk);
        return b;
    }
    void into(KtDbBlockTableRecord* block, KtDbEntity* e)
    {
        e->setLayer(db.layerZeroId());
        KtDbBlockTableRecord* b = nullptr;
        ASSERT_EQ(ktdbOpenObject(b, block->objectId(), KtDb::kForWrite), Ostd::eOk);
        KtDbObjectId id;
        EXPECT_EQ(b->appendKtDbEntity(id, e), Ostd::eOk);
        b->close();
    }
    static KtDbBlockReference* insert(const std::string& name, double x = 0, double turn = 0, double scale = 1)
    {
        auto* r = new KtDbBlockReference;
        r->blockName = name;
        r->position = {x, 0.5 * x, 0};
        r->rotation = turn;
        r->scale = {scale, scale, scale};
        return r;
    }
    static KtDbLine* line(double x) { return new KtDbLine({x, 0, 0}, {x + 1, 2, 0}); }
    KtDbBlockReference* model(KtDbBlockReference* r)
    {
        r->setLayer(db.layerZeroId());
        KtDbObjectId id;
        EXPECT_EQ(db.appendToModelSpace(r, id), Ostd::eOk);
        return r;
    }
    // Levels 0 .. n-1: level 0 holds a line, each level above inserts the one
    // below `fan` times.
    void levels(int n, int fan)
    {
        into(block("L0"), line(0));
        for (int k = 1; k < n; ++k) {
            KtDbBlockTableRecord* b = block("L" + std::to_string(k));
            for (int i = 0; i < fan; ++i)
                into(b, insert("L" + std::to_string(k - 1), 3.0 * i));
        }
    }
};

uint64_t power(uint64_t base, int e)
{
    uint64_t p = 1;
    for (int i = 0; i < e; ++i)
        p *= base;
    return p;
}

// The box of an insert as the plain recursion takes it: every insert walked
// anew, a block already open adding nothing, the deepest chain at most.
bool plainBox(const KtDbDatabase& db, const KtDbBlockReference& ref, std::vector<KtDbHandle>& open, KtGePoint3d& lo,
              KtGePoint3d& hi)
{
    const KtDbObjectId b = ref.blockTableRecord();
    if (b.isNull() || std::find(open.begin(), open.end(), b.handle()) != open.end() || open.size() >= size_t(kKtDbDeepestInsert))
        return false;
    const auto* block = static_cast<const KtDbBlockTableRecord*>(db.objectAt(b.handle()));
    const KtGeMatrix3d m = ref.blockTransform();
    open.push_back(b.handle());
    bool any = false;
    for (const KtDbObjectId& id : block->entities()) {
        const auto* e = dynamic_cast<const KtDbEntity*>(db.objectAt(id.handle()));
        KtGePoint3d e0, e1;
        const bool ok = e && (e->isKindOf(KtDbBlockReference::desc())
                                  ? plainBox(db, *static_cast<const KtDbBlockReference*>(e), open, e0, e1)
                                  : e->getGeomExtents(e0, e1) == Ostd::eOk);
        if (!ok)
            continue;
        for (int i = 0; i < 8; ++i) {
            const KtGePoint3d c = m.apply(KtGePoint3d(i & 1 ? e1.x : e0.x, i & 2 ? e1.y : e0.y, i & 4 ? e1.z : e0.z));
            if (!any)
                lo = hi = c, any = true;
            lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
            hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
        }
    }
    open.pop_back();
    return any;
}

}  // namespace

// The drawing found busy for minutes: block N0 holds one circle, each block
// up to N29 inserts the one below four times, model space inserts N29 once.
// Its count and depth come from thirty blocks, and so do its extents.
TEST(BlockExpansion, ThirtyLevelsOfFourInsertsAreCountedNotWalked)
{
    const char* data = std::getenv("KR_TEST_DATA_DIR");
    ASSERT_NE(data, nullptr);
    KtDbDatabase db(false);
    ASSERT_EQ(db.readDwgFile((std::string(data) + "/blocks_nested_thirty_deep_4pow30_circles.dxf").c_str(), 0x40,
                             true, nullptr),
              Ostd::eOk);
    const std::vector<KtDbObjectId> model = db.modelSpaceEntities();
    ASSERT_EQ(model.size(), 1u);
    const auto* top = dynamic_cast<const KtDbBlockReference*>(db.objectAt(model[0].handle()));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->blockName, "N29");
    KtDbBlockExpansionCounter counter(db);
    const KtDbBlockExpansion made = counter.ofInsert(*top);
    EXPECT_EQ(made.entities, power(4, 29));
    EXPECT_EQ(made.depth, 30);

    const uint64_t before = ktdbBlockBoxSteps();
    ASSERT_EQ(db.updateExt(true), Ostd::eOk);
    EXPECT_LE(ktdbBlockBoxSteps() - before, 200u);
    // N0 is a circle of radius 1 at the origin, each level puts four copies
    // of the one below 3 apart: N29 spans 9 * 29 more than the circle.
    EXPECT_DOUBLE_EQ(db.extmin().x, -1);
    EXPECT_DOUBLE_EQ(db.extmin().y, -1);
    EXPECT_DOUBLE_EQ(db.extmax().x, 1 + 9 * 29);
    EXPECT_DOUBLE_EQ(db.extmax().y, 1);
}

// What the importer makes of each: an insert of a block being expanded or
// of a missing block makes nothing, and one past the deepest chain of
// inserts makes nothing and says so; a count past 64 bits stops at its
// largest value; cycles that would take for ever count as the largest
// value, after a bounded walk.
TEST(BlockExpansion, WideDeepSaturatingAndCyclicBlocksCountWhatTheImporterMakes)
{
    struct Case {
        const char* what;
        void (*build)(Blocks&);
        std::vector<std::pair<uint64_t, int>> want;  // per model insert: entities, depth
        bool tooDeep = false;
    };
    // A chain of n blocks, each a line and an insert of the next.
    static int chained = 0;
    auto chain = [](Blocks& d) {
        for (int k = 0; k < chained; ++k) {
            KtDbBlockTableRecord* b = d.block("C" + std::to_string(k));
            d.into(b, Blocks::line(k));
            d.into(b, Blocks::insert("C" + std::to_string(k + 1)));
        }
        d.model(Blocks::insert("C0"));
    };
    static void (*chainOf)(Blocks&) = nullptr;
    chainOf = chain;
    const Case cases[] = {
        {"wide: 3 lines inserted 50 times, that 400 times",
         [](Blocks& d) {
             KtDbBlockTableRecord* leaf = d.block("W0");
             for (int i = 0; i < 3; ++i)
                 d.into(leaf, Blocks::line(i));
             KtDbBlockTableRecord* mid = d.block("W1");
             for (int i = 0; i < 50; ++i)
                 d.into(mid, Blocks::insert("W0", i));
             KtDbBlockTableRecord* top = d.block("W2");
             for (int i = 0; i < 400; ++i)
                 d.into(top, Blocks::insert("W1", i));
             d.model(Blocks::insert("W2"));
             d.model(Blocks::insert("W1"));
         },
         {{60000, 3}, {150, 2}}},
        {"thirty levels of four, and forty",
         [](Blocks& d) {
             d.levels(41, 4);
             d.model(Blocks::insert("L29"));
             d.model(Blocks::insert("L40"));
         },
         {{power(4, 29), 30}, {UINT64_MAX, 41}}},
        {"a chain of 70 blocks, each a line and an insert of the next",
         [](Blocks& d) {
             chained = 70;
             chainOf(d);
         },
         {{70, 70}}},
        {"a chain of the deepest inserts",
         [](Blocks& d) {
             chained = kKtDbDeepestInsert;
             chainOf(d);
         },
         {{uint64_t(kKtDbDeepestInsert), kKtDbDeepestInsert}}},
        {"a chain of one more than the deepest inserts",
         [](Blocks& d) {
             chained = kKtDbDeepestInsert + 1;
             chainOf(d);
         },
         {{uint64_t(kKtDbDeepestInsert), kKtDbDeepestInsert}},
         true},
        {"two blocks inserting each other twice, reached from either",
         [](Blocks& d) {
             KtDbBlockTableRecord* a = d.block("A");
             KtDbBlockTableRecord* b = d.block("B");
             d.into(a, Blocks::line(0));
             d.into(a, Blocks::insert("B", 1));
             d.into(a, Blocks::insert("B", 2));
             d.into(b, Blocks::line(0));
             d.into(b, Blocks::insert("A", 1));
             d.into(b, Blocks::insert("A", 2));
             d.model(Blocks::insert("A"));
             d.model(Blocks::insert("B"));
             d.model(Blocks::insert("A"));
         },
         {{3, 2}, {3, 2}, {3, 2}}},
        {"a block inserting itself, and a missing block",
         [](Blocks& d) {
             KtDbBlockTableRecord* loop = d.block("Loop");
             d.into(loop, Blocks::line(0));
             d.into(loop, Blocks::insert("Loop", 5));
             d.model(Blocks::insert("Loop"));
             d.model(Blocks::insert("Nowhere"));
         },
         {{1, 1}, {0, 0}}},
        {"twelve blocks each inserting all the others",
         [](Blocks& d) {
             for (int k = 0; k < 12; ++k) {
                 KtDbBlockTableRecord* b = d.block("K" + std::to_string(k));
                 d.into(b, Blocks::line(k));
                 for (int j = 0; j < 12; ++j)
                     if (j != k)
                         d.into(b, Blocks::insert("K" + std::to_string(j), j));
             }
             d.model(Blocks::insert("K0"));
         },
         {{UINT64_MAX, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Blocks d;
        c.build(d);
        KtDbBlockExpansionCounter counter(d.db);
        const std::vector<KtDbObjectId> model = d.db.modelSpaceEntities();
        ASSERT_EQ(model.size(), c.want.size());
        for (size_t i = 0; i < model.size(); ++i) {
            const KtDbBlockExpansion made =
                counter.ofInsert(*static_cast<const KtDbBlockReference*>(d.db.objectAt(model[i].handle())));
            EXPECT_EQ(made.entities, c.want[i].first) << "insert " << i;
            EXPECT_EQ(made.tooDeep, c.tooDeep) << "insert " << i;
            if (c.want[i].second >= 0)
                EXPECT_EQ(made.depth, c.want[i].second) << "insert " << i;
        }
    }
}

// The boxes of inserts are the plain recursion's, bit for bit, where blocks
// are turned, scaled and moved at each level, shared by several levels and
// on cycles reached from either end; the work is that of the blocks, not of
// every insert.
TEST(BlockExpansion, BoxesOfNestedInsertsAreThePlainRecursionsFromEachBlockOnce)
{
    Blocks d;
    d.levels(9, 3);
    KtDbBlockTableRecord* turned = d.block("T");
    d.into(turned, Blocks::insert("L5", 2, 0.3, 1.5));
    d.into(turned, Blocks::insert("L3", -4, 1.1, 0.5));
    d.into(turned, Blocks::line(7));
    KtDbBlockTableRecord* a = d.block("A");
    KtDbBlockTableRecord* b = d.block("B");
    d.into(a, Blocks::line(0));
    d.into(a, Blocks::insert("B", 10, 0.5));
    d.into(a, Blocks::insert("T", 1, 0.2, 2));
    d.into(b, Blocks::line(3));
    d.into(b, Blocks::insert("A", -20, -0.7, 0.25));
    d.model(Blocks::insert("L8", 0, 0.1));
    d.model(Blocks::insert("T", 5, 2.0));
    d.model(Blocks::insert("A", 1));
    d.model(Blocks::insert("B", -1, 0.4));
    for (const KtDbObjectId& id : d.db.modelSpaceEntities()) {
        const auto* ref = static_cast<const KtDbBlockReference*>(d.db.objectAt(id.handle()));
        SCOPED_TRACE(ref->blockName);
        KtGePoint3d lo, hi, wantLo, wantHi;
        std::vector<KtDbHandle> open;
        ASSERT_TRUE(plainBox(d.db, *ref, open, wantLo, wantHi));
        const uint64_t before = ktdbBlockBoxSteps();
        ASSERT_EQ(ref->getGeomExtents(lo, hi), Ostd::eOk);
        EXPECT_LE(ktdbBlockBoxSteps() - before, 100u);
        EXPECT_EQ(lo.x, wantLo.x);
        EXPECT_EQ(lo.y, wantLo.y);
        EXPECT_EQ(hi.x, wantHi.x);
        EXPECT_EQ(hi.y, wantHi.y);
    }
}
