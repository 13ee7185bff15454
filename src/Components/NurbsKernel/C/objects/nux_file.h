/* Object files and buffers of the NURBS kernel.
 *
 * A stored object is its class name and a zero byte, followed by the
 * class's stored form in big-endian 32-bit ints and IEEE doubles. A file is
 * a plain concatenation of stored objects; streams are opaque to the kernel
 * and handed unchanged to the installed read and write functions (stdio
 * FILE streams by default, opened in binary mode). C-compatible header. */
#ifndef NUX_FILE_H
#define NUX_FILE_H

#include <stddef.h>

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*nux_print_fn)(const char *text);
typedef size_t (*nux_fread_fn)(void *buffer, size_t size, size_t count, void *stream);
typedef size_t (*nux_fwrite_fn)(const void *buffer, size_t size, size_t count, void *stream);

/* Installers return the previous function; null installs nothing. */
NUXKERNEL_API nux_print_fn nux_init_prstr(nux_print_fn print);
NUXKERNEL_API nux_fread_fn nux_init_fread(nux_fread_fn read);
NUXKERNEL_API nux_fwrite_fn nux_init_fwrite(nux_fwrite_fn write);

/* Defaults: standard output, fread and fwrite on a FILE stream. */
NUXKERNEL_API int nux_print_default(const char *text);
NUXKERNEL_API size_t nux_fread_default(void *buffer, size_t size, size_t count, void *stream);
NUXKERNEL_API size_t nux_fwrite_default(const void *buffer, size_t size, size_t count, void *stream);

/* Print text through the installed print function; nux_prstrf formats
 * first (one call of the print function per piece). */
NUXKERNEL_API int nux_prstr(const char *text);
NUXKERNEL_API int nux_prstrf(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/* Typed primitives: results are the number of items transferred. */
NUXKERNEL_API int nux_fread_ints(int *a, int n, void *stream);
NUXKERNEL_API int nux_fread_doubles(double *a, int n, void *stream);
NUXKERNEL_API int nux_fwrite_ints(const int *a, int n, void *stream);
NUXKERNEL_API int nux_fwrite_doubles(const double *a, int n, void *stream);

/* Bounds on counts read from stored forms. Readers refuse larger values and
 * multiply counts only through nux_mul_ok, so a crafted file cannot ask for
 * more memory than its own length justifies. */
enum {
    NUX_READ_MAX_DIM = 256,
    NUX_READ_MAX_DEGREE = 64,
    NUX_READ_MAX_SPANS = 1 << 24,
    NUX_READ_MAX_DEPTH = 128 /* nesting of stored objects */
};
/* Reads one int and tests lo <= value <= hi; 1 on success, else 0. */
NUXKERNEL_API int nux_fread_int_range(int *value, int lo, int hi, void *stream);
/* *out = a * b; 0 (out unchanged) when either is negative or the product
 * does not fit an int. */
NUXKERNEL_API int nux_mul_ok(int a, int b, int *out);

/* Objects. */
NUXKERNEL_API int nux_write(void *obj, void *stream);
NUXKERNEL_API void *nux_read(void *stream);
NUXKERNEL_API int nux_print(void *obj, int level);

/* Memory buffers holding one stored object. */
NUXKERNEL_API int nux_get_databuffer_length(int n);
NUXKERNEL_API NUX_DATABUFFER *nux_write_buffer(void *obj);
NUXKERNEL_API void *nux_read_buffer(const NUX_DATABUFFER *descriptor);
NUXKERNEL_API void nux_db_databuffer(NUX_DATABUFFER **descriptor);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FILE_H */
