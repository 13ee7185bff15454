// The entity types the fill tools make, registered with the test add-in
// once before the first page is made.
#pragma once

#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/VectorFillToMaskOperator.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "../../DocumentModel/tests/DocumentModelTestUtil.h"

namespace filltest {

inline epKernel::AddIn* fillTypes()
{
    static epKernel::AddIn* a = [] {
        epKernel::AddIn* made = dmtest::addIn();
        epIllustration::ColorSequenceType::registerType(made);
        epIllustration::FillInfo::registerType(made);
        epIllustration::FillWarpOperator::registerType(made);
        epIllustration::VectorFillRegion::registerType(made);
        epIllustration::VectorFillDescription::registerType(made);
        epIllustration::VectorFillToMaskOperator::registerType(made);
        return made;
    }();
    return a;
}

}  // namespace filltest
