// Fixed texts the user interface shows in several places, one label per
// slot; the host fills them in its language.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "cmdstage_export.h"

namespace krUI {

class Label;

class CMDSTAGE_API Constants : public kr::ReferenceCount {
public:
    enum ELabel : int32_t { NumLabels = 10 };

    Constants();
    Constants(const Constants& other);
    Constants& operator=(const Constants& other);
    ~Constants() override;

    // Null empties the slot; a slot outside 0 to 9 raises ImplError.
    void setLabel(ELabel slot, const Label* label);
    // Null for an empty slot or one outside 0 to 9.
    const Label* getLabel(ELabel slot) const;
    // The label's text, or an empty text.
    const krString::IString& getLabelAsString(ELabel slot) const;

private:
    kr::Reference<const Label> m_labels[NumLabels];
};

}  // namespace krUI
