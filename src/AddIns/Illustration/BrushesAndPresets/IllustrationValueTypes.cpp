/*
 * Reads and writes the illustration values that are kept inside entities, from brush parameters
 * and pixels to colour sequences and warp engines. Each type puts its fields in a sub-packet of
 * its own, and as the fields carry no tags, a reader must take them in exactly the order and width
 * its writer used. Both directions first get the packet context behind the interface and do
 * nothing if there is none. Once a reader has opened a sub-packet, it closes it on every path, so
 * the next value starts in the right place.
 */
#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"

#include <cmath>
#include <cstring>

#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/LineSeg.h"
#include "AddIns/Illustration/DocumentModel/StoredCounts.h"
#include "AddIns/Illustration/GraphOperators/ColorSequence.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/ImageGraph/ilData.h"
#include "RasterEngine/ImageGraph/ilTypes.h"

namespace epIllustration {

namespace {

using epKernel::PFBinReadInterface;
using epKernel::PFBinWriteInterface;

// The packet contexts behind the typed interfaces; null for any other
// interface, which these types cannot write to.
ioWriteContext* packetsOf(epKernel::IPFWriteInterface* out)
{
    auto* w = dynamic_cast<PFBinWriteInterface*>(out);
    return w ? w->getPacketContext() : nullptr;
}

ioReadContext* packetsOf(epKernel::IPFReadInterface* in)
{
    auto* r = dynamic_cast<PFBinReadInterface*>(in);
    return r ? r->getPacketContext() : nullptr;
}

// The new type goes straight into a counted reference, so one that the registry does not keep is
// freed on return.
bool registerWith(epKernel::Type* type)
{
    return epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(type));
}

// Pixel bytes as a word with byte 0 lowest, the same in either byte order.
uint32_t wordOfBytes(const unsigned char* b)
{
    // Bytes 10, 20, 30, 40 in hex give the word 40302010. Each byte is widened before its shift,
    // since shifting a promoted int by 24 could run into the sign bit.
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

}  // namespace

// ---- brush parameters --------------------------------------------------------------

BrushParamsType::BrushParamsType(epKernel::AddIn* addIn) : ValueType(names::brushParamsType(), addIn) {}

bool BrushParamsType::registerType(epKernel::AddIn* addIn) { return registerWith(new BrushParamsType(addIn)); }

const krString::ConstantCString& BrushParamsType::getBrushParamsTypeName() { return names::brushParamsType(); }

// This is the size of the object in memory. The stored length varies with the number of profile
// points and the two strings.
int BrushParamsType::size() const { return static_cast<int>(sizeof(BrushParams)); }

// Writes twelve doubles, the profile, the brush mode, the two strings, the selection type and the
// stroke flag. A field added, removed or moved here needs the same change in readData.
void BrushParamsType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    ioWriteContext* w = packetsOf(out);
    const auto* p = static_cast<const BrushParams*>(value);
    if (!w || !p)
        return;
    // Opened only after the null checks, so an early return never leaves a sub-packet open.
    out->startSubPacket();
    w->writeDouble(p->getStrength());
    w->writeDouble(p->getSharpness());
    w->writeDouble(p->radiusRange()[0]);
    w->writeDouble(p->radiusRange()[1]);
    w->writeDouble(p->opacityRange()[0]);
    w->writeDouble(p->opacityRange()[1]);
    w->writeDouble(p->getAspect());
    w->writeDouble(p->getRotation());
    // The value from getStoredSpacingBias is what readData passes to setSpacingBias, so the two
    // must stay a matching pair for the bias to survive a round trip.
    w->writeDouble(p->getStoredSpacingBias());
    w->writeDouble(p->getSpacingNoise());
    w->writeDouble(p->getRotationJitter());
    w->writeDouble(p->getWetness());
    w->writeInt(static_cast<int32_t>(p->getProfileType()));
    const kr::vector<double>& points = p->getProfilePoints();
    // The count goes ahead of the points because nothing marks their end: four points are stored
    // as the number 4 and then four doubles.
    w->writeInt(static_cast<int32_t>(points.size()));
    for (double v : points)
        w->writeDouble(v);
    w->writeInt(static_cast<int32_t>(p->getBrushMode()));
    // The static cast holds because packetsOf has already found this type by a dynamic cast;
    // otherwise w would be null.
    auto* typed = static_cast<PFBinWriteInterface*>(out);
    typed->writeIString(p->getMask());
    typed->writeIString(p->getStampTexture());
    w->writeInt(p->getSelectionType());
    w->writeBool(p->getRotateToStrokeFlag());
    out->endSubPacket();
}

void BrushParamsType::readData(epKernel::IPFReadInterface* in, void* value) const
{
    ioReadContext* r = packetsOf(in);
    auto* p = static_cast<BrushParams*>(value);
    if (!r || !p || !in->openSubPacket())
        return;
    // The twelve doubles are collected first, in writing order. Elements 2 and 3 are the radius
    // range and 4 and 5 the opacity range, which the setters take as pointers to pairs.
    double d[12];
    for (double& v : d)
        v = r->readDouble();
    p->setStrength(d[0]);
    p->setSharpness(d[1]);
    p->setRadius(d + 2);
    p->setOpacity(d + 4);
    p->setAspect(d[6]);
    p->setRotation(d[7]);
    p->setSpacingBias(d[8]);
    p->setSpacingNoise(d[9]);
    p->setRotationJitter(d[10]);
    p->setWetness(d[11]);
    p->setProfileType(static_cast<BrushProfile::BrushProfileType>(r->readInt()));
    const int32_t n = r->readInt();
    // The count comes from the document, so it is checked before it drives the loop; 8 is the
    // width of one double. If the check fails, no point is appended.
    if (r->good() && storedCountFits(r, n, 8, "Profile value"))
        for (int32_t i = 0; i < n; ++i)
            p->appendProfileValue(r->readDouble());
    p->setBrushMode(static_cast<BrushParams::EBrushMode>(r->readInt()));
    auto* typed = static_cast<PFBinReadInterface*>(in);
    krString::IString text;
    typed->readIString(text);
    p->setMask(text);
    typed->readIString(text);
    p->setStampTexture(text);
    p->setSelectionType(r->readInt());
    p->setRotateToStrokeFlag(r->readBool());
    in->closeSubPacket();
}

// ---- tiles ----------------------------------------------------------------------------

ILTileType::ILTileType(epKernel::AddIn* addIn) : ValueType(names::ilTileType(), addIn) {}

bool ILTileType::registerType(epKernel::AddIn* addIn) { return registerWith(new ILTileType(addIn)); }

int ILTileType::size() const { return static_cast<int>(sizeof(ilTile)); }

void ILTileType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    ioWriteContext* w = packetsOf(out);
    const auto* t = static_cast<const ilTile*>(value);
    if (!w || !t)
        return;
    out->startSubPacket();
    // Origin first, then extents, six integers in all. The list of addresses in readData has to
    // follow the same order.
    for (int32_t v : {t->x, t->y, t->z, t->nx, t->ny, t->nz})
        w->writeInt(v);
    out->endSubPacket();
}

void ILTileType::readData(epKernel::IPFReadInterface* in, void* value) const
{
    ioReadContext* r = packetsOf(in);
    auto* t = static_cast<ilTile*>(value);
    if (!r || !t || !in->openSubPacket())
        return;
    // Looping over the addresses fills the tile in place, in the order writeData lists the fields.
    for (int32_t* v : {&t->x, &t->y, &t->z, &t->nx, &t->ny, &t->nz})
        *v = r->readInt();
    in->closeSubPacket();
}

// ---- pixels ----------------------------------------------------------------------------

ILPixelType::ILPixelType(epKernel::AddIn* addIn) : ValueType(names::ilPixelType(), addIn) {}

bool ILPixelType::registerType(epKernel::AddIn* addIn) { return registerWith(new ILPixelType(addIn)); }

int ILPixelType::size() const { return static_cast<int>(sizeof(ilPixel)); }

// Stores the channel count, then one byte for a single channel or a four-byte word for any other
// count. Byte channels 10, 20, 30 are written as 3 and the hex word 001E140A.
void ILPixelType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    ioWriteContext* w = packetsOf(out);
    const auto* px = static_cast<const ilPixel*>(value);
    if (!w || !px)
        return;
    out->startSubPacket();
    const int32_t n = px->nc();
    w->writeInt(n);
    // The first bytes of the pixel's data, zero past its end.
    unsigned char bytes[4] = {0, 0, 0, 0};
    // A pixel without data or channels keeps the zero bytes, and memcpy is not called on a null
    // pointer.
    if (px->elems() && n > 0) {
        // The size is in bytes and at most four are taken. Three byte channels copy three and
        // leave the fourth at zero.
        const int64_t have = ilDataSize(px->type(), n);
        std::memcpy(bytes, px->elems(), size_t(have < 4 ? have : 4));
    }
    // The reader chooses between byte and word by the same count, so this test must match the one
    // in readData.
    if (n == 1)
        w->writeUChar(bytes[0]);
    else
        w->writeUInt(wordOfBytes(bytes));
    out->endSubPacket();
}

void ILPixelType::readData(epKernel::IPFReadInterface* in, void* value) const
{
    ioReadContext* r = packetsOf(in);
    auto* px = static_cast<ilPixel*>(value);
    if (!r || !px || !in->openSubPacket())
        return;
    const int32_t n = r->readInt();
    // More than four channels would make set read past the end of the four-byte buffer. The error
    // is raised only while the stream is still good, so an earlier failure is not reported a
    // second time as a bad count.
    if (!r->good() || n < 0 || n > 4) {
        if (r->good())
            r->badData("Pixel of %d elements; 1 to 4 are stored.\n", static_cast<int>(n));
        // The sub-packet is closed on this early way out too, or the following value would be read
        // from inside it.
        in->closeSubPacket();
        return;
    }
    unsigned char bytes[4] = {0, 0, 0, 0};
    if (n == 1) {
        bytes[0] = r->readUChar();
    } else {
        // Undoes wordOfBytes by taking the lowest byte first. A count of 0 also comes this way,
        // because the writer puts a word after it.
        const uint32_t word = r->readUInt();
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<unsigned char>(word >> (8 * i));
    }
    // The pixel is changed only when all reads succeeded, and otherwise keeps its former value. A
    // count of 0 gives a default pixel.
    if (r->good()) {
        if (n == 0)
            *px = ilPixel();
        else
            px->set(ilTypeUChar, n, bytes);
    }
    in->closeSubPacket();
}

// ---- outline records ------------------------------------------------------------------

LineSegType::LineSegType(epKernel::AddIn* addIn) : ValueType(names::lineSegType(), addIn) {}

bool LineSegType::registerType(epKernel::AddIn* addIn) { return registerWith(new LineSegType(addIn)); }

int LineSegType::size() const { return static_cast<int>(sizeof(LineSeg)); }

// The record is three integers: x, y and the edge flags, taken back in that order by readData.
void LineSegType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    ioWriteContext* w = packetsOf(out);
    const auto* s = static_cast<const LineSeg*>(value);
    if (!w || !s)
        return;
    out->startSubPacket();
    w->writeInt(s->x);
    w->writeInt(s->y);
    w->writeInt(s->edgeFlags);
    out->endSubPacket();
}

void LineSegType::readData(epKernel::IPFReadInterface* in, void* value) const
{
    ioReadContext* r = packetsOf(in);
    auto* s = static_cast<LineSeg*>(value);
    if (!r || !s || !in->openSubPacket())
        return;
    s->x = r->readInt();
    s->y = r->readInt();
    s->edgeFlags = r->readInt();
    in->closeSubPacket();
}

// ---- paint colours --------------------------------------------------------------------

PaintColorType::PaintColorType(epKernel::AddIn* addIn) : ValueType(names::paintColorType(), addIn) {}

bool PaintColorType::registerType(epKernel::AddIn* addIn) { return registerWith(new PaintColorType(addIn)); }

int PaintColorType::size() const { return static_cast<int>(sizeof(PaintColor)); }

void PaintColorType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    ioWriteContext* w = packetsOf(out);
    const auto* c = static_cast<const PaintColor*>(value);
    if (!w || !c)
        return;
    // The colour is stored as the single word that Get packs, so the format does not depend on how
    // PaintColor is laid out in memory.
    unsigned int packed = 0;
    c->Get(packed);
    out->startSubPacket();
    w->writeUInt(packed);
    out->endSubPacket();
}

void PaintColorType::readData(epKernel::IPFReadInterface* in, void* value) const
{
    ioReadContext* r = packetsOf(in);
    auto* c = static_cast<PaintColor*>(value);
    if (!r || !c || !in->openSubPacket())
        return;
    const unsigned int packed = r->readUInt();
    // After a failed read the word is meaningless, so the colour keeps its former value.
    if (r->good())
        c->Set(packed);
    in->closeSubPacket();
}

// ---- quadrilaterals -------------------------------------------------------------------

Rect8fType::Rect8fType(epKernel::AddIn* addIn) : ValueType(names::rect8fType(), addIn) {}

bool Rect8fType::registerType(epKernel::AddIn* addIn) { return registerWith(new Rect8fType(addIn)); }

int Rect8fType::size() const { return static_cast<int>(sizeof(Rect8f)); }

void Rect8fType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    ioWriteContext* w = packetsOf(out);
    const auto* q = static_cast<const Rect8f*>(value);
    if (!w || !q)
        return;
    out->startSubPacket();
    // The leading 2 names the form that follows, eight floats for four free corners; readData
    // branches on it.
    w->writeInt(2);
    for (float v : q->v)
        w->writeFloat(v);
    out->endSubPacket();
}

// Both forms are read into a local array and copied over only when complete, so a broken packet
// never leaves a half-changed quadrilateral. A number other than 1 or 2 leaves the value alone.
void Rect8fType::readData(epKernel::IPFReadInterface* in, void* value) const
{
    ioReadContext* r = packetsOf(in);
    auto* q = static_cast<Rect8f*>(value);
    if (!r || !q || !in->openSubPacket())
        return;
    const int32_t version = r->readInt();
    if (version == 2) {
        float v[8];
        for (float& f : v)
            f = r->readFloat();
        // Here v is a true array, so sizeof covers all eight floats.
        if (r->good())
            std::memcpy(q->v, v, sizeof v);
    } else if (version == 1) {
        // Older documents kept an axis-aligned rectangle by two corners.
        float c[4];
        for (float& f : c)
            f = r->readFloat();
        if (r->good()) {
            // The two missing corners are made from the given ones, going along y first. Corners
            // (1, 2) and (5, 8) become (1, 2), (1, 8), (5, 8), (5, 2), and a different order would
            // twist or mirror the shape.
            const float x0 = c[0], y0 = c[1], x2 = c[2], y2 = c[3];
            const float v[8] = {x0, y0, x0, y2, x2, y2, x2, y0};
            std::memcpy(q->v, v, sizeof v);
        }
    }
    in->closeSubPacket();
}

// ---- colour sequences -----------------------------------------------------------------

ColorSequenceType::ColorSequenceType(epKernel::AddIn* addIn) : ValueType(names::colorSequenceType(), addIn) {}

bool ColorSequenceType::registerType(epKernel::AddIn* addIn) { return registerWith(new ColorSequenceType(addIn)); }

// Gives 0 and not the object's size; how much is stored depends on the number of keys.
int ColorSequenceType::size() const { return 0; }

void ColorSequenceType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    ioWriteContext* w = packetsOf(out);
    const auto* seq = static_cast<const ColorSequence*>(value);
    if (!w || !seq)
        return;
    out->startSubPacket();
    // This number must equal the number of keys the loop writes, because readData has nothing else
    // to tell it where they end.
    w->writeInt(seq->getColorSequenceSize());
    for (const ColorSequenceIndex& k : seq->keys()) {
        unsigned int packed = 0;
        k.color.Get(packed);
        w->writeUInt(packed);
        w->writeDouble(k.position);
    }
    out->endSubPacket();
}

void ColorSequenceType::readData(epKernel::IPFReadInterface* in, void* value) const
{
    // The keys are consumed whether or not there is a value to take them.
    ioReadContext* r = packetsOf(in);
    auto* seq = static_cast<ColorSequence*>(value);
    if (!r || !in->openSubPacket())
        return;
    // Keys are gathered in a local sequence, so a read that fails midway leaves the caller's
    // sequence as it was.
    ColorSequence read;
    bool first = true;
    const int32_t n = r->readInt();
    // The 12 is the width of one stored key, a 4-byte colour word and an 8-byte position, so five
    // keys need 60 bytes.
    if (r->good() && storedCountFits(r, n, 12, "Colour key"))
        for (int32_t i = 0; i < n && r->good(); ++i) {
            const unsigned int packed = r->readUInt();
            const double x = r->readDouble();
            // A key whose position is infinite or not a number is left out, but only after both
            // its fields were read, so the next key still starts in the right place. The first
            // flag is not cleared by it, so the next usable key becomes the first.
            if (!r->good() || !std::isfinite(x))
                continue;
            // The first key replaces the default one, so a sequence starting
            // past 0 gains no key at 0.
            if (first)
                read.restore({ColorSequenceIndex(PaintColor(packed), x)});
            else
                read.addColor(x, PaintColor(packed));
            first = false;
        }
    // A stored count of 0 on a good stream replaces the value with a default sequence.
    if (seq && r->good())
        *seq = read;
    in->closeSubPacket();
}

// ---- warp engines ---------------------------------------------------------------------

WarpEngineType::WarpEngineType(epKernel::AddIn* addIn) : ValueType(names::warpEngineType(), addIn) {}

bool WarpEngineType::registerType(epKernel::AddIn* addIn) { return registerWith(new WarpEngineType(addIn)); }

// The engine lays out its own contents; the sub-packet around them lets the reader find the end
// whatever the engine wrote.
void WarpEngineType::writeData(epKernel::IPFWriteInterface* out, const void* value) const
{
    ioWriteContext* w = packetsOf(out);
    const auto* engine = static_cast<const WarpEngine*>(value);
    if (!w || !engine)
        return;
    out->startSubPacket();
    engine->write(*w);
    out->endSubPacket();
}

void WarpEngineType::readData(epKernel::IPFReadInterface* in, void* value) const
{
    ioReadContext* r = packetsOf(in);
    auto* engine = static_cast<WarpEngine*>(value);
    if (!r || !engine || !in->openSubPacket())
        return;
    // An empty sub-packet leaves the engine as it is, since its read would otherwise ask for data
    // that is not there.
    if (r->subPacketHasData())
        engine->read(*r);
    in->closeSubPacket();
}

}  // namespace epIllustration
