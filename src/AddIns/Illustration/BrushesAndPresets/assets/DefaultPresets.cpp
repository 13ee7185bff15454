// Writes the program's default presets document: the add-in starts as in
// the program (an empty user folder, so it loads no presets), one brush
// gallery takes a preset of every built-in media brush as the catalogue sets it
// up, and the presets export writes that gallery to the file given. With
// --check it opens such a file as start-up does (copied from its folder
// into an empty user folder) and checks that it holds those presets.
//
//   drawdeck_default_presets <file>
//   drawdeck_default_presets --check <folder>/default.ils
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <unistd.h>

#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushPreset.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/BrushesAndPresets/PresetGalleries.h"
#include "AddIns/Illustration/BrushesAndPresets/PresetsDocument.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "Kernel/DataModel/Gallery.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"

namespace {

krString::IString wide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

std::string narrow(const krString::IString& s) { return s.asUTF8() ? s.asUTF8() : ""; }

int fail(const char* what, const std::string& detail = std::string())
{
    std::fprintf(stderr, "drawdeck_default_presets: %s%s\n", what, detail.c_str());
    return 1;
}

// The built-in media brushes by name, as the catalogue made them (effect
// brushes have no presets).
std::map<std::string, epIllustration::BuiltInBrush*> builtInBrushes()
{
    std::map<std::string, epIllustration::BuiltInBrush*> out;
    if (epIllustration::Brushes* brushes = epIllustration::Brushes::get())
        for (const kr::Reference<epIllustration::BuiltInBrush>& brush : brushes->getAllMediaBuiltInBrushes())
            out[brush->getName().asChar()] = brush.get();
    return out;
}

int write(const std::filesystem::path& target)
{
    int status = 0;
    kr::Reference<epIllustration::Illustration> presets = epIllustration::Illustration::create(0);
    epKernel::Application::instance().setGalleryDoc(kr::Reference<epKernel::Document>(presets.get()), false);
    kr::Reference<epIllustration::BrushGallery> gallery =
        epIllustration::BrushGallery::create(presets->getGalleryGroup(), 0);
    const std::map<std::string, epIllustration::BuiltInBrush*> brushes = builtInBrushes();
    if (brushes.empty() || gallery.isNull()) {
        status = fail("the add-in made no brushes");
    } else {
        gallery->setUserDisplayName("Brushes");
        for (const auto& [name, brush] : brushes)
            epIllustration::BuiltInBrushPreset::create(gallery->getId(), wide(name), brush);
        std::error_code ignored;
        std::filesystem::create_directories(target.parent_path(), ignored);
        epIllustration::PresetsDocument::exportPresets(kr::vector<uint64_t>{gallery->getId()}, wide(target.string()));
        if (!std::filesystem::is_regular_file(target))
            status = fail("the presets export wrote no file");
        else
            // A program file: every user reads it.
            std::filesystem::permissions(target, std::filesystem::perms(0644), ignored);
    }
    epKernel::Application::instance().clearGalleryDoc();
    return status;
}

int check(const std::filesystem::path& file, const std::string& user)
{
    if (file.filename() != "default.ils")
        return fail("--check takes a file named default.ils");
    epIllustration::PresetsDocument::setFolders(wide(user), wide(file.parent_path().string()));
    if (!epIllustration::PresetsDocument::load())
        return fail("the presets document does not load: ", file.string());
    int status = 0;
    epKernel::GalleryGroup* group = epKernel::Application::instance().getPresetGroup();
    epKernel::PresetGallery* gallery = group ? group->getGalleryAtIndex(0) : nullptr;
    // The export copies galleries by their kind: brushes are kind 1.
    if (!gallery || gallery->getGalleryType() != 1 || group->getGalleryAtIndex(1))
        status = fail("the document holds no single brush gallery");
    else if (std::string(gallery->getUserDisplayName().asChar()) != "Brushes")
        status = fail("the gallery is not named Brushes");
    std::map<std::string, epIllustration::BuiltInBrush*> brushes = builtInBrushes();
    for (int i = 0; status == 0 && i < gallery->getNumberOfPresets(); ++i) {
        auto* preset = dynamic_cast<epIllustration::BuiltInBrushPreset*>(gallery->getPreset(i).get());
        const std::string name = preset ? narrow(krString::IString(preset->getName())) : std::string();
        auto brush = brushes.find(name);
        if (brush == brushes.end())
            status = fail("a preset of no built-in brush or of one listed twice: ", name);
        else if (std::string(preset->getGuid().asChar()) != brush->second->getBrushDefn()->getGuid().asChar() ||
                 preset->getBrushType() != epIllustration::getBrushPresetTypeFromBrushType(brush->second->getBrushType()))
            status = fail("a preset differs from its brush: ", name);
        else
            brushes.erase(brush);
    }
    if (status == 0 && !brushes.empty())
        status = fail("no preset of ", brushes.begin()->first);
    epKernel::Application::instance().clearGalleryDoc();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool checking = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !checking)
        return fail("usage: drawdeck_default_presets [--check] <file>");
    const std::filesystem::path file = std::filesystem::absolute(argv[argc - 1]);
    char folderName[] = "/tmp/drawdeck-presetsXXXXXX";
    if (!::mkdtemp(folderName))
        return fail("no temporary folder");
    const std::string folder = folderName;

    epKernel::AddIn* kernel = new epKernel::AddIn("QuendrixQXD:DefaultPresetsKernel", nullptr, nullptr);
    epKernel::Application::instance().onStartup(kernel);
    epDC::registerGraphTypes(kernel);
    epCommonModel::registerCurveModelTypes(epCommonModel::commonModelAddInObject());
    // Empty folders: start-up finds no presets document to open.
    epIllustration::PresetsDocument::setFolders(wide(folder), wide(folder));
    epIllustration::onAddInStartup(epIllustration::getIllustrationAddInObject());

    const int status = checking ? check(file, folder) : write(file);

    epIllustration::onAddInShutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
