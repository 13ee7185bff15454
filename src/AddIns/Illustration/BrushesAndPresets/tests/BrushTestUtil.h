// The stored brush types registered once with the illustration test add-in.
#pragma once

#include <memory>
#include <string>

#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreset.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/FillPreset.h"
#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/BrushesAndPresets/PresetGalleries.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"

namespace brushtest {

// Registers the stored brush types with the shared test add-in and opens saved gallery documents
// for inspection. Registration sits in a function-local static, so the first call does the work
// and later calls return at once; the tests make that call before they create definitions. On the
// reading side control runs from path to reader, to context, to document, and a gallery is then
// fetched by index from the document's group. A path that gives no reader leaves the document
// null, which the gallery lookup answers with nullptr.
inline void registerBrushTypes()
{
    // An inline function has one static shared by all translation units, so test files linked into
    // the same program do not register twice.
    static const bool done = [] {
        epKernel::AddIn* a = dmtest::addIn();
        epIllustration::BrushParamsType::registerType(a);
        epIllustration::BrushTipDefinitionType::registerType(a);
        epIllustration::BrushTipDefinition::registerType(a);
        epIllustration::BrushDefinition::registerType(a);
        epIllustration::BuiltInBrushDefinition::registerType(a);
        epIllustration::CustomBrushDefinition::registerType(a);
        epIllustration::BrushPreset::registerType(a);
        epIllustration::BuiltInBrushPreset::registerType(a);
        epIllustration::CustomBrushPreset::registerType(a);
        epIllustration::BrushGallery::registerType(a);
        epIllustration::FillGallery::registerType(a);
        epIllustration::ColorSequenceType::registerType(a);
        epIllustration::FillPreset::registerType(a);
        return true;
    }();
    (void)done;
}

// A gallery document read back whole, as the presets document is opened.
struct ReadGalleries {
    // Declared first so that it is destroyed last: the context is built on this reader's raw
    // pointer.
    kr::Reference<epKernel::IPFReader> reader;
    std::unique_ptr<epKernel::IPFReaderContext> context;
    kr::Reference<epKernel::Document> doc;
    explicit ReadGalleries(const std::string& path)
    {
        reader = epKernel::PFReaderFactory::getPFReader(dmtest::wide(path));
        if (reader.isNull())
            return;
        context = std::make_unique<epKernel::IPFReaderContext>(reader.get());
        // Both flags are set before the read, so they hold while the document loads.
        context->setNormallyLoadingFile(true);
        context->setOpeningGallery(true);
        doc = reader->read(true);
    }
    epKernel::PresetGallery* gallery(int index) const
    {
        epKernel::GalleryGroup* g = doc.isNull() ? nullptr : doc->getGalleryGroupIfAny();
        return g ? g->getGalleryAtIndex(index) : nullptr;
    }
};

}  // namespace brushtest
