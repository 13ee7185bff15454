/*
 * Writes design-capture graphs as DOT text in two independent ways. The visitor streams its text
 * as entities are visited: unless start was called beforehand, the first entity opens the digraph,
 * becomes its root, and closes it when its own visit ends. A group is written in two parts, its
 * cluster header on entering and its members' edges on leaving, with a stack of open groups
 * linking the two. By contrast, writeDot first gathers and names a neighbourhood in memory and
 * then writes it to a file of its own.
 */
#include "AddIns/DesignCapture/Graph/DCGraphDot.h"

#include <cinttypes>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCFrame.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCInstanceOperator.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/DesignCapture/Graph/DCSequentialOperator.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"

namespace epDC {

using epKernel::Entity;

namespace {

// Groups whose cluster is open, innermost last; one description at a time.
std::vector<uint64_t>& graphDotClusters()
{
    // Shared by all visitors in the process, so interleaved descriptions would mix their clusters.
    static std::vector<uint64_t> stack;
    return stack;
}

// "<name<br/>inner>" or "<inner>": a DOT HTML-like label.
std::string graphDotLabel(const Entity& e, const char* caption)
{
    krString::CString typeName = e.getTypeName();
    const char* cls = typeName.asChar();
    // Some type names begin with the word "class"; the six characters of "class " are skipped, so
    // "class epDC::DCFrame" is shown as "epDC::DCFrame". The test matches at the start of the name
    // only.
    if (cls && std::string(cls).rfind("class ", 0) == 0)
        cls += 6;
    char inner[512];
    std::snprintf(inner, sizeof inner, "<font point-size=\"8\">%s<br/>%s ID=%" PRIu64 "</font>", cls ? cls : "",
                  caption, e.getId());
    std::string label = "<";
    // Entities without a name get the inner part alone, which still identifies them by type and
    // ID.
    if (e.getKey().isName()) {
        const char* name = e.getName().str().asUTF8();
        label += name ? name : "";
        label += "<br/>";
    }
    label += inner;
    label += ">";
    return label;
}

// Entity 42 of document 0 becomes "d0e42". The document index keeps equal identifiers of different
// documents apart. The longest result is 33 characters, well within the buffer.
std::string graphDotNode(int document, uint64_t id)
{
    char text[64];
    std::snprintf(text, sizeof text, "d%de%" PRIu64, document, id);
    return text;
}

}  // namespace

// Edge writers that applyLeaf calls through a function pointer, hence the common signature taking
// a plain Entity. Each casts without a check, so it must be passed only for entities of its own
// kind, and only with an output file, which applyLeaf tests beforehand.
struct GraphDotVisitorAccess {
    static void heldEdge(GraphDotVisitor& v, Entity& e, int d)
    {
        // The held entity may live in another document, so its own index is looked up instead of
        // using d.
        Entity* held = static_cast<DCXGroupHolder&>(e).get();
        if (!held)
            return;
        std::fprintf(v.m_out, "\t%s -> %s [style=dashed, color=forestgreen];\n", graphDotNode(d, e.getId()).c_str(),
                     graphDotNode(v.documentIndexOf(*held), held->getId()).c_str());
    }
    static void instanceEdge(GraphDotVisitor& v, Entity& e, int d)
    {
        std::fprintf(v.m_out, "\t%s -> %s [style=dashed, color=forestgreen];\n", graphDotNode(d, e.getId()).c_str(),
                     graphDotNode(d, static_cast<DCInstanceOperator&>(e).getInstanceId()).c_str());
    }
    static void frameEdges(GraphDotVisitor& v, Entity& e, int d)
    {
        auto& frame = static_cast<DCFrame&>(e);
        // The default frame is drawn without edges to its members.
        if (frame.isDefault())
            return;
        for (uint64_t id : frame.getIds())
            std::fprintf(v.m_out, "\t%s -> %s [style=dotted, color=blue];\n", graphDotNode(d, e.getId()).c_str(),
                         graphDotNode(d, id).c_str());
    }
};

kr::Reference<GraphDotVisitor> GraphDotVisitor::create(FILE* file)
{
    return kr::Reference<GraphDotVisitor>(new GraphDotVisitor(file));
}

// Returns true only for the call that really opens the digraph. It also forgets the old root, so
// after an explicit start no entity counts as root and the caller has to call end.
bool GraphDotVisitor::start()
{
    if (m_dcStarted)
        return false;
    if (m_out)
        std::fputs("Digraph DesignCapture {\n", m_out);
    m_dcStarted = true;
    m_hasRoot = false;
    return true;
}

void GraphDotVisitor::end()
{
    if (!m_dcStarted)
        return;
    if (m_out)
        std::fputs("} // DesignCapture end\n", m_out);
    m_dcStarted = false;
}

int GraphDotVisitor::documentIndexOf(const Entity& e)
{
    return getDocumentIndex(e.getDocument());
}

// Only the entity whose visit opened the digraph becomes root; for later ones start returns false
// and nothing changes.
void GraphDotVisitor::becomeRootIfStarted(const Entity& e, int document)
{
    if (!start())
        return;
    m_hasRoot = true;
    m_rootId = e.getId();
    m_rootDocument = document;
}

bool GraphDotVisitor::isRoot(const Entity& e, int document) const
{
    return m_hasRoot && m_rootId == e.getId() && m_rootDocument == document;
}

// Common path for operators, holders and frames. The node comes first, then the edge from the
// parent, then any extra edges. Without an output file the root handling still runs.
bool GraphDotVisitor::applyLeaf(Entity& e, EVisitType type, Entity* parent, const char* caption, const char* style,
                                void (*extra)(GraphDotVisitor&, Entity&, int))
{
    const int d = documentIndexOf(e);
    // An entity reached again is not repeated, and neither is an edge from the second parent.
    if (visited(d, static_cast<unsigned long>(e.getId())))
        return true;
    becomeRootIfStarted(e, d);
    if (type == eLeaf && m_out) {
        const std::string node = graphDotNode(d, e.getId());
        std::fprintf(m_out, "\t%s [label=%s, shape=box, style=%s];\n", node.c_str(),
                     graphDotLabel(e, caption).c_str(), style);
        if (parent)
            std::fprintf(m_out, "\t%s -> %s;\n", graphDotNode(documentIndexOf(*parent), parent->getId()).c_str(),
                         node.c_str());
        if (extra)
            extra(*this, e, d);
    }
    // A leaf that opened the digraph is also its end, which gives a complete description of a
    // single entity.
    if (isRoot(e, d))
        end();
    return true;
}

bool GraphDotVisitor::apply(DCOperator& op, EVisitType type, Entity* parent)
{
    // Only instance operators refer to an instance, and instanceEdge casts to that type, so other
    // operators get no hook.
    const bool instanceOp = DCInstanceOperator::getAsDCInstanceOperator(&op) != nullptr;
    return applyLeaf(op, type, parent, "Entity", "rounded",
                     instanceOp ? &GraphDotVisitorAccess::instanceEdge : nullptr);
}

bool GraphDotVisitor::apply(DCXGroupHolder& holder, EVisitType type, Entity* parent)
{
    return applyLeaf(holder, type, parent, "Entity", "square", &GraphDotVisitorAccess::heldEdge);
}

bool GraphDotVisitor::apply(DCFrame& frame, EVisitType type, Entity* parent)
{
    return applyLeaf(frame, type, parent, "Frame", "square", &GraphDotVisitorAccess::frameEdges);
}

// Called on entering and on leaving. The first call pushes the group; the leaving call does the
// real work, because the members' edges belong inside the cluster and its closing brace comes
// last.
bool GraphDotVisitor::apply(DCGroup& group, EVisitType type, Entity* parent)
{
    const uint64_t g = group.getId();
    const int d = documentIndexOf(group);
    std::string chain = graphDotNode(d, g);
    std::vector<uint64_t>& clusters = graphDotClusters();
    if (!visited(d, static_cast<unsigned long>(g))) {
        becomeRootIfStarted(group, d);
        if (type == eEnter && m_out)
            std::fprintf(m_out, "subgraph cluster%" PRIu64 " { label=<DCGroup>; \n", g);
        clusters.push_back(g);
    }
    // The leaving part runs only for the innermost open group, so nested clusters close in the
    // reverse order of opening.
    if (type != eLeave || clusters.empty() || clusters.back() != g || !m_out)
        return true;
    clusters.pop_back();
    kr::vector<Entity*> members;
    group.getAllMembers(members);
    int isolated = 0;
    for (Entity* e : members) {
        const DCNodeInfo* node = group.getInfo(e);
        if (!node)
            continue;
        for (const DCEdge& edge : *node->getSuccessors()) {
            // An edge whose target cannot be found in the group is dropped.
            Entity* t = node->getGroup() ? node->getGroup()->getEntity(epKernel::EntityKey(edge.second)) : nullptr;
            if (!t)
                continue;
            const int td = documentIndexOf(*t);
            // The role text sits on a node of its own in the middle of the edge, named by joining
            // both ends, such as "d0e3d0e7". Two names of at most 33 characters each fit the
            // buffer.
            char labelNode[96];
            std::snprintf(labelNode, sizeof labelNode, "d%de%" PRIu64 "d%de%" PRIu64, d, e->getId(), td, t->getId());
            std::fprintf(m_out, " %s -> %s [arrowhead = none] ;\n", graphDotNode(d, e->getId()).c_str(), labelNode);
            std::fprintf(m_out, " %s -> %s [arrowhead = odot] ;\n", labelNode, graphDotNode(d, t->getId()).c_str());
            const Role& role = edge.first;
            const DCNodeInfo* tn = group.getInfo(t);
            // The index is shown when it is not zero, or when the same role occurs more than once
            // among the target's predecessors or this node's successors. A lone edge with index 0
            // is labelled by its role alone, while a pair with indices 0 and 1 shows "[0]" and
            // "[1]".
            bool indexed = role.getIndex() != 0;
            int uses = 0;
            if (tn)
                for (const DCEdge& p : *tn->getPredecessors())
                    uses += p.first.getName().asChar() == role.getName().asChar() ? 1 : 0;
            indexed = indexed || uses > 1;
            uses = 0;
            for (const DCEdge& s : *node->getSuccessors())
                uses += s.first.getName().asChar() == role.getName().asChar() ? 1 : 0;
            indexed = indexed || uses > 1;
            const char* roleName = role.getName().asChar();
            if (indexed)
                std::fprintf(m_out, " %s [label=<%s[%d]>, shape=plaintext, fontname=Helvetica, fontsize=10, height=0] ;\n",
                             labelNode, roleName, static_cast<int>(role.getIndex()));
            else
                std::fprintf(m_out, " %s [label=<%s>, shape=plaintext, fontname=Helvetica, fontsize=10, height=0] ;\n",
                             labelNode, roleName);
        }
        // Members without edges would float freely in the layout. They are strung behind the
        // group's node, as in "d0e1 -> d0e5 -> d0e9", and the invisible edges only influence
        // placement.
        if (node->getSuccessors()->empty() && node->getPredecessors()->empty() && !e->isInstance()) {
            chain += " -> " + graphDotNode(d, e->getId());
            ++isolated;
        }
    }
    // Without isolated members the chain is just the group's node, and there is no edge to write.
    if (isolated > 0)
        std::fprintf(m_out, "%s [style=\"invis\"] ;\n", chain.c_str());
    std::fprintf(m_out, "\t%s [label=%s, shape=house];\n", graphDotNode(d, g).c_str(),
                 graphDotLabel(group, "DCGroup").c_str());
    std::fprintf(m_out, "} //end cluster%" PRIu64 "\n", g);
    if (isRoot(group, d))
        end();
    return true;
}

// ---- neighbourhoods ---------------------------------------------------------------------

namespace {

// Keeps names in order of discovery for output, with a map from entity to position for quick
// lookup.
struct GraphDotNames {
    std::vector<std::pair<Entity*, std::string>> order;
    std::unordered_map<Entity*, size_t> index;
    bool has(Entity* e) const { return index.count(e) != 0; }
    // The first name stays.
    void name(Entity* e, int n) { adopt(e, "node" + std::to_string(n)); }
    void adopt(Entity* e, const std::string& text)
    {
        if (has(e))
            return;
        // The position is taken before the push, so it is the slot the new pair will occupy.
        index[e] = order.size();
        order.push_back({e, text});
    }
    // The pointer leads into the vector and may be lost at the next adopt; use it only once naming
    // is finished or before adding more.
    const std::string* find(Entity* e) const
    {
        auto it = index.find(e);
        return it == index.end() ? nullptr : &order[it->second].second;
    }
};

// Holds the state of one writeDot call. The list of left-out types is a reference and has to
// outlive the writer.
struct GraphDotWriter {
    DCGroup* group;
    const kr::vector<const epKernel::EntityType*>& leftOut;
    GraphDotNames names;
    int counter = 0;

    bool isLeftOut(Entity* e) const
    {
        for (const epKernel::EntityType* t : leftOut)
            if (t && e->getType().isA(*t))
                return true;
        return false;
    }
    static bool isOperator(Entity* e)
    {
        const epKernel::EntityType* opType = DCOperator::type();
        return opType && e->getType().isA(*opType);
    }
    void add(Entity* e)
    {
        if (!e || isLeftOut(e) || names.has(e))
            return;
        // Named before it is expanded: the name makes a later add return at once, which ends the
        // recursion on cycles.
        names.name(e, counter++);
        expand(e);
    }
    // Spreads through simultaneous operators in both directions. A non-operator pulls in the
    // simultaneous operators that precede it, and such an operator pulls in all its successors.
    // Starting from A, where operator S yields A and B, the call adds S and then B, and goes on
    // from B.
    void expand(Entity* e)
    {
        const DCNodeInfo* node = group->getInfo(e);
        if (!node)
            return;
        if (!isOperator(e)) {
            for (const DCEdge& p : *node->getPredecessors()) {
                Entity* pred = group->getEntity(epKernel::EntityKey(p.second));
                DCOperator* op = pred ? DCOperator::getAsDCOperator(pred) : nullptr;
                if (op && op->isSimultaneous())
                    add(pred);
            }
            return;
        }
        DCOperator* op = DCOperator::getAsDCOperator(e);
        if (!op || !op->isSimultaneous())
            return;
        for (const DCEdge& s : *node->getSuccessors())
            add(group->getEntity(epKernel::EntityKey(s.second)));
    }
};

}  // namespace

// Entities passed in are shown even if their type is in leftOut; the filter applies to those found
// by expansion or through layers. With layers at 0 no further neighbours are collected.
bool writeDot(const krString::CString& fileName, DCGroup* group, const kr::vector<Entity*>& entities,
              const kr::vector<const epKernel::EntityType*>& leftOut, uint64_t layers, bool addSimultaneous)
{
    if (!group)
        return false;
    GraphDotWriter w{group, leftOut, {}, 0};
    std::vector<Entity*> highlighted(entities.begin(), entities.end());
    for (Entity* e : entities) {
        if (!e)
            continue;
        // Has to be read before naming. An entity that an earlier expansion already reached was
        // expanded then.
        const bool fresh = !w.names.has(e);
        // The counter advances even when the entity has a name, so numbers can have gaps: the list
        // a, a, b gives node0 and node2.
        w.names.name(e, w.counter++);
        if (addSimultaneous && fresh)
            w.expand(e);
    }
    for (uint64_t layer = 0; layer < layers; ++layer) {
        // New neighbours wait in a separate ring, because adding to the list being walked would
        // invalidate the loop and let one layer run further than a single edge. From a in the
        // chain a, b, c, one layer adds b and a second adds c.
        GraphDotNames ring;
        for (const auto& named : w.names.order) {
            const DCNodeInfo* node = group->getInfo(named.first);
            if (!node)
                continue;
            for (const DCNodeInfo::EdgeList* list : {node->getPredecessors(), node->getSuccessors()})
                for (const DCEdge& edge : *list) {
                    Entity* other = group->getEntity(epKernel::EntityKey(edge.second));
                    if (!other || w.names.has(other) || w.isLeftOut(other))
                        continue;
                    ring.name(other, w.counter++);
                }
        }
        for (const auto& named : ring.order)
            w.names.adopt(named.first, named.second);
    }
    // Opened after collection, so a failure here returns false with nothing written; an existing
    // file of that name is replaced.
    FILE* out = std::fopen(fileName.asChar(), "w");
    if (!out)
        return false;
    std::fputs("digraph\n{\n", out);
    std::fputs("\tgraph[overlap=prism, ranksep=\"2.0\"];\n", out);
    for (const auto& named : w.names.order) {
        Entity* e = named.first;
        bool red = false;
        for (Entity* h : highlighted)
            red = red || h == e;
        // Red for the requested entities takes precedence over cyan for operators; everything else
        // is yellow.
        const char* fill = red ? "fillcolor=red, " : GraphDotWriter::isOperator(e) ? "fillcolor=cyan, "
                                                                                     : "fillcolor=yellow, ";
        krString::CString label;
        e->dotLabel(label);
        std::fprintf(out, "\t%s[shape=record, style=filled, %slabel=\"%s\"];\n", named.second.c_str(), fill,
                     label.asChar() ? label.asChar() : "");
    }
    for (const auto& named : w.names.order) {
        const DCNodeInfo* node = group->getInfo(named.first);
        if (!node)
            continue;
        // Following successors alone writes each edge from its source side, not again from its
        // target.
        for (const DCEdge& edge : *node->getSuccessors()) {
            Entity* target = group->getEntity(epKernel::EntityKey(edge.second));
            const std::string* targetName = target ? w.names.find(target) : nullptr;
            // Targets outside the collected neighbourhood are skipped; DOT would otherwise create
            // bare nodes for them.
            if (!targetName)
                continue;
            std::fprintf(out, "\t%s->%s[label=\"%s[%d]\"];\n", named.second.c_str(), targetName->c_str(),
                         edge.first.getName().asChar(), static_cast<int>(edge.first.getIndex()));
        }
    }
    std::fputs("}\n", out);
    std::fclose(out);
    return true;
}

}  // namespace epDC
