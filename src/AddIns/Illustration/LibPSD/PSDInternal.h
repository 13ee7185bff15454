// The handle and the byte-order helpers shared by the reader and the writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AddIns/Illustration/LibPSD/LibPSD.h"

namespace qdrx::libPSD {

struct PSDFile {
    PSDError lastError = PSDErrorNone;
    // Words for lastError where the reader could name what is wrong.
    std::string problem;
    // The part of the file being read, for words of a failed check that
    // brought none of its own.
    const char* reading = "header";
    std::FILE* stream = nullptr;
    PSDDocumentMeta meta;
    int32_t resourcesSectionLength = 0;
    uint32_t layerAndMaskLength = 0;
    uint32_t layerInfoLength = 0;
    std::vector<std::unique_ptr<PSDLayerMeta>> layers;
    int64_t channelDataOffset = 0;
    int64_t globalMaskEnd = 0;
    std::vector<uint8_t> globalMask;
    std::vector<PSDTaggedBlock> documentBlocks;
    int64_t mergedImageOffset = 0;
    int64_t fileSize = 0;
    // Where each channel's data starts (reading), flattened in record order.
    std::vector<int64_t> channelOffsets;
    std::vector<size_t> firstChannelOfLayer;

    // Write side: running lengths and where their fields sit.
    bool forWriting = false;
    std::string finalPath;
    std::string tempPath;
    uint64_t layerAndMaskRunning = 0;
    int64_t layerAndMaskFieldPosition = 0;
    uint64_t layerInfoRunning = 0;
    int64_t layerInfoFieldPosition = 0;
    bool documentBegun = false;
    bool layerSectionClosed = false;
    bool mergedWritten = false;
    // Some channel went out RLE: a blank merged image takes the same form.
    bool channelsRle = false;

    void fail(PSDError e)
    {
        if (lastError == PSDErrorNone)
            lastError = e;
    }
    // A flattened document (no layer information) still has its merged
    // image to read: what is wrong with that is named too.
    void fail(PSDError e, const std::string& words)
    {
        if (lastError == PSDErrorNone || (lastError == PSDErrorNoLayerInfo && problem.empty())) {
            if (lastError == PSDErrorNone)
                lastError = e;
            problem = words;
        }
    }
};

inline uint16_t psdLoad16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t psdLoad32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void psdStore16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void psdStore32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Key of a blend mode value 1..22, "norm" otherwise.
uint32_t psdBlendKeyOf(int32_t mode);
// Serialised resolution record (16 bytes, big-endian).
std::vector<uint8_t> psdResolutionBytes(const PSDResolutionInfo& r);

}   // namespace qdrx::libPSD
