// The interface of every container of entities.
#pragma once

#include "Base/Utility/Vector.h"
#include "docframe_export.h"

namespace epKernel {

class Entity;
class TransactedObjectVisitor;

class DOCFRAME_API IOwner {
public:
    virtual ~IOwner();
    virtual int getNumEntities() const = 0;
    // Fills the list with the owned entities; their number.
    virtual int getAllEntities(kr::vector<Entity*>& entities) const = 0;
    // Hands the visitor every owned entity.
    virtual void handleEntities(TransactedObjectVisitor& visitor) = 0;
};

}  // namespace epKernel
