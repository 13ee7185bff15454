// The opacity operator's stored members: flag and opacity written with the
// document and read back.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "AddIns/Illustration/GraphOperators/OpacityOperator.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFPackage.h"
#include "OperatorTestUtil.h"

using epIllustration::OpacityOperator;

namespace opacitystore {

krString::IString wideText(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

// A temporary folder that lasts as long as the object. A failed ASSERT returns from the test and
// still runs the destructor, so the folder goes on that path too.
struct StoreFolder {
    std::string path;
    StoreFolder()
    {
        // A writable array, since mkdtemp replaces the X characters in place; it returns null on
        // failure, which becomes an empty path.
        char name[] = "/tmp/opstoreXXXXXX";
        const char* made = ::mkdtemp(name);
        path = made ? made : "";
    }
    ~StoreFolder()
    {
        if (!path.empty())
            epKernel::PFFileOperations::deleteDirectory(wideText(path));
    }
};

}  // namespace opacitystore

using namespace opacitystore;

TEST(OpacityStorage, FlagAndOpacitySurviveSavingAndReading)
{
    optest::addIn();
    StoreFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.path + "/opacity.ils";
    // The ids are declared outside the block because they alone carry over: the block's references
    // to the first document end with it, and the operator is then found by id in the document read
    // from disk.
    uint64_t groupId = 0, opId = 0;
    {
        kr::Reference<epKernel::Document> doc = epKernel::Document::create(0);
        kr::Reference<epDC::DCGroup> group = epDC::DCGroup::create(doc.get(), true, 0);
        kr::Reference<epKernel::Group> main = epKernel::Group::create(doc.get(), 0);
        doc->setDefaultGroup(main->getId());
        kr::Reference<OpacityOperator> op = OpacityOperator::create(group.get(), 0);
        ASSERT_FALSE(op.isNull());
        // Both values differ from a new operator's 1.0 and enabled, so a member that was not
        // stored would show.
        op->setOpacity(0.3);
        op->setEnable(false);
        groupId = group->getId();
        opId = op->getId();
        doc->setFilename(wideText(path));
        doc->setNeedSave(true);
        doc->setDirtyPersistence(true, true);
        ASSERT_TRUE(doc->save(false, false));
    }
    kr::Reference<epKernel::IPFReader> reader = epKernel::PFReaderFactory::getPFReader(wideText(path));
    ASSERT_FALSE(reader.isNull());
    epKernel::IPFReaderContext context(reader.get());
    context.setNormallyLoadingFile(true);
    kr::Reference<epKernel::Document> doc = reader->read(true);
    ASSERT_FALSE(doc.isNull());
    auto* g = dynamic_cast<epDC::DCGroup*>(doc->getGroup(epKernel::EntityKey(groupId)));
    ASSERT_NE(g, nullptr);
    // The group is loaded before the operator is looked up in it.
    ASSERT_TRUE(doc->load(g));
    OpacityOperator* read = OpacityOperator::getAsOpacityOperator(g->getEntity(epKernel::EntityKey(opId)));
    ASSERT_NE(read, nullptr);
    // Strict enough to notice a detour through float, which would turn 0.3 into about 0.30000001.
    EXPECT_DOUBLE_EQ(read->getOpacity(), 0.3);
    EXPECT_FALSE(read->isEnabled());
}
