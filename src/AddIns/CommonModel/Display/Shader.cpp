/*
 * Holds an entity's appearance and folds a run of setter calls into one notice. A setter given a
 * value equal to the stored one returns early and leaves the dirty mark alone, so `update` has
 * nothing to report for it.
 */
#include "AddIns/CommonModel/Display/Shader.h"

#include "Base/Linear/Tolerance.h"

namespace epCommonModel {

Shader::Shader() = default;

Shader::~Shader() = default;

void Shader::setColor(const krUtil::Color& color)
{
    if (color == m_color)
        return;
    m_color = color;
    setDirty();
}

void Shader::setState(EState state)
{
    if (state == m_state)
        return;
    m_state = state;
    setDirty();
}

void Shader::setDisplayMode(EDisplayMode mode)
{
    if (mode == m_displayMode)
        return;
    m_displayMode = mode;
    setDirty();
}

void Shader::setColorScheme(const krString::CString& scheme)
{
    if (scheme == m_colorScheme)
        return;
    m_colorScheme = scheme;
    setDirty();
}

void Shader::setUseDefaultStateColorScheme(bool on)
{
    if (on == m_useDefaultStateColorScheme)
        return;
    m_useDefaultStateColorScheme = on;
    setDirty();
}

void Shader::syncColorWithState(bool on)
{
    if (on == m_syncColorWithState)
        return;
    m_syncColorWithState = on;
    setDirty();
}

bool Shader::isOpaque() const
{
    // An alpha that rounding leaves just below 1 still counts as opaque.
    return m_color.a() >= 1.0f - static_cast<float>(krLinear::epsilonTolFlt);
}

bool Shader::equivalent(const Shader& other) const
{
    return m_color == other.m_color && m_state == other.m_state && m_colorScheme == other.m_colorScheme &&
           m_displayMode == other.m_displayMode;
}

void Shader::update(bool full)
{
    if (!m_dirty)
        return;
    // Cleared before the signal goes out: a setter called by a listener marks the shader dirty
    // again, and that change waits for the next `update`.
    m_dirty = false;
    changed.emit(full);
}

}  // namespace epCommonModel
