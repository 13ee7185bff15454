// Pen packet files ("wpi"): a plain sequence of tagged packets read into a
// pen document with the file's descriptor, physical parameters and date.
#pragma once

#include "AddIns/Illustration/Epos/EposModel.h"

#include <cstdio>

namespace Epos {

class DRAWDECK_API WpiInputFile {
public:
    WpiInputFile() = default;
    ~WpiInputFile() { close(); }
    WpiInputFile(const WpiInputFile&) = delete;
    WpiInputFile& operator=(const WpiInputFile&) = delete;

    void open(const char* path);
    void open(const char16_t* path);
    bool isOpen() const { return openFlag; }
    // True when not open or after a read hit the end.
    bool atEnd() const;
    bool good() const { return openFlag && !atEnd(); }
    // A short count leaves the rest of the buffer unwritten.
    size_t read(unsigned char* buffer, size_t n);
    void readByte(unsigned char& byte);
    // The next packet's tag: false at the end of the file, which is no cut.
    bool readTag(unsigned char& byte);
    bool seek(long offset);
    uint32_t tell() const;
    void close();
    // A packet needed bytes (its length or its body) that the file's end
    // cut off: the file was cut short.
    bool cutShort() const { return cut; }

private:
    FILE* file = nullptr;
    bool openFlag = false;
    bool cut = false;
    long size = 0;
};

class DRAWDECK_API BasePacket {
public:
    BasePacket(unsigned char tagValue, unsigned char length) : expectedLength(length), tag(tagValue) {}
    virtual ~BasePacket() = default;
    // Reads the packet after its tag byte (the descriptor reads its own tag).
    virtual bool readFromStream(WpiInputFile& file) = 0;
    // Reads the length byte; true when it decodes to the expected length.
    bool processLength(WpiInputFile& file);
    // (b & 0x3F) times 6 to the power (b >> 6).
    static int decodeLength(unsigned char b);

    Property<unsigned char> expectedLength;
    Property<unsigned char> tag;
};

class DRAWDECK_API FileDescriptor : public BasePacket {
public:
    FileDescriptor() : BasePacket(1, 6) {}
    bool readFromStream(WpiInputFile& file) override;
    unsigned char descriptor0 = 0, coordinateFormat = 0, descriptor2 = 0, descriptor3 = 0;
};

class DRAWDECK_API PhysicalParams : public BasePacket {
public:
    PhysicalParams() : BasePacket(17, 9) {}
    bool readFromStream(WpiInputFile& file) override;
    uint8_t param0 = 0;
    uint16_t param1 = 0, param2 = 0; // bytes copied as they are in the file
    uint8_t param3 = 0, param4 = 0;
};

class DRAWDECK_API FileDateTime : public BasePacket {
public:
    FileDateTime() : BasePacket(49, 9) {}
    bool readFromStream(WpiInputFile& file) override;
    uint8_t dateTime0 = 0, dateTime1 = 0, dateTime2 = 0, dateTime3 = 0, dateTime4 = 0, dateTime5 = 0,
            dateTime6 = 0;
};

class DRAWDECK_API CoordinatePoint : public BasePacket {
public:
    CoordinatePoint() : BasePacket(97, 6) {}
    bool readFromStream(WpiInputFile& file) override;
    double x = 0.0, y = 0.0;
};

class DRAWDECK_API PressureData : public BasePacket {
public:
    PressureData() : BasePacket(100, 6) {}
    bool readFromStream(WpiInputFile& file) override;
    void reset() { pressure = 0; }
    int32_t pressure = 0;
};

class DRAWDECK_API TiltData : public BasePacket {
public:
    TiltData() : BasePacket(101, 6) {}
    bool readFromStream(WpiInputFile& file) override;
    void reset() { xtilt = ytilt = 0; }
    int32_t xtilt = 0, ytilt = 0;
};

class DRAWDECK_API TimestampData : public BasePacket {
public:
    TimestampData() : BasePacket(194, 6) {}
    bool readFromStream(WpiInputFile& file) override;
    void reset() { timestamp = 0; }
    uint32_t timestamp = 0;
};

class DRAWDECK_API Status : public BasePacket {
public:
    Status() : BasePacket(241, 3) {}
    bool readFromStream(WpiInputFile& file) override;
    uint8_t statusFlags = 0;
};

class DRAWDECK_API WpiDocument : public Document {
public:
    FileDescriptor descriptor;
    PhysicalParams physicalParams;
    FileDateTime dateTime;
};

class DRAWDECK_API WpiParser {
public:
    explicit WpiParser(const char* path);
    explicit WpiParser(const char16_t* path);
    ~WpiParser();
    WpiParser(const WpiParser&) = delete;
    WpiParser& operator=(const WpiParser&) = delete;

    bool parse();
    // The document's complete flag after a parse.
    bool parseDocument();
    void stop();
    SharedRef<WpiDocument>& document() { return doc; }
    // The parse met the end of the file inside a packet. The document is
    // still complete (the missing bytes read as zero), but not what the
    // pen wrote.
    bool endedEarly() const { return file.cutShort(); }

private:
    void addPoint(const Point& p);
    void backFill(void (*apply)(Point&, const WpiParser&));

    PressureData currentPressure;
    TiltData currentTilt;
    TimestampData currentTime;
    SharedRef<WpiDocument> doc;
    WpiInputFile file;
    bool stopped = false;
    bool newLayerPending = true, newStrokePending = true, strokeBreakRun = false;
};

} // namespace Epos
