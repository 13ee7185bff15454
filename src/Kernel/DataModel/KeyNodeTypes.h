// The value types of the kernel's object values: key nodes and thumbnails
// are packets of their own that other data refer to; a cross-group
// reference is stored inline in the entity that holds it.
#pragma once

#include "Kernel/DataModel/ValueTypes.h"

namespace epSupport {
class Thumbnail;
}

namespace epKernel {

class EntityKeyNode;
class EntityType;

// Stored type of `EntityKeyNode`: parent reference, key, entity.
class DOCFRAME_API EntityKeyNodeType : public ValueType {
public:
    static bool registerType(AddIn* addIn);
    // Null before the kernel's types are registered.
    static EntityKeyNodeType* getType();
    // The registered "Entity" type, the type entity pointers are stored as.
    static const EntityType* getEntityType();

    int size() const override { return 104; }
    bool isGenericValue() const override { return false; }
    bool isPacketValue() const override { return true; }
    void writeData(IPFWriteInterface* writer, const void* value) const override;
    // The node is reached through its packet's reference; the target stays.
    void readData(IPFReadInterface* reader, void* valueOut) const override;

protected:
    EntityKeyNodeType(const krString::ConstantCString& name, AddIn* addIn) : ValueType(name, addIn) {}
    ~EntityKeyNodeType() override;
    void writeValue(IPFWriteInterface* writer, const EntityKeyNode* node) const;
    void readValue(IPFReadInterface* reader, bool interior) const;
};

class DOCFRAME_API InstanceKeyNodeType : public EntityKeyNodeType {
public:
    static bool registerType(AddIn* addIn);
    static InstanceKeyNodeType* getType();
    int size() const override { return 200; }
    void readData(IPFReadInterface* reader, void* valueOut) const override;

protected:
    using EntityKeyNodeType::EntityKeyNodeType;
    ~InstanceKeyNodeType() override;
};

// Stored type of `XGroupBase`, written inside its holder's data.
class DOCFRAME_API XGroupBaseType : public ValueType {
public:
    static bool registerType(AddIn* addIn);
    int size() const override { return 24; }
    bool isGenericValue() const override { return true; }
    bool isPacketValue() const override { return false; }
    void writeData(IPFWriteInterface* writer, const void* value) const override;
    // Fills the reference the target points at.
    void readData(IPFReadInterface* reader, void* value) const override;

protected:
    explicit XGroupBaseType(AddIn* addIn);
    ~XGroupBaseType() override;
};

// Stored type of `epSupport::Thumbnail`: the four sizes, then the pixels.
class DOCFRAME_API ThumbnailType : public ValueType {
public:
    static bool registerType(AddIn* addIn);
    static ThumbnailType* type();
    int size() const override { return 40; }
    bool isGenericValue() const override { return false; }
    bool isPacketValue() const override { return true; }
    void writeData(IPFWriteInterface* writer, const void* value) const override;
    // A new thumbnail, stored in the target when that is empty; sizes that
    // do not match the stored pixels are bad data.
    void readData(IPFReadInterface* reader, void* valueOut) const override;

protected:
    explicit ThumbnailType(AddIn* addIn);
    ~ThumbnailType() override;
    void writeValue(IPFWriteInterface* writer, const epSupport::Thumbnail* thumbnail) const;
    void readValue(IPFReadInterface* reader, void** valueOut) const;
};

}  // namespace epKernel
