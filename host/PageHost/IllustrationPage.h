// Illustration pages in the desktop program: a page of layers drawn on a
// canvas widget, painted through the illustration tools of the tool
// driver, with a layers panel and a brush panel beside it; its history and
// its files through the file filters the add-ins register.
#pragma once

#include <cstdint>
#include <functional>

#include <QImage>
#include <QRect>

#include "HostPage.h"

class ilSmartImage;

namespace epIllustration {
class Illustration;
class LayerGroupItem;
}

namespace krHost {

// The kind the program registers: a new page of one paint layer, or any
// document a filter read that holds a page.
HostPageKind illustrationPageKind();

// A held frame as the canvas took it in, for the benchmarks and tests that
// check it against the page's state: the page, the live item, the level
// and output the tool handed over, the page's part in view the canvas
// asked for (page pixels), and the canvas's picture at the level (its
// level, the page pixels it covers, and its pixels, shared with the canvas:
// valid until the canvas takes in another frame or drops this one). A
// frame dropped, or one the canvas could not draw, comes with no item.
struct HeldFrameShown {
    epIllustration::Illustration* document = nullptr;
    const epIllustration::LayerGroupItem* item = nullptr;
    int level = 0;
    ilSmartImage* output = nullptr;
    QRect view;
    int shownLevel = 0;
    QRect shownArea;
    QImage shown;
};
// Calls the function after every held frame the canvas of an illustration
// page takes in or drops (an empty one stops it); false, nothing installed,
// for a page of another kind.
bool watchHeldFrames(HostPage* page, std::function<void(const HeldFrameShown&)> watch);
// Whether the canvas of an illustration page still makes, at rest, the
// levels a first held frame reads (LevelsAhead); false for another kind.
bool makesLevelsAhead(HostPage* page);
// The page pixels the canvas of an illustration page still owes the exact
// page (its refinement's work to come); 0 once exact, or for another kind.
int64_t refinementOwes(HostPage* page);
// Milliseconds until the canvas's next turn of refinement; -1 for none
// queued, or for another kind.
int refineTurnInMs(HostPage* page);

} // namespace krHost
