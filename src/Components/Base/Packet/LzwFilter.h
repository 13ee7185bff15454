// The LZW compression filter: the .Z block-mode code layout (maximum width
// 16) with 257 as an end code, so that other data may follow a compressed
// section in the same file.
#pragma once

#include <cstdint>

#include "Base/Packet/Stream.h"

class PLINTHAR_API ioBufferCompress : public ioBuffer {
public:
    static constexpr int32_t kHashSize = 69001;
    static constexpr int32_t kCodeLimit = 65536;
    static constexpr int32_t kStackSize = 65280;
    static constexpr int32_t kClearCode = 256;
    static constexpr int32_t kEndCode = 257;
    static constexpr int32_t kFirstFree = 258;

    explicit ioBufferCompress(bool reading);
    ~ioBufferCompress() override;

    int kind() const override { return ioBufferKindCompress; }
    void finish() override;
    void close() override;
    int readBlock(char* bytes, int n) override;
    void writeBlock(const char* bytes, int n) override;

    // Maker for ioSetFilterFactory.
    static ioBuffer* make(bool reading);

private:
    void startEncoder(bool withFirstByte, unsigned char first);
    void outputCode(int32_t code);
    void writeGroup();
    void growWidth();
    bool startDecoder(char* bytes, int n, int& delivered);
    // The next group of codes; false at the end of the data.
    bool readGroup();
    // The same, taking the group in place from the filter below when it holds
    // enough bytes; *group is where its codes are.
    bool nextGroup(const unsigned char*& group);
    void startGroup();
    int32_t readCode();
    int decode(char* bytes, int n);

    bool m_started;
    bool m_finished;
    int32_t m_width;
    int32_t m_maxCode;
    int32_t m_freeCode;
    int32_t m_clearPending;
    int64_t m_bestRatio;
    int64_t m_checkpoint;
    int32_t m_prefixCode;
    int32_t m_lastCode;
    int32_t m_previousCode;
    int32_t m_stackTop;
    int32_t m_bitOffset;
    int32_t m_bitsAvailable;
    int64_t m_bytesIn;
    int64_t m_bytesOut;
    int32_t* m_hash;
    uint16_t* m_codes;
    // Encoding with a full table, which no longer changes until a clear: one
    // bit per hashed key, set for the keys the table holds, so that most
    // strings it lacks are known without walking the hash table's probes
    // (long ones at that load). Allocated when a table first fills.
    uint64_t* m_present;
    void markPresentKeys();
    // Decoding: a code's first eight bytes (the whole string when it is no
    // longer, in memory order), its length, prefix code and last byte in one
    // record. Strings of up to eight bytes are written with one store; longer
    // ones walk back to their eight-byte ancestor, so only their entries need
    // the prefix and last byte (the runs leave them out of shorter ones). The
    // clear and end codes carry the length of no string.
    struct DecodeEntry {
        uint64_t head;
        uint32_t length;
        uint16_t prefix;
        unsigned char suffix;
        unsigned char unused;
    };
    DecodeEntry* m_table;
    // A decoder's table and stack come from the thread's spare pair and go
    // back to it when the decoder ends: a stream of many sections decodes
    // each in a fresh filter, and a megabyte allocated, touched and unmapped
    // for every one costs more than the section's codes.
    void takeDecodeBuffers();
    void giveBackDecodeBuffers();
    // What a run of codes carries from one to the next.
    struct ShortRun {
        uint64_t beforeHead;
        uint32_t beforeLength;
        int32_t previous;
        int32_t freeCode;
        int32_t out;
    };
    // Whole groups of `Width`-bit codes read in place from `in`, up to
    // `groups` of them, with no width change among them (and, when `Full`,
    // no entry left to define), while every string is shorter than eight
    // bytes (at most eight when `Full`) and at least 64 bytes of room are
    // left before `end` at each group. Stops before the first code that needs
    // more (a clear or end code, a code past the table, a longer string);
    // returns how many it took.
    template <int32_t Width, bool Full>
    static int32_t decodeRun(DecodeEntry* table, const unsigned char* in, int32_t groups, unsigned char* dst,
                             int32_t end, ShortRun& run);
    // Hands as many groups as it can to decodeRun, over the bytes the filter
    // below holds; false when none could go.
    bool decodeHeldGroups(const unsigned char*& group, unsigned char* dst, int32_t end, ShortRun& run,
                          int32_t& bitOffset, int32_t& bitsAvailable);
    unsigned char* m_stack;
    // One group of 8 codes (at most 16 bytes), and room for reading a code
    // with one load of up to four bytes at any bit of the group. A group
    // read in place is copied here when decoding stops inside it.
    unsigned char m_group[20];
};
