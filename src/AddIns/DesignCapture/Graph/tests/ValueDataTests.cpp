// Value entities: setting, undo and redo of values, comparison rules,
// creation, copies and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <unistd.h>

#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"

using namespace epDC;
using namespace dctest;


TEST(DCValueData, UndoGivesBackTheValueOfTheTransactionsStartAndRedoTheLastOne)
{
    DCUndoDoc d;
    epKernel::Transaction* t = d.start("make");
    kr::Reference<DCIntData> v = DCIntData::create(d.group.get(), 2);
    v->setVal(5);
    d.end(t);
    t = d.start("change");
    v->setVal(6);
    v->setVal(7);
    d.end(t);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(v->getVal(), 5);
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(v->getVal(), 7);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(v->getVal(), 5);
}

TEST(DCValueData, SettingTheStoredValueRecordsNothing)
{
    DCUndoDoc d;
    epKernel::Transaction* t = d.start("make");
    kr::Reference<DCDoubleData> v = DCDoubleData::create(d.group.get(), 2);
    v->setVal(0.0);
    d.end(t);
    epKernel::Bulletin* before = v->getLastBulletin();
    t = d.start("same");
    v->setVal(0.0);
    v->setVal(-0.0);
    EXPECT_EQ(v->getLastBulletin(), before);
    EXPECT_FALSE(std::signbit(v->getVal()));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    v->setVal(nan);
    EXPECT_NE(v->getLastBulletin(), before);
    d.end(t);
    EXPECT_TRUE(std::isnan(v->getVal()));
}

TEST(DCValueData, ValuesStartDefinedAndCreationFollowsTheFlags)
{
    DCDoc d;
    kr::Reference<DCBoolData> b = DCBoolData::create(nullptr, 2);
    EXPECT_TRUE(b->getIsTransactable());
    EXPECT_EQ(b->getMembership(), nullptr);
    EXPECT_FALSE(b->getVal());
    kr::Reference<DCIntData> i = DCIntData::create(d.group.get(), 0);
    EXPECT_FALSE(i->getIsTransactable());
    EXPECT_EQ(i->getMembership(), d.group.get());
    EXPECT_EQ(i->getVal(), 0);
    EXPECT_EQ(DCDoubleData::create(nullptr, 0)->getVal(), 0.0);
    EXPECT_EQ(&i->getType(), &DCIntData::type());
    EXPECT_TRUE(DCIntData::type().isA(DCBaseData::type()));
    EXPECT_EQ(DCIntData::getAsDCIntData(b.get()), nullptr);
    EXPECT_EQ(DCBoolData::getAsDCBoolData(b.get()), b.get());
    EXPECT_EQ(DCDoubleData::getAsDCDoubleData(nullptr), nullptr);
}

TEST(DCValueData, CopiesKeepClassAndValueAndRespectTheTargetGroup)
{
    DCDoc d;
    kr::Reference<DCDoubleData> v = DCDoubleData::create(d.group.get(), 2);
    v->setVal(2.5);
    epKernel::CloneContext ctx(v.get());
    ctx.setOwner(nullptr);
    ctx.setTargetOwner(nullptr);
    kr::Reference<epKernel::Entity> copy = v->clone(ctx);
    ASSERT_NE(DCDoubleData::getAsDCDoubleData(copy.get()), nullptr);
    EXPECT_EQ(DCDoubleData::getAsDCDoubleData(copy.get())->getVal(), 2.5);
    EXPECT_TRUE(copy->getIsTransactable());

    // A document takes only root groups.
    epKernel::CloneContext refused(v.get());
    refused.setOwner(d.doc.get());
    EXPECT_TRUE(v->clone(refused).isNull());
}

TEST(DCValueData, ValuesSurviveSavingAndReading)
{
    DCTempFolder dir;
    const std::string path = dir.path + "/values.ils";
    uint64_t groupId = 0, bId = 0, iId = 0, dId = 0;
    {
        DCDoc d(0, true);
        kr::Reference<epKernel::Group> main = epKernel::Group::create(d.doc.get(), 0);
        d.doc->setDefaultGroup(main->getId());
        kr::Reference<DCBoolData> b = DCBoolData::create(d.group.get(), 2);
        b->setVal(true);
        kr::Reference<DCIntData> i = DCIntData::create(d.group.get(), 2);
        i->setVal(-123456);
        kr::Reference<DCDoubleData> x = DCDoubleData::create(d.group.get(), 2);
        x->setVal(-0.125);
        groupId = d.group->getId();
        bId = b->getId();
        iId = i->getId();
        dId = x->getId();
        ASSERT_TRUE(dcSaveAs(d, path));
    }
    DCOpened o = dcOpen(path);
    kr::Reference<epKernel::Document>& doc = o.doc;
    ASSERT_FALSE(doc.isNull());
    epKernel::Group* g = doc->getGroup(epKernel::EntityKey(groupId));
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(doc->load(g));
    DCBoolData* b = DCBoolData::getAsDCBoolData(g->getEntity(epKernel::EntityKey(bId)));
    DCIntData* i = DCIntData::getAsDCIntData(g->getEntity(epKernel::EntityKey(iId)));
    DCDoubleData* x = DCDoubleData::getAsDCDoubleData(g->getEntity(epKernel::EntityKey(dId)));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(i, nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(b->getVal());
    EXPECT_EQ(i->getVal(), -123456);
    EXPECT_EQ(x->getVal(), -0.125);
}
