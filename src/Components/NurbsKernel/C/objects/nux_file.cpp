// Object files and memory buffers: class-name container, big-endian
// primitives, replaceable stream functions.
#include "NurbsKernel/C/objects/nux_file.h"

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// Saves kernel objects to a stream or memory block and rebuilds them from it. A stored object is
// its class name with a closing zero byte, then whatever the class record's write callback emits;
// reading looks the name up, creates an object of that class and lets its read callback fill it.
// Stream traffic goes through replaceable read and write hooks, and numbers are big-endian on the
// stream whatever the host order. The buffer calls reuse the same object code by swapping a hook
// for the length of one call and keeping their state per thread, so the hook must be restored on
// every exit.
static_assert(sizeof(int) == 4, "stored ints are 32-bit");
static_assert(sizeof(double) == 8, "stored doubles are 64-bit IEEE");

namespace {

nux_print_fn print_fn = nux_print_default;
nux_fread_fn read_fn = nux_fread_default;
nux_fwrite_fn write_fn = nux_fwrite_default;

// With the zero byte a stored name takes at most 99 bytes; writer and reader enforce the same
// limit.
constexpr int kMaxName = 98; // class name characters, then a zero byte

// State of one buffer call; the thread that runs it owns it.
struct BufferState {
    // Owned by the state while writing, but borrowed from the caller's descriptor while reading.
    unsigned char *block = nullptr;
    int capacity = 0;
    int position = 0;
    int used = 0;
    // When writing, the free bytes left in the block; when reading, the bytes not yet consumed.
    int remaining = 0;
    // Wider than int so that the total can pass INT_MAX and still be compared with the limit.
    long long counted = 0;
};
thread_local BufferState buffer;
// Number of class read callbacks now running on this thread, one inside the other.
thread_local int read_depth = 0;

// Forgets the block without releasing it, so the caller must first free it or hand it on.
void clear_buffer() { buffer = BufferState(); }

// Stands in for the write hook on the sizing pass: it stores nothing and reports full success.
size_t counting_write(const void * /*src*/, size_t size, size_t count, void * /*stream*/) {
    buffer.counted += static_cast<long long>(size) * static_cast<long long>(count);
    return count;
}

// Appends all of the data or nothing. A failed growth returns 0 with the old block and its
// contents still in place.
size_t buffer_write(const void *src, size_t size, size_t count, void * /*stream*/) {
    const unsigned long long bytes = static_cast<unsigned long long>(size) * count;
    if (bytes == 0 || !src)
        return 0;
    // Subtracting from INT_MAX keeps the test itself from overflowing, and makes the sum of need
    // and used below fit an int.
    if (bytes > static_cast<unsigned long long>(INT_MAX - buffer.used))
        return 0;
    const int need = static_cast<int>(bytes);
    if (buffer.remaining < need) {
        // With 1000 bytes used of 1024 and 100 more to store, 24 remain, so the new length is 1100
        // rounded up to 2048 and remaining becomes 1048 before the copy.
        const int length = nux_get_databuffer_length(need + buffer.used);
        if (length <= 0)
            return 0;
        unsigned char *grown = static_cast<unsigned char *>(nux_al_mem(length));
        if (!grown)
            return 0;
        if (buffer.used > 0)
            std::memcpy(grown, buffer.block, static_cast<size_t>(buffer.used));
        void *old = buffer.block;
        // Released only after its bytes are copied, and with its own capacity, since the release
        // hook takes the block size.
        if (old)
            nux_dal_mem(&old, buffer.capacity);
        buffer.block = grown;
        buffer.capacity = length;
        buffer.remaining = length - buffer.used;
    }
    std::memcpy(buffer.block + buffer.position, src, static_cast<size_t>(need));
    buffer.position += need;
    buffer.used += need;
    buffer.remaining -= need;
    return count;
}

// Unlike fread, gives no partial result: a request larger than what remains returns 0 and consumes
// nothing.
size_t buffer_read(void *dst, size_t size, size_t count, void * /*stream*/) {
    const unsigned long long bytes = static_cast<unsigned long long>(size) * count;
    if (!dst || bytes == 0 || bytes > static_cast<unsigned long long>(buffer.remaining))
        return 0;
    std::memcpy(dst, buffer.block + buffer.position, static_cast<size_t>(bytes));
    buffer.position += static_cast<int>(bytes);
    buffer.remaining -= static_cast<int>(bytes);
    return count;
}

// Builds the value by shifts, so the result does not depend on host byte order: bytes 0, 0, 1, 2
// give 258.
uint32_t load_be32(const unsigned char *b) {
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

void store_be32(uint32_t v, unsigned char *b) {
    b[0] = static_cast<unsigned char>(v >> 24);
    b[1] = static_cast<unsigned char>(v >> 16);
    b[2] = static_cast<unsigned char>(v >> 8);
    b[3] = static_cast<unsigned char>(v);
}

} // namespace

extern "C" {

// Returns the previous hook so that a caller can put it back later; passing null changes nothing
// and just reports the current one. The two installers below work the same way.
nux_print_fn nux_init_prstr(nux_print_fn print) {
    nux_print_fn old = print_fn;
    if (print)
        print_fn = print;
    return old;
}

nux_fread_fn nux_init_fread(nux_fread_fn read) {
    nux_fread_fn old = read_fn;
    if (read)
        read_fn = read;
    return old;
}

nux_fwrite_fn nux_init_fwrite(nux_fwrite_fn write) {
    nux_fwrite_fn old = write_fn;
    if (write)
        write_fn = write;
    return old;
}

int nux_print_default(const char *text) {
    if (!text)
        return 0;
    return std::fputs(text, stdout) < 0 ? -1 : 0;
}

size_t nux_fread_default(void *buffer_, size_t size, size_t count, void *stream) {
    if (!stream)
        return 0;
    return std::fread(buffer_, size, count, static_cast<FILE *>(stream));
}

size_t nux_fwrite_default(const void *buffer_, size_t size, size_t count, void *stream) {
    if (!stream)
        return 0;
    return std::fwrite(buffer_, size, count, static_cast<FILE *>(stream));
}

int nux_prstr(const char *text) {
    return print_fn ? print_fn(text) : -1;
}

int nux_prstrf(const char *format, ...) {
    char local[1024];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so the second formatting pass needs its own copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    int r;
    if (n < 0) {
        r = -1;
    } else if (static_cast<size_t>(n) < sizeof local) {
        r = nux_prstr(local);
    } else {
        // n leaves out the closing zero: 1023 characters still fit the local array, while 1024
        // come here and get 1025 bytes.
        std::vector<char> big(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, copy);
        r = nux_prstr(big.data());
    }
    va_end(copy);
    return r;
}

// Reads raw bytes into a and converts them in place. Only the elements actually read are
// converted, and their count is returned, so callers compare it with n.
int nux_fread_ints(int *a, int n, void *stream) {
    if (!a || n <= 0)
        return 0;
    const int got = static_cast<int>(read_fn(a, 4, static_cast<size_t>(n), stream));
    for (int i = 0; i < got; ++i) {
        unsigned char b[4];
        std::memcpy(b, &a[i], 4);
        const uint32_t v = load_be32(b);
        std::memcpy(&a[i], &v, 4);
    }
    return got;
}

int nux_fread_doubles(double *a, int n, void *stream) {
    if (!a || n <= 0)
        return 0;
    const int got = static_cast<int>(read_fn(a, 8, static_cast<size_t>(n), stream));
    for (int i = 0; i < got; ++i) {
        unsigned char b[8];
        std::memcpy(b, &a[i], 8);
        // The high word comes first on the stream; memcpy then moves the bit pattern unchanged
        // into the double.
        const uint64_t v = (uint64_t(load_be32(b)) << 32) | load_be32(b + 4);
        std::memcpy(&a[i], &v, 8);
    }
    return got;
}

// Writes one value per hook call and stops at the first failure, so the result is the number of
// whole values written.
int nux_fwrite_ints(const int *a, int n, void *stream) {
    if (!a)
        return 0;
    int done = 0;
    for (; done < n; ++done) {
        uint32_t v;
        std::memcpy(&v, &a[done], 4);
        unsigned char b[4];
        store_be32(v, b);
        if (write_fn(b, 4, 1, stream) != 1)
            break;
    }
    return done;
}

int nux_fwrite_doubles(const double *a, int n, void *stream) {
    if (!a)
        return 0;
    int done = 0;
    for (; done < n; ++done) {
        uint64_t v;
        std::memcpy(&v, &a[done], 8);
        unsigned char b[8];
        store_be32(static_cast<uint32_t>(v >> 32), b);
        store_be32(static_cast<uint32_t>(v), b + 4);
        if (write_fn(b, 8, 1, stream) != 1)
            break;
    }
    return done;
}

// Both bounds are inclusive. On failure value is left untouched, though an out-of-range int has
// already been consumed from the stream.
int nux_fread_int_range(int *value, int lo, int hi, void *stream) {
    int v = 0;
    if (nux_fread_ints(&v, 1, stream) != 1 || v < lo || v > hi)
        return 0;
    if (value)
        *value = v;
    return 1;
}

int nux_mul_ok(int a, int b, int *out) {
    if (a < 0 || b < 0)
        return 0;
    // The product is formed in 64 bits: 65536 * 32768 is 2147483648, one above INT_MAX, and is
    // refused, with out left unset.
    const long long p = static_cast<long long>(a) * static_cast<long long>(b);
    if (p > INT_MAX)
        return 0;
    if (out)
        *out = static_cast<int>(p);
    return 1;
}

int nux_write(void *obj, void *stream) {
    if (!obj || !stream)
        return -1;
    const int id = nux_id_object(obj);
    NUX_CLASS_RECORD *rec = nux_get_class_record(static_cast<unsigned>(id));
    if (!rec || !rec->name)
        return -1;
    const size_t len = std::strlen(rec->name);
    if (len > static_cast<size_t>(kMaxName))
        return -1;
    // The name goes out before the write callback is checked, so a result of -1 does not mean that
    // the stream is unchanged.
    if (write_fn(rec->name, 1, len + 1, stream) != len + 1)
        return -1;
    if (!rec->write)
        return -1;
    return rec->write(obj, stream);
}

void *nux_read(void *stream) {
    if (!stream)
        return nullptr;
    // Filled byte by byte because the name's length is not stored; reading must stop exactly at
    // the zero byte, where the class data begins.
    char name[kMaxName + 2];
    int len = 0;
    for (;;) {
        char c;
        if (read_fn(&c, 1, 1, stream) != 1)
            return nullptr;
        name[len++] = c;
        if (c == '\0')
            break;
        if (len > kMaxName) // no zero byte within the first 99 bytes
            return nullptr;
    }
    const int id = nux_id(name);
    if (id == 0)
        return nullptr;
    NUX_CLASS_RECORD *rec = nux_get_class_record(static_cast<unsigned>(id));
    if (!rec || !rec->create || !rec->read)
        return nullptr;
    // Members are stored objects themselves; bound the nesting so that a
    // crafted file cannot exhaust the stack.
    if (read_depth >= NUX_READ_MAX_DEPTH)
        return nullptr;
    void *obj = rec->create(id);
    if (!obj)
        return nullptr;
    // Counted only around the callback, since members are read by calls back into this function;
    // lowered on failure too.
    ++read_depth;
    const int r = rec->read(stream, obj);
    --read_depth;
    if (r != 0) {
        // The callback may have filled only part of the object, so it is deleted rather than
        // returned.
        nux_delete(&obj);
        return nullptr;
    }
    return obj;
}

// Level 0 prints just the class line; other levels also need the class's print callback.
int nux_print(void *obj, int level) {
    if (!obj)
        return -1;
    const int id = nux_id_object(obj);
    NUX_CLASS_RECORD *rec = nux_get_class_record(static_cast<unsigned>(id));
    if (!rec || !rec->name)
        return -1;
    char line[1024];
    std::snprintf(line, sizeof line, "CLASS: %s\n", rec->name);
    nux_prstr(line);
    if (level == 0)
        return 0;
    if (!rec->print)
        return -1;
    return rec->print(obj, level);
}

// Rounds up to a multiple of 1024: 1500 gives 2048, while 2048 stays as it is. Zero gives 0;
// negative sizes and those whose rounding could overflow give -1.
int nux_get_databuffer_length(int n) {
    if (n <= 0)
        return n == 0 ? 0 : -1;
    if (n % 1024 == 0)
        return n;
    if (n > INT_MAX - 1024)
        return -1;
    return (n / 1024 + 1) * 1024;
}

// Writes the object twice, first to count its bytes and then into a block of that size. The caller
// owns the returned descriptor and releases it with nux_db_databuffer.
NUX_DATABUFFER *nux_write_buffer(void *obj) {
    clear_buffer();
    nux_fwrite_fn saved = write_fn;
    // nux_write refuses a null stream, so its address serves as a placeholder that the buffer
    // hooks ignore.
    char dummy = 0;

    write_fn = counting_write;
    if (nux_write(obj, &dummy) != 0 || buffer.counted < 1 || buffer.counted > INT_MAX - 1024) {
        write_fn = saved;
        clear_buffer();
        return nullptr;
    }
    const int total = static_cast<int>(buffer.counted);
    const int length = nux_get_databuffer_length(total);
    buffer.block = static_cast<unsigned char *>(nux_al_mem(length));
    if (!buffer.block) {
        write_fn = saved;
        clear_buffer();
        return nullptr;
    }
    buffer.capacity = length;
    buffer.remaining = length;

    write_fn = buffer_write;
    if (nux_write(obj, &dummy) != 0) {
        // Taken from the state rather than from the first allocation, because buffer_write may
        // have replaced the block.
        void *block = buffer.block;
        nux_dal_mem(&block, buffer.capacity);
        write_fn = saved;
        clear_buffer();
        return nullptr;
    }
    write_fn = saved;
    NUX_DATABUFFER *d = static_cast<NUX_DATABUFFER *>(nux_al_mem(sizeof(NUX_DATABUFFER)));
    if (!d) {
        void *block = buffer.block;
        nux_dal_mem(&block, buffer.capacity);
        clear_buffer();
        return nullptr;
    }
    // Holds the bytes used, not the capacity; the release call gets the capacity back by rounding
    // this up again.
    d->length = buffer.used;
    d->data = buffer.block;
    clear_buffer();
    return d;
}

// Leaves the descriptor and its data with the caller. Bytes after the first object are ignored.
void *nux_read_buffer(const NUX_DATABUFFER *descriptor) {
    if (!descriptor || descriptor->length <= 0 || !descriptor->data)
        return nullptr;
    clear_buffer();
    buffer.block = static_cast<unsigned char *>(descriptor->data);
    buffer.remaining = descriptor->length;
    nux_fread_fn saved = read_fn;
    read_fn = buffer_read;
    char dummy = 0;
    void *obj = nux_read(&dummy);
    read_fn = saved;
    clear_buffer();
    return obj;
}

void nux_db_databuffer(NUX_DATABUFFER **descriptor) {
    if (!descriptor || !*descriptor)
        return;
    NUX_DATABUFFER *d = *descriptor;
    if (d->data) {
        void *block = d->data;
        nux_dal_mem(&block, nux_get_databuffer_length(d->length));
    }
    void *p = d;
    nux_dal_mem(&p, sizeof(NUX_DATABUFFER));
    *descriptor = nullptr;
}

} // extern "C"
