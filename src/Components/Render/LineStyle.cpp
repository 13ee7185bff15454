/*
 * Orders styles with solid before stippled, then by factor, pattern and width, each deciding only
 * when those before tie.
 */
#include "Render/LineStyle.h"

namespace krRen {

bool LineStyle::operator<(const LineStyle& o) const
{
    if (m_stippled != o.m_stippled)
        return !m_stippled;
    if (m_factor != o.m_factor)
        return m_factor < o.m_factor;
    if (m_pattern != o.m_pattern)
        return m_pattern < o.m_pattern;
    return m_width < o.m_width;
}

}  // namespace krRen
