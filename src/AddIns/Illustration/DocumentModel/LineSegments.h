// The stored outline of a selection: lists of boundary pixels. The page
// keeps one ("MaskLineSegments") that is refilled from the selection mask;
// the page outline holds one inner list ordered by row, then column.
#pragma once

#include "AddIns/Illustration/DocumentModel/LineSeg.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/Entity.h"
#include "drawdeck_export.h"

namespace epKernel {
class AddIn;
class IPFContext;
}  // namespace epKernel

namespace epIllustration {

using LineSegList = kr::vector<LineSeg>;
using LineSegLists = kr::vector<LineSegList>;

// The total number of records over all inner lists.
DRAWDECK_API size_t numVertices(const LineSegLists& lists);

class DRAWDECK_API LineSegments : public epKernel::Entity {
public:
    // Undo swaps a copy of the lists with the entity's.
    class DRAWDECK_API LineSegmentsTxnState : public EntityTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        LineSegmentsTxnState() = default;
        ~LineSegmentsTxnState() override;

    private:
        LineSegLists m_lists;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static LineSegments* getAsLineSegments(epKernel::Entity* entity);
    // Null when the owner refuses the type; bit 1 of the flags makes the
    // entity transactable.
    static kr::Reference<LineSegments> create(epKernel::Group* owner, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* owner, int flags);

    const LineSegLists& getLineSegsList() const { return m_lineSegsList; }
    // Equal lists record nothing and send nothing.
    void setLineSegsList(const LineSegLists& lists);
    void clearLineSegs();

    void txnDestroy() override;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    LineSegments();
    explicit LineSegments(epKernel::IPFContext& context);

protected:
    ~LineSegments() override;
    // Appends one inner list, as the reader hands them over in order.
    void _io_setLineSegsList(const LineSegList& runs);

private:
    friend class LineSegmentsTxnState;
    friend class LineSegListsMemberDesc;
    LineSegLists m_lineSegsList;
};

}  // namespace epIllustration
