/*
 * Reads a pen file packet by packet and builds a document of layers, strokes and points from it.
 * The parser checks the descriptor first, then loops: it reads a tag byte, and the matching packet
 * class checks the length byte and decodes the body. Pressure, tilt and time packets set current
 * values that later coordinates take into their points, while status packets mark where the next
 * point must start a new stroke or layer. The input file remembers whether its end cut a packet,
 * so a caller can ask after the parse.
 */
#include "AddIns/Illustration/Epos/WpiParser.h"

#include <cmath>
#include <cstring>

namespace Epos {

namespace {

void severe(const char* cls, const char* method, const char* text)
{
    logMessage(cls, method, text, LogSevere);
}

// Returns false so that a failure in parse can log and leave in one statement. Points read by then
// stay in the document, but its complete flag is not set.
bool parseFailed(const char* text)
{
    severe("WpiParser", "parse", text);
    return false;
}

// Reads a packet body; bytes past the end of the file read as zero, with a
// warning, so a pen that stopped mid-packet still gives what it wrote.
void readBody(WpiInputFile& file, unsigned char* body, size_t n, const char* cls)
{
    // Cleared first because a short read leaves the tail of the buffer unwritten.
    std::memset(body, 0, n);
    if (file.read(body, n) < n)
        logMessage(cls, "readFromStream", "packet cut short at the end of the file", LogWarning);
}

int16_t bigEndian16(const unsigned char* p)
{
    // High byte first, and the result is signed: FF FF gives -1, not 65535.
    return int16_t(uint16_t((p[0] << 8) | p[1]));
}

} // namespace

// ---------------------------------------------------------------------------
// Input file

void WpiInputFile::open(const char* path)
{
    // A second open must not leak the earlier handle or carry over its cut mark.
    close();
    cut = false;
    file = path ? std::fopen(path, "rb") : nullptr;
    openFlag = file != nullptr;
    size = 0;
    if (openFlag && std::fseek(file, 0, SEEK_END) == 0) {
        // Kept so that seek can notice a skip past the end, which fseek itself accepts.
        size = std::ftell(file);
        std::rewind(file);
    }
}

void WpiInputFile::open(const char16_t* path)
{
    WideText narrow(path);
    open(narrow.utf8());
}

bool WpiInputFile::atEnd() const
{
    // feof turns true only once a read has hit the end, so a file whose last byte was just read
    // does not count as ended yet.
    return !openFlag || std::feof(file);
}

size_t WpiInputFile::read(unsigned char* buffer, size_t n)
{
    const size_t got = good() ? std::fread(buffer, 1, n, file) : 0;
    if (openFlag && got < n)
        cut = true;
    return got;
}

void WpiInputFile::readByte(unsigned char& byte)
{
    // On failure the byte keeps the caller's value, which is why callers set it to 0 first.
    if (atEnd() || std::fread(&byte, 1, 1, file) != 1)
        cut = cut || openFlag;
}

bool WpiInputFile::readTag(unsigned char& byte)
{
    return !atEnd() && std::fread(&byte, 1, 1, file) == 1;
}

bool WpiInputFile::seek(long offset)
{
    // A skip past the end is that of a packet the end cut off.
    if (openFlag && offset > size)
        cut = true;
    return good() && std::fseek(file, offset, SEEK_SET) == 0;
}

uint32_t WpiInputFile::tell() const
{
    if (!good())
        return 0xFFFFFFFFu;
    return uint32_t(std::ftell(file));
}

void WpiInputFile::close()
{
    if (openFlag)
        std::fclose(file);
    file = nullptr;
    openFlag = false;
}

// ---------------------------------------------------------------------------
// Packets

int BasePacket::decodeLength(unsigned char b)
{
    // 0x06 gives 6 and 0x41 gives 1 * 6 = 6 as well, so one length can have several encodings;
    // 0xC2 gives 2 * 216 = 432.
    return int(double(b & 0x3F) * std::pow(6.0, double(b >> 6)));
}

bool BasePacket::processLength(WpiInputFile& file)
{
    if (!file.good()) {
        severe("BasePacket", "processLength", "bad input stream");
        return false;
    }
    unsigned char b = 0;
    file.readByte(b);
    // Lengths count the tag and the length byte, so a packet of 6 has a body of 4. A missing byte
    // stays 0, which matches none of the expected lengths.
    return decodeLength(b) == int(expectedLength.get());
}

bool FileDescriptor::readFromStream(WpiInputFile& file)
{
    if (!file.good())
        return false;
    unsigned char t = 0;
    file.readByte(t);
    if (t != 1) {
        severe("FileDescriptor", "readFromStream", "bad packet tag: 1 expected for file descriptor");
        return false;
    }
    if (!processLength(file))
        return false;
    unsigned char body[4];
    readBody(file, body, sizeof body, "FileDescriptor");
    descriptor0 = body[0];
    coordinateFormat = body[1];
    if (coordinateFormat != 2) {
        severe("FileDescriptor", "readFromStream",
               "Invalid coordinate format - currently only cooridnates are supported");
        return false;
    }
    descriptor2 = body[2];
    descriptor3 = body[3];
    return true;
}

bool PhysicalParams::readFromStream(WpiInputFile& file)
{
    if (!processLength(file))
        return false;
    unsigned char body[7];
    readBody(file, body, sizeof body, "PhysicalParams");
    param0 = body[0];
    std::memcpy(&param1, body + 1, 2); // kept byte for byte
    std::memcpy(&param2, body + 3, 2);
    param3 = body[5];
    param4 = body[6];
    return true;
}

bool FileDateTime::readFromStream(WpiInputFile& file)
{
    if (!processLength(file))
        return false;
    unsigned char body[7];
    readBody(file, body, sizeof body, "FileDateTime");
    dateTime0 = body[0];
    dateTime1 = body[1];
    dateTime2 = body[2];
    dateTime3 = body[3];
    dateTime4 = body[4];
    dateTime5 = body[5];
    dateTime6 = body[6];
    return true;
}

bool CoordinatePoint::readFromStream(WpiInputFile& file)
{
    if (!processLength(file))
        return false;
    unsigned char body[4];
    readBody(file, body, sizeof body, "CoordinatePoint");
    // The two axes use different divisors.
    x = (bigEndian16(body) + 5.0) / 10.0;
    // Raw 0 gives 0.5 on both axes; raw -1 gives x = 0.4 and y = 0.3.
    y = (bigEndian16(body + 2) + 2.5) / 5.0;
    return true;
}

bool PressureData::readFromStream(WpiInputFile& file)
{
    if (!processLength(file))
        return false;
    unsigned char body[4];
    readBody(file, body, sizeof body, "PressureData");
    const uint16_t v = uint16_t((body[2] << 8) | body[3]);
    switch (body[0]) {
    case 1:
    case 5:
        // Drops the two low bits: 65535 becomes 16383.
        pressure = int32_t(v / 4);
        return true;
    case 6:
        // Signed here, so FF FF is -1, which parse stores as 4294967295 in the point's unsigned
        // pressure.
        pressure = int16_t(v);
        return true;
    default:
        logMessage("PressureData", "readFromStream", "invalid pressure algorithm type", LogWarning);
        return false;
    }
}

bool TiltData::readFromStream(WpiInputFile& file)
{
    if (!processLength(file))
        return false;
    unsigned char body[4];
    readBody(file, body, sizeof body, "TiltData");
    // The casts keep the sign: 0x80 is -128. The last two body bytes are read only to move past
    // them.
    xtilt = int8_t(body[0]);
    ytilt = int8_t(body[1]);
    return true;
}

bool TimestampData::readFromStream(WpiInputFile& file)
{
    // Cleared before the checks, so a kind other than 17 succeeds with time 0 instead of keeping
    // the previous time.
    timestamp = 0;
    if (!processLength(file))
        return false;
    unsigned char body[4];
    readBody(file, body, sizeof body, "TimestampData");
    if (body[0] == 17)
        timestamp = (uint32_t(body[1]) << 16) | (uint32_t(body[2]) << 8) | uint32_t(body[3]);
    return true;
}

bool Status::readFromStream(WpiInputFile& file)
{
    if (!processLength(file))
        return false;
    unsigned char body[1];
    readBody(file, body, sizeof body, "Status");
    statusFlags = body[0];
    return true;
}

// ---------------------------------------------------------------------------
// Parser

WpiParser::WpiParser(const char* path) : doc(new WpiDocument)
{
    // A failed open is not reported here; parse logs it as "invalid file".
    file.open(path);
}

WpiParser::WpiParser(const char16_t* path) : doc(new WpiDocument)
{
    file.open(path);
}

WpiParser::~WpiParser()
{
    file.close();
}

void WpiParser::stop()
{
    // Nothing clears this flag again, so a stopped parser stays stopped and a later parse returns
    // true without touching the document.
    stopped = true;
    file.close();
}

bool WpiParser::parseDocument()
{
    parse();
    // The flag and parse's own result differ for a parser stopped beforehand: parse returns true,
    // yet the document was never completed.
    return doc->complete.get();
}

// Breaks only set flags; the new layer or stroke is made here together with its first point, so
// repeated or trailing breaks leave no empty ones behind.
void WpiParser::addPoint(const Point& p)
{
    WpiDocument& d = *doc;
    if (newLayerPending || d.children.empty()) {
        Stroke stroke;
        stroke.append(p);
        Layer layer;
        layer.append(stroke);
        d.append(layer);
        newLayerPending = newStrokePending = false;
    } else if (newStrokePending || d.back().children.empty()) {
        Stroke stroke;
        stroke.append(p);
        Layer& layer = d.back();
        layer.append(stroke);
        // The layer was already in the document when it grew, so the document's bounds have to be
        // widened by hand.
        d.extendBounds(layer);
        newStrokePending = false;
    } else {
        Layer& layer = d.back();
        Stroke& stroke = layer.back();
        stroke.append(p);
        // Bounds go from the inside out: the document takes them from the layer, which must be up
        // to date first.
        layer.extendBounds(stroke);
        d.extendBounds(layer);
    }
}

// A stroke's first coordinate may come before its pressure, tilt or time, so a value read while
// the stroke has one point is written back to it. From the second point on, earlier points stay as
// they are.
void WpiParser::backFill(void (*apply)(Point&, const WpiParser&))
{
    WpiDocument& d = *doc;
    if (d.children.empty() || d.back().children.empty())
        return;
    Stroke& stroke = d.back().back();
    if (stroke.children.size() == 1)
        apply(stroke.children.front(), *this);
}

bool WpiParser::parse()
{
    if (stopped)
        return true;
    if (!file.isOpen())
        return parseFailed("invalid file");
    WpiDocument& d = *doc;
    // The descriptor consumes its own tag, so a tag 1 met inside the loop is a second descriptor.
    if (!d.descriptor.readFromStream(file))
        return parseFailed("invalid file descriptor");
    newLayerPending = newStrokePending = true;
    strokeBreakRun = false;

    while (!stopped && !file.atEnd()) {
        unsigned char tag = 0;
        // At the end of the file the tag stays 0 and reaches the default case, which leaves at
        // once because the file is no longer good; the loop then ends normally.
        file.readTag(tag);
        switch (tag) {
        case 1:
            return parseFailed("multipe file descriptors found");
        case 17:
            if (!d.physicalParams.readFromStream(file))
                return parseFailed("failed to parse file physical parameters");
            break;
        case 49:
            if (!d.dateTime.readFromStream(file))
                return parseFailed("failed to parse file date");
            break;
        case 97: {
            CoordinatePoint c;
            if (!c.readFromStream(file))
                return parseFailed("failed to parse coordinate");
            addPoint(Point(c.x, c.y, 0.0, uint32_t(currentPressure.pressure), currentTilt.xtilt,
                           currentTilt.ytilt, currentTime.timestamp));
            break;
        }
        case 100:
            if (!currentPressure.readFromStream(file))
                return parseFailed("failed to parse pressure value");
            backFill([](Point& p, const WpiParser& w) { p.pressure = uint32_t(w.currentPressure.pressure); });
            break;
        case 101:
            if (!currentTilt.readFromStream(file))
                return parseFailed("failed to parse tilt value");
            backFill([](Point& p, const WpiParser& w) {
                p.xtilt = w.currentTilt.xtilt;
                p.ytilt = w.currentTilt.ytilt;
            });
            break;
        case 194:
            if (!currentTime.readFromStream(file))
                return parseFailed("failed to parse timestamp");
            backFill([](Point& p, const WpiParser& w) { p.timestamp = w.currentTime.timestamp; });
            break;
        case 241: {
            Status s;
            if (!s.readFromStream(file))
                return parseFailed("failed to parse status change");
            // Tested first, so a status with both bits starts a layer. Pressure and tilt restart
            // at 0, but the time carries over.
            if (s.statusFlags & 0x80) {
                newLayerPending = newStrokePending = true;
                currentPressure.reset();
                currentTilt.reset();
            } else if (s.statusFlags & 0x01) {
                // Only the first status of a run breaks the stroke; one with neither bit ends the
                // run.
                if (!strokeBreakRun) {
                    newStrokePending = true;
                    currentPressure.reset();
                    currentTilt.reset();
                }
                strokeBreakRun = true;
            } else {
                strokeBreakRun = false;
            }
            break;
        }
        default: {
            if (!file.good())
                break;
            const uint32_t at = file.tell();
            unsigned char b = 0;
            file.readByte(b);
            const int length = BasePacket::decodeLength(b);
            // A length below 2 would seek back onto this packet and read it
            // forever: it is as invalid as a zero byte.
            if (b == 0 || length < 2) {
                severe("WpiParser", "parse", "packet length is invlaid");
                // Reading goes on right after the length byte, so the next byte is taken as a tag.
                break;
            }
            // The length includes the tag and length bytes, hence the 2. For a packet at offset 12
            // with length 6, at is 13 and the seek goes to 18, the next tag.
            file.seek(long(at) + 1 + length - 2);
            break;
        }
        }
    }
    d.complete = true;
    return true;
}

} // namespace Epos
