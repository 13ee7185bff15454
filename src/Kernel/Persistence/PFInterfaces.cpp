#include "Kernel/Persistence/PFInterfaces.h"

#include <cstring>

namespace epKernel {

IPFReadInterface::~IPFReadInterface() = default;

namespace {

struct PFIoStateMarker {
    const void* object = nullptr;
    int32_t depth = 0;
};

PFIoStateMarker& pfIoStateMarker()
{
    static PFIoStateMarker marker;
    return marker;
}

}  // namespace

void ioState::lock(const void* object)
{
    PFIoStateMarker& m = pfIoStateMarker();
    if (m.depth++ == 0)
        m.object = object;
}

void ioState::unlock()
{
    PFIoStateMarker& m = pfIoStateMarker();
    if (m.depth > 0 && --m.depth == 0)
        m.object = nullptr;
}

bool ioState::isPersisting(const void*)
{
    return pfIoStateMarker().depth > 0;
}
IPFWriteInterface::~IPFWriteInterface() = default;

PFPacketFileKind pfPacketFileKindOf(const krString::DynamicIString& kind)
{
    const char* text = kind.isNull() ? nullptr : kind.str().asUTF8();
    if (!text)
        return PFPacketFileKind::eOther;
    if (std::strcmp(text, "DocumentRevision") == 0)
        return PFPacketFileKind::eDocumentRevision;
    if (std::strcmp(text, "DocumentSummary") == 0)
        return PFPacketFileKind::eDocumentSummary;
    if (std::strcmp(text, "GroupSummary") == 0)
        return PFPacketFileKind::eGroupSummary;
    if (std::strcmp(text, "GroupDetail") == 0)
        return PFPacketFileKind::eGroupDetail;
    return PFPacketFileKind::eOther;
}

}  // namespace epKernel
