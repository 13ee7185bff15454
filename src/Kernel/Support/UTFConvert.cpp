/*
 * Converts in one pass with local cursors, which are written back to the caller's pointers at the
 * end, on success and on failure alike. A stop leaves the source at the first unit not consumed,
 * so a caller can make room or add input and go on from there. A full target stops both
 * directions, whatever the mode.
 */
#include "Kernel/Support/UTFConvert.h"

namespace epSupport {

namespace {
constexpr uint32_t kReplacement = 0xFFFD;
}

bool UTF32toUTF16(const uint32_t** source, const uint32_t* sourceEnd, uint16_t** target, uint16_t* targetEnd,
                  bool strict)
{
    const uint32_t* s = *source;
    uint16_t* t = *target;
    bool ok = true;
    while (s < sourceEnd) {
        if (t >= targetEnd) {
            ok = false;
            break;
        }
        const uint32_t c = *s;
        if (c <= 0xFFFF) {
            // Surrogate values are no characters of their own in UTF-32; copied through, they
            // could form a false pair in the output.
            if (c >= 0xD800 && c <= 0xDFFF) {
                if (strict) {
                    ok = false;
                    break;
                }
                *t++ = static_cast<uint16_t>(kReplacement);
            } else {
                *t++ = static_cast<uint16_t>(c);
            }
        } else if (c <= 0x10FFFF) {
            // Room for both halves is checked first, so a pair is never split. U+1F600: 0xF600 >>
            // 10 is 0x3D, giving 0xD83D; its low ten bits are 0x200, giving 0xDE00. The low half
            // needs no subtraction, as 0x10000 has no bits there.
            if (targetEnd - t < 2) {
                ok = false;
                break;
            }
            *t++ = static_cast<uint16_t>(((c - 0x10000) >> 10) + 0xD800);
            *t++ = static_cast<uint16_t>((c & 0x3FF) + 0xDC00);
        } else if (strict) {
            ok = false;  // dropped; the rest still converts
        } else {
            *t++ = static_cast<uint16_t>(kReplacement);
        }
        ++s;
    }
    *source = s;
    *target = t;
    return ok;
}

bool UTF16toUTF32(const uint16_t** source, const uint16_t* sourceEnd, uint32_t** target, uint32_t* targetEnd,
                  bool strict)
{
    const uint16_t* s = *source;
    uint32_t* t = *target;
    bool ok = true;
    while (s < sourceEnd) {
        const uint32_t u = *s;
        uint32_t value = u;
        int used = 1;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate at the very end stops in both modes and stays unread, since its
            // partner may come with the next piece of input.
            if (s + 1 >= sourceEnd) {
                ok = false;
                break;
            }
            const uint32_t next = s[1];
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // Reverses the split: 0xD83D 0xDE00 gives 0xF400 + 0x200 + 0x10000 = 0x1F600.
                value = ((u - 0xD800) << 10) + (next - 0xDC00) + 0x10000;
                used = 2;
            } else if (strict) {
                ok = false;
                break;
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF && strict) {
            ok = false;
            break;
        }
        // Checked before s moves, so a full target leaves both units of a pair unread.
        if (t >= targetEnd) {
            ok = false;
            break;
        }
        *t++ = value;
        s += used;
    }
    *source = s;
    *target = t;
    return ok;
}

}  // namespace epSupport
