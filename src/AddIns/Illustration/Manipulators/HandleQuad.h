// The drawing shared by the transform handles: a look record of images
// loaded once per process, and one image quad per handle that is rebuilt
// only when the zoom, the image or the shown flag changes.
#pragma once

#include <vector>

#include "AddIns/CommonModel/Display/DrawItem.h"
#include "AddIns/CommonModel/Display/Manipulator.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Point.h"
#include "drawdeck_export.h"

namespace krImage {
class Image;
}

namespace epCommonModel {
class UpdateContext;
}  // namespace epCommonModel

namespace epIllustration {

class TransformContext;
class TransformManip;

// The resource group of the transform and warp handles' images.
inline constexpr const char* kTransformLookGroup = "ui|epIllustration|TransformManipWarp";

// Images of one resource group, looked up by name. Until the group's node
// exists every entry is null and the next `load` tries again.
class DRAWDECK_API HandleLook {
public:
    HandleLook(const char* group, std::vector<const char*> names);
    void load();
    bool loaded() const { return m_loaded; }
    krImage::Image* image(int index) const;

private:
    const char* m_group;
    std::vector<const char*> m_names;
    std::vector<krImage::Image*> m_images;
    bool m_loaded = false;
};

// The views' zoom of an update, screen pixels per canvas unit.
DRAWDECK_API double handleZoom(epCommonModel::UpdateContext& context);

// Translation to the pivot, turned by `degrees` when asked.
DRAWDECK_API krLinear::AffineMatrix handleFrame(const krLinear::Point2& pivot, double degrees, bool turned);

class DRAWDECK_API HandleQuad {
public:
    // The handle makes its item once (its affordance factory is its own).
    void setItem(kr::Reference<epCommonModel::DrawItem> item);
    // Makes the item through `make` when there is none yet; true then.
    template <class Make>
    bool ensureItem(Make make)
    {
        if (!m_item.isNull())
            return false;
        setItem(make());
        return true;
    }
    // Rebuilds the mesh on a new item, a zoom change, another image or a
    // change of `shown`, else sets only the transform. The quad spans
    // [-b, b], b = boxPixels / zoom when shown and 0 when not, at `depth`,
    // fitted to the image's pixel size and moved by `offset` (canvas
    // units). Without an image the item has no mesh. True when rebuilt.
    bool update(epCommonModel::UpdateContext& context, krImage::Image* image, bool shown, double boxPixels, float depth, const krLinear::Vector2& offset,
                const krLinear::AffineMatrix& frame);
    // As above, the shown quad placed by `place` (turned, then moved).
    bool update(epCommonModel::UpdateContext& context, krImage::Image* image, bool shown, double boxPixels, float depth,
                const krLinear::AffineMatrix& place, const krLinear::AffineMatrix& frame);
    // Drops the item (and forgets what it showed).
    void release();
    epCommonModel::DrawItem* item() const { return m_item.get(); }
    double zoom() const { return m_zoom; }

private:
    kr::Reference<epCommonModel::DrawItem> m_item;
    double m_zoom = 0.0;
    krImage::Image* m_image = nullptr;
    bool m_shown = true;
    bool m_fresh = true;
};

// The placement of an image quad whose +Y points along the signs `v`,
// moved `distance` canvas units along them.
DRAWDECK_API krLinear::AffineMatrix alongSigns(const krLinear::Vector2& v, double distance);

// A handle drawn as one image quad of a look record; images 0 default,
// 1 highlight, 2 inactive, then its own.
class DRAWDECK_API QuadHandleManip : public epCommonModel::Manipulator {
public:
    void handleStateChange() override;
    int currentImage() const { return m_image; }
    const HandleQuad& quad() const { return m_quad; }

protected:
    explicit QuadHandleManip(TransformManip* owner);
    ~QuadHandleManip() override;
    // The owner's context (null: draw nothing); makes the item and resets
    // the image on the first call.
    TransformContext* beginUpdate(epCommonModel::UpdateContext& context);

    TransformManip* m_owner;
    HandleQuad m_quad;
    int m_image = 0;
};

}  // namespace epIllustration
