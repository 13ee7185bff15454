/*
 * Defines the strategy interfaces' defaulted destructors in one source file instead of inline in
 * every includer.
 */
#include "StrokeFitting/SketchStrategies.h"

namespace TolvaneCM {

ISketchSolver::~ISketchSolver() = default;
IStrokeComposeStrategy::~IStrokeComposeStrategy() = default;
IStrokeBlendStrategy::~IStrokeBlendStrategy() = default;
IStrokeProjector::~IStrokeProjector() = default;
IInputModifier::~IInputModifier() = default;

} // namespace TolvaneCM
