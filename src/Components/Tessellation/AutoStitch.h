// Stitching of a shell whose faces were made apart: open trimming edges
// that run along each other are split where only a stretch matches, made
// twins sharing one 3D curve, and the faces of every connected set are
// oriented alike.
#pragma once

#include "facetor_export.h"

struct nux_shell;

namespace krUtil {
class Progress;
}

namespace krTess {

class AutoStitchImpl;

class FACETOR_API AutoStitch {
public:
    // Cleans the shell up at once; a negative tolerance asks for one derived
    // from the shell's size. The shell stays the caller's and must outlive
    // the object.
    AutoStitch(nux_shell* shell, double tolerance);
    virtual ~AutoStitch();
    AutoStitch(const AutoStitch&) = delete;
    AutoStitch& operator=(const AutoStitch&) = delete;

    // The progress is used, never owned.
    void setProgress(krUtil::Progress& progress);
    // Disagreeing edges are left apart instead of flipping faces.
    void setPreserveSurfaceNormal(bool preserve);
    bool isPreserveSurfaceNormal() const;

    // Runs once; the counts below are read afterwards.
    void perform();

    int getNumFaces() const;
    int getNumOpenEdges() const;
    int getNumTwinnedEdges() const;
    int getNumUntwinnedEdges() const;
    int getNumConnectedSets() const;
    int getSetNum(int face) const;

private:
    AutoStitchImpl* m_impl;
};

} // namespace krTess
