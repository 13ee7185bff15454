/*
 * Builds what the effect filter tests stand on: a kernel started on first use, a document with a
 * group and view, and an input image, operator and output image wired into a chain. A test paints
 * the input, calls run with the tiles it touched and reads the output. The chain and the damage
 * recorder each install a global hook and give the former one back when destroyed, so they must go
 * in reverse order of creation. The canvas size and the damage counts are globals that chains and
 * recorders share.
 */
#include "FilterTestUtil.h"

#include <unistd.h>

#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/EffectFilters/ColorCorrectionEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ColorReplaceEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/DodgeBurnEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "AddIns/Illustration/EffectFilters/EmbossEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/InnerGlowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/InnerShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SharpenBlurEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SymmetryEffectFilter.h"
#include "AddIns/Illustration/GraphOperators/IllustrationOperator.h"
#include "Base/Utility/Intern.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFPackage.h"

namespace fxtest {

epKernel::AddIn* addIn()
{
    // The first call alone runs the initialiser and later calls return the same pointer, so the
    // types are registered once however many fixtures a test builds.
    static epKernel::AddIn* a = [] {
        auto* made = new epKernel::AddIn("QuendrixQXD:EffectFilterTest", nullptr, nullptr);
        epKernel::Application::instance().onStartup(made);
        epDC::registerGraphTypes(made);
        epIllustration::PaintColorType::registerType(made);
        epIllustration::Image::registerType(made);
        epIllustration::IllustrationOperator::registerType(made);
        epIllustration::LayerProcessingOperator::registerType(made);
        epIllustration::EffectOperator::registerType(made);
        epIllustration::EffectFilter::registerType(made);
        epIllustration::ColorCorrectionEffectFilter::registerType(made);
        epIllustration::ColorReplaceEffectFilter::registerType(made);
        epIllustration::DodgeBurnEffectFilter::registerType(made);
        epIllustration::EmbossEffectFilter::registerType(made);
        epIllustration::InnerGlowEffectFilter::registerType(made);
        epIllustration::ShadowEffectFilter::registerType(made);
        epIllustration::SharpenBlurEffectFilter::registerType(made);
        epIllustration::InnerShadowEffectFilter::registerType(made);
        epIllustration::SymmetryEffectFilter::registerType(made);
        return made;
    }();
    return a;
}

FilterDoc::FilterDoc(int flags)
{
    // The types must be registered before the document and group are created.
    addIn();
    doc = epKernel::Document::create(flags);
    group = epDC::DCGroup::create(doc.get(), false, flags);
    view = epKernel::OccurrenceRoot::create(nullptr);
}

namespace {
// The lookup is given an entity and not a chain, so the size reaches it through these globals. The
// chain built last sets them: two alive together need the same size.
int g_canvasWidth = 64, g_canvasHeight = 64;
bool chainCanvas(epKernel::Entity&, int& w, int& h)
{
    w = g_canvasWidth;
    h = g_canvasHeight;
    return true;
}
}  // namespace

EffectChain::EffectChain(int w, int h)
    : saved(epIllustration::setCanvasSizeLookup(&chainCanvas)), width(w), height(h)
{
    g_canvasWidth = w;
    g_canvasHeight = h;
    in = d.image();
    // A fill other than 0 tells a pixel that no pass has written from one written as transparent.
    out = d.image(rgba(1, 2, 3, 4));
    op = epIllustration::EffectOperator::create(d.group.get(), 6);
    op->pushBackInput(epIllustration::names::roleInputImage(), in);
    op->pushBackOutput(epIllustration::names::roleOutputImage(), out);
    op->setOutputImageRectAndZoomFactor(epIllustration::IntRect(0, 0, w, h), 1.0);
}

EffectChain::~EffectChain() { epIllustration::setCanvasSizeLookup(saved); }

void EffectChain::run(const ilTile& viewable, const ilTile& expanded)
{
    // Damage left from an earlier run would join this one, and more than the given tiles would be
    // drawn again.
    in->resetDamageTile();
    in->addDamageTile(ilTileManager(viewable), ilTileManager(expanded));
    op->computeTile(in, out);
    op->compute(in, out);
}

FilterDoc::~FilterDoc() { epKernel::resetActiveOccurrenceRoot(nullptr); }

epIllustration::Image* FilterDoc::image(uint32_t word)
{
    kr::Reference<epIllustration::Image> made = epIllustration::Image::create(nullptr, 2);
    made->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(ilPixel(ilTypeUChar, 4, &word))), false);
    made->setGroupOwns(true);
    group->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    // The group's reference keeps the image alive once this local one is gone.
    return made.get();
}

epKernel::Transaction* FilterDoc::start(const char* name)
{
    return epKernel::startTransaction(view.get(), krString::intern_dynamic(wide(name)));
}

namespace {
int g_entire = 0;
int g_current = 0;
bool record(epKernel::Group*, bool entire)
{
    ++(entire ? g_entire : g_current);
    return true;
}
}  // namespace

// The counters are shared, so a new recorder also wipes the counts of one still installed.
DamageRecorder::DamageRecorder() : saved(epIllustration::setLayerDamageHook(&record)) { clear(); }
DamageRecorder::~DamageRecorder() { epIllustration::setLayerDamageHook(saved); }
int DamageRecorder::entire() const { return g_entire; }
int DamageRecorder::current() const { return g_current; }
void DamageRecorder::clear() { g_entire = g_current = 0; }

void setPixels(epIllustration::Image* image, int x0, int y0, int w, const std::vector<uint32_t>& words)
{
    // Words run row by row, w to a row: with w 32, word 70 goes to column 70 % 32 = 6 and row 70 /
    // 32 = 2. No damage is added here.
    for (size_t i = 0; i < words.size(); ++i)
        smart(image)->SetPixelExp(x0 + int(i) % w, y0 + int(i) / w, words[i]);
}

void damage(epIllustration::Image* image, const ilTile& t)
{
    const ilTileManager m(t);
    image->addDamageTile(m, m);
}

krString::IString wide(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

TempFolder::TempFolder()
{
    // mkdtemp writes the name over the six X, so this must be a writable array. On failure it
    // returns null and path stays empty, which the destructor takes as nothing to delete.
    char name[] = "/tmp/fxstoreXXXXXX";
    const char* made = ::mkdtemp(name);
    path = made ? made : "";
}

TempFolder::~TempFolder()
{
    if (!path.empty())
        epKernel::PFFileOperations::deleteDirectory(wide(path));
}

}  // namespace fxtest
