/*
 * Saves a drawing database as DXF text and loads it back, where each group is a code line followed
 * by a value line. The filer maps typed field calls to fixed group codes, so an object's fields
 * must be read in the order they were written. A save hands out its handles first, because the
 * header near the top states the next free one, and then streams the sections through one buffer.
 * A load indexes the sections, places tables and blocks, reads entities record by record from the
 * text, and finishes with dictionaries and layouts. Handles link the passes, and a running maximum
 * keeps new ones above those already met.
 */
#include "KtDbDxf.h"
#include "KtDbImport.h"
#include "KtDbDrawing.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <strings.h>
#include <set>
#include <tuple>
#include <unistd.h>

// ---- numbers -------------------------------------------------------------

std::string ktdxfFormatDouble(double v)
{
    if (!std::isfinite(v))
        v = 0;  // DXF has no spelling for them
    char buf[64];
    // Without a precision argument to_chars gives the shortest text that parses back to the same
    // double, in any locale. That text fits well within 64 characters, so the result code is not
    // tested.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    // A whole number such as 5 prints as "5" and becomes "5.0", so it still reads as a real.
    // 100000 prints as "1e+05" and is left alone because the exponent already marks it.
    if (s.find_first_of(".eE") == std::string::npos)
        s += ".0";
    return s;
}

bool ktdxfParseDouble(const std::string& s, double& v)
{
    const char* b = s.data();
    const char* e = b + s.size();
    while (b < e && *b == ' ')
        ++b;
    if (b < e && *b == '+')
        ++b;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc())
        return false;
    while (r.ptr < e && *r.ptr == ' ')
        ++r.ptr;
    return r.ptr == e;
}

// Follows the same rules as the real parser. A number too large for long long fails through the
// error code instead of wrapping, and "12.0" fails because the point is left over. Callers narrow
// the range themselves.
bool ktdxfParseInt(const std::string& s, long long& v)
{
    const char* b = s.data();
    const char* e = b + s.size();
    while (b < e && *b == ' ')
        ++b;
    if (b < e && *b == '+')
        ++b;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc())
        return false;
    while (r.ptr < e && *r.ptr == ' ')
        ++r.ptr;
    return r.ptr == e;
}

// Handles are bare hexadecimal in either case, at most 16 digits, which is what 64 bits can hold:
// "1F" gives 31. Spaces are not skipped and a "0x" prefix fails, so callers that hold file text
// trim it first. Zero parses successfully here; handleOf is where it is turned down.
bool ktdxfParseHandle(const std::string& s, KtDbHandle& h)
{
    if (s.empty() || s.size() > 16)
        return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), h, 16);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

static std::string hexHandle(KtDbHandle h)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, h, 16);
    std::string s(buf, r.ptr);
    // to_chars writes lower-case digits, while handles go out in upper case. The cast to unsigned
    // char is needed because toupper is undefined for negative char values.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A null result means the version cannot be written, and the writer uses it as its check of the
// requested version.
const char* ktdxfVersionName(KtDb::DwgVersion v)
{
    switch (v) {
    case KtDb::kDHL_1015: return "AC1015";
    case KtDb::kDHL_1018: return "AC1018";
    case KtDb::kDHL_1021: return "AC1021";
    case KtDb::kDHL_1024: return "AC1024";
    }
    return nullptr;
}

// ---- the filer -------------------------------------------------------------

KtDbDxfFiler::KtDbDxfFiler(const KtDxfTags* in, size_t start) : m_in(in), m_pos(start)
{
    // Adds up how many bytes the hex groups from start on can deliver, two digits to a byte:
    // groups of 254 and 6 digits give 127 + 3 = 130. readBytes holds each requested size against
    // this total before it touches the caller's buffer.
    for (size_t i = start; i < in->size(); ++i)
        if ((*in)[i].first == 310)
            m_bytesLeft += (*in)[i].second.size() / 2;
}

// With an emitter set, groups go straight to it and nothing piles up here, which keeps large
// objects out of memory during a save. Without one they are collected in order for the caller to
// take afterwards.
void KtDbDxfFiler::put(int code, std::string value)
{
    if (m_emit)
        m_emit(code, value);
    else
        m_out.emplace_back(code, std::move(value));
}

// Each field type has a code of its own, here 90 for unsigned and 91 for signed. The matching read
// call demands exactly that code, which is how a mismatch between the order of writing and reading
// is noticed.
Ostd::ErrorStatus KtDbDxfFiler::writeUInt32(uint32_t v)
{
    put(90, std::to_string(static_cast<long long>(v)));
    return m_status;
}

Ostd::ErrorStatus KtDbDxfFiler::writeInt32(int32_t v)
{
    put(91, std::to_string(v));
    return m_status;
}

Ostd::ErrorStatus KtDbDxfFiler::writeBytes(const void* data, uint32_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    // A group carries at most 127 bytes, or 254 digits, so 300 bytes become groups of 127, 127 and
    // 46. The test stands at the end so that an empty block still writes one empty group, which
    // readBytes expects to consume.
    do {
        uint32_t n = size - done < 127 ? size - done : 127;
        std::string hex(n * 2, '0');
        for (uint32_t i = 0; i < n; ++i) {
            hex[2 * i] = digits[p[done + i] >> 4];
            hex[2 * i + 1] = digits[p[done + i] & 15];
        }
        put(310, std::move(hex));
        done += n;
    } while (done < size);
    return m_status;
}

Ostd::ErrorStatus KtDbDxfFiler::writeBool(bool v)
{
    put(290, v ? "1" : "0");
    return m_status;
}

// Coordinates step by ten from a base code: 10, 20, 30 for a point and 11, 21, 31 for a vector.
// readTriple relies on the same spacing.
Ostd::ErrorStatus KtDbDxfFiler::writePoint3d(const KtGePoint3d& p)
{
    put(10, ktdxfFormatDouble(p.x));
    put(20, ktdxfFormatDouble(p.y));
    put(30, ktdxfFormatDouble(p.z));
    return m_status;
}

Ostd::ErrorStatus KtDbDxfFiler::writeVector3d(const KtGeVector3d& v)
{
    put(11, ktdxfFormatDouble(v.x));
    put(21, ktdxfFormatDouble(v.y));
    put(31, ktdxfFormatDouble(v.z));
    return m_status;
}

Ostd::ErrorStatus KtDbDxfFiler::writeDouble(double v)
{
    put(40, ktdxfFormatDouble(v));
    return m_status;
}

Ostd::ErrorStatus KtDbDxfFiler::writeString(const std::string& s)
{
    // Each break is replaced one for one, so "a\r\nb" is stored with two spaces and reads back
    // that way; the line structure of the text is not recovered.
    std::string clean = s;
    for (char& c : clean)
        if (c == '\n' || c == '\r')
            c = ' ';  // a line break would end the tag
    put(1, std::move(clean));
    return m_status;
}

// Hands out the group at the cursor only if its code is the one asked for. A wrong code sets the
// error and leaves the cursor where it is, and once the status is bad nothing more is handed out.
// Running off the end returns null without an error, so the read calls test for the end
// themselves.
const KtDxfTag* KtDbDxfFiler::next(int code)
{
    if (m_status != Ostd::eOk || !m_in)
        return nullptr;
    if (m_pos >= m_in->size())
        return nullptr;
    const KtDxfTag& t = (*m_in)[m_pos];
    if (t.first != code) {
        setError(Ostd::eFilerError);
        return nullptr;
    }
    ++m_pos;
    return &t;
}

Ostd::ErrorStatus KtDbDxfFiler::readUInt32(uint32_t* v)
{
    // Reaching the end is reported but not stored in the status, so a class can probe for fields
    // that older data lacks and carry on. It counts as the end only when no group of this field
    // has been consumed.
    if (m_status == Ostd::eOk && m_in && m_pos >= m_in->size())
        return Ostd::eEndOfFile;
    long long x = 0;
    const KtDxfTag* t = next(90);
    // The value is parsed wide and then range-checked, so 4294967296 is an error instead of
    // wrapping to 0. A missing group needs no handling here because next has already set the error
    // for a wrong code.
    if (t && (!ktdxfParseInt(t->second, x) || x < 0 || x > 0xFFFFFFFFLL))
        setError(Ostd::eFilerError);
    // The caller's variable is assigned only while the status is good, so after a failed read it
    // keeps the value it had before.
    if (m_status == Ostd::eOk)
        *v = static_cast<uint32_t>(x);
    return m_status;
}

Ostd::ErrorStatus KtDbDxfFiler::readInt32(int32_t* v)
{
    if (m_status == Ostd::eOk && m_in && m_pos >= m_in->size())
        return Ostd::eEndOfFile;
    long long x = 0;
    const KtDxfTag* t = next(91);
    // Both limits are inclusive: 2147483647 is accepted and 2147483648 sets the error before the
    // narrowing cast could change its value.
    if (t && (!ktdxfParseInt(t->second, x) || x < INT32_MIN || x > INT32_MAX))
        setError(Ostd::eFilerError);
    if (m_status == Ostd::eOk)
        *v = static_cast<int32_t>(x);
    return m_status;
}

static int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Gathers consecutive 310 groups until size bytes have arrived, the reverse of writeBytes. Group
// lengths other than 127 are accepted as long as they add up exactly. For size 0 the loop still
// runs once and consumes the single empty group that was written for it.
Ostd::ErrorStatus KtDbDxfFiler::readBytes(void* data, uint32_t size)
{
    if (m_status == Ostd::eOk && m_in && m_pos >= m_in->size())
        return Ostd::eEndOfFile;
    // A size field read from the file may claim more than the data holds. Refusing it here, before
    // the first byte is stored, avoids filling part of the buffer for a block that cannot be
    // complete.
    if (size > m_bytesLeft) {
        setError(Ostd::eFilerError);
        return m_status;
    }
    auto* p = static_cast<uint8_t*>(data);
    uint32_t done = 0;
    do {
        const KtDxfTag* t = next(310);
        if (!t)
            break;
        const std::string& hex = t->second;
        // A block starts a group of its own, so one group never spans two.
        if (hex.size() % 2 != 0 || hex.size() / 2 > size - done) {
            setError(Ostd::eFilerError);
            break;
        }
        for (size_t i = 0; i < hex.size(); i += 2) {
            int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
            if (hi < 0 || lo < 0) {
                setError(Ostd::eFilerError);
                return m_status;
            }
            p[done++] = static_cast<uint8_t>(hi * 16 + lo);
        }
        // Keeping the remainder in step means a later block is measured against what is still
        // unread, not against the total counted at construction.
        m_bytesLeft -= hex.size() / 2;
        // An empty group belongs only to an empty block. Inside a larger one it would make no
        // progress, so it ends the read with an error.
        if (hex.empty() && size != 0) {
            setError(Ostd::eFilerError);
            break;
        }
    } while (done < size);
    // When the list ends in the middle of a block, next returns null without setting an error. The
    // shortfall is caught here.
    if (m_status == Ostd::eOk && done != size)
        setError(Ostd::eFilerError);
    return m_status;
}

Ostd::ErrorStatus KtDbDxfFiler::readBool(bool* v)
{
    if (m_status == Ostd::eOk && m_in && m_pos >= m_in->size())
        return Ostd::eEndOfFile;
    long long x = 0;
    const KtDxfTag* t = next(290);
    if (t && !ktdxfParseInt(t->second, x))
        setError(Ostd::eFilerError);
    if (m_status == Ostd::eOk)
        *v = x != 0;
    return m_status;
}

// Reads three groups whose codes are ten apart, so base 11 expects 11, 21 and 31 in that order. If
// the list is already at its end the result is eEndOfFile, but once the first coordinate has been
// taken, a missing one is an error.
Ostd::ErrorStatus KtDbDxfFiler::readTriple(int base, double* xyz)
{
    if (m_status == Ostd::eOk && m_in && m_pos >= m_in->size())
        return Ostd::eEndOfFile;
    for (int i = 0; i < 3; ++i) {
        const KtDxfTag* t = next(base + 10 * i);
        if (t && !ktdxfParseDouble(t->second, xyz[i]))
            setError(Ostd::eFilerError);
        if (!t && m_status == Ostd::eOk)
            setError(Ostd::eFilerError);  // a point cut short
    }
    return m_status;
}

Ostd::ErrorStatus KtDbDxfFiler::readPoint3d(KtGePoint3d* p)
{
    // The coordinates land in a local array first, so a failure at the second or third one does
    // not leave the caller's point half updated.
    double xyz[3] = {0, 0, 0};
    Ostd::ErrorStatus es = readTriple(10, xyz);
    if (es == Ostd::eOk)
        *p = KtGePoint3d(xyz[0], xyz[1], xyz[2]);
    return es;
}

Ostd::ErrorStatus KtDbDxfFiler::readVector3d(KtGeVector3d* v)
{
    double xyz[3] = {0, 0, 0};
    Ostd::ErrorStatus es = readTriple(11, xyz);
    if (es == Ostd::eOk)
        *v = KtGeVector3d(xyz[0], xyz[1], xyz[2]);
    return es;
}

Ostd::ErrorStatus KtDbDxfFiler::readDouble(double* v)
{
    if (m_status == Ostd::eOk && m_in && m_pos >= m_in->size())
        return Ostd::eEndOfFile;
    double x = 0;
    const KtDxfTag* t = next(40);
    if (t && !ktdxfParseDouble(t->second, x))
        setError(Ostd::eFilerError);
    if (m_status == Ostd::eOk)
        *v = x;
    return m_status;
}

Ostd::ErrorStatus KtDbDxfFiler::readString(std::string* s)
{
    if (m_status == Ostd::eOk && m_in && m_pos >= m_in->size())
        return Ostd::eEndOfFile;
    // The text comes back exactly as it stands in the group, with leading and trailing spaces
    // kept, since they may be part of the value.
    const KtDxfTag* t = next(1);
    if (m_status == Ostd::eOk && t)
        *s = t->second;
    return m_status;
}

// ---- writing ------------------------------------------------------------------

namespace {

// Output buffer of a save. Without a descriptor the entire text stays in s for the caller; with
// one, s is only a window that is written out and emptied as it fills. Write failures are
// remembered instead of returned, so the code that emits groups needs no check after each one.
struct Out {
    std::string& s;
    int fd = -1;
    bool failed = false;
    // The system's reason of the first write that failed.
    int error = 0;
    // Kept out of line: inlined into the writer, GCC 12 at -O3 warns of a
    // false overlap (-Wrestrict) in the append.
    [[gnu::noinline]] void tag(int code, const std::string& v)
    {
        char buf[16];
        auto r = std::to_chars(buf, buf + sizeof buf, code);
        s.append(buf, r.ptr);
        s += '\n';
        s += v;
        s += '\n';
        // The size is tested after a complete group, at 1 MiB. A single long value can push the
        // buffer beyond that before it is written.
        if (fd >= 0 && s.size() >= (1u << 20))
            flush();
    }
    // The system may accept only part of the buffer, so the loop goes on from the bytes already
    // taken. Without a descriptor the call does nothing and the text is kept.
    void flush()
    {
        size_t done = 0;
        while (fd >= 0 && done < s.size()) {
            ssize_t w = ::write(fd, s.data() + done, s.size() - done);
            if (w <= 0) {
                // Only the first failure is recorded, as later ones tend to be consequences of it.
                // A return of 0 sets no errno, so EIO stands in as the reason.
                if (!failed)
                    error = w < 0 ? errno : EIO;
                failed = true;
                break;
            }
            done += static_cast<size_t>(w);
        }
        // The buffer is emptied even after a failure. The save keeps producing text until its end,
        // and holding on to it would let memory grow for a result that is already lost.
        if (fd >= 0)
            s.clear();
    }
    void tag(int code, long long v) { tag(code, std::to_string(v)); }
    void handle(int code, KtDbHandle h) { tag(code, hexHandle(h)); }
    void tags(const KtDxfTags& t)
    {
        for (auto& [c, v] : t)
            tag(c, v);
    }
};

// Objects of such classes are written through their own field calls. A class without a DXF name is
// excluded because a record has to open with that name.
bool isCustom(const KtDbObject* o)
{
    const KtRxClass* c = o->isA();
    return c && c->m_custom && !c->m_dxfName.empty();
}

// Emits the groups shared by entities, which have to come before the class's own subclass marker:
// the reader looks for these properties only in front of that point.
void writeEntityCommon(Out& o, const KtDbDatabase& db, const KtDbEntity* e, bool paper = false)
{
    o.tag(100, "AcDbEntity");
    if (paper)
        o.tag(67, 1LL);
    // Entities refer to their layer by handle, the text by name. A handle that leads nowhere, or
    // to something that is not a layer record, falls back to "0".
    std::string layer = "0";
    if (KtDbObject* l = db.objectAt(e->layerId().handle()))
        if (l->isA() == KtDbLayerTableRecord::desc())
            layer = static_cast<KtDbLayerTableRecord*>(l)->name;
    o.tag(8, layer);
    const KtCmColor& c = e->color();
    // An entity coloured by its layer writes no colour group. A true colour is packed into 24
    // bits, so red 255, green 128 and blue 0 give 16711680 + 32768 = 16744448.
    if (c.method == KtCmColor::kByBlock)
        o.tag(62, 0LL);
    else if (c.method == KtCmColor::kByACI)
        o.tag(62, c.index);
    else if (c.method == KtCmColor::kByColor)
        o.tag(420, (static_cast<long long>(c.red) << 16) | (c.green << 8) | c.blue);
    if (!e->linetype().empty() && e->linetype() != "ByLayer")
        o.tag(6, e->linetype());
    o.tag(370, e->lineWeight());
    // Code 60 is inverted: 1 means hidden. Visible entities leave it out, and the reader sets
    // visibility from whether the value is 0.
    if (!e->visibility())
        o.tag(60, 1LL);
}

}  // namespace

// Writes the complete text into the string or, with a descriptor, to it in pieces. An unknown
// version is refused before text is touched. A filer error stops the save at once, and whatever
// has gone to the descriptor by then stays there. Handles made up for this save come from a local
// counter, so the database's own counter is left as it was and the next save numbers them anew.
Ostd::ErrorStatus KtDbDxfIO::write(const KtDbDatabase& db, std::string& text, KtDb::DwgVersion version, int fd)
{
    const char* vname = ktdxfVersionName(version);
    if (!vname)
        return Ostd::eInvalidInput;
    // The code below takes the first block without asking whether there is one, so a database that
    // has no blocks yet gets its layouts here.
    if (db.m_blocks.empty())
        ensureLayouts(const_cast<KtDbDatabase&>(db));
    text.clear();
    Out o{text, fd};
    // Objects the stand-in does not keep get handles above the database's.
    KtDbHandle next = db.m_nextHandle;
    // Foreign records are held apart from the database's objects, so their handles are checked
    // separately: with next at 40 and a foreign record at 52, numbering starts at 53.
    for (auto& raw : db.m_foreign)
        if (raw->handle >= next)
            next = raw->handle + 1;
    auto h = [&next]() { return next++; };
    const KtDbHandle tVport = h(), tLtype = h(), tLayer = h(), tStyle = h(), tView = h(), tUcs = h(),
                     tAppid = h(), tDimstyle = h(), tBlockRecord = h();
    const KtDbHandle rVport = h(), rByBlock = h(), rByLayer = h(), rContinuous = h(), rStyle = h(),
                     rAcad = h(), rDimstyle = h(), dGroup = h();
    // Block records as the drawing keeps them; the first paper-space block
    // is the active one, whose entities the ENTITIES section holds.
    std::vector<const KtDbBlockTableRecord*> blocks;
    for (const KtDbObjectId& b : db.blockTableRecords())
        blocks.push_back(static_cast<const KtDbBlockTableRecord*>(db.objectAt(b.handle())));
    // BLOCK and ENDBLK entities of each block, numbered before the header
    // gives the next free handle.
    std::vector<std::pair<KtDbHandle, KtDbHandle>> blockEnds;
    for (size_t i = 0; i < blocks.size(); ++i) {
        // The first handle is taken in a statement of its own. Two calls inside one argument list
        // could run in either order, and the BLOCK record is meant to get the lower number.
        const KtDbHandle begin = h();
        blockEnds.emplace_back(begin, h());
    }
    // Blocks for inserts, after the layout blocks.
    std::vector<const KtDbBlockTableRecord*> users;
    std::vector<std::pair<KtDbHandle, KtDbHandle>> userEnds;
    for (const KtDbObjectId& b : db.userBlocks()) {
        users.push_back(static_cast<const KtDbBlockTableRecord*>(db.objectAt(b.handle())));
        const KtDbHandle begin = h();
        userEnds.emplace_back(begin, h());
    }
    // Position decides the role from here on: the first block is model space and the second, if
    // there is one, is the active paper space. A zero brPaper means the drawing has none.
    const KtDbHandle brModel = blocks.front()->objectId().handle();
    const KtDbHandle brPaper = blocks.size() > 1 ? blocks[1]->objectId().handle() : 0;
    // A layout that is missing, erased or of another class yields null, and the places that use
    // this then leave out the link or the layout record.
    auto layoutOf = [&db](const KtDbBlockTableRecord* b) {
        const KtDbObject* l = db.objectAt(b->getLayoutId().handle());
        return l && !l->isErased() && l->isA() == KtDbLayout::desc() ? static_cast<const KtDbLayout*>(l) : nullptr;
    };
    auto blockName = [&](size_t i) -> std::string {
        // Names follow from position, not from the stored name: index 0 is "*Model_Space", 1 is
        // "*Paper_Space", 2 is "*Paper_Space0" and 3 is "*Paper_Space1".
        if (i == 0)
            return "*Model_Space";
        std::string name = "*Paper_Space";
        if (i > 1)
            name += std::to_string(i - 2);
        return name;
    };

    // Every object of a custom class, filed where it is written; a filer
    // failure fails the save.
    std::vector<const KtDbObject*> objects;
    std::map<const KtRxClass*, int> used;
    for (auto& [hd, obj] : db.m_objects) {
        if (obj->isErased() || !isCustom(obj.get()))
            continue;
        // The count covers entities and plain objects alike and goes into the class's record. Only
        // the plain objects are collected here, because entities are reached through the block
        // that owns them and would otherwise be written twice.
        ++used[obj->isA()];
        if (!obj->isKindOf(KtDbEntity::desc()))
            objects.push_back(obj.get());
    }
    auto file = [&o](const KtDbObject* c) {
        // The filer passes each group on to the output as the object produces it, so no list of
        // the object's groups is built.
        KtDbDxfFiler f;
        f.setEmitter([&o](int code, const std::string& v) { o.tag(code, v); });
        // Filed open for read, as the host does while saving.
        auto* obj = const_cast<KtDbObject*>(c);
        // Only an object that nobody holds open has its mode changed, and it gets it back before
        // the status is returned, so a failed write restores it too.
        const int mode = obj->m_openMode;
        if (obj->m_openCount == 0)
            obj->m_openMode = KtDb::kForRead;
        Ostd::ErrorStatus es = obj->dwgOutFields(&f);
        if (obj->m_openCount == 0)
            obj->m_openMode = mode;
        return es;
    };
    // Entities of a block go in drawing order: custom classes filed, the
    // runtime's own classes by their geometry, each with its extended data.
    auto writeEntity = [&](const KtDbObject* obj, KtDbHandle owner, bool paper) -> Ostd::ErrorStatus {
        const auto* e = static_cast<const KtDbEntity*>(obj);
        KtDbDxfGroups geometry;
        const bool own = !isCustom(e) && e->dxfOutGeometry(geometry);
        // A built-in class that cannot give its geometry is passed over with a good status. The
        // test comes before the first group goes out, so no record is left half written.
        if (!own && !isCustom(e))
            return Ostd::eOk;
        o.tag(0, e->isA()->m_dxfName);
        o.handle(5, e->objectId().handle());
        o.handle(330, owner);
        writeEntityCommon(o, db, e, paper);
        if (own) {
            o.tags(geometry);
        } else {
            // The class name serves as subclass marker. On loading, filerStart searches for this
            // very text to find where the filed fields begin, so the fields must follow it
            // directly.
            o.tag(100, e->isA()->m_name);
            if (Ostd::ErrorStatus es = file(e); es != Ostd::eOk)
                return es;
        }
        // Extended data follows the geometry. A point item becomes three groups ten apart, so an
        // item of code 1011 is written as 1011, 1021 and 1031. What is neither text, point nor
        // real goes out as an integer.
        for (const KtDbXDataItem& x : e->xdata()) {
            if (ktutIsTextType(x.code))
                o.tag(x.code, x.text);
            else if (x.code >= 1010 && x.code <= 1033) {
                o.tag(x.code, ktdxfFormatDouble(x.real[0]));
                o.tag(x.code + 10, ktdxfFormatDouble(x.real[1]));
                o.tag(x.code + 20, ktdxfFormatDouble(x.real[2]));
            } else if (x.code >= 1040 && x.code <= 1042)
                o.tag(x.code, ktdxfFormatDouble(x.real[0]));
            else
                o.tag(x.code, x.integer);
        }
        return Ostd::eOk;
    };
    auto blockEntities = [&db](const KtDbBlockTableRecord* b) {
        std::vector<const KtDbObject*> out;
        for (const KtDbObjectId& id : b->entities())
            out.push_back(db.objectAt(id.handle()));
        return out;
    };
    // Entities of classes unknown here go with the inactive paper block that
    // owns them, the rest in the ENTITIES section.
    auto rawOwner = [](const KtDbRawObject& raw) {
        // Code -330 exists only in memory: the reader files an entity's owner under it to tell it
        // from other 330 references. The result is 0 when the record has no such entry.
        KtDbHandle owner = 0;
        for (auto& [c, v] : raw.tags)
            if (c == -330)
                ktdxfParseHandle(v, owner);
        return owner;
    };
    std::map<KtDbHandle, std::vector<const KtDbRawObject*>> rawOfBlock;
    // Indexing the map creates an empty list for each block after the first two. The lookup below
    // can therefore succeed only for the inactive paper spaces, whose entities are written inside
    // their own BLOCK.
    for (size_t i = 2; i < blocks.size(); ++i)
        rawOfBlock[blocks[i]->objectId().handle()];
    std::vector<const KtDbRawObject*> rawModel, rawPaper;
    for (auto& raw : db.m_foreign) {
        if (auto it = rawOfBlock.find(rawOwner(*raw)); it != rawOfBlock.end()) {
            it->second.push_back(raw.get());
            continue;
        }
        // An entity flagged for paper space joins the active paper block only if there is one;
        // otherwise it is written along with model space and keeps its 67 group.
        bool paper = false;
        for (auto& [c, v] : raw->tags)
            if (c == 67 && v.find('1') != std::string::npos)
                paper = true;
        (paper && brPaper ? rawPaper : rawModel).push_back(raw.get());
    }
    std::set<KtDbHandle> foreignHandles;
    for (auto& raw : db.m_foreign)
        foreignHandles.insert(raw->handle);
    // The owner is written as a 330 group from the argument, so the in-memory -330 entry is
    // skipped while the remaining groups are repeated in the order they were read.
    auto writeRaw = [&o](const KtDbRawObject& raw, KtDbHandle owner) {
        o.tag(0, raw.type);
        o.handle(5, raw.handle);
        o.handle(330, owner);
        for (auto& [c, v] : raw.tags)
            if (c != -330)
                o.tag(c, v);
    };
    // A block's entities in the order read: foreign ones at their places
    // among the others.
    auto writeBlock = [&](const KtDbBlockTableRecord* b, const std::vector<const KtDbRawObject*>& raws,
                          KtDbHandle owner, bool paper) -> Ostd::ErrorStatus {
        size_t r = 0;
        // Each foreign record remembers how many of the block's own entities had been read before
        // it. One with before = 2 is written when i reaches 2, that is, after entities 0 and 1.
        // The index r only moves forward, which relies on the list being in reading order.
        auto rawsUpTo = [&](size_t i) {
            for (; r < raws.size() && raws[r]->before <= i; ++r) {
                const KtDbHandle ro = rawOwner(*raws[r]);
                // A record owned by another foreign record keeps that owner, since that handle is
                // written too. Any other owner is replaced by the block being written.
                writeRaw(*raws[r], foreignHandles.count(ro) ? ro : owner);
            }
        };
        const auto own = blockEntities(b);
        for (size_t i = 0; i < own.size(); ++i) {
            rawsUpTo(i);
            if (Ostd::ErrorStatus es = writeEntity(own[i], owner, paper); es != Ostd::eOk)
                return es;
        }
        // Flushes the foreign records that stood behind the block's last own entity; for a block
        // without own entities, this writes all of them.
        rawsUpTo(SIZE_MAX);
        return Ostd::eOk;
    };

    o.tag(0, "SECTION");
    o.tag(2, "HEADER");
    o.tag(9, "$ACADVER");
    o.tag(1, vname);
    o.tag(9, "$DWGCODEPAGE");
    o.tag(3, "ANSI_1252");
    o.tag(9, "$INSUNITS");
    o.tag(70, db.m_insunits);
    o.tag(9, "$MEASUREMENT");
    o.tag(70, db.m_measurement);
    o.tag(9, "$LUNITS");
    o.tag(70, db.m_lunits);
    o.tag(9, "$LWDISPLAY");
    o.tag(290, db.m_lwdisplay ? 1LL : 0LL);
    o.tag(9, "$HANDSEED");
    o.handle(5, next);  // every handle is allocated by now
    o.tag(0, "ENDSEC");

    o.tag(0, "SECTION");
    o.tag(2, "CLASSES");
    for (auto& [cls, count] : used) {
        o.tag(0, "CLASS");
        o.tag(1, cls->m_dxfName);
        o.tag(2, cls->m_name);
        o.tag(3, cls->m_appName);
        o.tag(90, cls->m_proxyFlags);
        // The instance count group is left out for AC1015 and written for the later versions.
        if (version >= KtDb::kDHL_1018)
            o.tag(91, count);
        o.tag(280, 0LL);
        o.tag(281, cls->isDerivedFrom(KtDbEntity::desc()) ? 1LL : 0LL);
    }
    o.tag(0, "ENDSEC");

    o.tag(0, "SECTION");
    o.tag(2, "TABLES");
    // Opens a symbol table with its handle and the number of records to follow. The count is
    // stated up front, so callers have to know it before writing the first record.
    auto table = [&o](const char* name, KtDbHandle th, long long count) {
        o.tag(0, "TABLE");
        o.tag(2, name);
        o.handle(5, th);
        o.tag(330, "0");
        o.tag(100, "AcDbSymbolTable");
        o.tag(70, count);
    };
    auto record = [&o](const char* type, KtDbHandle rh, KtDbHandle th, const char* sub, const std::string& name) {
        o.tag(0, type);
        // Dimension styles carry their handle under 105 because code 5 has another meaning within
        // that record type.
        o.handle(std::strcmp(type, "DIMSTYLE") == 0 ? 105 : 5, rh);
        o.handle(330, th);
        o.tag(100, "AcDbSymbolTableRecord");
        o.tag(100, sub);
        o.tag(2, name);
        o.tag(70, 0LL);
    };
    table("VPORT", tVport, 1);
    record("VPORT", rVport, tVport, "AcDbViewportTableRecord", "*Active");
    o.tag(72, db.m_activeCircleSides);
    o.tag(0, "ENDTAB");
    table("LTYPE", tLtype, 3);
    for (auto [rh, name] : {std::pair{rByBlock, "ByBlock"}, std::pair{rByLayer, "ByLayer"},
                            std::pair{rContinuous, "Continuous"}}) {
        record("LTYPE", rh, tLtype, "AcDbLinetypeTableRecord", name);
        o.tag(3, std::strcmp(name, "Continuous") == 0 ? "Solid line" : "");
        o.tag(72, 65LL);
        o.tag(73, 0LL);
        o.tag(40, "0.0");
    }
    o.tag(0, "ENDTAB");
    const auto layers = db.recordsOf<KtDbLayerTableRecord>();
    table("LAYER", tLayer, static_cast<long long>(layers.size()));
    for (const KtDbLayerTableRecord* l : layers) {
        o.tag(0, "LAYER");
        o.handle(5, l->objectId().handle());
        o.handle(330, tLayer);
        o.tag(100, "AcDbSymbolTableRecord");
        o.tag(100, "AcDbLayerTableRecord");
        o.tag(2, l->name);
        // Bit 1 is frozen and bit 4 is locked, so a layer that is both writes 5. The reader tests
        // the same bits.
        o.tag(70, (l->isFrozen ? 1 : 0) | (l->isLocked ? 4 : 0));
        // The sign of the colour tells whether the layer is off: colour 3 goes out as 3 when on
        // and -3 when off. A value outside 1 to 255 becomes 7, which also rules out 0, where a
        // sign would be lost.
        int color = l->colorIndex >= 1 && l->colorIndex <= 255 ? l->colorIndex : 7;
        o.tag(62, l->isOff ? -color : color);
        o.tag(6, "Continuous");
        o.tag(370, -3LL);
    }
    o.tag(0, "ENDTAB");
    table("STYLE", tStyle, 1);
    record("STYLE", rStyle, tStyle, "AcDbTextStyleTableRecord", "Standard");
    o.tag(40, "0.0");
    o.tag(41, "1.0");
    o.tag(50, "0.0");
    o.tag(71, 0LL);
    o.tag(42, "2.5");
    o.tag(3, "txt");
    o.tag(4, "");
    o.tag(0, "ENDTAB");
    table("VIEW", tView, 0);
    o.tag(0, "ENDTAB");
    table("UCS", tUcs, 0);
    o.tag(0, "ENDTAB");
    // The ACAD application gets a fixed record with a handle made for this save. The database's
    // own copy is taken out of the list so that the name does not appear twice, and the count adds
    // the fixed one back.
    auto apps = db.recordsOf<KtDbRegAppTableRecord>();
    apps.erase(std::remove_if(apps.begin(), apps.end(), [](const KtDbRegAppTableRecord* a) { return a->name == "ACAD"; }),
               apps.end());
    table("APPID", tAppid, 1 + static_cast<long long>(apps.size()));
    record("APPID", rAcad, tAppid, "AcDbRegAppTableRecord", "ACAD");
    for (const KtDbRegAppTableRecord* a : apps)
        record("APPID", a->objectId().handle(), tAppid, "AcDbRegAppTableRecord", a->name);
    o.tag(0, "ENDTAB");
    table("DIMSTYLE", tDimstyle, 1);
    o.tag(100, "AcDbDimStyleTable");
    record("DIMSTYLE", rDimstyle, tDimstyle, "AcDbDimStyleTableRecord", "Standard");
    o.tag(0, "ENDTAB");
    table("BLOCK_RECORD", tBlockRecord, static_cast<long long>(blocks.size() + users.size()));
    for (size_t i = 0; i < blocks.size(); ++i) {
        record("BLOCK_RECORD", blocks[i]->objectId().handle(), tBlockRecord, "AcDbBlockTableRecord", blockName(i));
        // Links the block to its layout. The reader falls back on this link when a layout record
        // does not name a usable block itself.
        if (const KtDbLayout* l = layoutOf(blocks[i]))
            o.handle(340, l->objectId().handle());
    }
    for (const KtDbBlockTableRecord* b : users)
        record("BLOCK_RECORD", b->objectId().handle(), tBlockRecord, "AcDbBlockTableRecord", b->name);
    o.tag(0, "ENDTAB");
    o.tag(0, "ENDSEC");

    o.tag(0, "SECTION");
    o.tag(2, "BLOCKS");
    for (size_t i = 0; i < blocks.size(); ++i) {
        const KtDbHandle brh = blocks[i]->objectId().handle();
        const std::string name = blockName(i);
        bool paper = i > 0;
        o.tag(0, "BLOCK");
        // The BLOCK and ENDBLK pair uses the handles reserved before the header was written;
        // taking new ones here would go beyond the stated seed.
        o.handle(5, blockEnds[i].first);
        o.handle(330, brh);
        o.tag(100, "AcDbEntity");
        if (paper)
            o.tag(67, 1LL);
        o.tag(8, "0");
        o.tag(100, "AcDbBlockBegin");
        o.tag(2, name);
        o.tag(70, 0LL);
        o.tag(10, "0.0");
        o.tag(20, "0.0");
        o.tag(30, "0.0");
        o.tag(3, name);
        o.tag(1, "");
        // The active blocks' entities are in the ENTITIES section.
        if (i > 1)
            if (Ostd::ErrorStatus es = writeBlock(blocks[i], rawOfBlock[brh], brh, true); es != Ostd::eOk)
                return es;
        o.tag(0, "ENDBLK");
        o.handle(5, blockEnds[i].second);
        o.handle(330, brh);
        o.tag(100, "AcDbEntity");
        if (paper)
            o.tag(67, 1LL);
        o.tag(8, "0");
        o.tag(100, "AcDbBlockEnd");
    }
    for (size_t i = 0; i < users.size(); ++i) {
        const KtDbBlockTableRecord* b = users[i];
        const KtDbHandle brh = b->objectId().handle();
        o.tag(0, "BLOCK");
        o.handle(5, userEnds[i].first);
        o.handle(330, brh);
        o.tag(100, "AcDbEntity");
        o.tag(8, "0");
        o.tag(100, "AcDbBlockBegin");
        o.tag(2, b->name);
        // Attached drawings keep only their flags: the path is not held.
        o.tag(70, (b->isFromExternalReference ? 4LL : 0LL) | (b->isFromOverlayReference ? 8LL : 0LL) |
                      (b->isUnloaded ? 32LL : 0LL));
        o.tag(10, ktdxfFormatDouble(b->origin.x));
        o.tag(20, ktdxfFormatDouble(b->origin.y));
        o.tag(30, ktdxfFormatDouble(b->origin.z));
        o.tag(3, b->name);
        o.tag(1, "");
        // The list of foreign records is empty because the reader keeps none for blocks of this
        // kind.
        if (Ostd::ErrorStatus es = writeBlock(b, {}, brh, false); es != Ostd::eOk)
            return es;
        o.tag(0, "ENDBLK");
        o.handle(5, userEnds[i].second);
        o.handle(330, brh);
        o.tag(100, "AcDbEntity");
        o.tag(8, "0");
        o.tag(100, "AcDbBlockEnd");
    }
    o.tag(0, "ENDSEC");

    o.tag(0, "SECTION");
    o.tag(2, "ENTITIES");
    // The two active blocks go out here in full, model space first, with the foreign records
    // sorted to each. Their BLOCK entries above contain no entities, so nothing is doubled.
    if (Ostd::ErrorStatus es = writeBlock(blocks.front(), rawModel, brModel, false); es != Ostd::eOk)
        return es;
    if (blocks.size() > 1)
        if (Ostd::ErrorStatus es = writeBlock(blocks[1], rawPaper, brPaper, true); es != Ostd::eOk)
            return es;
    o.tag(0, "ENDSEC");

    o.tag(0, "SECTION");
    o.tag(2, "OBJECTS");
    const KtDbDictionary* nod = static_cast<const KtDbDictionary*>(db.objectAt(db.m_nod));
    // The root dictionary has to be the first one in the section, because the reader recognises it
    // by that position alone.
    o.tag(0, "DICTIONARY");
    o.handle(5, db.m_nod);
    o.tag(330, "0");
    o.tag(100, "AcDbDictionary");
    o.tag(281, 1LL);
    o.tag(3, "ACAD_GROUP");
    o.handle(350, dGroup);
    if (nod)
        for (auto& [key, eh] : nod->m_entries) {
            // Entries whose object is gone are dropped so that no key points at a missing handle.
            // The group and layout keys are skipped because they are written explicitly before and
            // after this loop.
            const KtDbObject* target = db.objectAt(eh);
            if (!target || target->isErased() || key == "ACAD_GROUP" || key == "ACAD_LAYOUT")
                continue;
            o.tag(3, key);
            o.handle(350, eh);
        }
    o.tag(3, "ACAD_LAYOUT");
    o.handle(350, db.m_layoutDict);
    o.tag(0, "DICTIONARY");
    o.handle(5, dGroup);
    o.handle(330, db.m_nod);
    o.tag(100, "AcDbDictionary");
    o.tag(281, 1LL);
    o.tag(0, "DICTIONARY");
    o.handle(5, db.m_layoutDict);
    o.handle(330, db.m_nod);
    o.tag(100, "AcDbDictionary");
    o.tag(281, 1LL);
    // Layouts are gathered while the dictionary's entries are written, since their own records may
    // start only after the dictionary's last group. Each is paired with its block's handle for the
    // final 330 group.
    std::vector<std::pair<const KtDbLayout*, KtDbHandle>> layouts;
    for (const KtDbBlockTableRecord* b : blocks)
        if (const KtDbLayout* l = layoutOf(b)) {
            layouts.emplace_back(l, b->objectId().handle());
            o.tag(3, l->getLayoutName());
            o.handle(350, l->objectId().handle());
        }
    for (auto [l, bh] : layouts) {
        o.tag(0, "LAYOUT");
        o.handle(5, l->objectId().handle());
        o.tag(102, "{ACAD_REACTORS");
        o.handle(330, db.m_layoutDict);
        o.tag(102, "}");
        o.handle(330, db.m_layoutDict);
        o.tag(100, "AcDbPlotSettings");
        o.tag(1, "");
        o.tag(4, "");
        o.tag(6, "");
        double m[4], pw, ph, num, den;
        l->getMargins(m[0], m[1], m[2], m[3]);
        l->getPaperSize(pw, ph);
        l->getCustomPrintScale(num, den);
        // The four margins take codes 40 to 43 in the order getMargins fills them, and the reader
        // recovers the index as the code minus 40.
        for (int k = 0; k < 4; ++k)
            o.tag(40 + k, ktdxfFormatDouble(m[k]));
        o.tag(44, ktdxfFormatDouble(pw));
        o.tag(45, ktdxfFormatDouble(ph));
        o.tag(142, ktdxfFormatDouble(num));
        o.tag(143, ktdxfFormatDouble(den));
        o.tag(70, 688LL);
        o.tag(72, l->plotPaperUnits());
        o.tag(73, 0LL);
        o.tag(74, 5LL);
        o.tag(7, "");
        o.tag(75, 16LL);
        o.tag(147, "1.0");
        // From this marker on, codes such as 1 and 70 mean something else than in the plot
        // settings above. The reader keeps track of which of the two parts it is in.
        o.tag(100, "AcDbLayout");
        o.tag(1, l->getLayoutName());
        o.tag(70, 1LL);
        o.tag(71, l->tabOrder());
        o.tag(10, "0.0");
        o.tag(20, "0.0");
        o.tag(11, ktdxfFormatDouble(pw));
        o.tag(21, ktdxfFormatDouble(ph));
        o.tag(76, 0LL);
        // This reference to the block stands after the layout marker, so the reader does not
        // confuse it with the two earlier 330 groups that name the dictionary.
        o.handle(330, bh);
    }
    for (const KtDbObject* obj : objects) {
        o.tag(0, obj->isA()->m_dxfName);
        o.handle(5, obj->objectId().handle());
        // An object without an owner is filed under the root dictionary, which is also named as
        // its reactor.
        KtDbHandle owner = obj->ownerId().isNull() ? db.m_nod : obj->ownerId().handle();
        o.tag(102, "{ACAD_REACTORS");
        o.handle(330, owner);
        o.tag(102, "}");
        o.handle(330, owner);
        o.tag(100, obj->isA()->m_name);
        if (Ostd::ErrorStatus es = file(obj); es != Ostd::eOk)
            return es;
    }
    o.tag(0, "ENDSEC");
    if (!db.m_thumbnail.empty()) {
        o.tag(0, "SECTION");
        o.tag(2, "THUMBNAILIMAGE");
        o.tag(90, static_cast<long long>(db.m_thumbnail.size()));
        // This filer has no emitter, so the picture's groups are collected and then copied out.
        // The byte count goes before them because the reader compares it with the data it finds.
        KtDbDxfFiler f;
        f.writeBytes(db.m_thumbnail.data(), static_cast<uint32_t>(db.m_thumbnail.size()));
        o.tags(f.tags());
        o.tag(0, "ENDSEC");
    }
    o.tag(0, "EOF");
    // Writes what is left below the 1 MiB mark. Without this call the end of the file, its EOF
    // group included, would stay in the buffer.
    o.flush();
    // Later calls may have overwritten errno since the failure, so the saved reason is put back
    // for the caller to report.
    if (o.failed)
        errno = o.error;
    return o.failed ? Ostd::eFileWriteError : Ostd::eOk;
}

// ---- reading -------------------------------------------------------------------

namespace {

struct Record {
    std::string type;
    KtDxfTags tags;  // after the type
    // A POLYLINE's VERTEX and SEQEND records stay in the text, [membersFrom,
    // membersTo), and are read from there; whether they hold groups the
    // record as a whole is read by (a handle, paper space, extended data,
    // the 3D subclass), which take them among the record's groups.
    size_t membersFrom = 0, membersTo = 0, vertices = 0;
    bool memberHandle = false, memberPaper = false, memberXData = false, member3d = false;
    // Taking the members into the record resets both offsets, so this turns false afterwards and a
    // second attempt does nothing.
    bool hasMembers() const { return membersTo > membersFrom; }
};

// The start of a group code that the end of the data cut: digits, spaces
// and a sign only.
bool dxfCutCode(const std::string& s)
{
    // An empty or blank line also passes, as it may be the beginning of an indented code that was
    // cut off.
    return s.find_first_not_of(" \t\r-0123456789") == std::string::npos;
}

// The line of data at pos, without its line break; pos moves past it.
bool textLine(const char* data, size_t size, size_t& pos, std::string& s)
{
    // A final line without a break still counts as a line, but nothing is reported after a closing
    // break. One trailing carriage return is removed, so both kinds of line ending read alike. The
    // search is bounded by size, so the data needs no terminating zero.
    if (pos >= size)
        return false;
    const char* nl = static_cast<const char*>(std::memchr(data + pos, '\n', size - pos));
    size_t end = nl ? static_cast<size_t>(nl - data) : size;
    s.assign(data + pos, end - pos);
    if (!s.empty() && s.back() == '\r')
        s.pop_back();
    pos = nl ? end + 1 : size;
    return true;
}

std::string trimmed(const std::string& s)
{
    // Only spaces are removed. A string made of nothing else has no first character to find and
    // becomes empty.
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Where the body of a section the tag list leaves out lies in the text.
struct SectionText {
    bool found = false;
    // Byte offsets: from lies just after the section's name value, and to lies at the code line of
    // its ENDSEC, so the body includes neither. Both are equal for an empty body.
    size_t from = 0, to = 0;
};

// A text that ends before its end-of-file tag (a code without its value
// included) ends early: it was cut short. The bodies of the first BLOCKS
// and ENTITIES sections are checked but left out of the list (their
// SECTION, name and ENDSEC groups stay): they are read from the text
// record by record, so that a drawing's entities are never all held as
// groups.
Ostd::ErrorStatus tokenize(const char* data, size_t size, KtDxfTags& out, SectionText& blocks, SectionText& entities)
{
    size_t pos = 0;
    // The walk waits outside for a SECTION, takes the next group as its name, and then either
    // copies groups up to ENDSEC or, for the two large sections, only checks them.
    enum { kOutside, kNamed, kInside, kLeftOut } state = kOutside;
    SectionText* leftOut = nullptr;
    std::string code, value;
    for (;;) {
        // Remembers where the group began, because the end of a left-out body has to be set in
        // front of the ENDSEC group, not after it.
        const size_t at = pos;
        if (!textLine(data, size, pos, code))
            break;
        long long c = 0;
        // A bad code is normally a malformed file. If it is the last thing in the data, has no
        // line break and looks like the start of a code, the file is taken as cut short instead.
        if (!ktdxfParseInt(code, c) || c < -5 || c > 1071)
            return pos >= size && data[size - 1] != '\n' && dxfCutCode(code) ? Ostd::eEndOfFile : Ostd::eBadDxfFile;
        if (!textLine(data, size, pos, value))
            return Ostd::eEndOfFile;
        if (c == 999)
            continue;  // comment
        // EOF ends the text even inside a left-out section. That section then has no ENDSEC in the
        // list, and the reader refuses the file when it pairs them up.
        const bool end = c == 0 && value == "EOF";
        if (state == kLeftOut && !end) {
            // Groups of the body are passed over here, while ENDSEC drops through to the append
            // below, so the list still shows a closed section.
            if (c != 0 || trimmed(value) != "ENDSEC")
                continue;
            leftOut->to = at;
            state = kOutside;
        } else if (state == kOutside || state == kInside) {
            if (c == 0 && trimmed(value) == (state == kOutside ? "SECTION" : "ENDSEC"))
                state = state == kOutside ? kNamed : kOutside;
        } else if (state == kNamed) {
            state = kInside;
            const std::string name = c == 2 ? trimmed(value) : std::string();
            SectionText* body = name == "BLOCKS" ? &blocks : name == "ENTITIES" ? &entities : nullptr;
            // Only the first section of a name is left in the text. The body of a repeated one
            // goes into the list, where the reader ignores it because it also keeps the first.
            if (body && !body->found) {
                *body = {true, pos, pos};
                leftOut = body;
                state = kLeftOut;
            }
        }
        out.emplace_back(static_cast<int>(c), value);
        if (end)
            return Ostd::eOk;
    }
    // Data without a single group is no DXF at all; with some groups but no EOF it counts as cut
    // short.
    return out.empty() ? Ostd::eBadDxfFile : Ostd::eEndOfFile;  // no end of file tag
}

// The groups of text that tokenize found whole, [from, to), comments left out.
class TextGroups : public KtDbDxfGroupSource {
public:
    // With trimTypes the values of 0 groups lose their outer spaces, so a reader of members can
    // compare them with plain names such as VERTEX. Other values are passed on untouched.
    TextGroups(const char* data, size_t from, size_t to, bool trimTypes = false)
        : m_data(data), m_pos(from), m_end(to), m_trimTypes(trimTypes)
    {
    }
    size_t position() const { return m_pos; }
    bool next(int& code, std::string& value) override
    {
        // The value line goes straight into the caller's string. The code needs no error check
        // because tokenize has already parsed the same lines, and comments are skipped just as it
        // skipped them.
        while (textLine(m_data, m_end, m_pos, m_code) && textLine(m_data, m_end, m_pos, value)) {
            long long c = 0;
            ktdxfParseInt(m_code, c);
            if (c == 999)
                continue;
            code = static_cast<int>(c);
            if (m_trimTypes && code == 0)
                value = trimmed(value);
            return true;
        }
        return false;
    }

private:
    const char* m_data;
    size_t m_pos, m_end;
    bool m_trimTypes;
    std::string m_code;
};

// The records of a section's text one at a time, where the VERTEX records
// of a POLYLINE and the ATTRIB records of an INSERT, with the SEQEND that
// ends them, go into the record they follow: an INSERT's as the groups
// (0, type) and theirs, a POLYLINE's left in the text. Only the record at
// hand is held, and of a polyline only its own groups.
class RecordStream {
public:
    // A section that was not found gives an empty range, so the first call to next returns false.
    // Otherwise the stream reads ahead to the first 0 group; from then on m_value carries the type
    // of the coming record between calls and m_have says whether there is one.
    RecordStream(const char* data, const SectionText& body)
        : m_groups(data, body.from, body.found ? body.to : body.from)
    {
        int c = 0;
        while (!m_have && m_groups.next(c, m_value))
            m_have = c == 0;  // groups before the first record belong to none
    }
    bool next(Record& r)
    {
        if (!m_have)
            return false;
        r = Record();
        r.type = trimmed(m_value);
        const bool polyline = r.type == "POLYLINE";
        // While open is set, VERTEX, ATTRIB and SEQEND records belong to the one at hand. For
        // other types they would start records of their own.
        bool open = polyline || r.type == "INSERT";
        m_have = false;
        bool inMembers = false;
        int c = 0;
        size_t at = m_groups.position();  // where the group at hand starts
        while (m_groups.next(c, m_value)) {
            // For a polyline's members only the flags are updated and the groups are dropped. An
            // INSERT never enters that state, so the groups of its attributes land in the record's
            // own list.
            if (c != 0) {
                if (!inMembers) {
                    r.tags.emplace_back(c, m_value);
                } else {
                    r.memberHandle = r.memberHandle || c == 5;
                    r.memberPaper = r.memberPaper || c == 67;
                    r.memberXData = r.memberXData || c == 1001;
                    r.member3d = r.member3d || (c == 100 && trimmed(m_value) == "AcDb3dPolyline");
                }
                at = m_groups.position();
                continue;
            }
            std::string type = trimmed(m_value);
            if (!open || (type != "VERTEX" && type != "ATTRIB" && type != "SEQEND")) {
                // The type just read opens the next record and stays in m_value for the following
                // call. The offset at is not moved, so it still marks the start of this group.
                m_have = true;
                break;
            }
            // SEQEND is itself taken in but closes the record, so a stray VERTEX after it would
            // start a new one.
            open = type != "SEQEND";
            if (polyline) {
                if (!inMembers)
                    r.membersFrom = at;
                inMembers = true;
                r.vertices += type == "VERTEX";
            } else {
                r.tags.emplace_back(0, std::move(type));
            }
            at = m_groups.position();
        }
        // The offset is the start of the record that ended the loop, or the end of the section.
        // For POLYLINE, VERTEX, VERTEX, SEQEND, LINE the range runs from the first VERTEX to the
        // LINE and vertices is 2, as SEQEND is not counted.
        if (inMembers)
            r.membersTo = at;
        return true;
    }

private:
    TextGroups m_groups;
    std::string m_value;
    bool m_have = false;
};

// A polyline's VERTEX and SEQEND records put among its groups, as the
// record had them before they were left in the text.
void takeMembers(Record& r, const char* data)
{
    if (!r.hasMembers())
        return;
    TextGroups g(data, r.membersFrom, r.membersTo, true);
    int c = 0;
    std::string v;
    while (g.next(c, v))
        r.tags.emplace_back(c, std::move(v));
    r.membersFrom = r.membersTo = 0;
}

bool iequal(const std::string& a, const char* b)
{
    // Comparing lengths first makes this a full match; strncasecmp alone would accept a longer
    // name that merely starts alike.
    return std::strlen(b) == a.size() && strncasecmp(a.c_str(), b, a.size()) == 0;
}

// Accepts numbered names too: "*Paper_Space0" has the prefix "*Paper_Space".
bool iprefix(const std::string& a, const char* b) { return strncasecmp(a.c_str(), b, std::strlen(b)) == 0; }

std::vector<Record> records(const KtDxfTags& tags, size_t from, size_t to)
{
    // Splits part of the group list at its 0 groups and copies the groups into records. Groups
    // ahead of the first 0 belong to no record and are dropped.
    std::vector<Record> out;
    for (size_t i = from; i < to; ++i) {
        if (tags[i].first == 0) {
            out.emplace_back();
            out.back().type = trimmed(tags[i].second);
        } else if (!out.empty()) {
            out.back().tags.push_back(tags[i]);
        }
    }
    return out;
}

bool handleOf(const Record& r, int code, KtDbHandle& h)
{
    // The first group with the code decides, whether or not it parses; later ones are not tried. A
    // handle of zero counts as missing because zero stands for no object here.
    for (auto& [c, v] : r.tags)
        if (c == code)
            return ktdxfParseHandle(trimmed(v), h) && h != 0;
    return false;
}

// The entity's geometry from groups [from, to) of tags, read where they
// are: the groups around them are set aside and put back, so that a
// polyline's groups are not held twice.
bool geometryIn(KtDbEntity* ent, KtDxfTags& tags, size_t from, size_t to)
{
    const auto at = [&tags](size_t i) { return tags.begin() + static_cast<std::ptrdiff_t>(i); };
    // The tail is cut off before the front, since removing the front would shift the position that
    // to refers to. With 10 groups, from 3 and to 8, the entity sees 5 while 2 and 3 are set
    // aside.
    KtDxfTags after(std::make_move_iterator(at(to)), std::make_move_iterator(tags.end()));
    tags.erase(at(to), tags.end());
    KtDxfTags before(std::make_move_iterator(tags.begin()), std::make_move_iterator(at(from)));
    tags.erase(tags.begin(), at(from));
    const bool read = ent->dxfInGeometry(tags);
    // The groups go back in place whether or not the entity could read them, because a refused
    // record is kept as foreign and needs its complete list.
    tags.insert(tags.begin(), std::make_move_iterator(before.begin()), std::make_move_iterator(before.end()));
    tags.insert(tags.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
    return read;
}

// The filer items of a custom record start after its class's subclass marker.
bool filerStart(const Record& r, const KtRxClass* cls, size_t& start)
{
    // The start is the index after the marker, so a marker at 6 gives 7. It may equal the size of
    // the list when the class filed no fields. Without a marker the record cannot be read by its
    // class.
    for (size_t i = 0; i < r.tags.size(); ++i)
        if (r.tags[i].first == 100 && trimmed(r.tags[i].second) == cls->m_name) {
            start = i + 1;
            return true;
        }
    return false;
}

}  // namespace

// Sets up the least a new drawing needs: the root dictionary, layer 0 and the layouts. The
// variable id is reused, so each handle is stored before the next object is added.
void KtDbDxfIO::buildDefault(KtDbDatabase& db)
{
    KtDbObjectId id;
    db.addObject(new KtDbDictionary, id);
    db.m_nod = id.handle();
    auto* zero = new KtDbLayerTableRecord;
    zero->name.push_back('0');  // assigning "0" trips a false -Wrestrict of GCC 12 at -O3
    db.addObject(zero, id);
    db.m_layerZero = id.handle();
    ensureLayouts(db);
}

// Fills db in passes whose order matters: layers and blocks must be placed before entities look
// them up, and the handle counter is settled once the handles in the file are known. An error
// returns at once and leaves db partly filled.
Ostd::ErrorStatus KtDbDxfIO::read(KtDbDatabase& db, const char* data, size_t size)
{
    KtDxfTags tags;
    SectionText blocksText, entitiesText;
    Ostd::ErrorStatus es = tokenize(data, size, tags, blocksText, entitiesText);
    if (es != Ostd::eOk)
        return es;
    // Sections: 0 SECTION, 2 name ... 0 ENDSEC.
    std::map<std::string, std::pair<size_t, size_t>> sections;
    // Builds ranges of list positions that exclude the SECTION, name and ENDSEC groups. For BLOCKS
    // and ENTITIES the range is empty, as their groups were left in the text. A group other than a
    // name after SECTION, or a missing ENDSEC, rejects the file.
    for (size_t i = 0; i < tags.size(); ++i) {
        if (tags[i].first != 0 || trimmed(tags[i].second) != "SECTION")
            continue;
        if (i + 1 >= tags.size() || tags[i + 1].first != 2)
            return Ostd::eBadDxfFile;
        std::string name = trimmed(tags[i + 1].second);
        size_t j = i + 2;
        while (j < tags.size() && !(tags[j].first == 0 && trimmed(tags[j].second) == "ENDSEC"))
            ++j;
        if (j >= tags.size())
            return Ostd::eBadDxfFile;
        // The first section of a name wins, which matches the choice tokenize made.
        if (!sections.count(name))
            sections[name] = {i + 2, j};
        i = j;
    }
    if (!sections.count("HEADER"))
        return Ostd::eBadDxfFile;

    std::string version;
    KtDbHandle seed = 0;
    bool tileMode = true;  // model space current
    auto [hb, he] = sections["HEADER"];
    // A variable's name is taken with the group right after it as its value. The bound i + 1 < he
    // keeps that second group within the header.
    for (size_t i = hb; i + 1 < he; ++i) {
        if (tags[i].first != 9)
            continue;
        std::string var = trimmed(tags[i].second);
        const std::string& v = tags[i + 1].second;
        long long n = 0;
        // The seed only raises the floor for new handles; a missing one stays 0 and has no effect.
        // Units outside 0 to 24 leave the database's setting as it is.
        if (var == "$ACADVER")
            version = trimmed(v);
        else if (var == "$HANDSEED")
            ktdxfParseHandle(trimmed(v), seed);
        else if (var == "$INSUNITS" && ktdxfParseInt(v, n) && n >= 0 && n <= 24)
            db.m_insunits = static_cast<int>(n);
        else if (var == "$TILEMODE" && ktdxfParseInt(v, n))
            tileMode = n != 0;
    }
    static const std::pair<const char*, KtDb::DwgVersion> known[] = {
        {"AC1015", KtDb::kDHL_1015}, {"AC1018", KtDb::kDHL_1018},
        {"AC1021", KtDb::kDHL_1021}, {"AC1024", KtDb::kDHL_1024}};
    bool found = false;
    for (auto& [n, v] : known)
        if (version == n) {
            db.m_fileVersion = v;
            found = true;
        }
    // Names of equal length compare in order, so a later version such as "AC1027" is told apart as
    // newer than this reader knows. Older or misspelt ones are plain errors.
    if (!found)
        return version > "AC1024" && version.size() == 6 ? Ostd::eMakeMeProxy : Ostd::eBadDxfFile;

    // Classes nobody registered: the runtime asks the application services
    // to load the module of their application, once per application.
    if (sections.count("CLASSES") && ktdbHostApplicationServices()) {
        auto [cb, ce] = sections["CLASSES"];
        std::set<std::string> asked;
        for (const Record& r : records(tags, cb, ce)) {
            std::string dxfName, app;
            for (auto& [c, v] : r.tags) {
                // The application field may carry a description after a bar: "Walls |Wall objects"
                // asks for "Walls".
                if (c == 1)
                    dxfName = trimmed(v);
                else if (c == 3)
                    app = trimmed(v.substr(0, v.find(" |")));
            }
            // The set is touched last, so an application is marked as asked only for a class that
            // is still unregistered. This has to happen before entities are read, since their
            // classes are looked up by the same names.
            if (r.type != "CLASS" || dxfName.empty() || app.empty() || ktrxClassByDxfName(dxfName.c_str()) ||
                !asked.insert(app).second)
                continue;
            ktdbHostApplicationServices()->loadApp(ktdbUtf16(app).c_str(), 1, false, false);
        }
    }

    if (sections.count("THUMBNAILIMAGE")) {
        auto [ib, ie] = sections["THUMBNAILIMAGE"];
        KtDxfTags image(tags.begin() + static_cast<std::ptrdiff_t>(ib), tags.begin() + static_cast<std::ptrdiff_t>(ie));
        KtDbDxfFiler f(&image, 0);
        uint32_t n = 0;
        long long count = 0;
        // The picture is kept only when its count matches the data present.
        if (!image.empty() && image[0].first == 90 && ktdxfParseInt(image[0].second, count) && count > 0 &&
            static_cast<uint64_t>(count) == f.bytesAvailable()) {
            // The buffer is sized only after the stated count has matched the hex data, so its
            // size is limited by what the file contains. The second filer starts at 1 to pass the
            // count group, and a failed read drops the picture.
            n = static_cast<uint32_t>(count);
            KtDbDxfFiler data(&image, 1);
            db.m_thumbnail.resize(n);
            if (data.readBytes(db.m_thumbnail.data(), n) != Ostd::eOk)
                db.m_thumbnail.clear();
        }
    }

    KtDbHandle maxHandle = 0;
    // Registers an object under its handle and hands it over to the database. It refuses zero and
    // handles already in use, and the caller then has to delete the object. Success raises
    // maxHandle, which new handles are derived from.
    auto place = [&db, &maxHandle](KtDbObject* obj, KtDbHandle h, KtDbHandle owner) {
        if (h == 0 || db.m_objects.count(h))
            return false;  // the caller still owns obj
        obj->m_id = KtDbObjectId(&db, h);
        if (owner)
            obj->m_owner = KtDbObjectId(&db, owner);
        db.m_objects[h].reset(obj);
        maxHandle = std::max(maxHandle, h);
        return true;
    };

    std::map<std::string, KtDbHandle> layerByName;
    // Layout blocks of the block table: model space, the active paper space
    // and the other paper spaces, in table order.
    struct BlockRef {
        KtDbHandle handle = 0, layout = 0;
        std::string name;
    };
    std::vector<BlockRef> blockRefs, userRefs;
    std::set<std::string> appNames;
    bool activeSeen = false;
    double activeTwist = 0;
    if (sections.count("TABLES")) {
        auto [tb, te] = sections["TABLES"];
        for (const Record& r : records(tags, tb, te)) {
            if (r.type == "APPID") {
                auto* a = new KtDbRegAppTableRecord;
                KtDbHandle h = 0;
                for (auto& [c, v] : r.tags)
                    if (c == 2)
                        a->name = trimmed(v);
                // The call to place stands last because it has a lasting effect: a nameless,
                // repeated or handle-less record has to be turned down before it.
                if (a->name.empty() || appNames.count(a->name) || !handleOf(r, 5, h) || !place(a, h, 0)) {
                    delete a;
                    continue;
                }
                appNames.insert(a->name);
                continue;
            }
            if (r.type == "BLOCK_RECORD") {
                BlockRef b;
                for (auto& [c, v] : r.tags) {
                    if (c == 2)
                        b.name = trimmed(v);
                    else if (c == 340)
                        ktdxfParseHandle(trimmed(v), b.layout);
                }
                // Anything with a handle and a name that is not a layout block is taken as a block
                // for inserts. The handle stays usable in the second test because handleOf has
                // stored it by then.
                if (handleOf(r, 5, b.handle) && (iprefix(b.name, "*Model_Space") || iprefix(b.name, "*Paper_Space")))
                    blockRefs.push_back(b);
                else if (b.handle && !b.name.empty())
                    userRefs.push_back(b);
                continue;
            }
            if (r.type == "VPORT") {
                std::string name;
                // The direction defaults to looking down the Z axis. Codes 16, 26 and 36 map to
                // components 0, 1 and 2, and the twist is turned from degrees into radians, so 90
                // becomes about 1.571.
                double d = 0, dir[3] = {0, 0, 1};
                for (auto& [c, v] : r.tags) {
                    if (c == 2)
                        name = trimmed(v);
                    else if ((c == 16 || c == 26 || c == 36) && ktdxfParseDouble(v, d))
                        dir[(c - 16) / 10] = d;
                    else if (c == 51 && ktdxfParseDouble(v, d))
                        activeTwist = d * 3.14159265358979323846 / 180.0;
                }
                if (iequal(name, "*Active") && !activeSeen) {
                    activeSeen = true;
                    db.m_activeViewDirection = {dir[0], dir[1], dir[2]};
                    db.m_activeViewTwist = activeTwist;
                }
                // The variable lives outside the loop, so it is reset here; otherwise a viewport
                // without a twist group would take over the previous one's angle.
                activeTwist = 0;
                continue;
            }
            if (r.type != "LAYER")
                continue;
            auto* l = new KtDbLayerTableRecord;
            KtDbHandle h = 0;
            for (auto& [c, v] : r.tags) {
                long long n = 0;
                if (c == 2)
                    l->name = trimmed(v);
                else if (c == 70 && ktdxfParseInt(v, n)) {
                    l->isFrozen = (n & 1) != 0;
                    l->isLocked = (n & 4) != 0;
                    l->isDependent = (n & 16) != 0;
                } else if (c == 62 && ktdxfParseInt(v, n) && n >= -256 && n <= 256) {
                    // The sign is split off as the off state: -3 means off with colour 3. 0 and
                    // 256 name no colour of their own for a layer and become 7.
                    l->isOff = n < 0;
                    long long a = n < 0 ? -n : n;
                    l->colorIndex = a >= 1 && a <= 255 ? static_cast<int>(a) : 7;
                }
            }
            if (l->name.empty() || layerByName.count(l->name) || !handleOf(r, 5, h) || !place(l, h, 0)) {
                delete l;  // nameless or repeated records are not kept
                continue;
            }
            layerByName[l->name] = h;
        }
    }
    // The blocks are kept only with exactly one model space; without one
    // every entity goes to model space and the layouts are made anew.
    std::vector<KtDbBlockTableRecord*> blocks;
    KtDbHandle modelBlock = 0, paperBlock = 0;
    {
        int models = 0;
        for (const BlockRef& b : blockRefs)
            models += iequal(b.name, "*Model_Space") ? 1 : 0;
        // Brings model space to the front and the active paper space second, the positions the
        // writer relies on. The sort is stable, so the remaining paper spaces keep their table
        // order.
        std::stable_sort(blockRefs.begin(), blockRefs.end(), [](const BlockRef& a, const BlockRef& b) {
            auto rank = [](const BlockRef& x) {
                return iequal(x.name, "*Model_Space") ? 0 : iequal(x.name, "*Paper_Space") ? 1 : 2;
            };
            return rank(a) < rank(b);
        });
        for (const BlockRef& b : blockRefs) {
            if (models != 1)
                break;
            if (iprefix(b.name, "*Model_Space") && !iequal(b.name, "*Model_Space"))
                continue;
            auto* btr = new KtDbBlockTableRecord;
            btr->name = b.name;
            if (!place(btr, b.handle, 0)) {
                delete btr;
                continue;
            }
            blocks.push_back(btr);
        }
        // Placing model space can fail when its handle is taken, and the first block is then
        // another one. In that case the blocks already placed are removed again and the list is
        // cleared, as its pointers would dangle.
        if (!blocks.empty() && iequal(blocks.front()->name, "*Model_Space")) {
            modelBlock = blocks.front()->objectId().handle();
            if (blocks.size() > 1 && iequal(blocks[1]->name, "*Paper_Space"))
                paperBlock = blocks[1]->objectId().handle();
        } else {
            for (KtDbBlockTableRecord* b : blocks)
                db.m_objects.erase(b->objectId().handle());
            blocks.clear();
        }
    }
    // Blocks for inserts, kept for reading (the writer has no place for them yet).
    std::vector<KtDbBlockTableRecord*> userBlocks;
    if (!blocks.empty()) {
        // Of several blocks with one name the first is kept. These blocks are placed only when the
        // layout blocks were usable.
        std::set<std::string> names;
        for (const BlockRef& b : userRefs) {
            if (!names.insert(b.name).second)
                continue;
            auto* btr = new KtDbBlockTableRecord;
            btr->name = b.name;
            if (!place(btr, b.handle, 0)) {
                delete btr;
                continue;
            }
            userBlocks.push_back(btr);
            db.m_userBlocks.push_back(b.handle);
        }
    }
    auto blockAt = [&blocks, &userBlocks](KtDbHandle h) -> KtDbBlockTableRecord* {
        // Looks through layout blocks first and then blocks for inserts. Null means the handle
        // belongs to no block that was kept, which callers use as a test.
        for (KtDbBlockTableRecord* b : blocks)
            if (b->objectId().handle() == h)
                return b;
        for (KtDbBlockTableRecord* b : userBlocks)
            if (b->objectId().handle() == h)
                return b;
        return nullptr;
    };
    auto isUserBlock = [&userBlocks](KtDbHandle h) {
        for (KtDbBlockTableRecord* b : userBlocks)
            if (b->objectId().handle() == h)
                return true;
        return false;
    };
    // Handles of the layer records are now known; the rest get new ones.
    auto freshHandle = [&]() { return std::max({maxHandle + 1, seed, db.m_nextHandle}); };

    // Holds the handles of entities met so far, including those kept as foreign records, which the
    // object table does not know. Both are checked to catch a repeated handle.
    std::set<KtDbHandle> seen;
    std::set<std::string> unknownApps;
    // Extended data from the first 1001 group on; items the drawing's
    // extended data cannot hold (control strings, binary, handles) are left out.
    auto readXData = [&](const KtDxfTags& t, size_t from, KtDbObject* obj) {
        std::vector<KtDbXDataItem> items;
        for (size_t i = from; i < t.size(); ++i) {
            KtDbXDataItem it;
            it.code = t[i].first;
            long long n = 0;
            if (ktutIsTextType(it.code)) {
                it.text = it.code == 1001 ? trimmed(t[i].second) : t[i].second;
                // An application used here but missing from the table is noted and gets a record
                // of its own at the end of the load.
                if (it.code == 1001 && !appNames.count(it.text))
                    unknownApps.insert(it.text);
            } else if (it.code >= 1010 && it.code <= 1033) {
                if (i + 2 >= t.size() || t[i + 1].first != it.code + 10 || t[i + 2].first != it.code + 20 ||
                    !ktdxfParseDouble(t[i].second, it.real[0]) || !ktdxfParseDouble(t[i + 1].second, it.real[1]) ||
                    !ktdxfParseDouble(t[i + 2].second, it.real[2]))
                    continue;
                // A point consists of three groups in a row, such as 1010, 1020 and 1030. After a
                // good one the two extra groups are stepped over so that they are not taken as
                // items.
                i += 2;
            } else if (it.code >= 1040 && it.code <= 1042) {
                if (!ktdxfParseDouble(t[i].second, it.real[0]))
                    continue;
            } else if ((it.code == 1070 && ktdxfParseInt(t[i].second, n) && n >= -32768 && n <= 32767) ||
                       (it.code == 1071 && ktdxfParseInt(t[i].second, n) && n >= INT32_MIN && n <= INT32_MAX)) {
                it.integer = static_cast<int32_t>(n);
            } else {
                continue;
            }
            // The list has to open with an application name, so items ahead of the first one kept
            // are dropped.
            if (items.empty() && it.code != 1001)
                continue;
            items.push_back(std::move(it));
        }
        obj->m_xdata = std::move(items);
    };
    auto firstXData = [](const KtDxfTags& t, size_t from) {
        for (size_t i = from; i < t.size(); ++i)
            if (t[i].first == 1001)
                return i;
        // Returning the size when there is none makes the extended data an empty range, so callers
        // need no special case.
        return t.size();
    };
    // One entity of the block; without blocks, of model space.
    auto readEntity = [&](Record& r, KtDbHandle block, bool keepRaw) -> Ostd::ErrorStatus {
        if (r.hasMembers()) {
            // The vertices are read from the text unless a group among them
            // bears on the record as a whole, or the record is kept as read.
            bool ownHandle = false, ownGeometry = false, ownXData = false;
            for (auto& [c, v] : r.tags) {
                ownHandle = ownHandle || c == 5;
                ownGeometry = ownGeometry || (c == 100 && trimmed(v) != "AcDbEntity");
                ownXData = ownXData || c == 1001;
            }
            // In these cases the searches further down have to see the vertex groups among the
            // record's own: the handle, paper flag, subclass or extended data may stand there.
            // Otherwise the vertices stay in the text and are never held as groups.
            if (keepRaw || r.memberPaper || r.memberXData || r.member3d || (r.memberHandle && !ownHandle) ||
                !ownGeometry || ownXData)
                takeMembers(r, data);
        }
        KtDbHandle h = 0;
        if (!handleOf(r, 5, h) || db.m_objects.count(h) || !seen.insert(h).second)
            return Ostd::eOk;  // an entity without a usable handle cannot be referred to
        // The maximum is raised before it is known whether the entity will be kept, so new objects
        // do not get the number of one that was dropped.
        maxHandle = std::max(maxHandle, h);
        // Adds the entity to its place in drawing order. Model space has a list in the database
        // itself, the other blocks have their own; the owner is set only when there are blocks.
        auto keep = [&](KtDbEntity* ent) {
            if (block && block != modelBlock) {
                ent->m_owner = KtDbObjectId(&db, block);
                blockAt(block)->m_entities.push_back(h);
            } else {
                if (block)
                    ent->m_owner = KtDbObjectId(&db, block);
                db.m_modelSpace.push_back(h);
            }
        };
        // POLYLINE is kept out of the lookup by name because two classes share that name. The 2D
        // class is assumed unless a subclass marker says otherwise.
        KtRxClass* cls = r.type == "POLYLINE" ? nullptr : ktrxClassByDxfName(r.type.c_str());
        // The runtime's own entity classes with a DXF form; a POLYLINE is 2D
        // or 3D by its subclass.
        if (r.type == "POLYLINE") {
            cls = KtDb2dPolyline::desc();
            for (auto& [c, v] : r.tags)
                if (c == 100 && trimmed(v) == "AcDb3dPolyline")
                    cls = KtDb3dPolyline::desc();
        }
        for (KtRxClass* c : {KtDbLine::desc(), KtDbCircle::desc(), KtDbArc::desc(), KtDbEllipse::desc(),
                             KtDbSpline::desc(), KtDbViewport::desc(), KtDbPolyline::desc(), KtDbHelix::desc(),
                             KtDbLeader::desc(), KtDbBlockReference::desc()})
            if (!cls && c->m_dxfName == r.type)
                cls = c;
        size_t start = 0;
        // A custom class can read its fields only from its marker on. Without one the record falls
        // through and is kept as a foreign one.
        const bool custom = cls && cls->m_custom && filerStart(r, cls, start);
        // The runtime's own classes start at their first subclass after the entity's.
        size_t geometry = r.tags.size();
        // The first marker other than the entity's own splits the record: common properties lie
        // before it, geometry from it on. An index equal to the size means no geometry was found.
        if (cls && !cls->m_custom)
            for (size_t i = 0; i < r.tags.size(); ++i)
                if (r.tags[i].first == 100 && trimmed(r.tags[i].second) != "AcDbEntity") {
                    geometry = i;
                    break;
                }
        const bool own = cls && !cls->m_custom && geometry < r.tags.size() && !keepRaw;
        if (cls && cls->isDerivedFrom(KtDbEntity::desc()) && cls->creator() && (custom || own)) {
            KtRxObject* made = cls->create();
            auto* ent = dynamic_cast<KtDbEntity*>(made);
            if (!ent) {
                delete made;
                return Ostd::eBadDxfFile;
            }
            const size_t common = custom ? start : geometry;
            // Only a built-in polyline whose vertices are still in the text can stream them. Any
            // other entity needs its members among the groups first, and the position of the
            // extended data is searched after that because taking them changes the list.
            auto* polyline = own && r.hasMembers() ? dynamic_cast<KtDbVertexPolyline*>(ent) : nullptr;
            if (!polyline)
                takeMembers(r, data);
            const size_t xdata = firstXData(r.tags, common);
            bool read = true;
            if (polyline) {
                TextGroups members(data, r.membersFrom, r.membersTo, true);
                // The polyline receives its own groups as a copied list and the vertices as a
                // stream, with their number known in advance from the record.
                const KtDxfTags head(r.tags.begin() + static_cast<std::ptrdiff_t>(geometry), r.tags.end());
                read = polyline->dxfInVertices(head, members, r.vertices);
            } else if (own) {
                read = geometryIn(ent, r.tags, geometry, xdata);
            }
            if (!read) {
                delete ent;  // kept as it was read
            } else {
                std::string layer = "0";
                // The loop stops at the first class group, because codes such as 40 or 70 are
                // reused in the geometry with other meanings. If both an index and a true colour
                // are present, the later one applies.
                for (size_t i = 0; i < common; ++i) {
                    auto& [c, v] = r.tags[i];
                    long long n = 0;
                    if (c == 8)
                        layer = trimmed(v);
                    else if (c == 62 && ktdxfParseInt(v, n) && n >= 0 && n <= 256) {
                        KtCmColor col;
                        col.setColorIndex(static_cast<int>(n));
                        ent->setColor(col);
                    } else if (c == 420 && ktdxfParseInt(v, n) && n >= 0) {
                        KtCmColor col;
                        // Each cast keeps the low eight bits, so 16744448 splits into 255, 128 and
                        // 0, the reverse of what the writer packs.
                        col.setRGB(static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n));
                        ent->setColor(col);
                    } else if (c == 6)
                        ent->setLinetype(trimmed(v));
                    else if (c == 370 && ktdxfParseInt(v, n) && n >= -3 && n <= 211)
                        ent->setLineWeight(static_cast<int>(n));
                    else if (c == 60 && ktdxfParseInt(v, n))
                        ent->setVisibility(n == 0);
                }
                auto lit = layerByName.find(layer);
                // An unknown layer is recorded as handle 0 for now. Layer 0 may not exist yet, so
                // these entities are moved to it at the end of the load.
                ent->setLayer(KtDbObjectId(&db, lit == layerByName.end() ? 0 : lit->second));
                if (!place(ent, h, 0)) {
                    delete ent;
                    return Ostd::eOk;
                }
                readXData(r.tags, xdata, ent);
                if (custom) {
                    // Read open for write, as the host does while loading.
                    ent->m_openMode = KtDb::kForWrite;
                    ent->m_openCount = 1;
                    KtDbDxfFiler f(&r.tags, start);
                    Ostd::ErrorStatus fes = ent->dwgInFields(&f);
                    // The closed state is put back before the status is looked at. On failure the
                    // entity is already owned by the database but has not been entered in a
                    // block's list.
                    ent->m_openMode = -1;
                    ent->m_openCount = 0;
                    if (fes != Ostd::eOk)
                        return fes;
                }
                keep(ent);
                return Ostd::eOk;
            }
        }
        if (isUserBlock(block))
            return Ostd::eOk;  // an insert's block keeps only what the runtime reads
        // Needed for a polyline whose vertices the class refused: they are still in the text and
        // have to be part of the record that is kept.
        takeMembers(r, data);
        auto raw = std::make_unique<KtDbRawObject>();
        raw->type = r.type;
        raw->handle = h;
        // Counts open brace groups. For 102 "{ACAD_REACTORS", 330, 102 "}" everything is dropped,
        // so the 330 inside is not mistaken for the owner. A closing group without an opening one
        // leaves the count at 0.
        int depth = 0;
        bool ownerTaken = false;
        for (auto& t : r.tags) {
            if (t.first == 102) {
                // Reactor and extension-dictionary groups name objects not kept.
                depth += trimmed(t.second).rfind('{', 0) == 0 ? 1 : (depth > 0 ? -1 : 0);
                continue;
            }
            if (depth > 0 || t.first == 5)
                continue;
            if (t.first == 330 && !ownerTaken) {
                KtDbHandle owner = 0;
                // An owning block is the one the entity was read in.
                const bool toBlock = ktdxfParseHandle(trimmed(t.second), owner) && blockAt(owner);
                // The owner moves to the private code -330. If it names a kept block it becomes
                // the block being read; other owners, such as another foreign record, stay as
                // written. Later 330 groups are ordinary references and are kept.
                raw->tags.emplace_back(-330, toBlock && block ? hexHandle(block) : trimmed(t.second));
                ownerTaken = true;
                continue;
            }
            raw->tags.push_back(t);
        }
        // Without an owner group the writer could not tell which inactive paper space the record
        // belongs to, so its block is added here.
        if (!ownerTaken && block && block != modelBlock && block != paperBlock)
            raw->tags.emplace_back(-330, hexHandle(block));
        KtDbBlockTableRecord* owning = block && block != modelBlock ? blockAt(block) : nullptr;
        // Stores how many entities the block has so far. With 3 read, the record is written again
        // after the third and before the fourth.
        raw->before = owning ? owning->m_entities.size() : db.m_modelSpace.size();
        db.m_foreign.push_back(std::move(raw));
        return Ostd::eOk;
    };

    if (sections.count("BLOCKS") && !blocks.empty()) {
        KtDbHandle current = 0;
        RecordStream stream(data, blocksText);
        for (Record r; stream.next(r);) {
            if (r.type == "BLOCK") {
                KtDbHandle owner = 0;
                // A BLOCK is matched to its table record by owner handle, not by name. If the
                // record was not kept, current stays 0 and the entities up to ENDBLK are skipped.
                current = handleOf(r, 330, owner) && blockAt(owner) ? owner : 0;
                if (current && isUserBlock(current)) {
                    KtDbBlockTableRecord* b = blockAt(current);
                    double d = 0;
                    long long n = 0;
                    for (auto& [c, v] : r.tags) {
                        if (c == 10 && ktdxfParseDouble(v, d))
                            b->origin.x = d;
                        else if (c == 20 && ktdxfParseDouble(v, d))
                            b->origin.y = d;
                        else if (c == 30 && ktdxfParseDouble(v, d))
                            b->origin.z = d;
                        else if (c == 70 && ktdxfParseInt(v, n)) {
                            b->isFromExternalReference = (n & 4) != 0;
                            b->isFromOverlayReference = (n & 8) != 0;
                            b->isUnloaded = (n & 32) != 0;
                        }
                    }
                }
            } else if (r.type == "ENDBLK") {
                current = 0;
            } else if (current) {
                if (Ostd::ErrorStatus bes = readEntity(r, current, false); bes != Ostd::eOk)
                    return bes;
            }
        }
    }
    if (sections.count("ENTITIES")) {
        RecordStream stream(data, entitiesText);
        for (Record r; stream.next(r);) {
            // The paper flag may sit on a vertex instead of the polyline, so the members are
            // brought in before the flag is looked for.
            if (r.memberPaper)
                takeMembers(r, data);
            bool paper = false;
            for (auto& [c, v] : r.tags)
                if (c == 67)
                    paper = trimmed(v) == "1";
            // Without a paper block, paper-space entities stay as read, for the
            // paper layout the save makes.
            if (Ostd::ErrorStatus ees = readEntity(r, paper && paperBlock ? paperBlock : modelBlock, paper && !paperBlock);
                ees != Ostd::eOk)
                return ees;
        }
    }

    // The named-object dictionary is the first dictionary of the objects.
    std::map<KtDbHandle, const Record*> byHandle;
    std::vector<Record> objectRecords;
    if (sections.count("OBJECTS")) {
        auto [ob, oe] = sections["OBJECTS"];
        // The map below points into this vector, so the vector is filled completely first and is
        // not changed afterwards.
        objectRecords = records(tags, ob, oe);
        for (const Record& r : objectRecords) {
            KtDbHandle h = 0;
            if (handleOf(r, 5, h))
                byHandle.emplace(h, &r);
        }
    }
    auto* nod = new KtDbDictionary;
    KtDbHandle nodHandle = 0;
    const Record* root = nullptr;
    for (const Record& r : objectRecords)
        if (r.type == "DICTIONARY") {
            root = &r;
            break;
        }
    if (!root || !handleOf(*root, 5, nodHandle) || db.m_objects.count(nodHandle))
        nodHandle = freshHandle();
    // freshHandle only computes a number; placing the object is what makes the next call give
    // another one. Each new handle therefore has to be placed before the next is requested.
    place(nod, nodHandle, 0);
    db.m_nod = nodHandle;
    KtDbHandle layoutDictHandle = 0;
    if (root) {
        for (size_t i = 0; i + 1 < root->tags.size(); ++i) {
            if (root->tags[i].first != 3)
                continue;
            // An entry is a name in code 3 directly followed by its reference in 350 or 360. A
            // name without one is skipped.
            const KtDxfTag& ref = root->tags[i + 1];
            KtDbHandle target = 0;
            if ((ref.first != 350 && ref.first != 360) || !ktdxfParseHandle(trimmed(ref.second), target))
                continue;
            if (trimmed(root->tags[i].second) == "ACAD_LAYOUT") {
                layoutDictHandle = target;
                continue;
            }
            // An object already placed, for instance under an earlier key, is not read a second
            // time, and an entry whose target has no record is dropped.
            auto it = byHandle.find(target);
            if (it == byHandle.end() || db.m_objects.count(target))
                continue;
            const Record& r = *it->second;
            KtRxClass* cls = ktrxClassByDxfName(r.type.c_str());
            size_t start = 0;
            // The class must be registered, creatable, not an entity, and have its marker in the
            // record. Entries of other kinds are not carried into the dictionary.
            if (!cls || !cls->creator() || cls->isDerivedFrom(KtDbEntity::desc()) || !filerStart(r, cls, start))
                continue;
            KtRxObject* made = cls->create();
            auto* obj = dynamic_cast<KtDbObject*>(made);
            if (!obj) {
                delete made;
                return Ostd::eBadDxfFile;
            }
            std::string key = root->tags[i].second;
            if (nod->m_entries.count(key) || !place(obj, target, nodHandle)) {
                delete obj;
                continue;
            }
            obj->m_openMode = KtDb::kForWrite;
            obj->m_openCount = 1;
            KtDbDxfFiler f(&r.tags, start);
            es = obj->dwgInFields(&f);
            obj->m_openMode = -1;
            obj->m_openCount = 0;
            if (es != Ostd::eOk)
                return es;
            // The key is entered only after the object has been read, so the dictionary lists no
            // object whose fields failed.
            nod->m_entries[key] = target;
        }
    }
    if (!blocks.empty()) {
        // Layouts by the block each names; a block without one gets a new one.
        std::map<KtDbHandle, KtDbLayout*> layoutOf;
        std::vector<std::pair<KtDbLayout*, KtDbHandle>> made;
        for (const Record& r : objectRecords) {
            if (r.type != "LAYOUT")
                continue;
            auto* l = new KtDbLayout;
            KtDbHandle h = 0, block = 0;
            handleOf(r, 5, h);
            // Codes are shared between the two parts of the record: 70 before the layout marker
            // holds plot flags, of which bit 16 means standard scale, while the 70 after it is
            // ignored.
            bool inLayout = false;
            for (auto& [c, v] : r.tags) {
                double d = 0;
                long long n = 0;
                if (c == 100)
                    inLayout = trimmed(v) == "AcDbLayout";
                else if (inLayout && c == 1)
                    l->m_name = trimmed(v);
                else if (inLayout && c == 71 && ktdxfParseInt(v, n) && n >= 0 && n <= 32767)
                    l->m_tabOrder = static_cast<int>(n);
                else if (inLayout && c == 330)
                    ktdxfParseHandle(trimmed(v), block);
                else if (inLayout && c == 10 && ktdxfParseDouble(v, d))
                    l->limitsMin.x = d;
                else if (inLayout && c == 20 && ktdxfParseDouble(v, d))
                    l->limitsMin.y = d;
                else if (!inLayout && c == 73 && ktdxfParseInt(v, n) && n >= 0 && n <= 3)
                    l->plotRotation = static_cast<int>(n);
                else if (!inLayout && c == 70 && ktdxfParseInt(v, n))
                    l->useStandardScale = (n & 16) != 0;
                else if (!inLayout && c == 147 && ktdxfParseDouble(v, d))
                    l->standardScaleFactor = d;
                else if (!inLayout && c >= 40 && c <= 43 && ktdxfParseDouble(v, d))
                    l->m_margins[c - 40] = d;
                else if (!inLayout && c == 44 && ktdxfParseDouble(v, d))
                    l->m_paperWidth = d;
                else if (!inLayout && c == 45 && ktdxfParseDouble(v, d))
                    l->m_paperHeight = d;
                else if (!inLayout && c == 142 && ktdxfParseDouble(v, d))
                    l->m_scaleNumerator = d;
                else if (!inLayout && c == 143 && ktdxfParseDouble(v, d))
                    l->m_scaleDenominator = d;
                else if (!inLayout && c == 72 && ktdxfParseInt(v, n))
                    l->m_paperUnits = n == 0 ? 0 : 1;
            }
            // The block record may name the layout instead.
            if (!blockAt(block))
                for (const BlockRef& b : blockRefs)
                    if (h && b.layout == h)
                        block = b.handle;
            // A layout is kept only with a handle of its own and a kept block that has no layout
            // yet. Placing comes last, so a rejected layout leaves no trace.
            if (!h || !blockAt(block) || layoutOf.count(block) || !place(l, h, 0)) {
                delete l;
                continue;
            }
            layoutOf[block] = l;
        }
        for (KtDbBlockTableRecord* b : blocks) {
            const KtDbHandle bh = b->objectId().handle();
            KtDbLayout* l = layoutOf.count(bh) ? layoutOf[bh] : nullptr;
            if (!l) {
                l = new KtDbLayout;
                place(l, freshHandle(), 0);
                layoutOf[bh] = l;
            }
            // Layout and block refer to each other, and both links are set here for read and new
            // layouts alike, so that each kept block ends with one layout.
            l->m_block = b->objectId();
            l->m_modelType = bh == modelBlock;
            b->m_layout = l->objectId();
            made.emplace_back(l, bh);
        }
        // Names stay unique; model space's is "Model".
        auto* dict = new KtDbDictionary;
        if (!layoutDictHandle || db.m_objects.count(layoutDictHandle))
            layoutDictHandle = freshHandle();
        place(dict, layoutDictHandle, nodHandle);
        int tab = 0;
        // The list follows the block order, so model space is named first. A layout without a name
        // at position 2 becomes "Layout2", and a second "Plan" becomes "Plan_1".
        for (auto [l, bh] : made) {
            if (l->m_modelType)
                l->m_name = "Model";
            std::string base = l->m_name.empty() ? "Layout" + std::to_string(tab) : l->m_name;
            std::string name = base;
            for (int k = 1; dict->m_entries.count(name); ++k)
                name = base + "_" + std::to_string(k);
            l->m_name = name;
            l->m_owner = KtDbObjectId(&db, layoutDictHandle);
            l->m_initialized = true;
            dict->m_entries[name] = l->objectId().handle();
            ++tab;
        }
        db.m_layoutDict = layoutDictHandle;
        // Model space is the default current layout. The list has at least one entry here because
        // there are blocks.
        db.m_currentLayout = made.front().first->objectId().handle();
        // Without tile mode the active paper space is current.
        if (!tileMode && paperBlock)
            for (auto [l, bh] : made)
                if (bh == paperBlock)
                    db.m_currentLayout = l->objectId().handle();
        for (KtDbBlockTableRecord* b : blocks)
            db.m_blocks.push_back(b->objectId().handle());
    }
    for (auto& raw : db.m_foreign)
        maxHandle = std::max(maxHandle, raw->handle);
    // From here on handles come from this counter, which now lies above the handles met and is not
    // below the header's seed.
    db.m_nextHandle = freshHandle();
    // Applications named in extended data but missing from the table.
    for (const std::string& app : unknownApps) {
        auto* a = new KtDbRegAppTableRecord;
        a->name = app;
        place(a, db.m_nextHandle++, 0);
    }
    auto zero = layerByName.find("0");
    // A drawing needs layer 0 as the fallback for entities, so it is created when the table did
    // not have it.
    if (zero == layerByName.end()) {
        auto* l = new KtDbLayerTableRecord;
        l->name = "0";
        KtDbHandle h = db.m_nextHandle++;
        place(l, h, 0);
        db.m_layerZero = h;
    } else {
        db.m_layerZero = zero->second;
    }
    // Custom entities on a layer that is not in the table go to layer 0.
    std::vector<KtDbHandle> all = db.m_modelSpace;
    for (KtDbBlockTableRecord* b : blocks)
        all.insert(all.end(), b->m_entities.begin(), b->m_entities.end());
    for (KtDbBlockTableRecord* b : userBlocks)
        all.insert(all.end(), b->m_entities.begin(), b->m_entities.end());
    for (KtDbHandle h : all) {
        // A layer handle of 0 is the mark left by readEntity for a name not in the table. Foreign
        // records are not in this list and keep their layer name as text.
        auto* e = static_cast<KtDbEntity*>(db.m_objects[h].get());
        if (e->layerId().handle() == 0)
            e->setLayer(KtDbObjectId(&db, db.m_layerZero));
    }
    db.m_nextHandle = std::max(db.m_nextHandle, maxHandle + 1);
    // Makes the layouts when no usable blocks were found in the file; this runs last so that new
    // handles start above those in use.
    ensureLayouts(db);
    return Ostd::eOk;
}
