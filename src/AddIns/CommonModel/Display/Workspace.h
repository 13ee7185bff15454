// A textured backdrop of three walls of a cube around the origin: of each
// pair of opposite walls the one away from the eye is shown, mirrored so
// that its texture reads the same from every side.
#pragma once

#include "AddIns/CommonModel/Display/DrawItem.h"
#include "Base/Linear/Matrix.h"
#include "Base/Utility/Signal.h"
#include "Kernel/Support/ReferenceCount.h"
#include "curvewright_export.h"

namespace krGeom {
class Camera;
}
namespace krImage {
class Image;
}

namespace epCommonModel {

class CallInfo;

class CURVEWRIGHT_API Workspace : public epSupport::ReferenceCount, public krRTB::SignalClient {
public:
    struct Wall {
        kr::Reference<DrawItem> item;
        krLinear::AffineMatrix base{1.0};
        int builtFor = 0;
        int visibleWhen = 0;
        int axisBit = 1;
    };

    Workspace();
    // Inert until then; a second call makes six new walls.
    void initialize(CallInfo& call);

    int octant() const { return m_octant; }
    const Wall& wall(int i) const { return m_walls[i]; }
    krImage::Image* texture() const { return m_texture; }

protected:
    ~Workspace() override;

private:
    void onCameraModified(krGeom::Camera* camera);
    void resetItems();

    Wall m_walls[6];
    krImage::Image* m_texture = nullptr;
    // Shown when the resources have no texture, so the walls stay visible.
    kr::Reference<krImage::Image> m_missingTexture;
    krLinear::Point m_centre{0.0, 0.0, 0.0};
    int m_octant = 0;
    krLinear::AffineMatrix m_mirror[3];
};

}  // namespace epCommonModel
