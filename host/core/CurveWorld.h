// The host's renderer of the curve model's draw items: it follows the
// items of one view and draws the visible ones into an image through the
// render backend's QPainter device, slab 4 first. A recording world beside
// it logs what reached it, for checks.
#pragma once

#include <string>
#include <vector>

#include <QImage>

#include "AddIns/CommonModel/Display/World.h"
#include "Render/Backend/Device.h"
#include "Render/Backend/LineStyleCache.h"
#include "Render/LineStyle.h"

namespace krHost {

class CurveWorld : public epCommonModel::World {
public:
    explicit CurveWorld(epCommonModel::WorldRefresh& refresh);
    ~CurveWorld() override;

    // view: world to image pixels. handlesOnly leaves out the items of
    // scene leaves (the document's own curves), for a canvas that draws
    // those itself.
    void draw(QImage& image, const krQRV::DevMatrix& view, bool antialiasing = true, bool handlesOnly = false);
    int numItems() const { return static_cast<int>(m_items.size()); }
    const std::vector<epCommonModel::DrawItem*>& items() const { return m_items; }

    void drawItemAdded(epCommonModel::DrawItem& item) override;
    void drawItemRemoved(epCommonModel::DrawItem& item) override;
    void meshChanged(epCommonModel::DrawItem&) override {}
    void transformChanged(epCommonModel::DrawItem&) override {}
    void colorChanged(epCommonModel::DrawItem&) override {}
    void imageChanged(epCommonModel::DrawItem&) override {}
    void imageDamage(epCommonModel::DrawItem&, int, int, int, int) override {}
    void visibleChanged(epCommonModel::DrawItem&) override {}
    void materialAssignmentChanged(epCommonModel::DrawItem&) override {}
    void materialChanged(epCommonModel::Material&) override {}
    void materialRemoved(epCommonModel::Material&) override {}

private:
    const krRen::LineStyle& styleOf(const epCommonModel::DrawItem& item) const;

    // In the order the items came.
    std::vector<epCommonModel::DrawItem*> m_items;
    krRen::LineStyle m_solid;
    krRen::LineStyle m_dashed;
    krRen::LineStyle m_dotted;
    krQRV::LineStyleCache m_styles;
};

// Logs every notification as one line naming it.
class RecordingCurveWorld : public epCommonModel::World {
public:
    explicit RecordingCurveWorld(epCommonModel::WorldRefresh& refresh) : World(refresh) {}
    std::vector<std::string> log;

    void drawItemAdded(epCommonModel::DrawItem&) override { log.push_back("drawItemAdded"); }
    void drawItemRemoved(epCommonModel::DrawItem&) override { log.push_back("drawItemRemoved"); }
    void meshChanged(epCommonModel::DrawItem&) override { log.push_back("meshChanged"); }
    void transformChanged(epCommonModel::DrawItem&) override { log.push_back("transformChanged"); }
    void colorChanged(epCommonModel::DrawItem&) override { log.push_back("colorChanged"); }
    void lineStyleChanged(epCommonModel::DrawItem&) override { log.push_back("lineStyleChanged"); }
    void imageChanged(epCommonModel::DrawItem&) override { log.push_back("imageChanged"); }
    void imageDamage(epCommonModel::DrawItem&, int, int, int, int) override { log.push_back("imageDamage"); }
    void visibleChanged(epCommonModel::DrawItem&) override { log.push_back("visibleChanged"); }
    void materialAssignmentChanged(epCommonModel::DrawItem&) override { log.push_back("materialAssignmentChanged"); }
    void materialChanged(epCommonModel::Material&) override { log.push_back("materialChanged"); }
    void materialRemoved(epCommonModel::Material&) override { log.push_back("materialRemoved"); }
};

}  // namespace krHost
