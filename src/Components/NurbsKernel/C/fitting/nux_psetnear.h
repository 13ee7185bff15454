// Internal to the point-set files: neighbourhoods of many queries on one
// set, read from the cubes the query ball meets instead of a scan of the
// whole set. The neighbourhood, its order and the re-centring are those of
// pset_near_pt.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct NUX_CP_LIST;

namespace nuxfit {

class PsetNearIndex {
public:
    // Cubes of side radius; a radius that is not positive and finite, or a
    // set too wide for the packed cube keys, leaves the queries to the scan.
    PsetNearIndex(NUX_CP_LIST *set, double radius);
    int count() const { return (int)pts.size(); }
    // pset_near_pt(set, Q, radius, nb)
    int near_pt(const double *Q, double **nb) const;

private:
    NUX_CP_LIST *set;
    double r = 0.0, o[3] = {0, 0, 0};
    bool usable = false;
    std::vector<double *> pts;                  // set order
    std::vector<std::pair<uint64_t, int>> keys; // (cube, set index), sorted
    int64_t cube(double x, int a) const;
    // The ball's candidates in set order, then the scan's insertions; the
    // nearest candidate in *nearest and its distance in *best (-1: none).
    int once(const double *Q, double **nb, double **nearest, double *best) const;
};

// pset_pt_normal_at_pt with its neighbourhoods from idx (same set and radius).
int pset_pt_normal_at_pt_idx(NUX_CP_LIST *set, const PsetNearIndex &idx, const double *Q,
                             const double *hint, double tol, double smooth, double *P, double *N);

} // namespace nuxfit
