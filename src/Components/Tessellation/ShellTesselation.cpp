#include "Tessellation/ShellTesselation.h"


namespace krTess {

ShellTesselation::ShellTesselation(const TessellationProperties& properties) : m_properties(properties) {}

ShellTesselation::~ShellTesselation() = default;

}  // namespace krTess
