// Linear systems whose variables are the points of a polyline (one row per
// point, one column per coordinate), with some points held at known
// positions: copies and dense forms of banded matrices, solutions back into
// points, and solves that eliminate the known rows and columns.
//
// A known-point map goes from point index to the held position; null and
// empty both mean that nothing is held. Indices outside [0, n) are dropped
// with a diagnostic.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/Vector.h"
#include "StrokeFitting/PolylineWrapper.h"
#include "tolvanecm_export.h"

class QltMatrix;
class QltMatrixBanded;

namespace TolvaneCM {

class TOLVANECM_API MatrixUtil {
public:
    MatrixUtil& operator=(const MatrixUtil&) { return *this; }

    // Rows of X as points: 3 columns give 3D points (a 2D output drops z),
    // otherwise x and y.
    static void pointsFromMatrix(const QltMatrix& X, PolylineWrapper& out);
    static void copyBandedMatrix(const QltMatrixBanded& from, QltMatrixBanded& to);
    // The banded matrix held densely.
    static void matrixByBand(const QltMatrixBanded& from, QltMatrix& to);

    // A with the rows and columns of the known points removed; same bandwidths.
    static void getReducedMatrixA(const QltMatrixBanded& A, const kr::map<int, krLinear::Point>* known,
                                  QltMatrixBanded& R);
    static void getReducedMatrixA(const QltMatrixBanded& A, const kr::map<int, krLinear::Point2>* known,
                                  QltMatrixBanded& R);
    // The right-hand side of the free points: B_U − A_UK·X_K.
    static void getReducedMatrixB(const QltMatrixBanded& A, const QltMatrix& B,
                                  const kr::map<int, krLinear::Point>* known, QltMatrix& R);
    static void getReducedMatrixB(const QltMatrixBanded& A, const QltMatrix& B,
                                  const kr::map<int, krLinear::Point2>* known, QltMatrix& R);
    // The known points at their indices, the rows of X at the free ones.
    static void combinePoints(const QltMatrix& X, const kr::map<int, krLinear::Point>* known,
                              kr::vector<krLinear::Point>& out);
    static void combinePoints(const QltMatrix& X, const kr::map<int, krLinear::Point2>* known,
                              kr::vector<krLinear::Point2>& out);

    // Banded system: the whole point sequence in `out` (empty on failure).
    // With every index known the known points are the answer, unsolved.
    static bool solve(const QltMatrixBanded& A, const QltMatrix& B, kr::vector<krLinear::Point>& out,
                      const kr::map<int, krLinear::Point>* known);
    static bool solve(const QltMatrixBanded& A, const QltMatrix& B, kr::vector<krLinear::Point2>& out,
                      const kr::map<int, krLinear::Point2>* known);
    // Dense system: the full n×m solution in X, known rows exact.
    static bool solve(const QltMatrix& A, const QltMatrix& B, QltMatrix& X,
                      const kr::map<int, krLinear::Point>* known);
    static bool solve(const QltMatrix& A, const QltMatrix& B, QltMatrix& X,
                      const kr::map<int, krLinear::Point2>* known);
};

} // namespace TolvaneCM
