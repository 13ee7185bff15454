// The edges of one entity in a design-capture group, copied out so that
// callers may change the graph while they walk them.
#pragma once

#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "Base/Utility/Vector.h"

namespace epIllustration {

inline kr::vector<epDC::DCEdge> graphEdges(const epDC::DCGroup* group, const epKernel::Entity* entity,
                                           bool predecessors)
{
    kr::vector<epDC::DCEdge> out;
    if (!group || !entity)
        return out;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    if (predecessors)
        group->getPredecessorIterators(entity, begin, end);
    else
        group->getSuccessorIterators(entity, begin, end);
    for (const epDC::DCEdge* e = begin; e != end; ++e)
        out.push_back(*e);
    return out;
}

}  // namespace epIllustration
