// The IGES reader's working state, shared by its units (not exported):
// the directory list, the current parameter line and cursor, and the
// bounds of the record being read.
#pragma once

#include <cstdio>
#include <vector>

#include "NurbsKernel/C/iges/nux_iges.h"

// The parameters of a surface of revolution as the file has them: the
// generatrix's parameter range and the angle the kernel surface starts at
// and the angle it sweeps (radians).
struct NuxIgesRevolution {
    const void *srf;
    double t0, t1, start, sweep;
};

struct NuxIgesState {
    FILE *fp = nullptr;
    NUX_IGES_DE *head = nullptr;
    NUX_IGES_DE *tail = nullptr;
    int nDE = 0;
    NUX_IGES_DE **index = nullptr; // the records in file order, for lookups
    int index_cap = 0;
    int nnull = 0;
    long long consumed = 0; // parameter lines consumed in this pass
    char line[82] = {};   // 80 columns, line end, NUL
    int cursor = 0;       // column index 0..63
    char pdelim = ',';
    char rdelim = ';';
    int rec_count = 0;
    int rec_pcount = 0;   // lines of the current record
    int rec_lines = 0;    // of which read so far
    long long rec_bytes = 0; // bytes of the file from the record's start
    int deferring = 0;
    std::vector<NuxIgesRevolution> revolutions;
};

NuxIgesState &nux_iges_state();
// Reads a line of at most n - 1 characters and swallows a following line
// end; 0, or -2 at the end of the file (buf then empty).
int nux_iges_read_line(FILE *f, char *buf, int n);
// Decimal integer of text, spaces and other characters ignored as the
// token rules say; 0 when no digit, clamped to the int range.
int nux_iges_scan_int(const char *text, int len);
// Starts a record whose first line is in the line buffer.
void nux_iges_begin_record(int pcount, long long bytes);
// Reads past the rest of the current record.
void nux_iges_skip_record(NUX_IGES_DE *de);
// Frees the entry's vertex list (502) and edge list (504) with their curves.
void nux_iges_free_lists(NUX_IGES_DE *de, bool verts, bool edges);
// Object of the entry named by a DE pointer, null when none.
void *nux_iges_object_at(int pointer);
NUX_IGES_DE *nux_iges_de_at(int pointer);
// Maps a parameter-space loop on a surface of revolution read from the file
// from the file's parameters (generatrix parameter, angle) into the kernel
// surface's; other surfaces keep theirs.
extern "C" void nux_iges_map_loop(const void *srf, struct NUX_CURVE *loop);
// Whether the object's box is finite; true when it has none.
bool nux_iges_box_finite(void *obj);
// Reports progress through the callback, when one is set.
void nux_iges_progress(int stage, int total, int done);
// Converts the record in the line buffer by its type; the converter's
// result, or 1 when the type has no converter in this pass. deferring 0
// lets converters wait for entities that have no object yet.
int nux_iges_convert(FILE *f, int type, NUX_IGES_DE *de, int pass, int deferring, void **out);
