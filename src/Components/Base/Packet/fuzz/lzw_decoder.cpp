// Feeds arbitrary bytes to the reading filters: the LZW decoder alone, with
// the checksum reader on top, the checksum reader alone and the decipherer.
// The first byte picks the chain and the sizes of the reads.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Base/OS/IOStream.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/fuzz/MemoryInput.h"
#include "Base/Utility/Error.h"

using krfuzz::MemoryInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int chain = data[0] % 4;
    MemoryInput source(data + 1, size - 1);
    ioBufferedStreamInput in;
    in.openIOStream(&source);
    if (chain == 0 || chain == 1)
        in.compress(true);
    if (chain == 1 || chain == 2)
        in.checksum(true);
    if (chain == 3)
        in.encrypt(true);
    // Bit 2 of the first byte mixes in reads larger than a stream's buffer,
    // which the filters may serve straight into the caller's bytes.
    const bool large = (data[0] & 4) != 0;
    static const int kPieces[3] = {1500, 9000, 7};
    char buf[9000];
    for (int rounds = 0; rounds < 100000; ++rounds) {
        const int piece = large ? kPieces[rounds % 3] : 1500;
        if (in.readData(buf, piece) <= 0)
            break;
    }
    if (chain == 0 && in.getStatus() == ioStreamEndOfCompressed) {
        // What follows a compressed section is read as it stands.
        in.compress(false);
        in.readData(buf, sizeof buf);
    }
    in.close();
    return 0;
}
