// The page's picture on the canvas pane at the view's zoom, drawn part by
// part as damage asks.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QRgb>
#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

namespace krHost {

// Halvings of the page's picture for drawing it small: level k holds the
// picture reduced 2^k times, each pixel the mean of the picture's pixels
// in its 2^k x 2^k square (those on the page, at its right and bottom
// edges), channel by channel, rounded to nearest: the same from a whole
// making and from parts remade over damage.
class ScaledPageLevels {
public:
    static constexpr int kMost = 6;

    // The picture is another one: every level is made anew when next asked.
    void reset();
    // The picture's pixels in the area changed.
    void damage(const QRect& area);
    // Brings the levels up to the picture: the whole after a reset or a
    // change of size, else the damaged parts. Where memory runs short there
    // are none until the next update.
    void update(const QImage& page);
    // Level 1 to kMost as last brought up; null for any other.
    const QImage* level(int k) const;

private:
    void makeLevels(const QImage& page);
    void remakeDamage(const QImage& page);
    void remake(const QImage& page, const QRect& area);
    // No levels, until the next update makes them.
    void drop();

    // The levels' pixels, each level an image over its part.
    std::unique_ptr<uint32_t[]> m_store;
    std::vector<QImage> m_levels;
    QSize m_size;
    bool m_whole = true;
    QRegion m_damage;
    std::vector<uint32_t> m_sums, m_next;
};

// Into the pane's part, the page scaled by `scale` with its top left at
// (ox, oy): a pane pixel whose centre falls on the page (the page pixels'
// right and bottom edges their own) shows it, the rest `around`. At one
// pixel a pixel and closer it shows the page pixel under its centre;
// farther, the mean of the page pixels its square covers, each by the
// part it covers, drawn from the level ReducedLevels::heldLevelFor gives
// the zoom at rest (the levels brought up to the page first)
// where they are given, else from the page's own pixels. Each pixel
// follows from its own place and the view alone, so parts drawn one by one
// give the pixels a whole drawing gives. The images are 32-bit.
void drawScaledPage(QImage& pane, const QImage& page, double scale, double ox, double oy, const QRect& part,
                    QRgb around, ScaledPageLevels* levels = nullptr);

// The pane pixels the page's part (page pixels) covers whole, the page
// drawn at `scale` from (ox, oy).
QRegion scaledPageCovered(const QRegion& part, double scale, double ox, double oy);

// A small picture of part of the page (`level` halvings of it, its top
// left at page pixel `at`) drawn by the same rule as drawScaledPage draws
// the page from its level: the pane pixels whose centre falls on the page
// and within the small picture's reach; the rest keep what they show.
void drawScaledLevel(QImage& pane, const QImage& small, int level, QPoint at, QSize page, double scale, double ox,
                     double oy, const QRect& part);

} // namespace krHost
