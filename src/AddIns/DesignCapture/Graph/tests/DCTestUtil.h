// The kernel started once with the graph's types, test data and operator
// entities, and a document with one design-capture group.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/DesignCapture/Graph/DCData.h"
#include "AddIns/DesignCapture/Graph/DCFrame.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/DesignCapture/Graph/DCSequentialOperator.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"

namespace dctest {

epKernel::AddIn* dcAddIn();

inline krString::ConstantCString dcName(const char* text)
{
    return krString::intern(text);
}

// A data entity that operators read and write.
class TestData : public epKernel::Entity {
public:
    TestData() = default;
    explicit TestData(epKernel::IPFContext& c) : Entity(c) {}
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group*, int) { return new TestData(); }
    static epKernel::EntityType* type();
    const epKernel::EntityType& getType() const override { return *type(); }
    void touch(EModificationType kind) { modified(kind, nullptr); }
};

// The order in which operators ran, by identifier.
std::vector<uint64_t>& runLog();

// An operator that logs each run and answers as told.
class TestOp : public epDC::DCOperator {
public:
    explicit TestOp(bool simultaneous = false) : DCOperator(simultaneous) {}
    explicit TestOp(epKernel::IPFContext& c) : DCOperator(c) {}
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group*, int) { return new TestOp(); }
    static epKernel::EntityType* type();
    const epKernel::EntityType& getType() const override { return *type(); }
    bool evaluate(epKernel::EvaluationContext*) override
    {
        ++runs;
        runLog().push_back(getId());
        if (onRun)
            onRun(this);
        return !fail;
    }
    void setPriority(int p) { setEvaluationPriority(static_cast<EEvaluationPriority>(p)); }
    bool fail = false;
    int runs = 0;
    void (*onRun)(TestOp*) = nullptr;
    std::vector<std::pair<epDC::Role, ERoleChange>> roleChanges;
    void adjustRoleIndices(const epDC::Role& role, ERoleChange change) override
    {
        roleChanges.push_back({role, change});
    }
    using DCOperator::getPredecessorByRoleName;
};

// Operator types of their own, for the solver tests.
class TestOpB : public TestOp {
public:
    explicit TestOpB(bool simultaneous = false) : TestOp(simultaneous) {}
    static epKernel::EntityType* type();
    const epKernel::EntityType& getType() const override { return *type(); }
};
class TestOpDerived : public TestOp {
public:
    explicit TestOpDerived(bool simultaneous = false) : TestOp(simultaneous) {}
    static epKernel::EntityType* type();
    const epKernel::EntityType& getType() const override { return *type(); }
};

// A document holding one design-capture group, with helpers that add
// members.
struct DCDoc {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epDC::DCGroup> group;

    explicit DCDoc(int flags = 0, bool root = false);
    template <class T>
    T* add(kr::Reference<T> e)
    {
        e->setGroupOwns(true);
        group->addEntity(kr::Reference<epKernel::Entity>(e.get()), true);
        return e.get();
    }
    TestData* data() { return add(kr::Reference<TestData>(new TestData())); }
    TestOp* op(bool simultaneous = false) { return add(kr::Reference<TestOp>(new TestOp(simultaneous))); }
    epDC::DCNodeInfo* node(epKernel::Entity* e) const { return group->getInfo(e); }
};

// A transacted document with a view whose transactions the tests run.
struct DCUndoDoc : DCDoc {
    kr::Reference<epKernel::OccurrenceRoot> view = epKernel::OccurrenceRoot::create(nullptr);
    DCUndoDoc() : DCDoc(2) {}
    ~DCUndoDoc() { epKernel::resetActiveOccurrenceRoot(nullptr); }
    epKernel::Transaction* start(const char* name);
    void end(epKernel::Transaction* t) { epKernel::endTransaction(view.get(), t); }
    bool undo() { return epKernel::undoTransaction(view.get(), nullptr); }
    bool redo() { return epKernel::redoTransaction(view.get(), nullptr); }
};

krString::IString dcWide(const std::string& s);

// A fresh folder below /tmp, removed with its contents.
struct DCTempFolder {
    std::string path;
    DCTempFolder();
    ~DCTempFolder();
};

// Saves the root-group document at `path` as a native file.
bool dcSaveAs(DCDoc& d, const std::string& path);

// A document read back (its groups' details load on first use).
struct DCOpened {
    kr::Reference<epKernel::IPFReader> reader;
    std::unique_ptr<epKernel::IPFReaderContext> context;
    kr::Reference<epKernel::Document> doc;
};
DCOpened dcOpen(const std::string& path);

}  // namespace dctest
