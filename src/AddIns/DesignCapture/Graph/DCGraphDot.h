// Graphviz descriptions of design-capture graphs, for developers: a graph
// visitor that draws groups as clusters with their operators, holders,
// frames and role edges, and a writer of one neighbourhood of entities.
#pragma once

#include <cstdint>
#include <cstdio>

#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/GraphVisitor.h"
#include "intentgraph_export.h"

namespace epKernel {
class EntityType;
}

namespace epDC {

class DCFrame;
class DCGroup;
class DCOperator;
class DCXGroupHolder;

class INTENTGRAPH_API GraphDotVisitor : public epKernel::GraphDotVisitor {
public:
    static kr::Reference<GraphDotVisitor> create(FILE* file);

    using epKernel::GraphDotVisitor::apply;
    virtual bool apply(DCFrame& frame, EVisitType type, epKernel::Entity* parent);
    virtual bool apply(DCXGroupHolder& holder, EVisitType type, epKernel::Entity* parent);
    virtual bool apply(DCOperator& op, EVisitType type, epKernel::Entity* parent);
    virtual bool apply(DCGroup& group, EVisitType type, epKernel::Entity* parent);

protected:
    explicit GraphDotVisitor(FILE* file) : epKernel::GraphDotVisitor(file), m_out(file) {}
    ~GraphDotVisitor() override = default;
    bool start() override;
    void end() override;

private:
    // The node of a leaf entity: its box, the edge from its parent, and
    // `extra` (further edges) when this is its first visit.
    bool applyLeaf(epKernel::Entity& e, EVisitType type, epKernel::Entity* parent, const char* caption,
                   const char* style, void (*extra)(GraphDotVisitor&, epKernel::Entity&, int));
    int documentIndexOf(const epKernel::Entity& e);
    void becomeRootIfStarted(const epKernel::Entity& e, int document);
    bool isRoot(const epKernel::Entity& e, int document) const;
    friend struct GraphDotVisitorAccess;

    FILE* m_out;
    bool m_dcStarted = false;
    bool m_hasRoot = false;
    uint64_t m_rootId = 0;
    int32_t m_rootDocument = 0;
};

// Writes `entities` of `group` with `layers` rings of neighbours (and, when
// asked, the simultaneous operators that produce them) to `fileName`; the
// given entities red. False when the file cannot be written.
INTENTGRAPH_API bool writeDot(const krString::CString& fileName, DCGroup* group,
                              const kr::vector<epKernel::Entity*>& entities,
                              const kr::vector<const epKernel::EntityType*>& leftOut, uint64_t layers,
                              bool addSimultaneous);

}  // namespace epDC
