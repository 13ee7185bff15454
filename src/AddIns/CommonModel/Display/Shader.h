// The display appearance that every drawable entity of the curve model
// carries: colour, drawing state, display mode and colour scheme. Setters
// only mark it dirty; `update` tells the listeners once per batch of changes.
#pragma once

#include <cstdint>

#include "AddIns/CommonModel/Display/DrawItem.h"
#include "Base/Utility/Color.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Kernel/Support/ReferenceCount.h"
#include "curvewright_export.h"

namespace epCommonModel {

class CURVEWRIGHT_API Shader : public epSupport::ReferenceCount {
public:
    // The drawing state of the draw items that show the entity.
    using EState = DrawItem::EState;
    // Drawn when visible and selectable; always, even hidden; when visible;
    // never.
    enum EDisplayMode : int32_t { eDefaultDisplay = 0, eAlwaysDisplay = 1, eVisibleDisplay = 2, eNeverDisplay = 3 };

    Shader();

    void setColor(const krUtil::Color& color);
    void getColor(krUtil::Color& color) const { color = m_color; }
    void setState(EState state);
    EState getState() const { return m_state; }
    void setDisplayMode(EDisplayMode mode);
    EDisplayMode getDisplayMode() const { return m_displayMode; }
    void setColorScheme(const krString::CString& scheme);
    const krString::CString& getColorScheme() const { return m_colorScheme; }
    void setUseDefaultStateColorScheme(bool on);
    bool isUseDefaultStateColorScheme() const { return m_useDefaultStateColorScheme; }
    void syncColorWithState(bool on);
    bool syncColorWithState() const { return m_syncColorWithState; }

    bool isOpaque() const;
    // Colour within tolerance, state, scheme and mode; the flags not.
    bool equivalent(const Shader& other) const;
    // An order by identity.
    bool operator<(const Shader& other) const { return this < &other; }

    // Emits the changed signal with `full` when something changed since the
    // last update.
    void update(bool full);
    void resetDirty() { m_dirty = false; }
    bool isDirty() const { return m_dirty; }

    // True: the change goes through the transaction machinery.
    krRTB::SignalArg<bool> changed;

protected:
    ~Shader() override;
    void setDirty() { m_dirty = true; }

private:
    krUtil::Color m_color;
    EState m_state = DrawItem::eDefaultState;
    EDisplayMode m_displayMode = eDefaultDisplay;
    krString::CString m_colorScheme;
    bool m_useDefaultStateColorScheme = true;
    bool m_syncColorWithState = false;
    bool m_dirty = false;
};

}  // namespace epCommonModel
