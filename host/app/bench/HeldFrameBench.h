// The held frames a drag benchmark's canvas shows, watched as the canvas
// takes them in, and the last of them checked once a run, outside the
// timed part, against a fresh view of the page that reads it as it stands
// (it evaluates nothing and shares the page's levels): a held frame
// follows from its state alone, so the two pictures at the level agree bit
// for bit, or the run fails.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QImage>
#include <QRect>

#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "HostPage.h"
#include "IllustrationPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace deskbench {

inline std::string heldRectText(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

// Where a held frame the canvas shows parts from what a fresh view, reading
// the page as it stands, draws of it with the same item, level and output
// over the same part of the page; empty where bit for bit the same.
inline std::string heldFrameAfresh(const krHost::HeldFrameShown& f, ilSmartImage* output)
{
    epIllustration::PageView fresh(f.document, epIllustration::PageView::Reading::shares);
    fresh.update();
    const epIllustration::PageView::Area view{f.view.x(), f.view.y(), f.view.width(), f.view.height()};
    if (!fresh.drawReduced(view, f.level, f.item, output))
        return "the fresh view draws no level there";
    const epIllustration::PageView::Reduced& r = fresh.reduced();
    const QRect area(r.area.x, r.area.y, r.area.width, r.area.height);
    if (r.level != f.shownLevel || area != f.shownArea || r.width != f.shown.width() || r.height != f.shown.height())
        return "level " + std::to_string(f.shownLevel) + " over " + heldRectText(f.shownArea) + " shown, level " +
               std::to_string(r.level) + " over " + heldRectText(area) + " afresh";
    const QImage shown = f.shown.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int apart = 0, most = 0, atX = -1, atY = -1;
    for (int j = 0; j < r.height; ++j) {
        const auto* a = reinterpret_cast<const uint32_t*>(shown.constScanLine(j));
        const uint32_t* b = r.pixels.data() + size_t(j) * size_t(r.width);
        for (int i = 0; i < r.width; ++i) {
            if (a[i] == b[i])
                continue;
            int levels = 0;
            for (int c = 0; c < 32; c += 8)
                levels += std::abs(int((a[i] >> c) & 0xffu) - int((b[i] >> c) & 0xffu));
            if (levels > most) {
                most = levels;
                atX = i;
                atY = j;
            }
            ++apart;
        }
    }
    if (!apart)
        return std::string();
    return std::to_string(apart) + " of the level's " + std::to_string(r.width * r.height) + " pixels apart, " +
           std::to_string(most) + " levels at most (level pixel " + std::to_string(atX) + ", " + std::to_string(atY) +
           " of level " + std::to_string(r.level) + " over " + heldRectText(area) + ")";
}

class HeldFrames {
public:
    explicit HeldFrames(krHost::HostPage* page) : m_page(page)
    {
        // Nothing heavier than a copy of what the canvas holds: the watch
        // runs within the timed motions.
        m_watched = krHost::watchHeldFrames(page, [this](const krHost::HeldFrameShown& f) {
            m_last = f;
            m_output = f.output;
            m_seen += f.item != nullptr;
        });
    }
    ~HeldFrames() { krHost::watchHeldFrames(m_page, {}); }
    HeldFrames(const HeldFrames&) = delete;
    HeldFrames& operator=(const HeldFrames&) = delete;

    // The last held frame against what a fresh view draws of its state,
    // the first time a frame is held (once a run); to be called before
    // the canvas takes in anything else (the frame's pixels are the
    // canvas's). Where it parts, or that the frames cannot be watched.
    void check()
    {
        if (!m_watched) {
            m_off = "the page's held frames cannot be watched";
            return;
        }
        if (!m_last.item || m_checks)
            return;
        const auto t0 = std::chrono::steady_clock::now();
        m_off = heldFrameAfresh(m_last, m_output.get());
        m_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++m_checks;
    }
    // The frames seen, whether one was checked and the check's time as the
    // run's counters; false, the run failed with where the frame parts,
    // where it does.
    template <class State> bool fresh(State& state)
    {
        state.counters["held_frames"] = m_seen;
        state.counters["held_checked"] = m_checks;
        state.counters["held_check_ms"] = m_ms;
        if (m_off.empty())
            return true;
        state.SkipWithError(("a held frame is not what a fresh view draws of its state: " + m_off).c_str());
        return false;
    }
    const std::string& off() const { return m_off; }
    int seen() const { return m_seen; }
    int checks() const { return m_checks; }
    const krHost::HeldFrameShown& last() const { return m_last; }

private:
    krHost::HostPage* m_page;
    bool m_watched = false;
    krHost::HeldFrameShown m_last;
    // The output as handed over: a tool may let its own go once it is shown.
    kr::TempReference<ilSmartImage> m_output;
    std::string m_off;
    int m_seen = 0, m_checks = 0;
    double m_ms = 0;
};

} // namespace deskbench
