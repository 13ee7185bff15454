// The picture a window shows of a page: its visible layers over the paper's
// colour, times the paper's grain, over white where the page lets light
// through; kept up to date from the page's damage, so that a stroke, an undo
// or a hidden layer redraws only what it changed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "drawdeck_export.h"

namespace epIllustration {

class Illustration;

class DRAWDECK_API PageView {
public:
    // An area of the picture, in its own rows (from the top, as a screen's).
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
        bool empty() const { return width <= 0 || height <= 0; }
    };

    explicit PageView(Illustration* document);
    ~PageView();
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    // Brings the picture up to the page and takes the page's damage: only
    // the damaged areas are drawn again, the whole picture when the page's
    // size, its layer stack or its paper changed. Returns what was drawn;
    // none when nothing changed.
    std::vector<Area> update();
    // The whole picture drawn again from the page.
    std::vector<Area> redrawAll();

    // 0xAARRGGBB, opaque, rows from the top, width() pixels a row; null
    // before the first update.
    const uint32_t* pixels() const;
    int width() const;
    int height() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace epIllustration
