// Guide curves on vector layers: curves drawn with the guide pen, shown on
// the canvas as thin lines to draw by and never painted into the picture.
// Where they show is the user's display mode: on the active layer only, on
// every visible layer, or nowhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace epIllustration {
class Illustration;
}

namespace krHost {

// The pen's brush name that makes guide curves: the brush list files no
// brush under it, so the pen keeps its own switch.
extern const char* const kGuidePenBrush;

// Whether the pen and the point tool make guide curves; process-wide, as
// the current brush is.
bool guidePenOn();
void setGuidePen(bool on);

// The display mode by its name ("active", "all", "hidden"); false with why
// for another name or a document without its setting. Stored for later
// documents too.
bool setGuideCurveMode(epIllustration::Illustration* document, const std::string& name, std::string& why);
// "active", "all" or "hidden"; "all" without a document.
std::string guideCurveMode(epIllustration::Illustration* document);

// One guide curve as the canvas draws it: points along it in page units
// (x right, y up), close enough for a line at any zoom.
struct GuideLine {
    std::vector<double> xy;
    bool operator==(const GuideLine&) const = default;
};

// The guide curves the display mode shows now, layers in tree order.
std::vector<GuideLine> shownGuideCurves(epIllustration::Illustration* document);

// The same, kept for a canvas that asks at every event: a layer's guides
// are looked for and sampled again only after its strokes changed
// (VectorLayer::strokeChanges); the mode, the active layer and which
// layers show are looked at each time.
class GuideCurveCache {
public:
    // True when the guides shown differ from those of the last call.
    bool update(epIllustration::Illustration* document);
    const std::vector<GuideLine>& lines() const { return m_lines; }
    // Layers whose guides were looked for and sampled since the cache was
    // made: what a test counts.
    uint64_t layersSampled() const { return m_sampled; }

private:
    struct Guide {
        GuideLine line;
        bool visible = false;
        bool selectable = false;
    };
    struct Layer {
        const void* layer = nullptr;
        uint64_t changes = 0;
        std::vector<Guide> guides;
    };
    // What the lines were made of: per layer shown, the layer, its count
    // of changes and whether it shows all its guides; and the mode.
    struct Shown {
        const void* layer;
        uint64_t changes;
        bool always;
        bool operator==(const Shown&) const = default;
    };
    std::vector<Layer> m_layers;
    std::vector<Shown> m_shown;
    int m_mode = -1;
    std::vector<GuideLine> m_lines;
    uint64_t m_sampled = 0;
};

// The colour of guide curves as the resources give it, 0xAARRGGBB.
unsigned guideCurveColour();

} // namespace krHost
