// What each stroke on a sketch keeps over a long session: the document's new
// entities and the undo step's record of what the stroke changed (the undo
// list holding its usual 30 steps), not copies of the layer's graph, so
// that the memory per stroke stays about the same however many strokes the
// layer holds. Counted by the allocator.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>

#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STROKE_MEMORY_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define STROKE_MEMORY_ASAN 1
#endif
#ifdef STROKE_MEMORY_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

size_t strokeMemoryHeld()
{
#ifdef STROKE_MEMORY_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

struct StrokeMemoryPage : dmtest::PageDoc {
    epIllustration::VectorLayer* layer = nullptr;
    StrokeMemoryPage()
    {
        vctest::registerContentTypes();
        epKernel::Transaction* t = start("set up");
        doc->setSize(1024, 1024);
        layer = epIllustration::VectorLayer::getVectorLayer(root->createVectorLayer(-1, 1));
        end(t);
    }
    // One undoable stroke of 25 points, on a row of its own.
    void stroke(int i)
    {
        kr::vector<krLinear::Point2> points;
        const double y = 5 + (i % 100) * 10, x0 = 5 + (i / 100) * 200;
        for (int k = 0; k < 25; ++k)
            points.push_back(krLinear::Point2(x0 + 7 * k, y + (k % 3)));
        epKernel::Transaction* t = start("stroke");
        kr::Reference<epIllustration::BuiltInVectorStrokeAttribute> a =
            epIllustration::BuiltInVectorStrokeAttribute::create(layer, 3);
        a->useDefaultStampPoints();
        epIllustration::KCurveUtil::createKCurveStroke(layer, points, a.get(), false);
        end(t);
    }
};

}  // namespace

TEST(StrokeMemory, AStrokeKeepsAboutTheSameMemoryWhetherTheLayerHoldsFewOrManyStrokes)
{
    // The undo list of a session: the oldest step goes as a new one comes.
    struct Depth {
        int saved = epKernel::getTransactionMaxNum();
        Depth() { epKernel::setTransactionMaxNum(30); }
        ~Depth() { epKernel::setTransactionMaxNum(saved); }
    } depth;
    StrokeMemoryPage p;
    constexpr int kBatch = 50;
    auto perStroke = [&](int from) {
        const size_t before = strokeMemoryHeld();
        for (int i = from; i < from + kBatch; ++i)
            p.stroke(i);
        return static_cast<long long>(strokeMemoryHeld() - before) / kBatch;
    };
    const long long early = perStroke(0);
    for (int i = kBatch; i < 200; ++i)
        p.stroke(i);
    const long long late = perStroke(200);
    // Copies of the layer's graph in each step were over 170 KB a stroke
    // here.
    EXPECT_LT(late, 64 * 1024) << "early " << early << ", late " << late;
    EXPECT_LT(late, early + 16 * 1024) << "early " << early << ", late " << late;
}
