/*
 * Builds the fixtures the design-capture tests share: an add-in with the graph's types, entity
 * types for the tests, and documents that hold one group. Each type is made on first use and kept
 * in a function-local static, so it is registered once per process whichever test comes first.
 * Base types are given by name, which is why the add-in or the base type is set up before a
 * derived one. The run log is shared by all documents, and making a new one empties it.
 */
#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"

#include <unistd.h>

namespace dctest {

namespace {

// `base` is looked up by name, so that type has to be registered already. The local reference ends
// on return, and the raw pointer handed back counts on the registry to hold the type.
epKernel::EntityType* dcTestMakeType(const char* name, const char* base, epKernel::ICreator* creator)
{
    kr::Reference<epKernel::EntityType> t = epKernel::EntityType::create(name, dcAddIn(), base, creator);
    epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(t.get()));
    epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten, t.get(),
                                                     true);
    return t.get();
}

}  // namespace

epKernel::AddIn* dcAddIn()
{
    static epKernel::AddIn* addIn = [] {
        auto* a = new epKernel::AddIn("QuendrixQXD:DCTest", nullptr, nullptr);
        epKernel::Application::instance().onStartup(a);
        epDC::registerGraphTypes(a);
        return a;
    }();
    return addIn;
}

std::vector<uint64_t>& runLog()
{
    static std::vector<uint64_t> log;
    return log;
}

epKernel::EntityType* TestData::type()
{
    static epKernel::EntityType* t = [] {
        // Static because the type is given its address and lives on after this initializer
        // returns.
        static epKernel::Creator<TestData> creator;
        return dcTestMakeType("dctest.Data", "Entity", &creator);
    }();
    return t;
}

epKernel::EntityType* TestOp::type()
{
    static epKernel::EntityType* t = [] {
        dcAddIn();
        static epKernel::Creator<TestOp> creator;
        return dcTestMakeType("dctest.Op", "epDC::DCOperator", &creator);
    }();
    return t;
}

epKernel::EntityType* TestOpB::type()
{
    static epKernel::EntityType* t = dcTestMakeType("dctest.OpB", "epDC::DCOperator", nullptr);
    return t;
}

epKernel::EntityType* TestOpDerived::type()
{
    static epKernel::EntityType* t = [] {
        // Registers "dctest.Op" first, as it is the base named in the next call.
        TestOp::type();
        return dcTestMakeType("dctest.OpDerived", "dctest.Op", nullptr);
    }();
    return t;
}

DCDoc::DCDoc(int flags, bool root)
{
    dcAddIn();
    TestData::type();
    TestOp::type();
    doc = epKernel::Document::create(flags);
    group = epDC::DCGroup::create(doc.get(), root, flags);
    // The default frame is a member too: made and evaluated here, so that
    // the counts of the tests' own evaluations are about their nodes.
    if (!group.isNull()) {
        group->getDefaultFrame();
        group->evaluate(nullptr);
    }
    // Empties the log for the test, including entries left by operators of any document made
    // earlier.
    runLog().clear();
}

epKernel::Transaction* DCUndoDoc::start(const char* name)
{
    return epKernel::startTransaction(view.get(), krString::intern_dynamic(dcWide(name)));
}

krString::IString dcWide(const std::string& s)
{
    return krString::IString(s.c_str(), krString::UTF8Encoding);
}

DCTempFolder::DCTempFolder()
{
    // mkdtemp() fills in the name in place. If it fails, `path` stays empty and the destructor
    // deletes nothing.
    char name[] = "/tmp/dctestXXXXXX";
    const char* made = ::mkdtemp(name);
    path = made ? made : "";
}

DCTempFolder::~DCTempFolder()
{
    if (!path.empty())
        epKernel::PFFileOperations::deleteDirectory(dcWide(path));
}

bool dcSaveAs(DCDoc& d, const std::string& path)
{
    d.doc->setFilename(dcWide(path));
    d.doc->setNeedSave(true);
    d.doc->setDirtyPersistence(true, true);
    return d.doc->save(false, false);
}

// If no reader is found, `context` and `doc` stay null, so callers can test `doc`. The context is
// built on the raw reader pointer; in DCOpened the reader is declared first and therefore
// destroyed last.
DCOpened dcOpen(const std::string& path)
{
    DCOpened o;
    o.reader = epKernel::PFReaderFactory::getPFReader(dcWide(path));
    if (o.reader.isNull())
        return o;
    o.context = std::make_unique<epKernel::IPFReaderContext>(o.reader.get());
    o.context->setNormallyLoadingFile(true);
    o.doc = o.reader->read(true);
    return o;
}

}  // namespace dctest
