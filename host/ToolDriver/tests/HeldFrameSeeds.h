// Editing histories whose drags, held zoomed out, showed a frame drawn
// small that parted from the whole drawing of the drag's state by more
// than 2 levels away from an edge; played again by the history test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace krHostTest {

// Of the work histories. 1664: the gradient's whole first drawing, not
// yet on the canvas, was taken for the picture's own, so the change laid
// in went over the page without it. 196: the gradient's regions beyond its
// ends drawn through a grid as much coarser as the level, whose chords
// put the ramp elsewhere. 857, 728, 1121: at zoom one half, drawn from the
// first halving where the canvas draws the page from its own pixels (the
// pane pixel's square at a part-pixel scroll covers other pixels).
inline constexpr uint32_t kHeldWorkSeeds[] = {1664, 196, 857, 728, 1121};

// Of the tools' histories. 123: the region's mask and the layer were
// reduced apart, so a level pixel across the region's edge laid the
// layer's mean under the mask's mean (a fill inside a selection over an
// earlier one). 58, 271, 433, 841, 846, 996, 1030, 1320, 1857, 1890, 2012,
// 2397: at zoom one half, as above.
inline constexpr uint32_t kHeldToolSeeds[] = {123,  58,   271,  433,  841,  846, 996,
                                              1030, 1320, 1857, 1890, 2012, 2397};

// Drags cut down from such histories, each a replay's log, at zooms that
// draw them small at the first halving.
struct HeldFrameLog {
    const char* what;
    std::vector<std::string> lines;
};

inline std::vector<HeldFrameLog> heldFrameLogs()
{
    // A fill in a selection, then a gradient dragged in it: its level laid
    // the mean of the fill left under it where the gradient covers it.
    const std::vector<std::string> overFill = {"# step", "command add-layer paint P4",
                                               "command lasso 24.0 35.8 37.7 35.8 37.7 48.1 24.0 48.1",
                                               "tool fill", "set fill-mode solid", "set colour 0 0.09 0.63 0.29 1",
                                               "mouse 30.85 41.96 30.85 41.96", "finish"};
    return {
        {"a linear gradient over a fill in its selection, a zoom of 0.26 (123)",
         {overFill[0], overFill[1], overFill[2], overFill[3], overFill[4], overFill[5], overFill[6], overFill[7],
          "# step", "view 0.26 18.77 -6.66", "# tool step", "tool fill", "set fill-mode linear",
          "mouse 36.08 25.05 34.52 25.71 32.97 26.38"}},
        {"a linear gradient over a light fill in its selection, a zoom of 0.49 (1857)",
         {"# step", "command add-layer paint P4", "command lasso 17.1 39.2 41.8 39.2 41.8 51.4 17.1 51.4",
          "tool fill", "set fill-mode solid", "set colour 0 0.78 0.96 0.36 1", "mouse 29.47 45.28 29.47 45.28",
          "finish", "# step", "view 0.49 -3.32 -0.33", "# tool step", "tool fill", "set fill-mode linear",
          "mouse 35.07 30.27 34.74 30.20 34.40 30.12"}},
        {"a radial gradient over a dark fill in its selection, a zoom of 0.49 (841)",
         {"# step", "command add-layer paint P4", "command lasso 33.9 16.6 56.8 16.6 56.8 32.2 33.9 32.2",
          "tool fill", "set fill-mode solid", "set colour 0 0.27 0.17 0.21 1", "mouse 45.32 24.42 45.32 24.42",
          "finish", "# step", "view 0.49 -23.68 17.34", "# tool step", "tool fill", "set fill-mode radial",
          "mouse 52.25 -5.63 51.59 -7.24 50.93 -8.85"}},
        // The regions beyond the gradient's ends through a coarser grid.
        {"a linear gradient across the ink, a zoom of 0.49 (1121)",
         {"# step", "view 0.49 8.50 -5.98", "# step", "command select Ink", "tool fill", "set fill-mode linear",
          "set colour 0 0.12 0.13 0.32 1", "mouse 41.47 34.84 32.44 8.11"}},
        {"a steep linear gradient, a zoom of 0.49 (728)",
         {"# step", "view 0.49 -8.57 1.66", "# step", "tool fill", "set fill-mode linear",
          "set colour 0 0.43 0.47 0.85 1", "mouse 32.44 1.52 21.79 25.51"}},
        // A layer with an emboss of its own (433): its transform drawn small
        // showed without the emboss, most of it at the edges the emboss
        // draws, where the frames may part.
        {"a transform of a layer with an emboss of its own, a zoom of 0.26",
         {"# step", "command add-layer paint E7", "tool fill", "set fill-mode linear",
          "set colour 0 0.85 0.55 0.25 1", "mouse 10.0 10.0 80.0 60.0", "finish", "# tool step",
          "command select E7", "tool effect-emboss", "set angle 33", "set intensity 1", "finish", "# step",
          "view 0.26 -8.0 -6.0", "# tool step", "command select E7", "tool transform",
          "mouse 11.0 10.0 11.5 10.4 12.0 10.8"}},
    };
}

} // namespace krHostTest
