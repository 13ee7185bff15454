// A document with one design-capture group for the stored fill classes:
// transacted with a view that runs undo and redo, or plain for saving and
// reading back; straight NURBS curves drawn in the group.
#pragma once

#include <unistd.h>

#include <memory>
#include <string>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"

#include "SegmentLayer.h"

namespace fillstest {

// The default form runs edits in transactions over a view. With forFile the view stays null, so
// start, end, undo and redo belong to the default form alone.
struct FillDoc {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epDC::DCGroup> group;
    kr::Reference<epKernel::OccurrenceRoot> view;

    explicit FillDoc(bool forFile = false)
    {
        startSegmentModel();
        const int flags = forFile ? 0 : 2;
        doc = epKernel::Document::create(flags);
        group = epDC::DCGroup::create(doc.get(), forFile, flags);
        if (forFile) {
            // The design-capture group is not the default group, which is why reopen has to fetch
            // it by identifier and load it explicitly.
            kr::Reference<epKernel::Group> main = epKernel::Group::create(doc.get(), 0);
            doc->setDefaultGroup(main->getId());
        } else {
            view = epKernel::OccurrenceRoot::create(nullptr);
        }
    }
    ~FillDoc()
    {
        // Only the transacted form made a view. This body runs before the members are released, so
        // the active root is reset while the view still exists.
        if (!view.isNull())
            epKernel::resetActiveOccurrenceRoot(nullptr);
    }
    epKernel::Transaction* start()
    {
        return epKernel::startTransaction(view.get(), krString::intern_dynamic(krString::IString("edit", krString::UTF8Encoding)));
    }
    void end(epKernel::Transaction* t) { epKernel::endTransaction(view.get(), t); }
    bool undo() { return epKernel::undoTransaction(view.get(), nullptr); }
    bool redo() { return epKernel::redoTransaction(view.get(), nullptr); }
    kr::Reference<NurbsCurve> line(double ax, double ay, double bx, double by)
    {
        return NurbsCurve::create(segment(ax, ay, bx, by), group.get(), 6);
    }
};

// Declare it before the documents and readers that use the path: locals are destroyed in reverse
// order, so the directory goes last.
struct TempDir {
    std::string path;
    TempDir()
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array. On failure
        // path stays empty and the destructor deletes nothing.
        char name[] = "/tmp/fillsXXXXXX";
        const char* made = ::mkdtemp(name);
        path = made ? made : "";
    }
    ~TempDir()
    {
        if (!path.empty())
            epKernel::PFFileOperations::deleteDirectory(krString::IString(path.c_str(), krString::UTF8Encoding));
    }
};

inline bool saveAs(FillDoc& d, const std::string& path)
{
    // The name and both marks are set before save, so that saving does not depend on what earlier
    // edits marked.
    d.doc->setFilename(krString::IString(path.c_str(), krString::UTF8Encoding));
    d.doc->setNeedSave(true);
    d.doc->setDirtyPersistence(true, true);
    return d.doc->save(false, false);
}

// Members are released from the bottom up: the document first, then the context, then the reader
// it was built over. The group is a plain pointer, to be used only while this object lives.
struct Reopened {
    kr::Reference<epKernel::IPFReader> reader;
    std::unique_ptr<epKernel::IPFReaderContext> context;
    kr::Reference<epKernel::Document> doc;
    epDC::DCGroup* group = nullptr;
};

// The document at path with the group of the identifier loaded.
inline Reopened reopen(const std::string& path, uint64_t groupId)
{
    Reopened o;
    o.reader = epKernel::PFReaderFactory::getPFReader(krString::IString(path.c_str(), krString::UTF8Encoding));
    // Each failure leaves group null, so callers need to test that one member only.
    if (o.reader.isNull())
        return o;
    o.context = std::make_unique<epKernel::IPFReaderContext>(o.reader.get());
    o.context->setNormallyLoadingFile(true);
    o.doc = o.reader->read(true);
    if (o.doc.isNull())
        return o;
    // A missing group and one of another type both give null here; a group that is found but fails
    // to load is cleared below.
    o.group = dynamic_cast<epDC::DCGroup*>(o.doc->getGroup(epKernel::EntityKey(groupId)));
    if (o.group && !o.doc->load(o.group))
        o.group = nullptr;
    return o;
}

}  // namespace fillstest
