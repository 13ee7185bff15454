// Fuzzes the variable fillet's replay-file readers: any file must end in a
// complete input or -1 with nothing handed back, never in an over-read, a
// leak or a crash. Inputs that read are written back and must read again.
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/varfillets/as_vfi.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Takes the place of the kernel's message printer during a run, so refused inputs do not flood the
// fuzzer's output.
int vfifuzz_quiet(const char *) { return 0; }

// Writes the bytes to a freshly created file and returns its name, or an empty string when none
// can be created. The caller unlinks it.
std::string vfifuzz_temp(const uint8_t *data, size_t size)
{
    const char *t = std::getenv("TMPDIR");
    std::string p = std::string(t && *t ? t : "/tmp") + "/vfifuzzXXXXXX";
    // mkstemp replaces the X's in place, so it needs the string's own writable buffer.
    const int fd = mkstemp(&p[0]);
    if (fd < 0)
        return std::string();
    size_t done = 0;
    // write may take fewer bytes than asked, so it resumes at done.
    while (done < size) {
        const ssize_t w = write(fd, data + done, size - done);
        if (w <= 0)
            break;
        done += (size_t)w;
    }
    close(fd);
    return p;
}

void vfifuzz_fillet(const char *path, const char *again)
{
    as_vfi_ve *ring = nullptr;
    NUX_CURVE *law = nullptr;
    int a = 0, b = 0;
    double v1 = 0, v2 = 0, v3 = 0;
    if (as_vfi_read_input_from_file(path, &ring, &law, &a, &b, &v1, &v2, &v3) != 0) {
        // A refusal must hand back neither the ring nor the law.
        if (ring || law)
            __builtin_trap();
        return;
    }
    // A failed write is no finding, but a file that was written must be readable.
    if (ring && as_vfi_write_input_to_file(again, ring, law, a, b, v1, v2, v3) == 0) {
        as_vfi_ve *r2 = nullptr;
        NUX_CURVE *l2 = nullptr;
        if (as_vfi_read_input_from_file(again, &r2, &l2, &a, &b, &v1, &v2, &v3) != 0)
            __builtin_trap();
        as_vfi_db_ve_loop(&r2, 1);
        nux_delete(&l2);
    }
    as_vfi_db_ve_loop(&ring, 1);
    if (law)
        nux_delete(&law);
}

void vfifuzz_true_up(const char *path, const char *again)
{
    void *o[7];
    double c1 = 0, c2 = 0;
    // The array starts uninitialised, so the reader has to set all seven pointers even when it
    // refuses; the loop below checks that.
    if (as_vfi_true_up_read_input(path, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &c1, &c2) != 0) {
        for (void *p : o)
            if (p)
                __builtin_trap();
        return;
    }
    if (as_vfi_true_up_write_input(again, o[0], o[1], o[2], o[3], o[4], o[5], o[6], c1, c2) == 0) {
        void *q[7];
        if (as_vfi_true_up_read_input(again, &q[0], &q[1], &q[2], &q[3], &q[4], &q[5], &q[6], &c1, &c2) != 0)
            __builtin_trap();
        for (void *&p : q)
            if (p)
                nux_delete(&p);
    }
    for (void *&p : o)
        if (p)
            nux_delete(&p);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    nux_init();
    // Size 0 is let through, so the readers also meet an empty file.
    if (size > (1u << 20))
        return 0;
    nux_print_fn prev = nux_init_prstr(vfifuzz_quiet);
    const std::string path = vfifuzz_temp(data, size);
    // An empty file that only reserves a name for the write-back.
    const std::string again = vfifuzz_temp(nullptr, 0);
    if (!path.empty() && !again.empty()) {
        vfifuzz_fillet(path.c_str(), again.c_str());
        vfifuzz_true_up(path.c_str(), again.c_str());
    }
    if (!path.empty())
        unlink(path.c_str());
    if (!again.empty())
        unlink(again.c_str());
    // Puts the previous printer back, since the setting outlives this call.
    nux_init_prstr(prev);
    return 0;
}
