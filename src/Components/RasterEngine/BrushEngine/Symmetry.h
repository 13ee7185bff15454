// Symmetric painting: every stroke point mirrored across an axis or rotated
// into evenly spaced copies about a centre, each image drawn by a child
// stroke of its own.
#pragma once

#include "RasterEngine/BrushEngine/Stroke.h"

class PIXELFORGE_API Symmetry {
public:
    // Fields are left for the caller to fill.
    Symmetry() {}
    Symmetry(const Symmetry&) = default;
    Symmetry& operator=(const Symmetry&) = default;

    int numImages() const { return !enabled ? 1 : (mirror ? 2 : count); }
    void translate(int dx, int dy)
    {
        x1 += dx, y1 += dy;
        x2 += dx, y2 += dy;
    }
    // The images of p, p itself first; enabled is not consulted.
    kr::vector<StrokePoint> apply(const StrokePoint& p) const;

    int mirror;
    double x1, y1;
    double x2, y2;
    int count;
    bool enabled;
};

class PIXELFORGE_API SymmetryStroke : public CompoundStroke {
public:
    explicit SymmetryStroke(const Symmetry& s) : m_symmetry(s) {}
    const Symmetry& symmetry() const { return m_symmetry; }

protected:
    kr::vector<StrokePoint> generatePoints(const StrokePoint& p) override { return m_symmetry.apply(p); }

private:
    Symmetry m_symmetry;
};
