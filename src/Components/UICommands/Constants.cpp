#include "UICommands/Constants.h"

#include "UICommands/Errors.h"
#include "UICommands/Names.h"

namespace krUI {

Constants::Constants() = default;

Constants::Constants(const Constants& other) : kr::ReferenceCount(other)
{
    for (int i = 0; i < NumLabels; ++i)
        m_labels[i] = other.m_labels[i];
}

Constants& Constants::operator=(const Constants& other)
{
    for (int i = 0; i < NumLabels; ++i)
        m_labels[i] = other.m_labels[i];
    return *this;
}

Constants::~Constants() = default;

void Constants::setLabel(ELabel slot, const Label* label)
{
    // A slot outside the table could never be read back.
    if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(NumLabels))
        throw ImplError();
    m_labels[slot] = label;
}

const Label* Constants::getLabel(ELabel slot) const
{
    if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(NumLabels))
        return nullptr;
    return m_labels[slot].get();
}

const krString::IString& Constants::getLabelAsString(ELabel slot) const
{
    static const krString::IString empty;
    const Label* label = getLabel(slot);
    return label ? label->asString() : empty;
}

}  // namespace krUI
