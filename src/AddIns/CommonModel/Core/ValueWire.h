// Writing and reading single values through the document's typed writer
// and reader, by the built-in value type of that name.
#pragma once

#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Type.h"
#include "Kernel/Persistence/PFInterfaces.h"

namespace epCommonModel {

template <class T>
void cmWriteValue(epKernel::IPFWriteInterface* writer, const char* typeName, const T& value)
{
    const epKernel::Type* t = epKernel::TypeRegistry::get()->getType(typeName);
    writer->writeData(&value, t, epKernel::getRealTypeId(t, -1));
}

template <class T>
void cmReadValue(epKernel::IPFReadInterface* reader, const char* typeName, T& value)
{
    const epKernel::Type* t = epKernel::TypeRegistry::get()->getType(typeName);
    reader->readData(&value, t, epKernel::getRealTypeId(t, -1));
}

}  // namespace epCommonModel
