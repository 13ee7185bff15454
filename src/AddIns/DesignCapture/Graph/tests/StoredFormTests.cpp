// The stored forms of roles, graph nodes and the edges' compute flags,
// through an in-memory writer and reader that keep typed values in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFMemberKinds.h"

using namespace epDC;
using namespace dctest;

namespace {

// Turns a graph node, and then the group's m_nodes and m_edgeCompute members, into a flat list of
// typed values and reads that list back, so both the order and the kind of the values are checked
// without a file. The writer appends to its list, the test copies it to the reader, and take()
// consumes it from the front. For pfKindOwnEncoding both sides hand themselves to the value type,
// which calls them again for its parts, so nested values land in the same list. The reader
// resolves just the one group set in it, and a test compares next with the list's size to see that
// nothing was left unread.
struct StoredFormValue {
    enum Kind { eInt, eId, eBool, eText, eOpen, eClose } kind;
    int64_t number;
    std::string text;
    StoredFormValue(Kind k, int64_t n = 0, std::string t = std::string()) : kind(k), number(n), text(std::move(t)) {}
};

struct StoredFormWriter : epKernel::IPFWriteInterface {
    std::vector<StoredFormValue> values;
    void startSubPacket() override { values.push_back({StoredFormValue::eOpen}); }
    void endSubPacket() override { values.push_back({StoredFormValue::eClose}); }
    void writeInt(int32_t v) override { values.push_back({StoredFormValue::eInt, v}); }
    // The kind decides how address is read, so the caller must pass one that points to the
    // matching C++ type; type is used for pfKindOwnEncoding alone. An unknown kind fails the test
    // and appends nothing.
    void writeData(const void* address, const epKernel::Type* type, int kind) override
    {
        switch (kind) {
        case epKernel::pfKindOwnEncoding:
            static_cast<const epKernel::ValueType*>(type)->writeData(this, address);
            return;
        case epKernel::pfKindUInt64:
            // An id keeps its 64 bits through the signed field: 2^64 - 1 is held as -1, and the
            // reader's cast turns it back into 2^64 - 1.
            values.push_back({StoredFormValue::eId, static_cast<int64_t>(*static_cast<const uint64_t*>(address))});
            return;
        case epKernel::pfKindBool:
            values.push_back({StoredFormValue::eBool, *static_cast<const bool*>(address) ? 1 : 0});
            return;
        case epKernel::pfKindCString:
            values.push_back({StoredFormValue::eText, 0, static_cast<const krString::CString*>(address)->asChar()});
            return;
        default: ADD_FAILURE() << "kind " << kind;
        }
    }
    // No object is ever reported as already written. The packet calls below are empty, so what
    // goes through them leaves no trace in values.
    bool isReferenceDefined(const void*) const override { return false; }
    void startPacket(const epKernel::Entity*) override {}
    void writeEntityIdAndName(const epKernel::Entity*) override {}
    void endPacket() override {}
    epKernel::IPFWriterContext* getWriterContext() override { return nullptr; }
};

struct StoredFormReader : epKernel::IPFReadInterface {
    std::vector<StoredFormValue> values;
    // Index of the value to be taken next. It has to go back to 0 when values is replaced by a
    // list that is to be read from its start.
    size_t next = 0;
    epKernel::Entity* group = nullptr;
    // Moves on only when the kind matches. After a mismatch, or at the end of the list, next stays
    // where it is and the test is marked as failed. The pointer returned leads into values and
    // holds only until that list changes.
    const StoredFormValue* take(StoredFormValue::Kind kind)
    {
        if (next >= values.size() || values[next].kind != kind) {
            ADD_FAILURE() << "value " << next << " is not of kind " << kind;
            return nullptr;
        }
        return &values[next++];
    }
    bool openSubPacket() override { return take(StoredFormValue::eOpen) != nullptr; }
    void closeSubPacket() override { take(StoredFormValue::eClose); }
    bool readInt(int32_t& v) override
    {
        const StoredFormValue* s = take(StoredFormValue::eInt);
        // A failed read gives 0, so the caller gets a defined number along with the false result.
        v = s ? static_cast<int32_t>(s->number) : 0;
        return s != nullptr;
    }
    bool readUInt64(uint64_t& v) override
    {
        const StoredFormValue* s = take(StoredFormValue::eId);
        v = s ? static_cast<uint64_t>(s->number) : 0;
        return s != nullptr;
    }
    // Being exactly at the end still counts as good. A kind mismatch does not show here but
    // through the failed test and the results of the single reads.
    bool good() const override { return next <= values.size(); }
    void readData(void* address, const epKernel::Type* type, int kind) override
    {
        const StoredFormValue* s = nullptr;
        switch (kind) {
        case epKernel::pfKindOwnEncoding:
            static_cast<const epKernel::ValueType*>(type)->readData(this, address);
            return;
        case epKernel::pfKindUInt64:
            // Takes the value and tests it in one step; on a mismatch the target keeps what it
            // held before.
            if ((s = take(StoredFormValue::eId)))
                *static_cast<uint64_t*>(address) = static_cast<uint64_t>(s->number);
            return;
        case epKernel::pfKindBool:
            if ((s = take(StoredFormValue::eBool)))
                *static_cast<bool*>(address) = s->number != 0;
            return;
        case epKernel::pfKindCString:
            if ((s = take(StoredFormValue::eText)))
                *static_cast<krString::CString*>(address) = krString::CString(s->text.c_str());
            return;
        default: ADD_FAILURE() << "kind " << kind;
        }
    }
    bool readEntityIdAndName(uint64_t&, krString::DynamicIString&, int&) override { return false; }
    epKernel::Entity* getEntity(epKernel::Group*, uint64_t id) override
    {
        // The group passed in is ignored; an id other than that of the set group gives null, as
        // does a reader without a group.
        return group && group->getId() == id ? group : nullptr;
    }
    epKernel::IPFReaderContext* getReaderContext() override { return nullptr; }
    void setIPFContext(epKernel::IPFContext*) override {}
};

// The group's member of the given name, as its type stores it.
epKernel::MemberDescBase* storedFormMember(const char* name)
{
    // Returns the first match in schema order, so a name declared by several revisions gives the
    // earliest listed one. The schema still owns the member.
    for (const auto& schema : DCGroup::type()->getSchemas())
        for (const auto& member : schema->getMembers())
            if (std::string(member->getName().asChar()) == name)
                return member.get();
    return nullptr;
}

}  // namespace

TEST(StoredForm, ANodeReadBackKeepsFlagsIdentifiersAndOrderAndEveryEdgeComputes)
{
    DCDoc d;
    TestOp* op = d.op(true);
    TestData* a = d.data();
    TestData* b = d.data();
    // Index 1 is set before index 0, so the order of setting and the order of the indexes differ,
    // and the checks below can tell which of them the list keeps.
    op->setInput(Role("In", 1, false), a);
    op->setInput(Role("In", 0, true), b);
    op->setOutput(Role("Out", 0, true), a);
    d.node(op)->setGroupDependancy(true);
    StoredFormWriter w;
    const epKernel::Type* nodeType = epKernel::TypeRegistry::get()->getType("DCNodeInfo");
    ASSERT_NE(nodeType, nullptr);
    w.writeData(d.node(op), nodeType, epKernel::pfKindOwnEncoding);

    StoredFormReader r;
    r.values = w.values;
    r.group = d.group.get();
    // Built from null and not from op, so the identifier and flags checked below must come from
    // the values read.
    DCNodeInfo back(nullptr);
    r.readData(&back, nodeType, epKernel::pfKindOwnEncoding);
    // take() compares kinds only; this shows that reading also used up as many values as were
    // written.
    EXPECT_EQ(r.next, r.values.size());
    const DCNodeInfo& node = *d.node(op);
    EXPECT_EQ(back.isDirty(), node.isDirty());
    EXPECT_TRUE(back.isOperator());
    EXPECT_TRUE(back.isSimultaneous());
    EXPECT_TRUE(back.hasGroupDependancy());
    EXPECT_EQ(back.getGroup(), d.group.get());
    EXPECT_EQ(back.getEntityId(), op->getId());
    ASSERT_EQ(back.getPredecessors()->size(), 2);
    EXPECT_EQ((*back.getPredecessors())[0].second, a->getId());
    EXPECT_EQ((*back.getPredecessors())[0].first.getIndex(), 1);
    EXPECT_EQ((*back.getPredecessors())[1].second, b->getId());
    // The role's own record leaves the compute flag out.
    EXPECT_TRUE((*back.getPredecessors())[0].first.getCompute());
    // The map by role must be filled as well, not just the predecessor list.
    EXPECT_EQ(back.getPredMap().size(), 2);
    EXPECT_EQ(back.getSuccessors()->front().first.getName(), dcName("Out"));
}

TEST(StoredForm, TheComputeFlagsOfRevisionThreeRestoreTheEdges)
{
    DCDoc d;
    TestOp* op = d.op();
    TestData* a = d.data();
    op->setInput(Role("In", 0, false), a);
    // Both edges lead to the same data, so they differ only in role index and compute flag.
    op->setInput(Role("In", 1, true), a);
    epKernel::MemberDescBase* nodes = storedFormMember("m_nodes");
    epKernel::MemberDescBase* flags = storedFormMember("m_edgeCompute");
    ASSERT_NE(nodes, nullptr);
    ASSERT_NE(flags, nullptr);
    StoredFormWriter w;
    nodes->writeData(&w, d.group.get());
    // Marks where the values of m_nodes end and those of m_edgeCompute begin; the first read below
    // gets only the part before it.
    const size_t nodesEnd = w.values.size();
    flags->writeData(&w, d.group.get());

    // Read into another group of the same document, as a second copy.
    kr::Reference<DCGroup> other = DCGroup::create(d.doc.get(), false, 0);
    StoredFormReader r;
    r.group = d.group.get();
    // A file of revision 2: the nodes alone, every edge computing.
    r.values.assign(w.values.begin(), w.values.begin() + static_cast<std::ptrdiff_t>(nodesEnd));
    nodes->readData(&r, other.get());
    const DCNodeInfo* n = other->getInfoById(op->getId());
    ASSERT_NE(n, nullptr);
    // The nodes were written from d.group, yet they must belong to the group that reads them.
    EXPECT_EQ(n->getGroup(), other.get());
    EXPECT_TRUE((*n->getPredecessors())[0].first.getCompute());
    // Revision 3 brings the flags back, in the lists and the role map.
    r.values = w.values;
    r.next = 0;
    // Nodes come before flags, as in the written list; in the other order take() would meet the
    // wrong values.
    nodes->readData(&r, other.get());
    flags->readData(&r, other.get());
    EXPECT_EQ(r.next, r.values.size());
    // Looked up again, because the second read may have replaced the node that n pointed to.
    n = other->getInfoById(op->getId());
    EXPECT_FALSE((*n->getPredecessors())[0].first.getCompute());
    EXPECT_TRUE((*n->getPredecessors())[1].first.getCompute());
    EXPECT_FALSE(n->getPredMap().begin()->first.getCompute());
}
