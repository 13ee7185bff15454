// Point sets for the constrained triangulation's tests and benchmark: an
// outer square loop around random, row-ordered, clustered, gridded or
// collinear-heavy samples, with short interior constraint segments that
// cross nothing. Coordinates are exact binary fractions or plain quotients,
// so every build sees the same bits.
#pragma once

#include <cstdint>
#include <algorithm>
#include <random>

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"

namespace krTessKit {

enum class CdtLayout { random, rows, clustered, grid, collinear };

struct CdtInput {
    kr::vector<krLinear::Point2> points;
    int numBoundary = 0;
    kr::vector<int> loopIndices;
    kr::vector<int> loopSizes;
};

inline double cdtKitUnit(std::mt19937& rng)
{
    // 24 bits in (0, 1), never 0.
    return double((rng() >> 8) | 1u) / double(1u << 24);
}

// About n points in all, a tenth of them ends of constraints.
inline CdtInput cdtKitInput(CdtLayout layout, int n, unsigned seed)
{
    std::mt19937 rng(seed);
    CdtInput in;
    // The outer loop: q points a side, counter-clockwise.
    int q = 1;
    while (4 * q * q < n / 25)
        ++q;
    q = q < 4 ? 4 : q;
    const double corner[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < q; ++k) {
            const double t = double(k) / q;
            in.points.append(krLinear::Point2(corner[s][0] + t * (corner[s + 1][0] - corner[s][0]),
                                              corner[s][1] + t * (corner[s + 1][1] - corner[s][1])));
            in.loopIndices.append(s * q + k);
        }
    in.loopIndices.append(0);
    in.loopSizes.append(4 * q + 1);
    in.numBoundary = in.points.size();

    const int segments = (n / 10 - 4 * q) / 2 > 0 ? (n / 10 - 4 * q) / 2 : 1;
    const int samples = n - in.numBoundary - 2 * segments;
    auto addSegment = [&](int a, int b) {
        in.loopIndices.append(a);
        in.loopIndices.append(b);
        in.loopSizes.append(2);
    };
    // Segments of their own, each inside one cell of a coarse grid, drawn
    // before the samples so that samples keep clear of them: a sample
    // within a hair of a constraint is a case of its own, not of the order.
    int cells = 1;
    while (cells * cells < segments)
        ++cells;
    kr::vector<krLinear::Point2> ends;
    for (int s = 0; s < segments; ++s) {
        const double x0 = double(s % cells) / cells, y0 = double(s / cells) / cells;
        const double h = 1.0 / cells;
        const double ax = x0 + h * (0.1 + 0.3 * cdtKitUnit(rng)), ay = y0 + h * (0.1 + 0.8 * cdtKitUnit(rng));
        const double bx = x0 + h * (0.6 + 0.3 * cdtKitUnit(rng)), by = y0 + h * (0.1 + 0.8 * cdtKitUnit(rng));
        ends.append(krLinear::Point2(ax, ay));
        ends.append(krLinear::Point2(bx, by));
    }
    auto clear = [&](double x, double y) {
        const int cx = int(x * cells), cy = int(y * cells);
        const int s = cy * cells + cx;
        if (cx < 0 || cy < 0 || cx >= cells || cy >= cells || s >= segments)
            return true;
        const krLinear::Point2 &a = ends[2 * s], &b = ends[2 * s + 1];
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        double t = ((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy);
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        const double ex = a[0] + t * dx - x, ey = a[1] + t * dy - y;
        return ex * ex + ey * ey > 1e-6 / (cells * cells);
    };
    auto cellSegments = [&]() {
        for (int s = 0; s < segments; ++s) {
            addSegment(in.points.size(), in.points.size() + 1);
            in.points.append(ends[2 * s]);
            in.points.append(ends[2 * s + 1]);
        }
    };

    switch (layout) {
    case CdtLayout::random:
        while (in.points.size() < in.numBoundary + samples) {
            const double x = cdtKitUnit(rng), y = cdtKitUnit(rng);
            if (clear(x, y))
                in.points.append(krLinear::Point2(x, y));
        }
        cellSegments();
        break;
    case CdtLayout::rows: {
        // A jittered grid given row by row, left to right.
        int k = 1;
        while (k * k < samples)
            ++k;
        for (int j = 0; j < k; ++j)
            for (int i = 0; i < k && in.points.size() < in.numBoundary + samples;) {
                const double x = (i + 0.1 + 0.8 * cdtKitUnit(rng)) / k, y = (j + 0.1 + 0.8 * cdtKitUnit(rng)) / k;
                if (clear(x, y)) {
                    in.points.append(krLinear::Point2(x, y));
                    ++i;
                }
            }
        cellSegments();
        break;
    }
    case CdtLayout::clustered: {
        // Dense square clusters of 200 points at random centres.
        const int clusters = samples / 200 > 0 ? samples / 200 : 1;
        kr::vector<krLinear::Point2> centre;
        for (int c = 0; c < clusters; ++c) {
            // One draw a statement: argument order differs between compilers.
            const double x = 0.05 + 0.9 * cdtKitUnit(rng), y = 0.05 + 0.9 * cdtKitUnit(rng);
            centre.append(krLinear::Point2(x, y));
        }
        while (in.points.size() < in.numBoundary + samples) {
            const krLinear::Point2& c = centre[int(rng() % unsigned(clusters))];
            const double x = c[0] + 0.04 * (cdtKitUnit(rng) - 0.5), y = c[1] + 0.04 * (cdtKitUnit(rng) - 0.5);
            if (clear(x, y))
                in.points.append(krLinear::Point2(x, y));
        }
        cellSegments();
        break;
    }
    case CdtLayout::grid: {
        // An exact grid in shuffled order; constraints join horizontal
        // neighbours along the grid lines, one pair in every few.
        int k = 1;
        while (k * k < samples + 2 * segments)
            ++k;
        kr::vector<int> cell;
        for (int c = 0; c < k * k; ++c)
            cell.append(c);
        for (int c = cell.size() - 1; c > 0; --c)
            std::swap(cell[c], cell[int(rng() % unsigned(c + 1))]);
        kr::vector<int> at(k * k, -1);
        for (int c : cell) {
            at[c] = in.points.size();
            in.points.append(krLinear::Point2(double(c % k + 1) / (k + 1), double(c / k + 1) / (k + 1)));
        }
        for (int c = 0, made = 0; c + 1 < k * k && made < segments; c += 7)
            if (c % k + 1 < k) {
                addSegment(at[c], at[c + 1]);
                ++made;
            }
        break;
    }
    case CdtLayout::collinear: {
        // Points on a few horizontal and diagonal lines, random along them,
        // in random order; constraints join points next to each other on a
        // horizontal line.
        const int lines = 16;
        kr::vector<kr::vector<int>> onLine(lines);
        for (int i = 0; i < samples + 2 * segments; ++i) {
            const int l = int(rng() % unsigned(lines));
            const double t = 0.05 + 0.9 * cdtKitUnit(rng);
            onLine[l].append(in.points.size());
            if (l % 2 == 0)
                in.points.append(krLinear::Point2(t, double(l + 1) / (lines + 1)));
            else
                in.points.append(krLinear::Point2(t, 0.5 * t + double(l) / (2 * lines + 2)));
        }
        for (int l = 0, made = 0; l < lines && made < segments; l += 2) {
            kr::vector<int>& ids = onLine[l];
            std::sort(ids.begin(), ids.end(),
                      [&](int a, int b) { return in.points[a][0] < in.points[b][0]; });
            for (int i = 0; i + 1 < ids.size() && made < segments; i += 6)
                if (in.points[ids[i]][0] < in.points[ids[i + 1]][0]) {
                    addSegment(ids[i], ids[i + 1]);
                    ++made;
                }
        }
        break;
    }
    }
    return in;
}

}  // namespace krTessKit
