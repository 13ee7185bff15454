/*
 * Turns the stored guide-curve mode into display modes on the shaders of single strokes. A mode
 * change walks the layers found under the page root, goes down through folders and ends in
 * updateShader for the strokes of each vector layer. Strokes and folders can also be refreshed on
 * their own, with the mode in force. The static entry points find the setting through the document
 * and do nothing without one. The preference is read at construction and written by setMode.
 */
#include "AddIns/Illustration/VectorContent/GuideCurveDisplaySetting.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Support/SettingKeys.h"

namespace epIllustration {

namespace {

using epCommonModel::Shader;

QString settingKey() { return QString::fromLatin1(epSupport::SettingKeys::kGuideCurveVisibility); }

// The strokes of the group when it is a vector layer; false otherwise.
bool strokesOf(epKernel::Group* group, kr::vector<epKernel::Entity*>& strokes)
{
    return group && vectorLayerAllStrokes(group, strokes);
}

}  // namespace

GuideCurveDisplaySetting* GuideCurveDisplaySetting::of(epKernel::Document* document)
{
    Illustration* illustration = Illustration::getAsIllustration(document);
    return illustration ? illustration->getGuideCurveDisplaySetting() : nullptr;
}

// The caller says whether the stroke's layer is the active one; the folder overload asks the page
// root instead.
void GuideCurveDisplaySetting::updateDisplayOf(epKernel::Document* document, VectorStroke* stroke, bool active)
{
    if (GuideCurveDisplaySetting* s = of(document))
        s->updateDisplay(stroke, active);
}

void GuideCurveDisplaySetting::updateDisplayOf(epKernel::Document* document, LayerGroup* folder)
{
    if (GuideCurveDisplaySetting* s = of(document))
        s->updateDisplay(folder);
}

// Only reads the mode. No shader is touched here, so curves take the mode on when a later update
// reaches them.
GuideCurveDisplaySetting::GuideCurveDisplaySetting(Illustration* document)
    : m_mode(eGuideCurveAllLayers), m_document(document)
{
    m_mode = readVisibilitySetting();
}

EGuideCurveVisibilityMode GuideCurveDisplaySetting::readVisibilitySetting()
{
    QSettings settings;
    bool ok = false;
    // A stored 3 or a text that is no number falls back to all layers; the range check keeps the
    // cast below within the enum's three values.
    const int v = settings.value(settingKey(), 1).toInt(&ok);
    if (!ok || v < 0 || v > 2)
        return eGuideCurveAllLayers;
    return static_cast<EGuideCurveVisibilityMode>(v);
}

void GuideCurveDisplaySetting::writeVisibilitySetting(EGuideCurveVisibilityMode mode)
{
    QSettings settings;
    settings.setValue(settingKey(), int(mode));
}

// The result of apply is dropped, so the preference is written even when the document has no page
// root to update.
void GuideCurveDisplaySetting::setMode(EGuideCurveVisibilityMode mode)
{
    apply(mode);
    writeVisibilitySetting(mode);
}

bool GuideCurveDisplaySetting::apply(EGuideCurveVisibilityMode mode)
{
    if (mode == m_mode)
        return true;
    // The old mode is needed because leaving mode 0 must also revisit a hidden active layer: going
    // from 0 to 2, its guides were shown and now have to get eNeverDisplay.
    const EGuideCurveVisibilityMode old = m_mode;
    m_mode = mode;
    RootLayerGroup* root = m_document ? m_document->getRootLayerGroup() : nullptr;
    if (!root)
        return false;
    kr::vector<epKernel::Instance*> list = root->getChildren(true, true);
    epKernel::Instance* active = root->getActiveLayer();
    if (active) {
        auto* item = dynamic_cast<LayerGroupItem*>(active->getGroupIfBound());
        // Mode 0 shows the active layer's guides even when it is hidden.
        if (item && !item->isVisible() && (old == eGuideCurveActiveLayerOnly || mode == eGuideCurveActiveLayerOnly))
            list.push_back(active);
    }
    update(list, active);
    return true;
}

void GuideCurveDisplaySetting::updateDisplay(VectorStroke* stroke, bool active)
{
    if (stroke)
        updateShader(stroke, m_mode, active);
}

void GuideCurveDisplaySetting::updateDisplay(LayerGroup* folder) { updateLayerFolder(folder); }

// An entry is either a vector layer, whose strokes are updated, or a folder, which leads back here
// through updateLayerFolder. Entries without a bound group are skipped.
void GuideCurveDisplaySetting::update(const kr::vector<epKernel::Instance*>& instances, epKernel::Instance* active)
{
    for (epKernel::Instance* instance : instances) {
        epKernel::Group* group = instance ? instance->getGroupIfBound() : nullptr;
        kr::vector<epKernel::Entity*> strokes;
        if (strokesOf(group, strokes)) {
            for (epKernel::Entity* e : strokes)
                updateShader(VectorStroke::getAsVectorStroke(e), m_mode, instance == active);
        } else if (auto* folder = dynamic_cast<LayerGroup*>(group)) {
            updateLayerFolder(folder);
        }
    }
}

void GuideCurveDisplaySetting::updateLayerFolder(LayerGroup* folder)
{
    if (!folder)
        return;
    // The page root comes from the folder's own document, not from m_document, so the active layer
    // always belongs to the tree being walked.
    Illustration* document = Illustration::getAsIllustration(folder->getDocument());
    RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    if (!root)
        return;
    update(folder->getChildren(false, false), root->getActiveLayer());
}

// False when the stroke, its curve or the curve's shader is missing, and then nothing changes.
bool GuideCurveDisplaySetting::updateShader(VectorStroke* stroke, EGuideCurveVisibilityMode mode, bool active)
{
    epCommonModel::NurbsCurve* curve = stroke ? stroke->getNurbsCurve() : nullptr;
    Shader* shader = curve ? curve->getShader() : nullptr;
    if (!shader)
        return false;
    // Curves that are no guides get the default display in every mode, which also clears a forced
    // mode from a curve that was a guide before.
    if (!VectorStroke::isGuideCurve(curve)) {
        shader->setDisplayMode(Shader::eDefaultDisplay);
    } else if (mode == eGuideCurveActiveLayerOnly) {
        if (active) {
            // Through 0 first, so that the shader reports the change even
            // when it showed the curve always already.
            if (!curve->isVisible())
                shader->setDisplayMode(Shader::eDefaultDisplay);
            shader->setDisplayMode(Shader::eAlwaysDisplay);
        } else {
            shader->setDisplayMode(Shader::eDefaultDisplay);
        }
    } else if (mode == eGuideCurveAllLayers) {
        auto* item = dynamic_cast<LayerGroupItem*>(stroke->getMembership());
        kr::vector<epKernel::Entity*> probe;
        // The probe list is thrown away; only the answer whether the item is a vector layer
        // counts. A guide outside a vector layer counts as visible, one in a layer hidden by
        // itself or by a parent gets eNeverDisplay.
        const bool vectorLayer = item && strokesOf(item, probe);
        shader->setDisplayMode(!vectorLayer || item->isVisibleInHierarchy(false) ? Shader::eVisibleDisplay
                                                                                   : Shader::eNeverDisplay);
    } else if (mode == eGuideCurveHidden) {
        shader->setDisplayMode(Shader::eNeverDisplay);
    } else {
        shader->setDisplayMode(Shader::eDefaultDisplay);
    }
    shader->update(true);
    return true;
}

// True means that the setting and the folder were found, not that a shader changed.
bool illustrationUpdateGuideCurves(epKernel::Document* document, LayerGroupItem* folder)
{
    GuideCurveDisplaySetting* setting = GuideCurveDisplaySetting::of(document);
    auto* f = dynamic_cast<LayerGroup*>(folder);
    if (!setting || !f)
        return false;
    setting->updateDisplay(f);
    return true;
}

}  // namespace epIllustration
