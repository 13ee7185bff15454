/*
 * Shows the presets in a list that holds only copies of their names and ids: each action fetches
 * the presets afresh from the application's galleries. Saving and deleting change a gallery, store
 * the document and then call refresh to rebuild the rows; a click applies a preset and tells the
 * owner through m_applied. Rows stand in the order of the fetched presets, which apply relies on,
 * while the other actions match by id. Pictures are left out until showPictures is called.
 */
#include "PresetGallery.h"

#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <utility>

#include "AddIns/CommonModel/Core/Presets.h"
#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreset.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/PresetGalleries.h"
#include "BrushPictures.h"
#include "HostKernel.h"
#include "Kernel/DataModel/Gallery.h"
#include "Kernel/ExtensionSystem/Application.h"

namespace krHost {

namespace {

constexpr int kPresetPictureWidth = 96, kPresetPictureHeight = 24;

// The user's first brush gallery; null without a presets document.
epKernel::PresetGallery* presetGalleryOfBrushes()
{
    epKernel::GalleryGroup* group = epKernel::Application::instance().getPresetGroup();
    if (!group)
        return nullptr;
    kr::vector<epKernel::PresetGallery*> galleries;
    group->getPresetGalleries(galleries);
    for (epKernel::PresetGallery* g : galleries)
        if (g && static_cast<int>(g->getGalleryType()) == epIllustration::BrushGallery::kGalleryKind)
            return g;
    // A presets document without a brush gallery gives null too, which greys out Save Preset in
    // refresh and makes saveCurrent return early.
    return nullptr;
}

// Every brush preset of the brush galleries, in their order.
kr::vector<kr::Reference<epIllustration::BrushPreset>> presetGalleryPresets()
{
    kr::vector<kr::Reference<epIllustration::BrushPreset>> out;
    epKernel::GalleryGroup* group = epKernel::Application::instance().getPresetGroup();
    if (!group)
        return out;
    kr::vector<epKernel::PresetGallery*> galleries;
    group->getPresetGalleries(galleries);
    for (epKernel::PresetGallery* g : galleries) {
        if (!g || static_cast<int>(g->getGalleryType()) != epIllustration::BrushGallery::kGalleryKind)
            continue;
        // Presets that are no BrushPreset are passed over, for refresh and apply alike, so that
        // row numbers and positions in this vector agree.
        for (const kr::Reference<epKernel::Preset>& p : g->getPresets())
            if (auto* preset = dynamic_cast<epIllustration::BrushPreset*>(p.get()))
                out.push_back(kr::Reference<epIllustration::BrushPreset>(preset));
    }
    return out;
}

// A built-in preset painted by a copy of its brush with its settings, so
// the current brush keeps its own; another by its stored icon.
QIcon presetGalleryPicture(epIllustration::BrushPreset* preset)
{
    epIllustration::Brushes* brushes = epIllustration::Brushes::get();
    if (!brushes || !preset)
        return QIcon();
    const int32_t type = epIllustration::getBrushTypeFromBrushPresetType(preset->getBrushType());
    epIllustration::BuiltInBrush* brush =
        epIllustration::BuiltInBrush::getAsBuiltInBrush(brushes->getBrush(epIllustration::Brush::toBrushName(type)));
    if (brush && preset->isBuiltIn()) {
        kr::Reference<epIllustration::BuiltInBrush> copy = brush->clone();
        copy->applyBrushPreset(kr::Reference<epIllustration::BrushPreset>(preset));
        return brushPicture(copy.get(), kPresetPictureWidth, kPresetPictureHeight);
    }
    return brushPicture(brush, kPresetPictureWidth, kPresetPictureHeight);
}

} // namespace

// Both callbacks may be empty: without applied a click just applies the preset, without askName
// Save does nothing. The handlers hold this, so the object must stay in place and outlive its
// widget, which has no parent here and is not deleted by the class.
PresetGallery::PresetGallery(std::function<void()> applied, std::function<std::string()> askName)
    : m_applied(std::move(applied)), m_askName(std::move(askName))
{
    m_widget = new QWidget();
    auto* grid = new QGridLayout(m_widget);
    grid->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget();
    m_list->setObjectName(QStringLiteral("brushPresets"));
    m_list->setIconSize(QSize(kPresetPictureWidth, kPresetPictureHeight));
    // Room for four rows, each 8 pixels taller than its picture: 4 * (24 + 8) = 128.
    m_list->setMinimumHeight(4 * (kPresetPictureHeight + 8));
    m_save = new QPushButton(QStringLiteral("Save Preset..."));
    m_save->setObjectName(QStringLiteral("savePreset"));
    m_delete = new QPushButton(QStringLiteral("Delete Preset"));
    m_delete->setObjectName(QStringLiteral("deletePreset"));
    grid->addWidget(m_list, 0, 0, 1, 2);
    grid->addWidget(m_save, 1, 0);
    grid->addWidget(m_delete, 1, 1);
    // Tied to the click and not to the current row, so that refresh and saveCurrent can move the
    // selection without changing the brush.
    QObject::connect(m_list, &QListWidget::itemClicked, [this](QListWidgetItem* row) {
        if (row)
            apply(m_list->row(row));
    });
    QObject::connect(m_list, &QListWidget::currentRowChanged,
                     [this](int row) { m_delete->setEnabled(row >= 0); });
    QObject::connect(m_save, &QPushButton::clicked, [this] { saveCurrent(); });
    QObject::connect(m_delete, &QPushButton::clicked, [this] { deleteChosen(); });
    refresh();
}

void PresetGallery::refresh()
{
    // Read before clear, which resets the current row to -1.
    const int chosen = m_list->currentRow();
    m_list->clear();
    for (const kr::Reference<epIllustration::BrushPreset>& preset : presetGalleryPresets()) {
        auto* row = new QListWidgetItem(QString::fromStdString(hostNarrow(krString::IString(preset->getName()))));
        if (m_pictured)
            row->setIcon(presetGalleryPicture(preset.get()));
        row->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(preset->getId()));
        m_list->addItem(row);
    }
    // The selection is kept by position. With the last of five rows deleted, 4 < 4 fails and row 3
    // is chosen; an empty list gives -1, no row.
    m_list->setCurrentRow(chosen < m_list->count() ? chosen : m_list->count() - 1);
    m_save->setEnabled(presetGalleryOfBrushes() != nullptr && epIllustration::Brushes::get());
    // Set here as well as in the row handler: no signal comes when the row stays at -1, as in the
    // constructor's call with nothing chosen, and a new button starts out enabled.
    m_delete->setEnabled(m_list->currentRow() >= 0);
}

void PresetGallery::showPictures()
{
    // The first call paints the rows already there; later calls have nothing to do, as refresh
    // then paints each row it makes.
    if (m_pictured)
        return;
    m_pictured = true;
    const kr::vector<kr::Reference<epIllustration::BrushPreset>> presets = presetGalleryPresets();
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* row = m_list->item(i);
        const qulonglong id = row->data(Qt::UserRole).toULongLong();
        for (const kr::Reference<epIllustration::BrushPreset>& preset : presets)
            if (preset->getId() == id) {
                row->setIcon(presetGalleryPicture(preset.get()));
                break;
            }
    }
}

void PresetGallery::apply(int row)
{
    epIllustration::Brushes* brushes = epIllustration::Brushes::get();
    const kr::vector<kr::Reference<epIllustration::BrushPreset>> presets = presetGalleryPresets();
    if (!brushes || row < 0 || row >= presets.size())
        return;
    brushes->applyBrushPreset(presets[row]);
    if (m_applied)
        m_applied();
}

// Finds the new preset by comparing the gallery's ids before and after createBrushPreset: with 4
// and 7 before and 4, 7 and 9 after, made is 9. It stays 0 if none was added, and then the
// document is not stored and the selection is left to refresh.
void PresetGallery::saveCurrent()
{
    epIllustration::Brushes* brushes = epIllustration::Brushes::get();
    epKernel::PresetGallery* gallery = presetGalleryOfBrushes();
    if (!brushes || !gallery || !m_askName)
        return;
    const std::string name = m_askName();
    if (name.empty())
        return;
    kr::vector<uint64_t> before;
    for (const kr::Reference<epKernel::Preset>& p : gallery->getPresets())
        before.push_back(p->getId());
    brushes->createBrushPreset(gallery->getId(), hostWide(name));
    uint64_t made = 0;
    for (const kr::Reference<epKernel::Preset>& p : gallery->getPresets())
        if (std::find(before.begin(), before.end(), p->getId()) == before.end())
            made = p->getId();
    if (made)
        epKernel::Application::instance().saveGalleryDoc();
    refresh();
    // The new preset is the one chosen.
    for (int i = 0; made && i < m_list->count(); ++i)
        if (m_list->item(i)->data(Qt::UserRole).toULongLong() == made)
            m_list->setCurrentRow(i);
}

void PresetGallery::deleteChosen()
{
    QListWidgetItem* row = m_list->currentItem();
    if (!row)
        return;
    const uint64_t id = row->data(Qt::UserRole).toULongLong();
    // The loop runs over the helper's own vector, so taking the preset out of its gallery does not
    // disturb it. Matching by id means nothing is deleted if the preset is already gone.
    for (const kr::Reference<epIllustration::BrushPreset>& preset : presetGalleryPresets())
        if (preset->getId() == id) {
            epCommonModel::PresetManager::getInstance()->removePreset(id);
            preset->removeFromGallery();
            epKernel::Application::instance().saveGalleryDoc();
            break;
        }
    // Also run when no preset matched, which drops the stale row.
    refresh();
}

void PresetGallery::dump(std::ostream& out) const
{
    out << "{\"presets\":[";
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* row = m_list->item(i);
        // A row without a picture gives a null image of no height, so its inked count stays 0; in
        // a painted one the pixels darker than grey 224 are counted.
        const QImage picture = row->icon().pixmap(m_list->iconSize()).toImage();
        int inked = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                inked += qGray(picture.pixel(x, y)) < 224;
        out << (i ? "," : "") << "{\"name\":\"";
        for (char c : row->text().toStdString())
            out << (c == '"' || c == '\\' ? "\\" : "") << c;
        out << "\",\"inked\":" << inked << "}";
    }
    out << "],\"chosen\":" << m_list->currentRow() << ",\"save\":" << (m_save->isEnabled() ? "true" : "false")
        << ",\"delete\":" << (m_delete->isEnabled() ? "true" : "false") << "}";
}

} // namespace krHost
