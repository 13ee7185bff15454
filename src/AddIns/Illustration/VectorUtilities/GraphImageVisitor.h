// The entity graph as a Graphviz digraph, as the kernel's dump writes it,
// with the illustration's images described by their size, their pages and
// their place in the image graph, and a closing node that totals them.
// Entities other than images are left out.
#pragma once

#include <cstdint>
#include <cstdio>

#include "Base/Utility/ReferenceCount.h"
#include "Kernel/DataModel/GraphVisitor.h"
#include "drawdeck_export.h"

namespace epIllustration {

class DRAWDECK_API GraphImageVisitor : public epKernel::GraphDotVisitor {
public:
    static kr::Reference<GraphImageVisitor> create(FILE* file);

    void setFile(FILE* file) override
    {
        file_ = file;
        GraphDotVisitor::setFile(file);
    }
    bool start() override;
    void end() override;
    bool apply(epKernel::Entity& entity, EVisitType type, epKernel::Entity* parent) override;
    using epKernel::GraphDotVisitor::apply;

    // Process-wide totals over every graph written.
    struct Totals {
        int32_t images = 0;
        int64_t pages = 0;
        int64_t solidPages = 0;
    };
    static Totals totals();

protected:
    explicit GraphImageVisitor(FILE* file) : GraphDotVisitor(file), file_(file) {}
    ~GraphImageVisitor() override = default;

private:
    FILE* file_;
    bool open_ = false;
};

}  // namespace epIllustration
