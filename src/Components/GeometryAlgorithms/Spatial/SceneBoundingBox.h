// The bounding box of a scene whose items come and go. Removals cannot
// shrink a box without visiting every item, so the box only grows; `known`
// turns false when a removed item touched the box's bounds, and the owner
// then resets it and adds every item again.
#pragma once

#include "GeometryDefinitions/BoundingBox.h"
#include "meshsmith_export.h"

namespace krGeom {

class MESHSMITH_API SceneBoundingBox {
public:
    SceneBoundingBox() { reset(); }

    void addItemBox(const BoundingBox& item);
    void removeItemBox(const BoundingBox& item);
    // Whether the scene box is still tight.
    bool known() const;
    void reset();
    const BoundingBox& getSceneBox() const { return m_scene; }

private:
    BoundingBox m_tracking;  // grown by additions, damaged by removals
    BoundingBox m_scene;     // grown by additions only
};

}  // namespace krGeom
