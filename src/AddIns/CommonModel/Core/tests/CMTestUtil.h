// The kernel started once with the graph's and the curve model's types, a
// transacted document with one design-capture group, and a listener that
// records an entity's modifications.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/CMNames.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Transactions/TransactionManager.h"

namespace cmtest {

// Registers every type the tests use, once.
epKernel::AddIn* cmAddIn();

struct CMDoc {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epDC::DCGroup> group;
    kr::Reference<epKernel::OccurrenceRoot> view;
    // Transacted, with a view whose transactions the tests run; or, for
    // saving, a root group beside a default group.
    explicit CMDoc(bool forFile = false);
    ~CMDoc();
    epKernel::Transaction* start(const char* name = "edit");
    void end(epKernel::Transaction* t) { epKernel::endTransaction(view.get(), t); }
    bool undo() { return epKernel::undoTransaction(view.get(), nullptr); }
    bool redo() { return epKernel::redoTransaction(view.get(), nullptr); }
};

// Whether the transaction holds a bulletin of the object.
bool recorded(epKernel::Transaction* t, const epKernel::TransactedObject* object);

// The kinds an entity reported, in order.
struct ModLog {
    std::vector<epKernel::Entity::EModificationType> kinds;
    explicit ModLog(epKernel::Entity* e);
    ~ModLog();
    int count(epKernel::Entity::EModificationType kind) const;
    void onModified(epKernel::EntityModification& m) { kinds.push_back(m.getType()); }

private:
    epKernel::Entity* m_entity;
    krRTB::Connection* m_connection;
};

struct TempFolder {
    std::string path;
    TempFolder();
    ~TempFolder();
};

bool saveAs(CMDoc& d, const std::string& path);

struct Opened {
    kr::Reference<epKernel::IPFReader> reader;
    std::unique_ptr<epKernel::IPFReaderContext> context;
    kr::Reference<epKernel::Document> doc;
};
Opened open(const std::string& path);

// The design-capture group of the identifier in a reopened document,
// loaded.
epDC::DCGroup* loadedGraph(epKernel::Document* doc, uint64_t id);

// The straight line from (0, 0, 0) to (4, 0, 0) on [0, 1].
inline krNUX::nuxCompactSpline xLine()
{
    krNUX::nuxCompactSpline s(1, 1, 0, 3, false);
    s.knot(-1) = 0;
    s.knot(0) = 0;
    s.knot(1) = 1;
    s.knot(2) = 1;
    s.CV(0)[0] = s.CV(0)[1] = s.CV(0)[2] = 0;
    s.CV(1)[0] = 4;
    s.CV(1)[1] = s.CV(1)[2] = 0;
    s.modified();
    return s;
}

}  // namespace cmtest
