// What the bridge hands the solver about curves: reactors on control
// points, whose notifications drive the curve's own recomputation.
#pragma once

#include "curvewright_export.h"
#include "kzr/Kzr.h"

namespace epKzr {

// Told by the solver whether its body moved; message 0 means "not moved".
class CURVEWRIGHT_API EPKZRReactor : public KZRBodyReactor, public KZRReactor {
public:
    ~EPKZRReactor() override;
    int notify(KZRMessage message) override = 0;
    virtual void reset() {}
};

}  // namespace epKzr
