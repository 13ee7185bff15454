// Drawings of nested blocks: what their inserts would make is counted from
// the block graph before anything is made, and a drawing past the limit is
// refused at once, by the importer and by the import and open roads, with a
// message that names the block, its nesting and its count against the limit;
// drawings within it come in as counted.
#include <gtest/gtest.h>

#include "AddIns/DrawingExchange/Bridge/DWGCurveImporter.h"
#include "AddIns/DrawingExchange/Bridge/DWGFileTranslator.h"
#include "TranslatorFilter.h"
#include "AddIns/DrawingExchange/Bridge/OrvelPortfolio.h"
#include "AddIns/DrawingExchange/Filter/DWGOptions.h"
#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "BridgeRuntime.h"
#include "Kernel/Persistence/FileFilter.h"
#include "ktdb/KtDbDrawing.h"
#include "ktdb/KtDbImport.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace nestedblocks {

using namespace epIllustration;
using epDWG::DWGCurveImporter;
using Ctx = epKernel::FileFilterExecuteContext;

krString::IString u16(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }
std::string u8(const krString::IString& s) { return s.asUTF8() ? s.asUTF8() : ""; }

using bridgetest::ImportFilter;

// A drawing of blocks of lines and inserts, saved as a file.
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
    void into(const KtDbObjectId& block, KtDbEntity* e)
    {
        e->setLayer(db.layerZeroId());
        KtDbBlockTableRecord* b = nullptr;
        ASSERT_EQ(ktdbOpenObject(b, block, KtDb::kForWrite), Ostd::eOk);
        KtDbObjectId id;
        EXPECT_EQ(b->appendKtDbEntity(id, e), Ostd::eOk);
        b->close();
    }
    void into(KtDbBlockTableRecord* block, KtDbEntity* e) { into(block->objectId(), e); }
    static KtDbBlockReference* insert(const std::string& name, double x = 0)
    {
        auto* r = new KtDbBlockReference;
        r->blockName = name;
        r->position = {x, 0, 0};
        return r;
    }
    static KtDbLine* line(double x) { return new KtDbLine({x, 0, 0}, {x + 1, 2, 0}); }
    // A viewport of paper space onto model space at 1:1.
    static KtDbViewport* viewport(double x, bool on = true)
    {
        auto* v = new KtDbViewport;
        v->centerPoint = {x, 50, 0};
        v->width = 20;
        v->height = 10;
        v->viewHeight = 10;
        v->isOn = on;
        return v;
    }
    // The paper itself, then `shown` viewports onto model space.
    void viewports(int shown)
    {
        paper(viewport(148));
        for (int i = 0; i < shown; ++i)
            paper(viewport(30.0 * i));
    }
    void model(KtDbEntity* e) { into(db.modelSpaceId(), e); }
    void paper(KtDbEntity* e)
    {
        for (const KtDbObjectId& b : db.blockTableRecords()) {
            auto* btr = static_cast<KtDbBlockTableRecord*>(db.objectAt(b.handle()));
            auto* l = dynamic_cast<KtDbLayout*>(db.objectAt(btr->getLayoutId().handle()));
            if (l && !l->modelType())
                return into(b, e);
        }
        ADD_FAILURE() << "no paper layout";
    }
    // W0 of `lines` lines, each W<k> inserting W<k-1> `fan` times, up to W<levels>.
    void wide(int lines, int fan, int levels)
    {
        KtDbBlockTableRecord* leaf = block("W0");
        for (int i = 0; i < lines; ++i)
            into(leaf, line(i));
        for (int k = 1; k <= levels; ++k) {
            KtDbBlockTableRecord* b = block("W" + std::to_string(k));
            for (int i = 0; i < fan; ++i)
                into(b, insert("W" + std::to_string(k - 1), 2.0 * i));
        }
    }
};

struct NestedBlocks : bridgetest::BridgeRuntime {
    void SetUp() override
    {
        BridgeRuntime::SetUp();
        if (!started())
            return;
        char t[] = "/tmp/kr-blocks-XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override
    {
        epDWG::DWGFileTranslator().reset(nullptr);
        BridgeRuntime::TearDown();
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string save(Blocks& d, const char* name)
    {
        const std::string path = dir + "/" + name;
        EXPECT_EQ(d.db.saveAs(path.c_str()), Ostd::eOk);
        return path;
    }
    // The curve records the importer makes of the drawing's layout (model
    // space unless told), or -1 with its refusal.
    static int recordsOf(const std::string& path, std::string& refusal, const char* layout = "Model")
    {
        DWGCurveImporter importer(u16(path), true, {});
        kr::Reference<PageInfo> page;
        testing::internal::CaptureStdout();
        const Ostd::ErrorStatus es = importer.getPageInfo(u16(layout), page);
        testing::internal::GetCapturedStdout();
        refusal = u8(importer.refusal());
        if (es != Ostd::eOk || !page) {
            EXPECT_EQ(es, DWGCurveImporter::eBlocksTooLarge);
            return -1;
        }
        int n = 0;
        for (int l = 0; l < page->getLayerInfoNum(); ++l)
            n += page->getLayerInfo(l)->getCurveInfoNum();
        return n;
    }
    std::string dir;
};

// The drawing found busy for minutes to open and to import: 4^29 circles
// through thirty levels of blocks. Refused before any block is walked.
TEST_F(NestedBlocks, TheThirtyDeepCaseIsRefusedNamingItsNesting)
{
    if (!started())
        return;
    const char* data = std::getenv("KR_TEST_DATA_DIR");
    ASSERT_NE(data, nullptr);
    const std::string path = std::string(data) + "/blocks_nested_thirty_deep_4pow30_circles.dxf";
    const std::string said =
        "The drawing's blocks would make 288230376151711744 entities in layout Model, more than the 50000 a "
        "layout may make (more would take minutes to open): block \"N29\", nested 30 deep, makes 288230376151711744 of them.";
    const uint64_t boxes = ktdbBlockBoxSteps();
    std::string refusal;
    EXPECT_EQ(recordsOf(path, refusal), -1);
    EXPECT_EQ(refusal, said);

    // The import road: the options find no layout, the import says why.
    kr::Reference<ImportFilter> filter(new ImportFilter);
    testing::internal::CaptureStdout();
    filter->getFileOptions(3, u16(path));
    EXPECT_FALSE(filter->options->isInited());
    kr::Reference<Ctx> c = Ctx::create(Ctx::eImport, krOS::Filename(u16(path)), nullptr);
    EXPECT_FALSE(epDWG::DWGFileTranslator().importFile(filter.get(), c));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(c->getErrNo(), 1);
    EXPECT_EQ(u8(c->getErrDescription()), said);
    // Not a box of a block was taken.
    EXPECT_EQ(ktdbBlockBoxSteps(), boxes);

    // Opening reads the drawing for a document it may carry, then imports
    // it as above: the read walks no block.
    epDWG::DWGImporter reader;
    EXPECT_TRUE(reader.import(u16(path), nullptr));
    EXPECT_EQ(ktdbBlockBoxSteps(), boxes);
}

// Within the limit each drawing comes in with what its count says: wide
// blocks, a chain of 70 inserts, blocks inserting each other or themselves.
TEST_F(NestedBlocks, DrawingsWithinTheLimitComeInAsCounted)
{
    if (!started())
        return;
    struct Case {
        const char* what;
        void (*build)(Blocks&);
        int records;
    };
    const Case cases[] = {
        {"30 lines inserted 50 times, that twice, and 7 lines of model space",
         [](Blocks& d) {
             d.wide(30, 50, 1);
             d.model(Blocks::insert("W1"));
             d.model(Blocks::insert("W1", 500));
             for (int i = 0; i < 7; ++i)
                 d.model(Blocks::line(i));
         },
         3007},
        {"a chain of 70 blocks, each a line and an insert of the next",
         [](Blocks& d) {
             for (int k = 0; k < 70; ++k) {
                 KtDbBlockTableRecord* b = d.block("C" + std::to_string(k));
                 d.into(b, Blocks::line(k));
                 d.into(b, Blocks::insert("C" + std::to_string(k + 1)));
             }
             d.model(Blocks::insert("C0"));
         },
         70},
        {"two blocks inserting each other twice, a block inserting itself",
         [](Blocks& d) {
             KtDbBlockTableRecord* a = d.block("A");
             KtDbBlockTableRecord* b = d.block("B");
             d.into(a, Blocks::line(0));
             d.into(a, Blocks::insert("B", 1));
             d.into(a, Blocks::insert("B", 2));
             d.into(b, Blocks::line(0));
             d.into(b, Blocks::insert("A", 1));
             d.into(b, Blocks::insert("A", 2));
             KtDbBlockTableRecord* loop = d.block("Loop");
             d.into(loop, Blocks::line(0));
             d.into(loop, Blocks::insert("Loop", 5));
             d.model(Blocks::insert("A"));
             d.model(Blocks::insert("B"));
             d.model(Blocks::insert("Loop"));
         },
         7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Blocks d;
        k.build(d);
        uint64_t counted = 0;
        KtDbBlockExpansionCounter counter(d.db);
        for (const KtDbObjectId& id : d.db.modelSpaceEntities()) {
            const KtDbObject* o = d.db.objectAt(id.handle());
            counted += o->isKindOf(KtDbBlockReference::desc())
                           ? counter.ofInsert(*static_cast<const KtDbBlockReference*>(o)).entities
                           : 1;
        }
        EXPECT_EQ(counted, static_cast<uint64_t>(k.records));
        std::string refusal;
        EXPECT_EQ(recordsOf(save(d, "within.dxf"), refusal), k.records);
        EXPECT_EQ(refusal, "");
    }
}

// The drawings found from outside: a chain of 64 blocks, each inserting the
// one below, a circle at its foot and a line in model space, comes in whole;
// 262,144 circles through nine levels of four inserts, which never opened,
// are refused at once with the limit's reason.
TEST_F(NestedBlocks, TheOutsideCasesComeInWholeOrAreRefusedAtOnce)
{
    if (!started())
        return;
    const char* data = std::getenv("KR_TEST_DATA_DIR");
    ASSERT_NE(data, nullptr);
    std::string refusal;
    EXPECT_EQ(recordsOf(std::string(data) + "/blocks_chained_64_deep_circle_dropped.dxf", refusal), 2);
    EXPECT_EQ(refusal, "");
    const uint64_t boxes = ktdbBlockBoxSteps();
    EXPECT_EQ(recordsOf(std::string(data) + "/blocks_nested_nine_deep_262144_circles_never_opens.dxf", refusal), -1);
    EXPECT_EQ(refusal, "The drawing's blocks would make 262144 entities in layout Model, more than the 50000 a layout "
                       "may make (more would take minutes to open): block \"L9\", nested 10 deep, makes 262144 of "
                       "them.");
    EXPECT_EQ(ktdbBlockBoxSteps(), boxes);
}

// A chain of inserts longer than the deepest walked is refused with a word
// that names it, never opened with what lies below it left out; one of the
// deepest comes in whole.
TEST_F(NestedBlocks, AChainDeeperThanTheDeepestIsRefusedNamingIt)
{
    if (!started())
        return;
    for (int n : {kKtDbDeepestInsert - 1, kKtDbDeepestInsert, 1000}) {
        SCOPED_TRACE(n);
        Blocks d;
        for (int k = 0; k < n; ++k)
            d.into(d.block("C" + std::to_string(k)), Blocks::insert("C" + std::to_string(k + 1)));
        d.into(d.block("C" + std::to_string(n)), Blocks::line(0));
        d.model(Blocks::insert("C0"));
        d.model(Blocks::line(5));
        std::string refusal;
        const int records = recordsOf(save(d, "chain.dxf"), refusal);
        if (n < kKtDbDeepestInsert) {
            EXPECT_EQ(records, 2);
            EXPECT_EQ(refusal, "");
            continue;
        }
        EXPECT_EQ(records, -1);
        EXPECT_EQ(refusal, "The drawing's blocks nest too deep to open in layout Model: block \"C0\" inserts "
                           "blocks more than 256 deep, the most a layout may nest.");
    }
}

// Past the limit by many inserts of one block, in a paper layout, and by
// blocks that all insert each other (a count past any number): refused.
TEST_F(NestedBlocks, DrawingsPastTheLimitAreRefusedWithWhatTheyWouldMake)
{
    if (!started())
        return;
    struct Case {
        const char* what;
        void (*build)(Blocks&);
        const char* said;
    };
    const Case cases[] = {
        {"10 lines inserted 100 times, that 100 times, that 11 times",
         [](Blocks& d) {
             d.wide(10, 100, 2);
             for (int i = 0; i < 11; ++i)
                 d.model(Blocks::insert("W2", 30.0 * i));
         },
         "The drawing's blocks would make 1100000 entities in layout Model, more than the 50000 a layout may "
         "make (more would take minutes to open): block \"W2\", nested 3 deep and inserted 11 times, makes 1100000 of them."},
        {"on paper: 10 lines inserted 100 times, that 100 times, that 11 times, beside a block of one line",
         [](Blocks& d) {
             d.wide(10, 100, 2);
             d.into(d.block("One"), Blocks::line(0));
             d.paper(Blocks::insert("One"));
             for (int i = 0; i < 11; ++i)
                 d.paper(Blocks::insert("W2", 30.0 * i));
         },
         "The drawing's blocks would make 1100001 entities in layout Layout1, more than the 50000 a layout may "
         "make (more would take minutes to open): block \"W2\", nested 3 deep and inserted 11 times, makes 1100000 of them."},
        {"on paper: 10 lines inserted 100 times, fifteen times in model space, shown through four viewports",
         [](Blocks& d) {
             d.wide(10, 100, 1);
             for (int i = 0; i < 15; ++i)
                 d.model(Blocks::insert("W1", 30.0 * i));
             d.viewports(4);
         },
         "The drawing's blocks would make 60000 entities in layout Layout1, more than the 50000 a layout may "
         "make (more would take minutes to open): model space, shown through 4 viewports, makes 60000 of them."},
        {"twelve blocks each a line and inserts of all the others",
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
         nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Blocks d;
        k.build(d);
        const uint64_t boxes = ktdbBlockBoxSteps();
        std::string refusal;
        EXPECT_EQ(recordsOf(save(d, "past.dxf"), refusal), -1);
        EXPECT_EQ(ktdbBlockBoxSteps(), boxes);
        // A database handed to the importer is counted the same.
        DWGCurveImporter given(&d.db, false, true, {});
        epDWG::PageList pages;
        testing::internal::CaptureStdout();
        EXPECT_EQ(given.getAllPageInfo(pages, true), DWGCurveImporter::eBlocksTooLarge);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(pages.empty());
        EXPECT_EQ(u8(given.refusal()), refusal);
        if (k.said) {
            EXPECT_EQ(refusal, k.said);
        } else {
            EXPECT_NE(refusal.find("more than 18446744073709551614 entities in layout Model"), std::string::npos)
                << refusal;
            EXPECT_NE(refusal.find("block \"K0\""), std::string::npos) << refusal;
        }
    }
}

// A viewport of paper space makes model space again: what model space's
// inserts make counts against the paper layout's limit once for each
// viewport that is on, not for the paper itself, one that is off or one not
// shown, to the entity; a clip boundary that is an insert counts what it
// makes.
TEST_F(NestedBlocks, ViewportsCountWhatModelSpaceMakesEachTime)
{
    if (!started())
        return;
    struct Case {
        const char* what;
        void (*build)(Blocks&);
        const char* said;  // null: within the limit
        bool saved = true;
    };
    // Model space of 10 lines inserted 100 times, that ten times: 10,000
    // entities.
    auto model = [](Blocks& d) {
        d.wide(10, 100, 2);
        for (int i = 0; i < 10; ++i)
            d.model(Blocks::insert("W1", 30.0 * i));
    };
    static void (*modelOf)(Blocks&) = nullptr;
    modelOf = model;
    const Case cases[] = {
        {"five viewports of 10,000: at the limit", [](Blocks& d) {
             modelOf(d);
             d.viewports(5);
         },
         nullptr},
        {"five viewports of 10,010", [](Blocks& d) {
             modelOf(d);
             d.model(Blocks::insert("W0"));
             d.viewports(5);
         },
         "The drawing's blocks would make 50050 entities in layout Layout1, more than the 50000 a layout may "
         "make (more would take minutes to open): model space, shown through 5 viewports, makes 50050 of them."},
        // Model space's own curves are not what the limit is for: a layout
        // shows them as model space does.
        {"five viewports of 10,000 and 1,000 lines", [](Blocks& d) {
             modelOf(d);
             for (int i = 0; i < 1000; ++i)
                 d.model(Blocks::line(i));
             d.viewports(5);
         },
         nullptr},
        {"five viewports and one off, one not shown", [](Blocks& d) {
             modelOf(d);
             d.viewports(5);
             d.paper(Blocks::viewport(200, false));
             KtDbViewport* hidden = Blocks::viewport(230);
             hidden->setVisibility(false);
             d.paper(hidden);
         },
         nullptr},
        // A drawing's file keeps no clip boundary here: handed over.
        {"four viewports of 10,010 and one off clipped by an insert of 5,000 drawn on paper too",
         [](Blocks& d) {
             modelOf(d);
             d.model(Blocks::insert("W0"));
             d.viewports(4);
             KtDbBlockTableRecord* five = d.block("Five");
             for (int i = 0; i < 5; ++i)
                 d.into(five, Blocks::insert("W1", 30.0 * i));
             KtDbBlockReference* clip = Blocks::insert("Five", 300);
             d.paper(clip);
             KtDbViewport* clipped = Blocks::viewport(260, false);
             clipped->nonRectClip = true;
             clipped->clipEntity = clip->objectId().handle();
             d.paper(clipped);
         },
         "The drawing's blocks would make 50040 entities in layout Layout1, more than the 50000 a layout may "
         "make (more would take minutes to open): model space, shown through 4 viewports, makes 40040 of them.",
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Blocks d;
        k.build(d);
        const uint64_t boxes = ktdbBlockBoxSteps();
        std::unique_ptr<DWGCurveImporter> made =
            k.saved ? std::make_unique<DWGCurveImporter>(u16(save(d, "viewports.dxf")), true,
                                                         kr::vector<KtDbObjectId>{})
                    : std::make_unique<DWGCurveImporter>(&d.db, false, true, kr::vector<KtDbObjectId>{});
        DWGCurveImporter& importer = *made;
        kr::vector<krString::IString> names;
        int active = 0;
        testing::internal::CaptureStdout();
        const Ostd::ErrorStatus es = importer.getLayoutNames(names, active, true);
        testing::internal::GetCapturedStdout();
        if (!k.said) {
            EXPECT_EQ(es, Ostd::eOk);
            EXPECT_EQ(u8(importer.refusal()), "");
            continue;
        }
        EXPECT_EQ(es, DWGCurveImporter::eBlocksTooLarge);
        EXPECT_EQ(u8(importer.refusal()), k.said);
        EXPECT_EQ(ktdbBlockBoxSteps(), boxes);
    }
}

// Random block graphs of up to seven blocks, each of a few lines and a few
// inserts of any block (itself and the blocks above it too): the count from
// the block graph is what the importer makes, insert by insert, cycles cut
// where the importer cuts them; a paper layout of a few inserts and
// viewports, some off, makes what its inserts make and model space's count
// for each viewport that is on, beside a border for each viewport but the
// paper. KR_BLOCK_SEEDS=N walks N graphs instead.
TEST_F(NestedBlocks, RandomBlockGraphsCountWhatTheImporterMakes)
{
    if (!started())
        return;
    const char* deep = std::getenv("KR_BLOCK_SEEDS");
    const int graphs = deep ? std::atoi(deep) : 40;
    uint64_t state = 0x2545F4914F6CDD1Dull;
    auto next = [&state](int n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<int>(state % static_cast<uint64_t>(n));
    };
    int compared = 0;
    for (int g = 0; g < graphs; ++g) {
        Blocks d;
        const int blocks = 1 + next(7);
        std::vector<KtDbBlockTableRecord*> made;
        for (int b = 0; b < blocks; ++b)
            made.push_back(d.block("B" + std::to_string(b)));
        for (int b = 0; b < blocks; ++b) {
            for (int i = next(3); i > 0; --i)
                d.into(made[static_cast<size_t>(b)], Blocks::line(i));
            for (int i = next(4); i > 0; --i)
                d.into(made[static_cast<size_t>(b)], Blocks::insert("B" + std::to_string(next(blocks)), i));
        }
        for (int i = 1 + next(3); i > 0; --i)
            d.model(Blocks::insert("B" + std::to_string(next(blocks)), 10.0 * i));
        for (int i = next(2); i > 0; --i)
            d.model(Blocks::line(i));
        uint64_t counted = 0;
        KtDbBlockExpansionCounter counter(d.db);
        for (const KtDbObjectId& id : d.db.modelSpaceEntities()) {
            const KtDbObject* o = d.db.objectAt(id.handle());
            counted += o->isKindOf(KtDbBlockReference::desc())
                           ? counter.ofInsert(*static_cast<const KtDbBlockReference*>(o)).entities
                           : 1;
        }
        // Graphs that make many are left to the cases above.
        if (counted > 3000)
            continue;
        ++compared;
        // The paper's own stream, so that the graphs stay those of the
        // seed without paper.
        uint64_t paperState = 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(g);
        auto nextPaper = [&paperState](int n) {
            paperState ^= paperState << 13;
            paperState ^= paperState >> 7;
            paperState ^= paperState << 17;
            return static_cast<int>(paperState % static_cast<uint64_t>(n));
        };
        const int shown = nextPaper(4);
        uint64_t onPaper = static_cast<uint64_t>(shown);
        d.paper(Blocks::viewport(148));
        for (int i = 0; i < shown; ++i) {
            const bool on = nextPaper(3) > 0;
            d.paper(Blocks::viewport(30.0 * i, on));
            onPaper += on ? counted : 0;
        }
        for (int i = nextPaper(3); i > 0; --i) {
            KtDbBlockReference* ref = Blocks::insert("B" + std::to_string(nextPaper(blocks)), 10.0 * i);
            d.paper(ref);
            onPaper += counter.ofInsert(*ref).entities;
        }
        std::string refusal;
        const std::string path = save(d, "graph.dxf");
        EXPECT_EQ(recordsOf(path, refusal), static_cast<int>(counted)) << "graph " << g;
        EXPECT_EQ(recordsOf(path, refusal, "Layout1"), static_cast<int>(onPaper)) << "graph " << g;
    }
    EXPECT_GE(compared, graphs / 2);
}

}  // namespace nestedblocks
