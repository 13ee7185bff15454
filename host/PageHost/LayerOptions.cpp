/*
 * Builds the grid of controls for the active layer and turns each use of one into a named layer
 * command with string arguments. State flows in through show(), which keeps a copy in m_shown and
 * sets every control from it; the handlers later read that copy to name the layer they act on.
 * Nothing here changes a layer itself, so the controls follow the page only as far as show() is
 * called after a change.
 */
#include "LayerOptions.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <utility>

#include "LayerCommands.h"

namespace krHost {

namespace {
// The blend modes as the panel names them, by value; 1 (no pair of its own)
// and the mask modes are not offered.
const char* const kLayerOptionsBlendLabels[] = {
    "Normal",       "",        "Multiply",   "Darken",     "Colour Burn", "Lighten",    "Screen",
    "Colour Dodge", "Overlay", "Soft Light", "Hard Light", "Hue",         "Saturation", "Colour"};
} // namespace

// The handlers capture this, so the object must stay at its address and outlive the widget's use.
// The widget is made without a parent and is not deleted here: the code that places it owns it.
LayerOptions::LayerOptions(Command command, std::function<std::string(const std::string&)> freeName)
    : m_command(std::move(command)), m_freeName(std::move(freeName))
{
    m_widget = new QWidget();
    auto* grid = new QGridLayout(m_widget);
    grid->setContentsMargins(0, 0, 0, 0);
    // Takes act by value because the connection keeps its own copy after the constructor returns.
    // Callers that drop the returned pointer get a button show() never greys out.
    auto button = [&](const char* name, const char* label, int row, int col, std::function<void()> act) {
        auto* b = new QPushButton(QString::fromLatin1(label));
        b->setObjectName(QString::fromLatin1(name));
        QObject::connect(b, &QPushButton::clicked, [act] { act(); });
        grid->addWidget(b, row, col);
        return b;
    };
    m_blend = new QComboBox();
    m_blend->setObjectName(QStringLiteral("blendMode"));
    // Mode 1 is skipped, so list positions and modes differ: Multiply sits at position 1 but
    // carries mode 2. The mode must be read from the item's data, not from its index.
    for (int i = 0; i < 14; ++i)
        if (i != 1)
            m_blend->addItem(QString::fromLatin1(kLayerOptionsBlendLabels[i]), i);
    m_opacity = new QDoubleSpinBox();
    m_opacity->setObjectName(QStringLiteral("layerOpacity"));
    m_opacity->setRange(0.0, 100.0);
    m_opacity->setDecimals(0);
    m_opacity->setSuffix(QStringLiteral(" %"));
    // With tracking on, typing 45 would report 4 and then 45, running two commands; off, the value
    // is reported once editing is done.
    m_opacity->setKeyboardTracking(false);
    // Blend and opacity side by side in one row: with the list above them
    // they stay in view on a laptop's screen.
    auto* blendRow = new QHBoxLayout();
    blendRow->addWidget(new QLabel(QStringLiteral("Blend")));
    blendRow->addWidget(m_blend, 1);
    grid->addLayout(blendRow, 0, 0);
    auto* opacityRow = new QHBoxLayout();
    opacityRow->addWidget(new QLabel(QStringLiteral("Opacity")));
    opacityRow->addWidget(m_opacity, 1);
    grid->addLayout(opacityRow, 0, 1);
    button("newFolder", "New Folder", 1, 0, [this] { m_command("add-folder", {m_freeName("Folder")}); });
    m_out = button("outOfFolder", "Out of Folder", 1, 1, [this] { m_command("out", {m_shown.active}); });
    m_folders = new QComboBox();
    m_folders->setObjectName(QStringLiteral("intoFolderChoice"));
    grid->addWidget(m_folders, 2, 0);
    // The index is -1 while the folder list is empty, and then there is no folder to name.
    m_into = button("intoFolder", "Into Folder", 2, 1, [this] {
        if (m_folders->currentIndex() >= 0)
            m_command("into", {m_shown.active, m_folders->currentText().toStdString()});
    });
    m_addMask = button("addMask", "Add Mask", 3, 0, [this] { m_command("add-mask", {m_shown.active}); });
    m_invertMask =
        button("invertMask", "Invert Mask", 3, 1, [this] { m_command("invert-mask", {m_shown.active}); });
    m_deleteMask =
        button("deleteMask", "Delete Mask", 4, 0, [this] { m_command("delete-mask", {m_shown.active}); });
    button("mergeDown", "Merge Down", 4, 1, [this] { m_command("merge-below", {}); });
    button("mergeVisible", "Merge Visible", 5, 0, [this] { m_command("merge", {"visible"}); });
    m_mergeFolder = button("mergeFolder", "Merge Folder", 5, 1, [this] { m_command("merge", {"group"}); });
    m_makeComponent = button("makeComponent", "Make Component", 6, 0,
                             [this] { m_command("make-component", {m_shown.active}); });
    button("addUnderlay", "Add Underlay", 6, 1,
           [this] { m_command("add-underlay", {m_freeName("Underlay")}); });
    m_toVector = button("toVectorLayer", "To Vector Layer", 7, 0,
                        [this] { m_command("to-vector", {m_shown.active}); });
    // Picking the entry already set also fires this signal, so an unchanged mode is dropped. The
    // command gets the mode's name from blendModeNames(), not the label on screen, hence the
    // bounds check.
    QObject::connect(m_blend, &QComboBox::activated, [this](int at) {
        const int mode = m_blend->itemData(at).toInt();
        if (!m_showing && mode != m_shown.blend && mode >= 0 &&
            mode < static_cast<int>(blendModeNames().size()))
            m_command("blend", {m_shown.active, blendModeNames()[static_cast<size_t>(mode)]});
    });
    // The box holds percent and the command takes a fraction as text: 45 becomes 0.450000. Unlike
    // blend, no layer name is passed.
    QObject::connect(m_opacity, &QDoubleSpinBox::valueChanged, [this](double percent) {
        if (!m_showing && percent != m_shown.opacity)
            m_command("opacity", {std::to_string(percent / 100.0)});
    });
}

void LayerOptions::show(const Shown& shown)
{
    // setValue() below emits valueChanged at once when the number differs; without this flag,
    // merely showing another layer would send an opacity command.
    m_showing = true;
    m_shown = shown;
    const bool any = !shown.active.empty();
    const bool free = any && !shown.locked;
    // A mode the list does not offer gives -1, which leaves the box blank and, below, disabled.
    const int at = m_blend->findData(shown.blend);
    m_blend->setCurrentIndex(at);
    m_blend->setEnabled(free && !shown.mask && at >= 0);
    m_opacity->setValue(shown.opacity);
    m_opacity->setEnabled(free);
    // Refilling puts the choice back on the first folder at every call.
    m_folders->clear();
    for (const std::string& f : shown.folders)
        m_folders->addItem(QString::fromStdString(f));
    m_folders->setEnabled(free && !shown.folders.empty());
    m_into->setEnabled(free && !shown.folders.empty());
    m_out->setEnabled(free && shown.inFolder);
    m_addMask->setEnabled(free && !shown.mask);
    m_invertMask->setEnabled(free && shown.mask);
    m_deleteMask->setEnabled(free && shown.mask);
    // Merging a folder does not ask for an unlocked layer, unlike the other buttons set here.
    m_mergeFolder->setEnabled(any && shown.folder);
    m_makeComponent->setEnabled(free);
    m_toVector->setEnabled(free && shown.underlay);
    m_showing = false;
}

} // namespace krHost
