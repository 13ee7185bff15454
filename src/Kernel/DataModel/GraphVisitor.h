// Walks over documents, groups, instances, occurrences and entities, the
// cycle check of instance binding, and the context of an evaluation.
#pragma once

#include <unordered_set>
#include <vector>

#include <cstdio>

#include "Base/Utility/ReferenceCount.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class Document;
class Entity;
class Group;
class Instance;
class IOwner;
class Occurrence;

// Base of the objects that resolve the references an evaluation makes
// outside its group; each graph library derives its own.
class DOCFRAME_API OutOfGroupResolver {
public:
    virtual ~OutOfGroupResolver() = default;
};

// The occurrence being evaluated and an opaque resolver for references
// that leave its group.
class DOCFRAME_API EvaluationContext : public epSupport::ReferenceCount {
public:
    static kr::Reference<EvaluationContext> create(Occurrence* occurrence, OutOfGroupResolver* resolver);
    // A new occurrence leaves the context without a resolver.
    EvaluationContext& operator=(Occurrence* occurrence);
    Occurrence* getOccurrence() const { return m_occurrence; }
    void setOccurrence(Occurrence* occurrence) { m_occurrence = occurrence; }
    OutOfGroupResolver* getResolver() const { return m_resolver; }
    void setResolver(OutOfGroupResolver* resolver) { m_resolver = resolver; }

protected:
    EvaluationContext(Occurrence* occurrence, OutOfGroupResolver* resolver)
        : m_occurrence(occurrence), m_resolver(resolver)
    {
    }
    ~EvaluationContext() override;

private:
    Occurrence* m_occurrence;
    OutOfGroupResolver* m_resolver;
};

class DOCFRAME_API GraphVisitor : public epSupport::ReferenceCount {
public:
    // Entering an owner (before its members), leaving it, a leaf entity.
    enum EVisitType : int32_t { eEnter = 0, eLeave = 1, eLeaf = 2 };

    // On entering an owner, true asks for its members.
    virtual bool apply(Occurrence& occurrence, EVisitType type, Occurrence* parent) = 0;
    virtual bool apply(Entity& entity, EVisitType type, Entity* parent) = 0;
    virtual bool apply(Instance& instance, EVisitType type, Entity* parent) = 0;
    virtual bool apply(Group& group, EVisitType type, Entity* parent) = 0;
    virtual bool apply(Document& document, EVisitType type, Entity* parent) = 0;
    // Visit the members of the argument.
    virtual void traverse(Occurrence& occurrence);
    virtual void traverse(Instance& instance);
    virtual void traverse(IOwner& owner);
    virtual void traverse(Group& group);
    virtual void traverse(Document& document);
    virtual void setFile(FILE*) {}

protected:
    GraphVisitor() = default;
    GraphVisitor(const GraphVisitor& other) : epSupport::ReferenceCount(other) {}
    ~GraphVisitor() override;
};

// Tells whether a walk reaches its target group or instance again.
class DOCFRAME_API GraphCycleVisitor : public GraphVisitor {
public:
    static kr::Reference<GraphCycleVisitor> create();
    GraphCycleVisitor(const GraphCycleVisitor& other);
    GraphCycleVisitor& operator=(const GraphCycleVisitor& other);

    // True when a walk from start finds no cycle.
    bool doCycleCheck(Entity* start);
    // True when a walk from `from` never enters the target.
    bool doConnectionCheck(Entity* target, Entity* from);
    bool cycleFound() const { return m_found; }

    bool apply(Occurrence&, EVisitType, Occurrence*) override { return false; }
    bool apply(Entity&, EVisitType, Entity*) override { return true; }
    bool apply(Instance& instance, EVisitType type, Entity* parent) override;
    bool apply(Group& group, EVisitType type, Entity* parent) override;
    bool apply(Document&, EVisitType, Entity*) override { return true; }

protected:
    GraphCycleVisitor() = default;
    ~GraphCycleVisitor() override;

private:
    bool applyOwner(Entity& owner, EVisitType type);
    Entity* m_target = nullptr;
    bool m_found = false;
    // Groups and instances entered in this walk: one reached again along
    // another path leads nowhere new, so the walk stays linear in the
    // graph's size (and ends on a cycle that misses the target).
    std::unordered_set<const Entity*> m_entered;
};


// Writes the data model as a Graphviz description ("Digraph DataModel").
class DOCFRAME_API GraphDotVisitor : public GraphVisitor {
public:
    static kr::Reference<GraphDotVisitor> create(FILE* file);
    GraphDotVisitor(const GraphDotVisitor& other) = default;

    virtual bool start();
    virtual void end();
    void setFile(FILE* file) override { m_file = file; }
    int getDocumentIndex(Document* document);
    bool visited(int documentIndex, unsigned long identifier);

    bool apply(Occurrence& occurrence, EVisitType type, Occurrence* parent) override;
    bool apply(Entity& entity, EVisitType type, Entity* parent) override;
    bool apply(Instance& instance, EVisitType type, Entity* parent) override;
    bool apply(Group& group, EVisitType type, Entity* parent) override;
    bool apply(Document& document, EVisitType type, Entity* parent) override;

protected:
    explicit GraphDotVisitor(FILE* file) : m_file(file) {}
    ~GraphDotVisitor() override = default;

private:
    void startWith(uint32_t identifier, int documentIndex);
    bool isRoot(uint32_t identifier, int documentIndex) const;

    std::vector<std::unordered_set<uint32_t>> m_visited;
    std::vector<Document*> m_documents;
    FILE* m_file;
    uint32_t m_rootId = 0;
    int32_t m_rootDocument = 0;
    bool m_started = false;
};

// Prints an indented outline of the data model to standard output.
class DOCFRAME_API GraphPrintVisitor : public GraphVisitor {
public:
    static kr::Reference<GraphPrintVisitor> create();

    bool apply(Occurrence& occurrence, EVisitType type, Occurrence* parent) override;
    bool apply(Entity& entity, EVisitType type, Entity* parent) override;
    bool apply(Instance& instance, EVisitType type, Entity* parent) override;
    bool apply(Group& group, EVisitType type, Entity* parent) override;
    bool apply(Document& document, EVisitType type, Entity* parent) override;

protected:
    GraphPrintVisitor() = default;
    ~GraphPrintVisitor() override = default;

private:
    bool printOwner(const char* what, long identifier, EVisitType type);
    int32_t m_depth = 0;
};

}  // namespace epKernel
