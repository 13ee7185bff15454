// The walks over the design-capture graph that collect what a change of one
// entity reaches.
#include <gtest/gtest.h>

#include <pthread.h>

#include <vector>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/ModelEntity.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"

using namespace epCommonModel;
using namespace cmtest;

namespace {

// Operators stored under the names of the constraint classes that the
// walks treat apart; they compute nothing.
template <CMType Which>
class NamedOp : public epDC::DCOperator {
public:
    NamedOp() = default;
    static const epKernel::EntityType& type()
    {
        static kr::Reference<epKernel::EntityType> t = [] {
            cmAddIn();
            kr::Reference<epKernel::EntityType> made;
            epDC::dcRegisterEntityType(made, names::typeName(Which).asChar(), commonModelAddInObject(),
                                       "epDC::DCOperator", nullptr);
            return made;
        }();
        return *t;
    }
    const epKernel::EntityType& getType() const override { return type(); }
    bool evaluate(epKernel::EvaluationContext*) override { return true; }
};

// The coincidence is the real class: its stored name can be registered once.
using CoincidentOp = CoincidentPointPointOperator;
using BlockOp = NamedOp<CMType::DesignBlockOperator>;

template <class T>
T* add(CMDoc& d, kr::Reference<T> e)
{
    e->setGroupOwns(true);
    d.group->addEntity(kr::Reference<epKernel::Entity>(e.get()), true);
    return e.get();
}

Point3d* point(CMDoc& d)
{
    static const bool registered = (registerConstraintTypes(cmAddIn()), true);
    (void)registered;
    BlockOp::type();
    return Point3d::create(d.group.get(), 6).get();
}

const epDC::Role kIn("in", 0, false);
const epDC::Role kOut("out", 0, false);

}  // namespace

TEST(GraphWalks, TheAffectedModelSetStopsAtDesignBlockOperatorsAndWorkGeometry)
{
    CMDoc d;
    Point3d* a = point(d);
    Point3d* b = point(d);
    Point3d* work = point(d);
    work->setWork(true);
    Point3d* behindBlock = point(d);
    auto* op = add(d, kr::Reference<CoincidentOp>(new CoincidentOp()));
    auto* block = add(d, kr::Reference<BlockOp>(new BlockOp()));
    op->setInput(kIn, a);
    op->setOutput(kOut, b);
    op->setOutput(epDC::Role("out", 1, false), work);
    block->setInput(kIn, a);
    block->setOutput(kOut, behindBlock);

    kr::unordered_set<epKernel::Entity*> set;
    getAffectedModelSet(a, set);
    EXPECT_TRUE(set.find(b) != set.end());
    EXPECT_TRUE(set.find(op) != set.end());
    EXPECT_TRUE(set.find(work) == set.end());
    EXPECT_TRUE(set.find(block) == set.end());
    EXPECT_TRUE(set.find(behindBlock) == set.end());

    kr::unordered_set<epKernel::Entity*> ofWork;
    getAffectedModelSet(work, ofWork);
    EXPECT_TRUE(ofWork.empty());
    getAffectedModelSet(nullptr, ofWork);
    EXPECT_TRUE(ofWork.empty());
}

namespace {

struct ChainWalk {
    Point3d* first = nullptr;
    size_t found = 0;
};

void* walkChain(void* arg)
{
    auto* walk = static_cast<ChainWalk*>(arg);
    kr::unordered_set<epKernel::Entity*> set;
    getDirectlyConnectedEntitySet(walk->first, set);
    walk->found = set.size();
    return nullptr;
}

}  // namespace

// Points held together by a long chain of coincidence operators: the walk
// reaches all of them, on a thread with a small stack.
TEST(GraphWalks, DirectlyConnectedEntitiesFollowLongCoincidenceChains)
{
    CMDoc d;
    const int n = 4000;
    std::vector<Point3d*> points{point(d)};
    for (int i = 0; i < n; ++i) {
        auto* op = add(d, kr::Reference<CoincidentOp>(new CoincidentOp()));
        points.push_back(point(d));
        op->setInput(kIn, points[points.size() - 2]);
        op->setOutput(kOut, points.back());
    }
    ChainWalk walk;
    walk.first = points.front();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, &walkChain, &walk), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // The points are passed through, the operators between them collected.
    EXPECT_EQ(walk.found, static_cast<size_t>(n));
}
