#include "Tessellation/ShellTesselation.h"

#include "Tessellation/ShellEdgeTesselation.h"

namespace krTess {

ShellTesselation::ShellTesselation(const TessellationProperties& properties) : m_properties(properties) {}

ShellTesselation::~ShellTesselation() = default;

ShellBoundaryTesselation::ShellBoundaryTesselation(ShellFaceTesselation* face, nux_boundary* kernelLoop)
    : m_face(face), m_kernelLoop(kernelLoop), m_valid(true)
{
}

ShellBoundaryTesselation::~ShellBoundaryTesselation() = default;

void ShellBoundaryTesselation::addEdge(ShellEdgeTesselation* edge) { m_edges.push_back(edge); }

}  // namespace krTess
