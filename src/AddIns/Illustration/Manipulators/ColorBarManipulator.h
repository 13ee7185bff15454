// The colour bar of a gradient fill: draws the fill's centre line and keeps
// one colour chip on it for every key colour, adds a key where the bar is
// clicked and hands the drag to the new chip, and removes the chips marked
// for removal together with their keys.
#pragma once

#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace epCommonModel {
class DrawItem;
class NurbsCurve;
}  // namespace epCommonModel

namespace epIllustration {

class ColorPointManip;
class FillWarpToolContext;

class DRAWDECK_API ColorBarManipulator : public epCommonModel::Manipulator {
public:
    // A click within this many world units of either end adds no key.
    static constexpr double kEndMargin = 2.0;

    ColorBarManipulator();

    void setContext(FillWarpToolContext* tool);
    FillWarpToolContext* getContext() const { return m_tool; }
    epCommonModel::NurbsCurve* getCenterLine() const { return m_centerLine; }
    const kr::vector<kr::Reference<ColorPointManip>>& getChips() const { return m_chips; }
    epCommonModel::DrawItem* barItem() const { return m_barItem.get(); }

    void onColorPointAdded(double x);
    void onColorPointRemoved(double x);
    void onActiveColorPointChanged(double x);
    void onColorPointModified(double from, double to);
    void curveModified();
    // The chips marked for removal go with their keys, as one step.
    void removeMarkedChips();

    void start(epKernel::OccurrenceRoot* root) override;
    void end(epKernel::OccurrenceRoot* root) override;
    void handleVisibilityChange() override;
    bool manipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix& m) override;
    using epCommonModel::Manipulator::manipEvent;
    krUI::Cursor* onCursorQuery(epCommonModel::CallInfo& call) override;
    void handleUpdate(epCommonModel::UpdateContext& context) override;

protected:
    ~ColorBarManipulator() override;

private:
    struct Client : krRTB::SignalClient {
        ColorBarManipulator* owner = nullptr;
        void onAdded(double x) { owner->onColorPointAdded(x); }
        void onRemoved(double x) { owner->onColorPointRemoved(x); }
        void onActive(double x) { owner->onActiveColorPointChanged(x); }
        void onMoved(double a, double b) { owner->onColorPointModified(a, b); }
        void onCurve() { owner->curveModified(); }
    };
    ColorPointManip* chipAt(double x) const;
    ColorPointManip* listedChipAt(double x) const;
    bool pointAt(double p, krLinear::Point& out) const;
    void adopt(const kr::Reference<ColorPointManip>& chip);

    ColorPointManip* m_lastCreated = nullptr;
    FillWarpToolContext* m_tool = nullptr;
    epCommonModel::NurbsCurve* m_centerLine = nullptr;
    kr::Reference<epCommonModel::DrawItem> m_barItem;
    bool m_meshDirty = false;
    kr::vector<kr::Reference<ColorPointManip>> m_chips;
    Client m_client;
};

}  // namespace epIllustration
