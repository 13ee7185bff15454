// The pen of the page: a stroke on a paint layer paints with the brush, a
// stroke on a vector layer becomes a fitted curve drawn with it. The kind
// is taken from the active layer at each press, so one pen serves every
// layer of the stack.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommandLayer.h"

namespace epIllustration {
class Illustration;
}

namespace krHost {

class LayerPen : public PenTool {
public:
    using Make = std::function<std::unique_ptr<PenTool>()>;
    LayerPen(epIllustration::Illustration* document, Make paint, Make curve);
    ~LayerPen() override;

    bool press(const PenSample& sample, StepLog& log, std::string& why) override;
    bool move(const PenSample& sample, StepLog& log) override;
    void render(StepLog& log) override;
    void settle(StepLog& log) override;
    bool release(const PenSample& sample, StepLog& log, std::string& why) override;
    const std::vector<PenSample>* ink() const override { return m_stroke ? m_stroke->ink() : nullptr; }

    // Whether the active layer of the document is a vector layer.
    static bool onVectorLayer(epIllustration::Illustration* document);

private:
    epIllustration::Illustration* m_document;
    Make m_paint;
    Make m_curve;
    std::unique_ptr<PenTool> m_stroke;
};

} // namespace krHost
