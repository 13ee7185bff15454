// The application's list of open documents, kept as a document of its own.
#pragma once

#include "Kernel/DataModel/Group.h"

namespace epKernel {

// The transient document whose keys reach every open document.
class DOCFRAME_API DocumentGroup : public Document {
public:
    static kr::Reference<DocumentGroup> create();
    // The open document this group refers to under the identifier, or null.
    Document* getDocument(const DocumentId& id) const;
    using Document::getDocument;

protected:
    DocumentGroup();
    ~DocumentGroup() override;
};

}  // namespace epKernel
