// The walk of the scaled kernels: destination rows and columns mapped to
// source rows and columns through index tables, stopping at the source
// block's edges so that the caller can resume on the next block.
#pragma once

#include <cstdint>

// The rule gets the source element, the mask row at the source row (or
// null), the source column, the destination value and the result; it says
// whether it writes.
template <bool kFull, class DstT, class SrcT, class Rule>
void blendWalkMapped(int& col, int& row, int last_col, int last_row, DstT* dst, int dst_stride, uint32_t wm,
                     const SrcT* src, int src_width, int src_rows, const int* col_map, const int* row_map,
                     const uint8_t* mask, int mask_stride, int mx, int my, Rule rule)
{
    const int first = col;
    int stop = col;
    while (row <= last_row && row_map[row] < src_rows) {
        const int r = row_map[row];
        const SrcT* srow = src + int64_t(r) * src_width;
        const uint8_t* mrow = mask ? mask + ((int64_t(r) + my) * mask_stride + mx) : nullptr;
        DstT* drow = dst + int64_t(row) * dst_stride;
        int x = first;
        for (; x <= last_col; ++x) {
            const int k = col_map[x];
            if (k >= src_width)
                break;
            const uint32_t d = drow[x];
            uint32_t res;
            if (!rule(srow[k], mrow, k, d, res))
                continue;
            drow[x] = static_cast<DstT>(kFull ? res : ((res & wm) | (d & ~wm)));
        }
        stop = x;
        ++row;
    }
    col = stop;
}

// A constant source (width below 1) processes no column: rows are walked
// and counted only.
inline void blendWalkMappedEmpty(int& row, int last_row, const int* row_map, int src_rows)
{
    while (row <= last_row && row_map[row] < src_rows)
        ++row;
}
