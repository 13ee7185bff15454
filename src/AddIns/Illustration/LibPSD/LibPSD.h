// Photoshop documents (version 1, 8-bit RGB): reading the front of a
// document into plain records, decoding channels on request, writing layered
// documents and compositing layers with the Photoshop blend modes.
//
// Every function takes the handle first and tolerates a null handle; errors
// are recorded in the handle, never thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drawdeck_export.h"

namespace qdrx::libPSD {

enum PSDError : int32_t {
    PSDErrorNone = 0,
    PSDErrorNoMemory = 2,
    PSDErrorOpenFileFail = 3,
    PSDErrorNotPSD = 5,
    PSDErrorColorModeNotSupport = 6,
    PSDErrorNoFile = 9,
    PSDErrorLayerIndex = 10,
    PSDErrorSignature = 11,
    PSDErrorLayerInvalid = 13,
    PSDErrorNoLayerInfo = 14,
    PSDErrorChannelIndex = 15,
    // A write or seek failed, or the document exceeds what the format holds.
    PSDErrorWriteFail = 16,
    // A length, count or size in the file contradicts what encloses it.
    PSDErrorBadData = 17,
    // The file ends before what its header and lengths describe: it is cut short.
    PSDErrorEndsEarly = 18,
};

enum PSDBlendMode : int32_t {
    PSDBlendNormal = 0,
    PSDBlendMultiply = 1,
    PSDBlendDarken = 2,
    PSDBlendDifference = 3,
    PSDBlendExclusion = 4,
    PSDBlendHardLight = 5,
    PSDBlendColorDodge = 6,
    PSDBlendLighten = 7,
    PSDBlendScreen = 8,
    PSDBlendColorBurn = 9,
    PSDBlendOverlay = 10,
    PSDBlendHue = 11,
    PSDBlendSaturation = 12,
    PSDBlendLuminosity = 13,
    PSDBlendColor = 14,
    PSDBlendDissolve = 15,
    PSDBlendSoftLight = 16,
    PSDBlendLinearDodge = 17,
    PSDBlendVividLight = 18,
    PSDBlendLinearBurn = 19,
    PSDBlendLinearLight = 20,
    PSDBlendPinLight = 21,
    PSDBlendHardMix = 22,
    PSDBlendUnknown = 23,
};

// Largest width or height a version-1 document may have.
constexpr int32_t kPSDMaxDimension = 30000;

constexpr uint32_t psdKey(const char (&k)[5])
{
    return (uint32_t(uint8_t(k[0])) << 24) | (uint32_t(uint8_t(k[1])) << 16) |
           (uint32_t(uint8_t(k[2])) << 8) | uint32_t(uint8_t(k[3]));
}

struct PSDResolutionInfo {
    uint32_t horizontalResolution = 0;   // 16.16 fixed point, pixels per inch
    uint16_t horizontalResolutionUnit = 0;
    uint16_t widthUnit = 0;
    uint32_t verticalResolution = 0;
    uint16_t verticalResolutionUnit = 0;
    uint16_t heightUnit = 0;
};

struct PSDImageResource {
    uint32_t signature = 0;
    uint16_t id = 0;
    std::string name;
    uint32_t dataLength = 0;   // rounded up to even
    std::vector<uint8_t> data;
};

struct PSDTaggedBlock {
    uint32_t signature = 0;
    uint32_t key = 0;
    uint32_t dataLength = 0;
    std::vector<uint8_t> data;
};

struct PSDBlendRange {
    uint32_t source = 0;
    uint32_t destination = 0;
};

struct PSDChannelInfo {
    int16_t id = 0;
    uint32_t dataLength = 0;   // includes the 2-byte compression field
    // Write side.
    uint16_t compression = 0;
    int64_t lengthFieldPosition = 0;
    bool written = false;
};

struct PSDRect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
};

class DRAWDECK_API PSDDocumentMeta {
public:
    std::unique_ptr<PSDResolutionInfo> resolution;
    std::vector<uint8_t> colorModeData;
    std::unique_ptr<uint16_t> layerState;

    uint32_t signature = 0;
    int16_t version = 0;
    uint8_t reserved[6] = {};
    uint16_t channels = 0;
    int32_t height = 0;
    uint32_t width = 0;
    uint16_t depth = 0;
    uint16_t colorMode = 0;

    // Resource 1057.
    uint32_t formatVersion = 0;
    uint8_t hasMergedData = 0;
    std::vector<char16_t> writerName;
    std::vector<char16_t> readerName;
    uint32_t fileVersion = 0;

    uint32_t layerCount = 0;

    std::vector<PSDImageResource> resources;
    uint32_t resourcesLength = 0;

    float getHorizontalResolution() const;
    float getVerticalResolution() const;
    uint16_t getResolutionUnit() const;

    void setHeader(uint32_t width, int32_t height, uint16_t depth, uint16_t channels);
    bool setColorModeData(const uint8_t* data, uint32_t length);
    void setHorizontalResolution(float value);
    void setVerticalResolution(float value);
    void setResolutionUnit(uint16_t unit);
    void setTargetLayer(uint16_t index);
    void updateResources();
    void copyFrom(const PSDDocumentMeta& other);
};

class DRAWDECK_API PSDLayerMeta {
public:
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    uint16_t channelCount = 0;
    std::vector<PSDChannelInfo> channels;
    uint32_t blendSignature = psdKey("8BIM");
    uint32_t blendKey = psdKey("norm");
    uint8_t clipping = 0;
    uint8_t filler = 0;
    int32_t extraDataLength = 0;

    uint32_t maskLength = 0;
    PSDRect maskRect;
    uint8_t maskDefaultColor = 0;
    uint8_t maskFlags = 0;
    uint8_t realFlags = 0;
    uint8_t realUserMaskBackground = 0;
    PSDRect realRect;

    uint32_t blendRangesLength = 0;
    uint32_t compositeGraySource = 0xFFFF;
    uint32_t compositeGrayDestination = 0xFFFF;
    std::vector<PSDBlendRange> blendRanges;

    int32_t width = 0, height = 0, pixelCount = 0;

    std::vector<PSDTaggedBlock> taggedBlocks;

    int32_t sectionType = 0;
    uint32_t sectionSignature = 0;
    uint32_t sectionBlendKey = 0;
    uint32_t layerId = 0;
    bool isProtected = false;
    std::string name;   // UTF-8
    uint8_t opacity = 255;
    // Bit 0 transparency protected, bit 1 hidden, bit 3 "bit 4 is meaningful";
    // bit 4 stays clear: the pixels are what the layer shows.
    uint8_t flags = 0x08;
    bool written = false;

    PSDBlendMode getBlendMode() const;
    bool isVisible() const { return (flags & 0x02) == 0; }

    void setName(const std::string& text);
    void setOpacity(double fraction);
    void setTransparencyProtected(bool on);
    void setVisible(bool on);
    void setBlendMode(int32_t mode);
    void setRect(int32_t top, int32_t left, int32_t bottom, int32_t right);
    void createChannels(uint16_t compression, uint16_t count);
    void copyFrom(const PSDLayerMeta& other);
};

struct PSDFile;

DRAWDECK_API PSDFile* openPSDFile(const char* path, bool forWriting);
// Closing a handle opened for writing publishes the file under its name only
// when no error was recorded; the return value says whether it did.
DRAWDECK_API bool closePSDFile(PSDFile* file);
DRAWDECK_API PSDError getLastError(const PSDFile* file);
// Words naming what is wrong with the file, where the reader knew more than
// its error code says (a layer's box, a channel's length, channel data that
// does not decode); empty when the error came without them.
DRAWDECK_API std::string lastProblem(const PSDFile* file);
// How the words name a layer ("The layer \"Ink\"", or "Layer 3" counted
// from the bottom record when it has no name) and a channel of it ("red
// channel", "mask channel", "channel 7").
DRAWDECK_API std::string layerWords(const PSDLayerMeta& layer, uint32_t index);
DRAWDECK_API std::string channelWords(int16_t id);
// "W x H pixels from (left, top) to (right, bottom), is impossible: each
// side holds 0 to 30000 pixels." for a box outside what a page holds.
DRAWDECK_API std::string impossibleBoxWords(const PSDRect& box);
DRAWDECK_API PSDDocumentMeta* getDocumentMeta(PSDFile* file);
DRAWDECK_API PSDLayerMeta* getLayerMeta(PSDFile* file, uint32_t index);
DRAWDECK_API bool readLayerChannel(PSDFile* file, uint32_t layerIndex, uint32_t channelIndex,
                                   uint8_t* destination, size_t size);
// The compression field of a layer's channel as stored (0 raw, 1
// run-length, 2 zip, 3 zip with prediction; others are not read), or -1
// when it cannot be read.
DRAWDECK_API int32_t layerChannelCompression(PSDFile* file, uint32_t layerIndex, uint32_t channelIndex);
// Whether the merged image at the end of an opened document lies partly
// past the file's end (its raw planes, or its run-length table and rows).
// Zip data counts as cut short where its bytes cannot inflate to the
// document's planes.
DRAWDECK_API bool mergedImageEndsEarly(PSDFile* file);
// The compression field of the merged image as stored, or -1 when it cannot
// be read.
DRAWDECK_API int32_t mergedImageCompression(PSDFile* file);
DRAWDECK_API bool readMergedImage(PSDFile* file, uint32_t width, uint32_t height,
                                  uint8_t* destination, size_t size);
DRAWDECK_API void mergeChannels(size_t count, const uint8_t* blue, const uint8_t* green,
                                const uint8_t* red, const uint8_t* transparency,
                                uint32_t* destination, bool premultiply);
DRAWDECK_API void mergeChannels16(size_t count, const uint16_t* blue, const uint16_t* green,
                                  const uint16_t* red, const uint16_t* transparency,
                                  uint32_t* destination, bool premultiply);

// Write side.
DRAWDECK_API bool beginDocument(PSDFile* file, const PSDDocumentMeta& meta);
DRAWDECK_API bool addLayer(PSDFile* file, uint32_t index, const PSDLayerMeta& layer);
DRAWDECK_API bool writeLayerChannel(PSDFile* file, uint32_t layerIndex, uint32_t channelIndex,
                                    const uint8_t* data);
DRAWDECK_API bool writeMergedImage(PSDFile* file, uint32_t width, uint32_t height,
                                   uint16_t compression, const uint8_t* data);
DRAWDECK_API int32_t packBits(const uint8_t* source, int32_t length, uint8_t* destination,
                              int32_t capacity);

// Blends one layer (planes of the rectangle's size, rows from the top) into a
// merged image of width x height. An empty outTransparency is created opaque.
DRAWDECK_API bool compositeLayer(const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                                 uint8_t* transparency, float opacity, const PSDRect& rect,
                                 int32_t mode, int32_t width, int32_t height, uint8_t* outRed,
                                 uint8_t* outGreen, uint8_t* outBlue,
                                 std::vector<uint8_t>& outTransparency);
DRAWDECK_API void rgbToHsl(uint8_t red, uint8_t green, uint8_t blue, double& hue,
                           double& saturation, double& lightness);
DRAWDECK_API void hslToRgb(double hue, double saturation, double lightness, uint8_t& red,
                           uint8_t& green, uint8_t& blue);

}   // namespace qdrx::libPSD
