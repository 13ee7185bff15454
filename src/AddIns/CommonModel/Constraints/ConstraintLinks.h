// Walks an entity's predecessor links, the way the declaration operators
// find the constraints an entity takes part in.
#pragma once

#include <cstdint>

#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/EntityKey.h"

namespace epCommonModel {

// The design-capture group of e; null outside one.
inline epDC::DCGroup* cmDCGroupOf(const epKernel::Entity* e)
{
    if (!e)
        return nullptr;
    epKernel::Group* g = e->getMembership();
    return epDC::DCGroup::isDCGroup(g) ? static_cast<epDC::DCGroup*>(g) : nullptr;
}

// Calls f(role, entity) for each predecessor link of e, in the group's order.
template <class F>
void cmForEachPredecessor(const epKernel::Entity* e, F&& f)
{
    epDC::DCGroup* group = cmDCGroupOf(e);
    if (!group)
        return;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getPredecessorIterators(e, begin, end);
    for (const epDC::DCEdge* edge = begin; edge != end; ++edge)
        f(edge->first, group->getEntity(epKernel::EntityKey(edge->second)));
}

// The operators of class Op among e's predecessor links, each once, in order;
// only links under `role` when a role name is given.
template <class Op>
void cmPredecessorOps(const epKernel::Entity* e, const krString::ConstantCString* role, kr::vector<Op*>& out)
{
    out.clear();
    cmForEachPredecessor(e, [&](const epDC::Role& r, epKernel::Entity* pred) {
        if (role && !(r.getName() == *role))
            return;
        Op* op = dynamic_cast<Op*>(pred);
        if (!op)
            return;
        for (Op* seen : out)
            if (seen == op)
                return;
        out.append(op);
    });
}

// The label of an operator in the graph dump: "<name>\n(0x<address>)", the
// backslash and n written as two characters.
inline void cmDotLabel(krString::CString& label, const char* name, const void* self)
{
    label.format("%s\\n(0x%x)", name, static_cast<unsigned>(reinterpret_cast<uintptr_t>(self)));
}

// The stored-type steps every declaration operator shares: registration
// with a creator and one schema, its type, its factory, and an evaluation
// that only checks it sits in a design-capture group.
#define CM_DEFINE_DECLARATION(C, Parent)                                                         \
    bool C::registerType(epKernel::AddIn* addIn)                                                 \
    {                                                                                            \
        if (!cmRegisterType<C, true>(addIn, CMType::C))                                          \
            return false;                                                                        \
        cmSchema<C>(1, 2, true);                                                                 \
        return true;                                                                             \
    }                                                                                            \
    CM_DEFINE_TYPE(C, Parent::type())                                                            \
    CM_DEFINE_CREATE_ENTITY(C)                                                                   \
    kr::Reference<C> C::create(epKernel::Group* group, int flags) { return cmCreate<C>(group, flags); } \
    bool C::evaluate(epKernel::EvaluationContext*) { return epDC::DCGroup::isDCGroup(getMembership()); }

}  // namespace epCommonModel
