// Writing a layered document in one pass, patching lengths with seeks.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "AddIns/Illustration/LibPSD/LibPSD.h"
#include "AddIns/Illustration/LibPSD/PSDInternal.h"

namespace qdrx::libPSD {

namespace {

// The first failure sticks in lastError, and every later call then returns false without writing.
// That lets callers issue a series of writes unchecked and test lastError once at the end.
bool psdWriteBytes(PSDFile& f, const void* p, size_t n)
{
    if (f.lastError != PSDErrorNone)
        return false;
    // A zero count succeeds without looking at p, so the null pointer of an empty vector is
    // acceptable.
    if (n > 0 && std::fwrite(p, 1, n, f.stream) != n) {
        f.fail(PSDErrorWriteFail);
        return false;
    }
    return true;
}

bool psdWrite8(PSDFile& f, uint8_t v) { return psdWriteBytes(f, &v, 1); }
bool psdWrite16(PSDFile& f, uint16_t v)
{
    uint8_t b[2];
    psdStore16(b, v);
    return psdWriteBytes(f, b, 2);
}
bool psdWrite32(PSDFile& f, uint32_t v)
{
    uint8_t b[4];
    psdStore32(b, v);
    return psdWriteBytes(f, b, 4);
}

// Gives -1 on failure. Callers use the result unchecked because the recorded error stops later
// seeks and writes.
int64_t psdTell(PSDFile& f)
{
    const off_t p = ftello(f.stream);
    if (p < 0)
        f.fail(PSDErrorWriteFail);
    return int64_t(p);
}

bool psdSeek(PSDFile& f, int64_t to, int whence = SEEK_SET)
{
    if (f.lastError != PSDErrorNone)
        return false;
    if (fseeko(f.stream, off_t(to), whence) != 0) {
        f.fail(PSDErrorWriteFail);
        return false;
    }
    return true;
}

// Writes a 32-bit value at a remembered position and returns to the end.
bool psdPatch32(PSDFile& f, int64_t at, uint64_t v)
{
    // The value arrives in 64 bits so that a length too big for its field is caught here rather
    // than truncated.
    if (v > 0xFFFFFFFFu) {
        f.fail(PSDErrorWriteFail);
        return false;
    }
    // The position must hold a 4-byte placeholder written earlier, since the value overwrites what
    // is there. Without the final seek, the next write would land on the bytes after the field.
    return psdSeek(f, at) && psdWrite32(f, uint32_t(v)) && psdSeek(f, 0, SEEK_END);
}

// The name's bytes cut to 255 without splitting a UTF-8 sequence.
std::string psdCutName(const std::string& s)
{
    if (s.size() <= 255)
        return s;
    // s[n] is the first byte dropped. While it is a continuation byte the cut lies inside a
    // character, so it moves back: with 254 ASCII bytes and then a two-byte character, n goes from
    // 255 to 254 and the whole character goes.
    size_t n = 255;
    while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

// Length byte, the true characters, zero bytes up to the alignment.
std::vector<uint8_t> psdPascalName(const std::string& text, int alignment)
{
    const std::string s = psdCutName(text);
    // Made whole, then the characters: push_back before insert made gcc 12
    // see a bogus copy past the end.
    std::vector<uint8_t> out(1 + s.size(), uint8_t(s.size()));
    // The vector was filled with the size, so element 0 already holds the length and the copy
    // starts after it.
    std::copy(s.begin(), s.end(), out.begin() + 1);
    // Padding counts the length byte but is not included in its value: with alignment 4, "abc"
    // takes 4 bytes and "abcd" takes 8.
    while (out.size() % size_t(alignment) != 0)
        out.push_back(0);
    return out;
}

bool psdIsAscii(const std::string& s)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative and pass as
    // ASCII.
    return std::all_of(s.begin(), s.end(), [](char c) { return uint8_t(c) < 0x80; });
}

// Malformed input does not fail; it yields U+FFFD and decoding goes on. Each pass consumes at
// least one byte, so the loop ends.
std::vector<char16_t> psdUtf8ToUtf16(const std::string& s)
{
    std::vector<char16_t> out;
    size_t i = 0;
    while (i < s.size()) {
        const uint8_t c = uint8_t(s[i]);
        // These defaults stand for a stray continuation byte or an impossible lead byte: one
        // replacement character, one byte skipped.
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            if (i + len <= s.size()) {
                // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F
                // for three and 0x07 for four.
                cp = c & (0x7F >> len);
                for (size_t k = 1; k < len; ++k) {
                    const uint8_t cc = uint8_t(s[i + k]);
                    if ((cc & 0xC0) != 0x80) {
                        cp = 0xFFFD;
                        // Skips just the bytes accepted so far, so the offending byte is decoded
                        // afresh: C3 41 becomes U+FFFD followed by "A".
                        len = k;
                        break;
                    }
                    cp = (cp << 6) | (cc & 0x3F);
                }
            } else {
                // A sequence cut off by the end of the string takes the rest with it as one
                // replacement character.
                len = s.size() - i;
            }
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                cp = 0xFFFD;
        }
        // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600 after the subtraction
        // and becomes D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += len;
    }
    return out;
}

// Encodes rows (height rows of width bytes, `rows` in all) as PackBits into
// table and body; false when a row does not fit its buffer.
bool psdEncodeRows(const uint8_t* data, int64_t width, int64_t rows, std::vector<uint8_t>& table,
                   std::vector<uint8_t>& body)
{
    // Two bytes per row hold its packed length. Both vectors are resized here, so a caller may
    // pass the same pair again for the next plane.
    table.resize(size_t(rows) * 2);
    // The room handed to packBits for each row. It exceeds the row's raw size, as data without
    // runs grows by its header bytes.
    const int64_t capacity = 2 * width + 2;
    // Rows are encoded straight behind each other; the body grows to hold
    // the worst case of the next row.
    body.resize(size_t(rows * (width + width / 128 + 2)) + size_t(capacity));
    size_t used = 0;
    for (int64_t r = 0; r < rows; ++r) {
        if (body.size() - used < size_t(capacity))
            body.resize(used + size_t(capacity));
        const int32_t n =
            packBits(data + r * width, int32_t(width), body.data() + used, int32_t(capacity));
        // Besides a packBits failure, this catches a row whose packed length does not fit its
        // 16-bit table entry. Callers answer false by writing the data raw.
        if (n < 0 || n > 0xFFFF)
            return false;
        psdStore16(&table[size_t(r) * 2], uint16_t(n));
        used += size_t(n);
    }
    // Drops the spare room, so body.size() is the exact number of bytes to write.
    body.resize(used);
    return true;
}

// Closes the layer section and fills in its two length fields. It is reached from the last
// writeLayerChannel, from writeMergedImage and from closePSDFile, so it must bear being called
// more than once.
bool psdFinishLayers(PSDFile& f)
{
    if (f.layerSectionClosed)
        return f.lastError == PSDErrorNone;
    // Set before the checks, so a failed attempt is not repeated; later calls just report
    // lastError.
    f.layerSectionClosed = true;
    for (const auto& l : f.layers)
        for (const PSDChannelInfo& c : l->channels)
            if (!c.written) {
                // Records promise channel data the file would not hold.
                f.fail(PSDErrorWriteFail);
                return false;
            }
    // beginDocument has already written the layer count, so the records must match it.
    if (f.layers.size() != f.meta.layerCount) {
        f.fail(PSDErrorWriteFail);
        return false;
    }
    // The layer info length is kept even, and the padding byte counts towards it: 101 becomes 102.
    if (f.layerInfoRunning % 2 != 0) {
        if (!psdWrite8(f, 0))
            return false;
        f.layerInfoRunning += 1;
    }
    // The global layer mask, empty.
    if (!psdWrite32(f, 0))
        return false;
    // Its own length field, the layer info and the empty mask's length: 4 + 102 + 4 = 110. This
    // replaces the running value, which knew nothing of the padding or the mask.
    f.layerAndMaskRunning = 4 + f.layerInfoRunning + 4;
    return psdPatch32(f, f.layerInfoFieldPosition, f.layerInfoRunning) &&
           psdPatch32(f, f.layerAndMaskFieldPosition, f.layerAndMaskRunning);
}

bool psdWritable(PSDFile* file) { return file && file->forWriting && file->stream; }

// The process's umask, read without changing it where the system tells it
// (setting it to read it back would race with other threads creating files).
mode_t psdUmask()
{
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return mode_t(mask & 0777);
    }
    // umask can be read only by setting it, so the old value is put back at once.
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// The temporary file comes from mkstemp, readable by its owner only. What
// it replaces keeps its mode; a new file gets what the umask gives.
mode_t psdPublishedMode(const std::string& target)
{
    struct stat st;
    // Keeps the permission bits of an existing regular file, including the set-id and sticky bits.
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    // With a umask of 022 this gives 0644.
    return 0666 & ~psdUmask();
}

// The image data section of a document closed without a merged image:
// white colour planes and clear further planes, as RLE when the layers
// went out RLE, else raw. Rows are made once, so a large blank image
// costs no memory of its size.
bool psdWriteBlankImageData(PSDFile& f)
{
    const int64_t width = f.meta.width, height = f.meta.height, planes = f.meta.channels;
    // One row of each kind is enough, as every row of a plane is the same.
    const std::vector<uint8_t> white(size_t(width), 255), clear(size_t(width), 0);
    // channelsRle becomes true once any layer channel has been written packed.
    if (!f.channelsRle) {
        psdWrite16(f, 0);
        for (int64_t k = 0; k < planes; ++k)
            for (int64_t y = 0; y < height; ++y)
                psdWriteBytes(f, k < 3 ? white.data() : clear.data(), size_t(width));
        return f.lastError == PSDErrorNone;
    }
    std::vector<uint8_t> packedWhite(size_t(2 * width + 2)), packedClear(size_t(2 * width + 2));
    // Packed a single time and reused for each row. A white row 200 wide is a run of 128 and a run
    // of 72, 4 bytes in all.
    const int32_t nw = packBits(white.data(), int32_t(width), packedWhite.data(), int32_t(packedWhite.size()));
    const int32_t nc = packBits(clear.data(), int32_t(width), packedClear.data(), int32_t(packedClear.size()));
    if (nw < 0 || nc < 0) {
        f.fail(PSDErrorWriteFail);
        return false;
    }
    psdWrite16(f, 1);
    // The row lengths of every plane come before the first packed row, hence two separate passes.
    for (int64_t k = 0; k < planes; ++k)
        for (int64_t y = 0; y < height; ++y)
            psdWrite16(f, uint16_t(k < 3 ? nw : nc));
    for (int64_t k = 0; k < planes; ++k)
        for (int64_t y = 0; y < height; ++y)
            psdWriteBytes(f, k < 3 ? packedWhite.data() : packedClear.data(), size_t(k < 3 ? nw : nc));
    return f.lastError == PSDErrorNone;
}

}   // namespace

// Returns the number of bytes written, which is even, or -1 for bad arguments or a full buffer.
// Zero length gives 0. As an example, A A A B C packs to FE A 01 B C plus one padding byte, 6 in
// all.
int32_t packBits(const uint8_t* source, int32_t length, uint8_t* destination, int32_t capacity)
{
    if (length < 0 || capacity < 0 || (length > 0 && (!source || !destination)))
        return -1;
    // The state says what the last packet was. Literal can still take bytes; LiteralRun is a run
    // straight after a literal, which may yet be folded back into it; Base and Run both start a
    // new packet.
    enum { Base, Literal, Run, LiteralRun } state = Base;
    // The open literal's header lives in a register; the copy in the output
    // is refreshed on every change, so the output is never read back.
    uint8_t* out = destination;
    uint8_t* const end = destination + capacity;
    uint8_t* lastLiteral = nullptr;
    uint32_t literalHeader = 0;
    bool lastRunWasTwo = false;
    const uint8_t* in = source;
    const uint8_t* const inEnd = source + length;
    while (in < inEnd) {
        const uint8_t b = *in++;
        const uint8_t* runEnd = in;
        while (runEnd < inEnd && *runEnd == b)
            ++runEnd;
        // The length of the whole run of b, counting b itself, which was consumed before the scan.
        int32_t n = int32_t(runEnd - in) + 1;
        in = runEnd;
        // One input run may need several steps, through the 128 limit or a change of state, so the
        // loop repeats until it is used up.
        for (;;) {
            // No step below writes more than two bytes, so this one check covers them all.
            if (end - out < 2)
                return -1;
            bool again = false;
            // Writes a run of at most 128; true when some of it is left.
            const auto writeRun = [&] {
                const int32_t k = n > 128 ? 128 : n;
                // The header of a run of k is 1 - k as a byte: 3 gives 254 and 128 gives 129.
                out[0] = uint8_t(1 - k);
                out[1] = b;
                out += 2;
                lastRunWasTwo = k == 2;
                n -= k;
                return n > 0;
            };
            switch (state) {
            case Base:
            case Run:
                if (n > 1) {
                    state = Run;
                    again = writeRun();
                } else {
                    // Opens a literal of one byte; its header is the count minus one, so it starts
                    // at 0.
                    lastLiteral = out;
                    literalHeader = 0;
                    out[0] = 0;
                    out[1] = b;
                    out += 2;
                    state = Literal;
                }
                break;
            case Literal:
                if (n > 1) {
                    state = LiteralRun;
                    again = writeRun();
                } else {
                    *lastLiteral = uint8_t(++literalHeader);
                    // Header 127 means 128 bytes, the most a literal can hold, so the next byte
                    // has to open a new packet.
                    if (literalHeader == 127)
                        state = Base;
                    *out++ = b;
                }
                break;
            case LiteralRun:
                // A two-byte run between literals costs as much as two literal
                // bytes: fold it into the literal before it.
                if (n == 1 && lastRunWasTwo && literalHeader < 126) {
                    // For A B B C the output so far is 00 A FF B. Folding makes it 02 A B B, and C
                    // then extends it to 03 A B B C, 5 bytes instead of 6. The bound of 126 keeps
                    // the header within 127.
                    literalHeader += 2;
                    *lastLiteral = uint8_t(literalHeader);
                    state = literalHeader == 127 ? Base : Literal;
                    out[-2] = out[-1];
                } else {
                    state = Run;
                }
                // This state uses up no input, so the same bytes go round again under the new
                // state.
                again = true;
                break;
            }
            if (!again)
                break;
        }
    }
    int32_t written = int32_t(out - destination);
    // 0x80 is a no-op header in PackBits, so an odd result can be padded without changing what it
    // unpacks to.
    if (written % 2 != 0) {
        if (out >= end)
            return -1;
        *out = 0x80;
        ++written;
    }
    return written;
}

// Takes ownership: the file object is deleted whatever the outcome, and the pointer must not be
// used afterwards. For a written file, true means that the result stands under its final path; for
// one opened for reading, that no error was recorded.
bool closePSDFile(PSDFile* file)
{
    if (!file)
        return false;
    bool published = false;
    if (file->forWriting && file->stream) {
        // Readers expect the image data section even of a layered document.
        if (file->documentBegun && psdFinishLayers(*file) && !file->mergedWritten) {
            try {
                psdWriteBlankImageData(*file);
            } catch (const std::bad_alloc&) {
                // Recording the error is what keeps the incomplete file from being published
                // below.
                file->fail(PSDErrorNoMemory);
            }
        }
        // Buffered bytes may fail to reach the disk only now, so this has to be checked before the
        // rename.
        if (std::fflush(file->stream) != 0 || std::ferror(file->stream))
            file->fail(PSDErrorWriteFail);
        // The mode is set while the file still has its temporary name, so the final path does not
        // show up with the temporary file's narrow mode.
        if (file->lastError == PSDErrorNone &&
            fchmod(fileno(file->stream), psdPublishedMode(file->finalPath)) != 0)
            file->fail(PSDErrorWriteFail);
        if (std::fclose(file->stream) != 0)
            file->fail(PSDErrorWriteFail);
        file->stream = nullptr;
        // The rename comes last and replaces the target in one step, so others see the old file or
        // the finished one. After any failure the temporary file is removed and the target stays
        // as it was.
        if (file->lastError == PSDErrorNone &&
            std::rename(file->tempPath.c_str(), file->finalPath.c_str()) == 0) {
            published = true;
        } else {
            unlink(file->tempPath.c_str());
        }
    } else if (file->stream) {
        std::fclose(file->stream);
        published = file->lastError == PSDErrorNone;
    }
    delete file;
    return published;
}

// Has to come once, before any layer or image. It writes the header, colour mode data and
// resources, then leaves the layer section open with placeholder lengths.
bool beginDocument(PSDFile* file, const PSDDocumentMeta& meta)
{
    if (!psdWritable(file))
        return false;
    PSDFile& f = *file;
    if (f.lastError != PSDErrorNone)
        return false;
    if (meta.signature != psdKey("8BPS")) {
        f.fail(PSDErrorSignature);
        return false;
    }
    // A second call fails here too, and since the error sticks, it spoils the document already
    // begun.
    if (f.documentBegun || meta.height < 1 || meta.height > kPSDMaxDimension || meta.width < 1 ||
        meta.width > uint32_t(kPSDMaxDimension) || meta.channels < 1 || meta.channels > 56 ||
        meta.layerCount > 0x7FFF) {
        f.fail(PSDErrorWriteFail);
        return false;
    }
    // A private copy, so later changes to the caller's meta have no effect on the channel and
    // layer counts that the other functions check against.
    f.meta.copyFrom(meta);
    f.documentBegun = true;
    const PSDDocumentMeta& m = f.meta;
    psdWrite32(f, m.signature);
    psdWrite16(f, uint16_t(m.version));
    psdWriteBytes(f, m.reserved, 6);
    psdWrite16(f, m.channels);
    psdWrite32(f, uint32_t(m.height));
    psdWrite32(f, m.width);
    psdWrite16(f, m.depth);
    psdWrite16(f, m.colorMode);
    psdWrite32(f, uint32_t(m.colorModeData.size()));
    psdWriteBytes(f, m.colorModeData.data(), m.colorModeData.size());

    // The section length is what is written, whatever the meta claimed.
    const int64_t resourcesField = psdTell(f);
    // A placeholder, patched once the resources are out and their size is known.
    psdWrite32(f, 0);
    uint64_t resourcesBytes = 0;
    for (const PSDImageResource& r : m.resources) {
        const std::vector<uint8_t> name = psdPascalName(r.name, 2);
        psdWrite32(f, r.signature ? r.signature : psdKey("8BIM"));
        psdWrite16(f, r.id);
        psdWriteBytes(f, name.data(), name.size());
        psdWrite32(f, uint32_t(r.data.size()));
        psdWriteBytes(f, r.data.data(), r.data.size());
        // The padding byte is left out of the resource's own length but counted in the section
        // total: 3 bytes of data are recorded as 3 and take up 4.
        if (r.data.size() % 2 != 0)
            psdWrite8(f, 0);
        resourcesBytes += 4 + 2 + name.size() + 4 + ((uint64_t(r.data.size()) + 1) & ~uint64_t(1));
    }
    psdPatch32(f, resourcesField, resourcesBytes);
    f.resourcesSectionLength = int32_t(resourcesBytes);

    // These two positions are kept because both lengths stay unknown until psdFinishLayers.
    f.layerAndMaskFieldPosition = psdTell(f);
    psdWrite32(f, 0);
    f.layerInfoFieldPosition = psdTell(f);
    psdWrite32(f, 0);
    psdWrite16(f, uint16_t(m.layerCount));
    // Counts what follows each length field: the outer one already covers the 4-byte inner field
    // and the 2-byte layer count, the inner one just the count.
    f.layerAndMaskRunning = 6;
    f.layerInfoRunning = 2;
    return f.lastError == PSDErrorNone;
}

// Writes the layer's record; the pixels follow through writeLayerChannel. An index beyond the
// present layers appends, so index 9 on an empty document becomes layer 0.
bool addLayer(PSDFile* file, uint32_t index, const PSDLayerMeta& layer)
{
    if (!psdWritable(file))
        return false;
    PSDFile& f = *file;
    if (f.lastError != PSDErrorNone || !f.documentBegun)
        return false;
    // Sizes are worked out again from the rectangle, so the layer's own width and height are not
    // relied on. Empty layers pass; inverted ones do not.
    const int64_t w = int64_t(layer.right) - layer.left, h = int64_t(layer.bottom) - layer.top;
    if (w < 0 || h < 0 || w > kPSDMaxDimension || h > kPSDMaxDimension ||
        layer.channels.size() != layer.channelCount) {
        f.fail(PSDErrorLayerInvalid);
        return false;
    }
    if (index < f.layers.size() && f.layers[index]->written) {
        // Its bytes are already in the file.
        f.fail(PSDErrorLayerIndex);
        return false;
    }
    // Records form one block ahead of the channel data, so no record can follow once a channel has
    // been written.
    const bool channelsStarted = std::any_of(f.layers.begin(), f.layers.end(), [](const auto& l) {
        return std::any_of(l->channels.begin(), l->channels.end(),
                           [](const PSDChannelInfo& c) { return c.written; });
    });
    if (channelsStarted || (index >= f.layers.size() && f.layers.size() >= f.meta.layerCount)) {
        f.fail(PSDErrorLayerIndex);
        return false;
    }
    auto copy = std::make_unique<PSDLayerMeta>();
    copy->copyFrom(layer);
    copy->width = int32_t(w);
    copy->height = int32_t(h);
    copy->pixelCount = int32_t(w * h);
    // The caller's meta may come from an earlier document with these flags set, which would upset
    // the order check in writeLayerChannel.
    for (PSDChannelInfo& c : copy->channels)
        c.written = false;
    PSDLayerMeta* l = copy.get();
    if (index < f.layers.size())
        f.layers[index] = std::move(copy);
    else
        f.layers.push_back(std::move(copy));
    if (l->written)
        return true;

    const int64_t start = psdTell(f);
    psdWrite32(f, uint32_t(l->top));
    psdWrite32(f, uint32_t(l->left));
    psdWrite32(f, uint32_t(l->bottom));
    psdWrite32(f, uint32_t(l->right));
    psdWrite16(f, l->channelCount);
    for (PSDChannelInfo& c : l->channels) {
        psdWrite16(f, uint16_t(c.id));
        // Remembered so that writeLayerChannel can replace the provisional length with the real
        // one.
        c.lengthFieldPosition = psdTell(f);
        psdWrite32(f, c.dataLength);
    }
    psdWrite32(f, l->blendSignature);
    psdWrite32(f, l->blendKey);
    psdWrite8(f, l->opacity);
    psdWrite8(f, l->clipping);
    psdWrite8(f, l->flags);
    psdWrite8(f, l->filler);
    const std::vector<uint8_t> name = psdPascalName(l->name, 4);
    std::vector<uint8_t> unicode;
    // The Pascal name carries the raw bytes, cut to 255; a name beyond ASCII also gets its full
    // text as UTF-16 in a "luni" block.
    if (!psdIsAscii(l->name)) {
        const std::vector<char16_t> units = psdUtf8ToUtf16(l->name);
        // Signature, key and length take 12 bytes and the unit count 4. A name of one accented
        // letter makes 18 bytes, with 6 in the length field.
        unicode.resize(12 + 4 + units.size() * 2);
        psdStore32(&unicode[0], psdKey("8BIM"));
        psdStore32(&unicode[4], psdKey("luni"));
        psdStore32(&unicode[8], uint32_t(4 + units.size() * 2));
        psdStore32(&unicode[12], uint32_t(units.size()));
        for (size_t i = 0; i < units.size(); ++i)
            psdStore16(&unicode[16 + 2 * i], units[i]);
    }
    // The 8 are the two zero length fields written next. For the name "Logo", padded to 8 bytes,
    // the sum is 16.
    const uint64_t extra = 8 + name.size() + unicode.size();
    psdWrite32(f, uint32_t(extra));
    psdWrite32(f, 0);   // layer mask data
    psdWrite32(f, 0);   // blending ranges
    psdWriteBytes(f, name.data(), name.size());
    psdWriteBytes(f, unicode.data(), unicode.size());
    const int64_t end = psdTell(f);
    l->extraDataLength = int32_t(extra);
    // Measured from the file position, so the counters cover the record however long its name
    // blocks are.
    const uint64_t bytes = uint64_t(end - start);
    f.layerInfoRunning += bytes;
    f.layerAndMaskRunning += bytes;
    l->written = true;
    return f.lastError == PSDErrorNone;
}

// Writes one channel, packed if asked for and possible, else raw. Every record must be in place
// first, and channels must come in strict order; the last one closes the layer section.
bool writeLayerChannel(PSDFile* file, uint32_t layerIndex, uint32_t channelIndex,
                       const uint8_t* data)
{
    if (!psdWritable(file))
        return false;
    PSDFile& f = *file;
    if (f.lastError != PSDErrorNone || f.layerSectionClosed)
        return false;
    if (layerIndex >= f.layers.size() || layerIndex >= f.meta.layerCount) {
        f.fail(PSDErrorLayerIndex);
        return false;
    }
    PSDLayerMeta* l = f.layers[layerIndex].get();
    if (!l || !l->written) {
        f.fail(PSDErrorLayerInvalid);
        return false;
    }
    if (channelIndex >= l->channels.size()) {
        f.fail(PSDErrorChannelIndex);
        return false;
    }
    // Channel data follows the records in record and channel order; another
    // order would put the bytes under the wrong channel.
    bool inOrder = f.layers.size() == f.meta.layerCount;
    for (uint32_t li = 0; li <= layerIndex && inOrder; ++li) {
        const PSDLayerMeta& o = *f.layers[li];
        const size_t upTo = li == layerIndex ? channelIndex : o.channels.size();
        // Up to the target, exactly the channels before it must be written. For layer 1, channel
        // 2, that means all of layer 0 and channels 0 and 1. Writing a channel twice fails here as
        // well.
        for (size_t ci = 0; ci < o.channels.size(); ++ci)
            if (o.channels[ci].written != (ci < upTo))
                inOrder = false;
    }
    for (size_t li = layerIndex + 1; li < f.layers.size() && inOrder; ++li)
        for (const PSDChannelInfo& c : f.layers[li]->channels)
            inOrder = inOrder && !c.written;
    if (!inOrder) {
        f.fail(PSDErrorChannelIndex);
        return false;
    }
    PSDChannelInfo& c = l->channels[channelIndex];
    const int64_t width = l->width, height = l->height;
    const int64_t pixels = width * height;
    // A layer without pixels may pass null, and then just the compression code is written.
    if (pixels > 0 && !data) {
        f.fail(PSDErrorChannelIndex);
        return false;
    }
    // Starts with the 2-byte compression code, which counts towards the channel's length.
    uint64_t written = 2;
    bool done = false;
    if (c.compression != 0 && pixels > 0) {
        std::vector<uint8_t> table, body;
        bool fits = false;
        try {
            fits = psdEncodeRows(data, width, height, table, body);
        } catch (const std::bad_alloc&) {
            // Lack of memory for packing is no error, because the raw path below needs no buffer.
            fits = false;
        }
        if (fits) {
            psdWrite16(f, 1);
            psdWriteBytes(f, table.data(), table.size());
            psdWriteBytes(f, body.data(), body.size());
            written += table.size() + body.size();
            done = true;
            f.channelsRle = true;
        }
    }
    if (!done) {
        psdWrite16(f, 0);
        psdWriteBytes(f, data, size_t(pixels));
        written += uint64_t(pixels);
    }
    c.dataLength = uint32_t(written);
    c.written = true;
    f.layerInfoRunning += written;
    f.layerAndMaskRunning += written;
    // Overwrites the length in the layer record, which addLayer had filled with the caller's
    // figure.
    if (!psdPatch32(f, c.lengthFieldPosition, written))
        return false;
    if (f.layerInfoRunning > 0xFFFFFFFFu) {
        f.fail(PSDErrorWriteFail);
        return false;
    }
    // Documents without layers never get here; writeMergedImage or closePSDFile closes their
    // section instead.
    if (layerIndex + 1 == f.meta.layerCount && channelIndex + 1 == l->channels.size())
        return psdFinishLayers(f);
    return f.lastError == PSDErrorNone;
}

// Expects planar data: whole planes of width times height bytes one after another, at most three
// of them read. It closes the layer section, so all channels must be written by then.
bool writeMergedImage(PSDFile* file, uint32_t width, uint32_t height, uint16_t compression,
                      const uint8_t* data)
{
    if (!psdWritable(file))
        return false;
    PSDFile& f = *file;
    if (f.lastError != PSDErrorNone || !f.documentBegun || !data)
        return false;
    if (width != f.meta.width || int64_t(height) != f.meta.height) {
        f.fail(PSDErrorWriteFail);
        return false;
    }
    if (!psdFinishLayers(f))
        return false;
    // Set before the first byte goes out, so closePSDFile does not add a blank image on top of
    // this one.
    f.mergedWritten = true;
    const int64_t plane = int64_t(width) * height;
    const int64_t planes = f.meta.channels;
    // Channels past the three colour planes (transparency) are written opaque.
    std::vector<uint8_t> opaque;
    try {
        if (planes > 3)
            opaque.assign(size_t(plane), 255);
        // Any of these values leads to PackBits, with 1 as the code in the file; other values go
        // raw.
        if (compression >= 1 && compression <= 3) {
            std::vector<uint8_t> table, body, t, b;
            table.reserve(size_t(planes * height * 2));
            bool fits = true;
            // The row lengths of all planes precede the packed rows, so both are collected first.
            // Nothing is written until every plane fits, which leaves the raw path free to start
            // from the same position.
            for (int64_t k = 0; k < planes && fits; ++k) {
                const uint8_t* src = k < 3 ? data + k * plane : opaque.data();
                fits = psdEncodeRows(src, width, height, t, b);
                table.insert(table.end(), t.begin(), t.end());
                body.insert(body.end(), b.begin(), b.end());
            }
            if (fits) {
                psdWrite16(f, 1);
                psdWriteBytes(f, table.data(), table.size());
                psdWriteBytes(f, body.data(), body.size());
                return f.lastError == PSDErrorNone;
            }
        }
    } catch (const std::bad_alloc&) {
        // Raw output still needs the opaque plane, so its absence ends the attempt. If only the
        // packing ran out of memory, writing carries on raw.
        if (planes > 3 && opaque.empty()) {
            f.fail(PSDErrorNoMemory);
            return false;
        }
    }
    psdWrite16(f, 0);
    for (int64_t k = 0; k < planes; ++k)
        psdWriteBytes(f, k < 3 ? data + k * plane : opaque.data(), size_t(plane));
    return f.lastError == PSDErrorNone;
}

}   // namespace qdrx::libPSD
