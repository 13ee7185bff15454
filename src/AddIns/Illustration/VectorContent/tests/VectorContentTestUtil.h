// Fixtures the vector-content tests share.
#pragma once

#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"

namespace vctest {

// Tips 0 and 1 with unit factors: a new attribute paints with tip 1.
inline void addTwoTips(epIllustration::BuiltInBrushDefinition* d)
{
    for (const char* name : {"Sharp", "Medium"}) {
        kr::Reference<epIllustration::BrushTipDefinition> tip = epIllustration::BrushTipDefinition::create(nullptr, 2);
        tip->setTipName(name);
        tip->getRadiusMinMaxFactors()[0] = tip->getRadiusMinMaxFactors()[1] = 1;
        tip->getOpacityMinMaxFactors()[0] = tip->getOpacityMinMaxFactors()[1] = 1;
        d->addTipDefn(tip.get());
    }
}

}  // namespace vctest
