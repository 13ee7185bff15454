// A state machine that does nothing, for tests that need one to hand
// around or that override the few operations they watch.
#pragma once

#include "Render/LineStyle.h"
#include "Render/RenderState.h"

// Overrides the matrix, colour, line style and process operations with empty bodies, so nothing is
// stored and pushMatrix and popMatrix need not balance. It can be created as it stands, and a
// subclass such as RecordingMachine overrides just the calls it watches.
class NullTestMachine : public krRen::StateMachine {
public:
    void matrixMode(krRen::MatrixMode) override {}
    // Two overloads: a subclass that overrides one of them hides the other from calls made through
    // the subclass type, unless it adds a using declaration.
    void loadMatrix(const krLinear::AffineMatrix&) override {}
    void loadMatrix(const krLinear::ProjMatrix&) override {}
    void multMatrix(const krLinear::AffineMatrix&) override {}
    void multMatrix(const krLinear::ProjMatrix&) override {}
    void pushMatrix() override {}
    void popMatrix() override {}
    void setColor(const krRen::Color8&) override {}
    void setColor(float, float, float, float) override {}
    void setLineStyle(const krRen::LineStyle&) override {}
    void processWinding(const krRen::RasterizerState&) override {}
    void processCullMode(const krRen::RasterizerState&) override {}
    void processCullEnable(const krRen::RasterizerState&) override {}
    void processPolygonMode(const krRen::RasterizerState&) override {}
    void processPointSize(const krRen::RasterizerState&) override {}
    void processLineWidth(const krRen::RasterizerState&) override {}
    void processDepthComparison(const krRen::DepthStencilState&) override {}
    void processDepthTest(const krRen::DepthStencilState&) override {}
    void processDepthWrite(const krRen::DepthStencilState&) override {}
    void processBlendFactors(const krRen::BlendState&) override {}
    void processBlendOperation(const krRen::BlendState&) override {}
    void processBlendEnable(const krRen::BlendState&) override {}
};
