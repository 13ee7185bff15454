// Graphviz descriptions and printed outlines of the data model.
#include <cinttypes>
#include <string>

#include "Kernel/DataModel/DocumentIdentity.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/GraphVisitor.h"
#include "Kernel/DataModel/Occurrence.h"

namespace epKernel {

namespace {

// The id is cut to 32 bits, the width of m_rootId and of the sets in m_visited, so printed names
// and the bookkeeping agree; unsigned long fits the %lu of the print calls.
unsigned long dotIdOf(const Entity& e)
{
    return static_cast<unsigned long>(static_cast<uint32_t>(e.getId()));
}

// Names go into an HTML-like label: markup characters are escaped so a
// name cannot break the description.
std::string dotEscaped(const char* text)
{
    std::string out;
    // One pass over the source, so an ampersand that was just added is not escaped again: R&D
    // becomes R&amp;D and no more. The text must not be null; dotLabel tests that before it calls.
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += *p;
        }
    }
    return out;
}

// The outer angle brackets make Graphviz read the label as HTML-like, so callers print it after
// label= without quotes. Type, kind and id go in small print; a name, when there is one, takes the
// line above them. A group named Main with id 12 shows Main, then its type, then Group ID=12.
std::string dotLabel(const Entity& e, const char* kind)
{
    const krString::CString type = e.getTypeName();
    char inner[512];
    std::snprintf(inner, sizeof inner, "<font point-size=\"8\">%s<br/>%s ID=%lu</font>", type.asChar(), kind,
                  dotIdOf(e));
    const char* name = e.getName().str().asUTF8();
    // Appended, not "<" + string: gcc 12 sees a bogus overlap in that copy.
    if (name && *name)
        return std::string("<").append(dotEscaped(name)).append("<br/>").append(inner).append(">");
    return std::string("<") + inner + ">";
}

}  // namespace

kr::Reference<GraphDotVisitor> GraphDotVisitor::create(FILE* file)
{
    return kr::Reference<GraphDotVisitor>(new GraphDotVisitor(file));
}

// True just for the call that opens the description; startWith relies on this to record the root
// once per walk. Without a file the state still changes and nothing is written.
bool GraphDotVisitor::start()
{
    if (m_started)
        return false;
    if (m_file)
        std::fputs("Digraph DataModel {\n", m_file);
    m_started = true;
    return true;
}

void GraphDotVisitor::end()
{
    if (!m_started)
        return;
    if (m_file)
        std::fputs("}\n", m_file);
    m_started = false;
    // With the visited sets empty, a later walk writes the same entities again. m_documents is
    // kept, so a document has the same number in each walk of this visitor.
    m_visited.clear();
}

// Called many times during a walk, but the first call alone takes effect: the object met first
// becomes the root that isRoot compares with.
void GraphDotVisitor::startWith(uint32_t identifier, int documentIndex)
{
    if (start()) {
        m_rootId = identifier;
        m_rootDocument = documentIndex;
    }
}

// Both parts count, since two documents may use the same id. m_started keeps the root of a
// finished walk from matching.
bool GraphDotVisitor::isRoot(uint32_t identifier, int documentIndex) const
{
    return m_started && identifier == m_rootId && documentIndex == m_rootDocument;
}

// Numbers run from 1 in the order documents are first met: the first gets 1, the next 2, and the
// first asked for again 1. Null is stored and numbered like any other pointer. Index 0 stays free
// for occurrences without an instance.
int GraphDotVisitor::getDocumentIndex(Document* document)
{
    for (size_t i = 0; i < m_documents.size(); ++i)
        if (m_documents[i] == document)
            return static_cast<int>(i) + 1;
    m_documents.push_back(document);
    return static_cast<int>(m_documents.size());
}

// Marks as well as asks. With m_visited empty, index 2 and id 7 grow it to three sets, insert 7
// and return false; the same call again returns true.
bool GraphDotVisitor::visited(int documentIndex, unsigned long identifier)
{
    if (documentIndex < 0)
        return false;
    if (m_visited.size() <= static_cast<size_t>(documentIndex))
        m_visited.resize(static_cast<size_t>(documentIndex) + 1);
    return !m_visited[documentIndex].insert(static_cast<uint32_t>(identifier)).second;
}

bool GraphDotVisitor::apply(Document& document, EVisitType type, Entity*)
{
    const unsigned long id = dotIdOf(document);
    const int index = getDocumentIndex(&document);
    startWith(static_cast<uint32_t>(id), index);
    if (type == eEnter) {
        const krString::IString uuid = document.getDocumentId().getUuidAsString();
        char kind[128];
        std::snprintf(kind, sizeof kind, "Document {%s}", uuid.asUTF8());
        if (m_file) {
            std::fprintf(m_file, "\tD%d [label=%s, shape=box3d];\n", index, dotLabel(document, kind).c_str());
            // The edge may name the group before its own line is written; Graphviz joins the two
            // by name.
            if (Group* g = document.getDefaultGroup())
                std::fprintf(m_file, "\tD%d -> d%de%lu;\n", index, index, dotIdOf(*g));
        }
    } else if (type == eLeave && isRoot(static_cast<uint32_t>(id), index)) {
        end();
    }
    return true;
}

bool GraphDotVisitor::apply(Group& group, EVisitType type, Entity*)
{
    const unsigned long id = dotIdOf(group);
    const int index = getDocumentIndex(group.getDocument());
    if (type == eEnter) {
        // A group shown by several instances is written once.
        if (visited(index, id))
            return true;
        startWith(static_cast<uint32_t>(id), index);
        if (m_file)
            std::fprintf(m_file, "\td%de%lu [label=%s, shape=house];\n", index, id, dotLabel(group, "Group").c_str());
    } else if (type == eLeave && isRoot(static_cast<uint32_t>(id), index)) {
        end();
    }
    return true;
}

bool GraphDotVisitor::apply(Instance& instance, EVisitType type, Entity*)
{
    const unsigned long id = dotIdOf(instance);
    const int index = getDocumentIndex(instance.getDocument());
    if (type == eEnter) {
        if (visited(index, id))
            return true;
        startWith(static_cast<uint32_t>(id), index);
        Group* owner = instance.getMembership();
        const unsigned long ownerId = owner ? dotIdOf(*owner) : 0;
        if (m_file) {
            // One chained statement draws both edges: instance 5 in group 3 of document 1, showing
            // group 9 of document 2, gives d1e3 -> d1e5 -> d2e9. An unbound instance gets the
            // first edge alone. Id 0 stands for a missing owner.
            Group* shown = instance.isBound() ? instance.getGroupIfBound() : nullptr;
            if (shown)
                std::fprintf(m_file, "\td%de%lu -> d%de%lu -> d%de%lu [color=\"forestgreen\" ];\n", index, ownerId,
                             index, id, getDocumentIndex(shown->getDocument()), dotIdOf(*shown));
            else
                std::fprintf(m_file, "\td%de%lu -> d%de%lu [color=\"forestgreen\" ];\n", index, ownerId, index, id);
            std::fprintf(m_file, "\td%de%lu [shape=box, color=\"forestgreen\" label=%s];\n", index, id,
                         dotLabel(instance, "Instance").c_str());
        }
    } else if (type == eLeave && isRoot(static_cast<uint32_t>(id), index)) {
        end();
    }
    return true;
}

bool GraphDotVisitor::apply(Entity& entity, EVisitType type, Entity* parent)
{
    const unsigned long id = dotIdOf(entity);
    const int index = getDocumentIndex(entity.getDocument());
    if (visited(index, id))
        return true;
    startWith(static_cast<uint32_t>(id), index);
    // Collections come through here too, with eEnter and eLeave. They write no node, but the edges
    // of their leaves name them as parent.
    if (type == eLeaf && m_file) {
        std::fprintf(m_file, "\td%de%lu [label=%s, shape=box];\n", index, id, dotLabel(entity, "Entity").c_str());
        if (parent)
            std::fprintf(m_file, "\td%de%lu -> d%de%lu;\n", getDocumentIndex(parent->getDocument()), dotIdOf(*parent),
                         index, id);
    }
    // A leaf gets a single call with no leave to follow, so when it is the root the description is
    // closed at once.
    if (isRoot(static_cast<uint32_t>(id), index))
        end();
    return true;
}

bool GraphDotVisitor::apply(Occurrence& occurrence, EVisitType type, Occurrence* parent)
{
    Instance* instance = occurrence.getInstance();
    const unsigned long id = instance ? dotIdOf(*instance) : 0;
    const int index = instance ? getDocumentIndex(instance->getDocument()) : 0;
    startWith(static_cast<uint32_t>(id), index);
    if (type == eEnter) {
        if (m_file) {
            // The address names the node, because two occurrences may share one instance and thus
            // its id.
            std::fprintf(m_file, "\to%p [label=\"Occ I=%lu\"];\n", static_cast<void*>(&occurrence), id);
            if (parent)
                std::fprintf(m_file, "\to%p -> o%p;\n", static_cast<void*>(parent), static_cast<void*>(&occurrence));
        }
    } else if (type == eLeave && !parent) {
        // The root is told by its missing parent and not by isRoot, as a deeper occurrence may
        // carry the same instance id.
        end();
    }
    return true;
}

// ---- outline --------------------------------------------------------------------------

kr::Reference<GraphPrintVisitor> GraphPrintVisitor::create()
{
    return kr::Reference<GraphPrintVisitor>(new GraphPrintVisitor());
}

bool GraphPrintVisitor::printOwner(const char* what, long identifier, EVisitType type)
{
    if (type == eEnter) {
        // A single space is padded to m_depth columns: depth 3 gives three spaces, depths 0 and 1
        // one each. The depth grows after the line is printed, so it applies to the members.
        std::printf("%*s%s%ld\n", m_depth, " ", what, identifier);
        ++m_depth;
    } else if (type == eLeave) {
        --m_depth;
    }
    return true;
}

bool GraphPrintVisitor::apply(Document& document, EVisitType type, Entity*)
{
    return printOwner("Document: Id=", static_cast<long>(document.getId()), type);
}

bool GraphPrintVisitor::apply(Group& group, EVisitType type, Entity*)
{
    return printOwner("Group: Id=", static_cast<long>(group.getId()), type);
}

bool GraphPrintVisitor::apply(Instance& instance, EVisitType type, Entity*)
{
    return printOwner("Instance: Id=", static_cast<long>(instance.getId()), type);
}

bool GraphPrintVisitor::apply(Occurrence& occurrence, EVisitType type, Occurrence*)
{
    Instance* instance = occurrence.getInstance();
    return printOwner("Occurrence of instance: ", instance ? static_cast<long>(instance->getId()) : 0, type);
}

bool GraphPrintVisitor::apply(Entity& entity, EVisitType type, Entity*)
{
    // Collections, which call with eEnter and eLeave, print no line and leave m_depth alone; their
    // members appear at the surrounding depth.
    if (type == eLeaf)
        std::printf("%*sEntity: Id=%ld\n", m_depth, " ", static_cast<long>(entity.getId()));
    return true;
}

}  // namespace epKernel
