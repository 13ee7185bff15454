/*
 * Bounds a count read from a file by the bytes remaining, so that a damaged count is refused
 * before it is used.
 */
#include "AddIns/Illustration/DocumentModel/StoredCounts.h"

#include "Base/Packet/PacketBuffer.h"
#include "Base/Packet/ReadContext.h"

namespace epIllustration {

int64_t storedBytesLeft(ioReadContext* packets)
{
    auto* b = dynamic_cast<ioPacketFileBinaryBuffer*>(packets->currentBuffer());
    return b ? int64_t(b->limit()) - b->readPosition() : -1;
}

bool storedCountFits(ioReadContext* packets, int64_t count, int64_t itemBytes, const char* what)
{
    const int64_t left = storedBytesLeft(packets);
    const int64_t cap = left >= 0 ? left : (int64_t(1) << 24);
    // Dividing the cap avoids the overflow that count * itemBytes could cause: with 100 bytes left
    // and 8-byte items the limit is 12, so 13 is refused.
    if (count < 0 || (itemBytes > 0 && count > cap / itemBytes)) {
        packets->badData("%s count %lld does not fit the %lld bytes left.\n", what, static_cast<long long>(count),
                         static_cast<long long>(cap));
        return false;
    }
    return true;
}

}  // namespace epIllustration
