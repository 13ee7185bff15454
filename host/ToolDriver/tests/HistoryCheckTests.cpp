// Seeded random editing histories played through the driver as a person
// plays them: strokes of the brushes at their sizes and speeds, curves,
// texts, fills, selections moved, deleted, copied and pasted, layers made,
// hidden, moved, merged, put in folders, masked and blended, undo and redo
// of any depth, zoom and scroll, saves and opens of the page and its
// exchange formats; and histories of the toolbox, every tool pressed on
// every kind of member at the desktop's zooms. After every step the
// canvas, kept up to date from the page's damage as the window's is,
// equals a whole drawing of the page, and so does the pane the window
// draws from it at its zoom; after every save and open the page equals
// the page before it; a tool's steps undone and redone give back the page
// before and after it; undoing everything and redoing everything gives
// back the page.
//
// KR_HISTORY_SEEDS=a,b plays those seeds alone; KR_HISTORIES=N plays N
// seeds from 1 on (a deep run), KR_HISTORIES=a-b the seeds a to b,
// KR_HISTORY_STEPS the steps of each (40).
// KR_HISTORY_SHRINK=1 cuts a failing history down to the fewest steps
// that fail the same way; KR_HISTORY_REPLAY=<file> plays the steps of a
// failure's log again (a log marks where each step starts, so the lines
// between two checks play as one step again), KR_HISTORY_KIND=tools or
// drags as those histories play it. KR_HISTORY_SKIP=canvas,
// ils,ils-page,psd,tif,undo,save,pane,tool,held,motions,afresh,neighbours
// leaves those checks out, to find what fails behind them;
// KR_HISTORY_UNDO_DEPTH=n keeps n steps of undo (every step unless told).
#include <gtest/gtest.h>

#include <QImage>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdint>
#include <fstream>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrush.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/Exchange/DocumentLayerTree.h"
#include "AddIns/Illustration/Exchange/LayerTree.h"
#include "AddIns/Illustration/Exchange/LayerTransfer.h"
#include "AddIns/Illustration/Manipulators/MoveHandles.h"
#include "AddIns/Illustration/Manipulators/TransformManip.h"
#include "AddIns/Illustration/Manipulators/WarpManip.h"
#include "AddIns/Illustration/Tools/FillWarpToolContext.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "AddIns/Illustration/Tools/TransformWarpContext.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/DataModel/GroupCopiedData.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Base/Utility/Intern.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "EffectCommands.h"
#include "GuideCurves.h"
#include "HeldFrameCheck.h"
#include "HeldFrameSeeds.h"
#include "HostKernel.h"
#include "LayerCommands.h"
#include "PanePicture.h"
#include "ScaledPage.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "SessionTools.h"
#include "ToolDriver.h"

namespace {

using krHost::DriverPage;

// Whether a deep run was told to leave this check out (KR_HISTORY_SKIP).
bool historySkips(const std::string& check)
{
    const char* skip = std::getenv("KR_HISTORY_SKIP");
    if (!skip)
        return false;
    std::stringstream in(skip);
    for (std::string s; std::getline(in, s, ',');)
        if (s == check)
            return true;
    return false;
}

using krHost::ToolDriver;

// Whether a check is on: unless told otherwise (=0 or =1), as given, and
// never where KR_HISTORY_SKIP names it.
bool historyChecks(const char* variable, const std::string& check, bool given)
{
    if (historySkips(check))
        return false;
    const char* on = std::getenv(variable);
    return on && *on ? std::string(on) != "0" : given;
}

// Whether each held frame is drawn again by a fresh pane of its state, one
// that shares the page's levels and evaluates nothing, and must be bit for
// bit what the pane showed (KR_HISTORY_AFRESH=0 or KR_HISTORY_SKIP=afresh
// leaves it out): a frame that follows from what the pane drew before, not
// from the state alone, parts from it.
bool historyDrawsAfresh()
{
    return historyChecks("KR_HISTORY_AFRESH", "afresh", true);
}

// Whether each held motion is weighed against the motions beside it too
// (KR_HISTORY_NEIGHBOURS=0 or KR_HISTORY_SKIP=neighbours leaves it out): it
// must lie nearer its own state than the previous and the next motion's,
// and not be off its own one way over the dragged item.
bool historyWeighsNeighbours()
{
    return historyChecks("KR_HISTORY_NEIGHBOURS", "neighbours", true);
}

// Whether each motion of a held drag is checked against the whole drawing
// of the state it shows, the drag made again up to it: a drag made again
// at every motion takes minutes under the sanitizers, seconds optimised,
// where the test command plays it. KR_HISTORY_MOTIONS=1 asks for it in
// any build, =0 (or KR_HISTORY_SKIP=motions) leaves it out.
constexpr bool historyUnderSanitizers()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

bool historyChecksMotions()
{
    if (historySkips("motions"))
        return false;
    if (const char* on = std::getenv("KR_HISTORY_MOTIONS"); on && *on)
        return std::atoi(on) != 0;
    return !historyUnderSanitizers();
}

// (The paper's state after PSD and TIFF is not compared: those formats
// are checked by the picture they give.)
// A curve opened from the native file comes back with its points made
// again from its spline (the file keeps the spline, not the tool's points):
// the page it must be is the page saved with its curves' points made so,
// compared whole.

// Opening a picture makes a page from a default document, and the filter
// asks the host to bring the file in: the window's program does it so.
class HistoryOpenImports : public epKernel::IFileFilterCallback {
public:
    explicit HistoryOpenImports(epKernel::FileFilter* filter) : m_filter(filter) {}
    bool autoImport(epKernel::FileFilterExecuteContext* opened) override
    {
        epKernel::Document* document = opened ? opened->getDocument() : nullptr;
        if (!document)
            return false;
        kr::Reference<epKernel::OccurrenceRoot> view = epKernel::Application::instance().createOccurrenceRoot(document);
        kr::Reference<epKernel::FileFilterExecuteContext> context = epKernel::FileFilterExecuteContext::create(
            epKernel::FileFilterExecuteContext::eImport, opened->getFilename(), document);
        context->setSilent(true);
        context->setOccRoot(view.get());
        const bool done = m_filter->execute(context.get()) && context->ok();
        epKernel::Application::instance().removeOccurrenceRoot(view.get());
        epKernel::resetActiveOccurrenceRoot(nullptr);
        if (!done)
            opened->setErr(1, context->ok() ? krString::IString() : context->getErrDescription());
        return done;
    }

private:
    epKernel::FileFilter* m_filter;
};

void historyOpensPictures()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    if (epKernel::FileFilter* filter =
            epKernel::FileFilterRegistry::instance().getFilter(krString::CString("epImageFile")))
        filter->addCallback(kr::Reference<HistoryOpenImports>(new HistoryOpenImports(filter)).get());
}

std::vector<uint32_t> historyPicture(const epIllustration::PageView& view)
{
    const uint32_t* p = view.pixels();
    return p ? std::vector<uint32_t>(p, p + static_cast<size_t>(view.width()) * static_cast<size_t>(view.height()))
             : std::vector<uint32_t>();
}

// Every layer composited afresh, nothing kept: what the canvas must show.
std::vector<uint32_t> historyWholeDrawing(epIllustration::Illustration* doc)
{
    return krHostTest::heldWholeDrawing(doc);
}

// The canvas pixels (rows from the top) where a layer as the layered
// formats render it holds a premultiplied colour above its alpha, which a
// dodge stroke can leave. PSD keeps 8-bit straight colour: a colour c
// over alpha a is stored as c*255/a, at most 255, and comes back at most a,
// so no PSD holds such a pixel (every pixel with its colours within its
// alpha comes back exact). The composite is per pixel: only these pixels
// can draw otherwise after the PSD's open.
std::vector<bool> historyColourAboveAlpha(epIllustration::Illustration* doc, int width, int height)
{
    std::vector<bool> out(size_t(width) * size_t(height), false);
    krHostTest::heldShownItems(doc, [&](epIllustration::DocumentLayerTree& tree,
                                        const epIllustration::LayerTreeSource::Child& c) {
        epIllustration::LayerRaster r;
        if (c.folder || !tree.render(c.node, r))
            return;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* px = r.at(x, height - 1 - y);
                if (px[0] > px[3] || px[1] > px[3] || px[2] > px[3])
                    out[size_t(y) * size_t(width) + size_t(x)] = true;
            }
    });
    return out;
}

// How many pixels of the page the named layer covers (a folder: its
// layers) at least `least` of 255 opaque, as the layered formats render
// it, counting only those at least the margin within the page's edges; 0
// for no such layer.
size_t historyCovered(epIllustration::Illustration* doc, const std::string& name, int margin = 0, int least = 1)
{
    epIllustration::DocumentLayerTree tree(doc, nullptr);
    if (!tree.valid() || name.empty())
        return 0;
    size_t covered = 0;
    const int width = tree.canvasWidth(), height = tree.canvasHeight();
    // (folder, whether it is the named one or in it)
    std::vector<std::pair<epIllustration::LayerNodeRef, bool>> folders{{nullptr, false}};
    while (!folders.empty()) {
        const auto [folder, inside] = folders.back();
        folders.pop_back();
        for (const epIllustration::LayerTreeSource::Child& c : tree.children(folder)) {
            const bool counted = inside || krHost::hostNarrow(c.info.name) == name;
            if (c.folder) {
                folders.emplace_back(c.node, counted);
                continue;
            }
            if (!counted)
                continue;
            // A symmetry shows in its other sections only the copies of its
            // source section, so a move may take a paint layer's pixels
            // where they no longer show though the layer keeps them: such a
            // layer counts its own pixels.
            epIllustration::LayerGroupItem* item =
                epIllustration::LayerGroupItem::getLayerGroupItem(static_cast<epKernel::Instance*>(c.node));
            epIllustration::SymmetryFilterState mirror;
            epIllustration::Image* own = item && epIllustration::symmetryEffectFilterState(item, mirror) &&
                                                 mirror.enabled
                                             ? epIllustration::paintLayerImage(item)
                                             : nullptr;
            kr::TempReference<ilWQMImage> pixels = own ? own->getWQMImage(false) : kr::TempReference<ilWQMImage>();
            epIllustration::LayerRaster r;
            const bool ownPixels = !pixels.isNull() && epIllustration::rasterFromImage(pixels.get(), r);
            if (!ownPixels && !tree.render(c.node, r))
                continue;
            for (int y = margin; y < height - margin; ++y)
                for (int x = margin; x < width - margin; ++x)
                    covered += r.at(x, y)[3] >= least;
        }
    }
    return covered;
}

// Whether the running transform's frame has a corner within a pixel of the
// line through its two neighbours, in the perspective mapping: the map then
// takes the frame's middle onto that corner and squashes what the frame
// holds thinner than a pixel along the other diagonal, so the resample
// filters may leave nothing of it that shows, faithfully.
bool historyFrameCollapsed(krHost::SessionHost* host)
{
    krHost::SessionTool* tool = host ? host->tool() : nullptr;
    auto* warp = tool ? dynamic_cast<epIllustration::TransformWarpContext*>(tool->context()) : nullptr;
    if (!warp || !warp->isActive() || warp->getMappingMode() != 1)
        return false;
    krLinear::Point2 c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = warp->getCornerPoint2(epIllustration::TransformWarpContext::EWarpCorners(i));
    for (int i = 0; i < 4; ++i) {
        const krLinear::Point2 &a = c[(i + 3) % 4], &b = c[(i + 1) % 4], &p = c[i];
        const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
        const double off = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
        if (len > 0 && std::fabs(off) < len)
            return true;
    }
    return false;
}

// Where two pictures differ: how many pixels, the largest channel step
// and the first such pixel.
std::string historyDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width,
                              int levels = 0)
{
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    size_t count = 0, first = 0;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        if (!count)
            first = i;
        ++count;
        for (int s = 0; s < 32; s += 8)
            worst = std::max(worst, std::abs(int((a[i] >> s) & 0xff) - int((b[i] >> s) & 0xff)));
    }
    if (!count || worst <= levels)
        return std::string();
    char text[160];
    std::snprintf(text, sizeof text, "%zu pixels differ, by up to %d levels; first at (%zu, %zu): %08x, whole %08x",
                  count, worst, first % size_t(width), first / size_t(width), a[first], b[first]);
    return text;
}

// Where the pane's picture differs from the whole drawing drawn on it at
// its scale and place. Each pane pixel follows from its own place and the
// view alone, at every zoom: a part drawn over damage gives to the level
// what the whole draw gives.
std::string historyPaneDifference(const QImage& got, const QImage& wanted)
{
    if (got.size() != wanted.size())
        return "sizes " + std::to_string(got.width()) + "x" + std::to_string(got.height()) + " and " +
               std::to_string(wanted.width()) + "x" + std::to_string(wanted.height());
    std::vector<uint32_t> a, b;
    for (int y = 0; y < got.height(); ++y) {
        const uint32_t* g = reinterpret_cast<const uint32_t*>(got.constScanLine(y));
        const uint32_t* w = reinterpret_cast<const uint32_t*>(wanted.constScanLine(y));
        a.insert(a.end(), g, g + got.width());
        b.insert(b.end(), w, w + got.width());
    }
    return historyDifference(a, b, got.width());
}

const char* const kHistoryBrushes[] = {"Pencil", "Pen", "Airbrush", "PaintBrush", "Marker", "Solidbrush",
                                       "Eraser", "SharpenBrush", "BlurBrush", "DodgeBrush", "BurnBrush",
                                       "SmearBrush"};

// The page's state without which layer the tools act on: a window's
// choice, which a file does not keep (an opened page acts on its top one).
std::string historyContent(const std::string& state)
{
    std::string out;
    std::stringstream in(state);
    for (std::string line; std::getline(in, line);) {
        // Nor the selection: a window's too, not kept in files.
        if (line.rfind("selection ", 0) == 0)
            continue;
        // Vertices are compared to a hundredth of a pixel.
        if (line.rfind("  curve ", 0) == 0) {
            std::stringstream words(line);
            std::string word, rounded;
            while (words >> word) {
                int x = 0, y = 0;
                char comma = 0;
                std::stringstream pair(word);
                if (word.find(',') != std::string::npos && (pair >> x >> comma >> y) && comma == ',')
                    word = std::to_string((x + (x >= 0 ? 5 : -5)) / 10) + "," + std::to_string((y + (y >= 0 ? 5 : -5)) / 10);
                rounded += " " + word;
            }
            out += rounded + "\n";
            continue;
        }
        const size_t at = line.find(" selected ");
        const size_t blend = line.find(" blend ");
        if (at != std::string::npos && blend != std::string::npos && blend > at)
            line.erase(at, blend - at);
        out += line + "\n";
    }
    return out;
}

// The lines of one state that the other lacks, both ways.
std::string historyLinesApart(const std::string& got, const std::string& wanted)
{
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::stringstream in(text);
        for (std::string line; std::getline(in, line);)
            out.push_back(line.substr(0, 240));
        return out;
    };
    const std::vector<std::string> a = lines(got), b = lines(wanted);
    std::string out;
    for (const std::string& l : a)
        if (std::find(b.begin(), b.end(), l) == b.end())
            out += "  + " + l + "\n";
    for (const std::string& l : b)
        if (std::find(a.begin(), a.end(), l) == a.end())
            out += "  - " + l + "\n";
    return out;
}

// The undo history keeps 30 steps; a history may make more, and undoing
// everything reaches the page opened only when the history keeps them all.
// KR_HISTORY_UNDO_DEPTH=n keeps n instead (with KR_HISTORY_SKIP=undo), to
// play the histories against the window's own depth.
class HistoryKeepsEveryStep {
public:
    HistoryKeepsEveryStep() : m_before(epKernel::getTransactionMaxNum())
    {
        const char* depth = std::getenv("KR_HISTORY_UNDO_DEPTH");
        epKernel::setTransactionMaxNum(depth && *depth ? std::max(1, std::atoi(depth)) : 100000);
    }
    ~HistoryKeepsEveryStep() { epKernel::setTransactionMaxNum(m_before); }
    HistoryKeepsEveryStep(const HistoryKeepsEveryStep&) = delete;
    HistoryKeepsEveryStep& operator=(const HistoryKeepsEveryStep&) = delete;

private:
    int m_before;
};

// The pieces a running tool's catch-up may take on a history's page.
constexpr int kHistoryCatchUpPieces = 1000;

// The brushes are the process's, not the page's: the current one and each
// one's size stay as the last history chose them, and a curve drawn with
// no brush chosen takes the current one. Each history starts from them as
// the first found them, so that it plays alike after others (a failure's
// steps cut down among them too) and in a process of its own.
void historyStartBrushes()
{
    struct Kept {
        krString::CString current;
        std::vector<std::pair<kr::Reference<epIllustration::BuiltInBrush>, double>> sizes;
    };
    epIllustration::Brushes* brushes = epIllustration::Brushes::get();
    if (!brushes)
        return;
    static const Kept kept = [brushes] {
        Kept k;
        if (epIllustration::Brush* b = brushes->getCurrentBrush())
            k.current = b->getName();
        for (const auto& list : {brushes->getAllMediaBuiltInBrushes(), brushes->getAllEffectBuiltInBrushes()})
            for (const kr::Reference<epIllustration::BuiltInBrush>& b : list)
                if (b)
                    k.sizes.emplace_back(b, b->getSize());
        return k;
    }();
    if (!kept.current.isEmpty())
        brushes->setCurrentBrush(kept.current);
    for (const auto& [brush, size] : kept.sizes)
        brush->setSize(size);
    brushes->setColor(PaintColor{0.0f, 0.0f, 0.0f, 1.0f});
    krHost::setGuidePen(false);
}

class History {
public:
    // A person's work at large, or the toolbox: members of every kind
    // made, then every tool pressed on one of them; or the drags: every
    // tool that drags pressed on them, its handles taken and dragged over
    // several motions.
    enum class Kind { work, tools, drags };
    History(uint32_t seed, int width, int height, Kind kind = Kind::work)
        : m_kind(kind), m_rng(seed), m_width(width), m_height(height)
    {
        char name[64];
        std::snprintf(name, sizeof name, "/history%u-%d", seed, int(::getpid()));
        const char* tmp = std::getenv("TMPDIR");
        m_files = std::string(tmp && *tmp ? tmp : "/tmp") + name;
    }
    ~History()
    {
        for (const char* ext : {".ils", ".psd", ".tif"})
            std::remove((m_files + ext).c_str());
    }

    // The page, its first layers and the canvas over it.
    bool open(std::string& why)
    {
        DriverPage page;
        page.width = m_width;
        page.height = m_height;
        if (!ToolDriver::parseLayers("Base,Ink", page.layers, why))
            return false;
        page.active = "Ink";
        m_names = {"Base", "Ink"};
        if (!m_driver.open(page, why))
            return false;
        // Each event's dabs are shown as they are laid, as in the window,
        // and the pane draws them at its zoom as the window's canvas does.
        m_driver.setLive(true);
        m_driver.setPaneDrawn(true);
        historyStartBrushes();
        // Making the page is no step to undo, as in the window.
        if (epKernel::TransactionManager* m = m_driver.view()->getTransactionManager())
            m->reset();
        startCanvas();
        return true;
    }

    // One step of a person's work: the lines played, or a file saved and
    // opened (0 the native file, 1 PSD, 2 TIFF).
    struct Step {
        std::vector<std::string> lines;
        int file = -1;
        // A tool's use: its own steps of undo, each taken back and made again.
        bool tool = false;
    };

    // The next step the seed gives.
    Step next()
    {
        if (m_kind == Kind::tools)
            return nextOfTools();
        if (m_kind == Kind::drags)
            return nextOfDrags();
        Step s;
        const int kind = pick(100);
        if (kind < 24)
            s.lines = stroke();
        else if (kind < 30)
            s.lines = curve();
        else if (kind < 34)
            s.lines = text();
        else if (kind < 38)
            s.lines = fill();
        else if (kind < 46)
            s.lines = selection();
        else if (kind < 62)
            s.lines = layers();
        else if (kind < 80)
            s.lines = undoRedo();
        else if (kind < 86)
            s.lines = view();
        else
            s.file = kind < 92 ? 0 : kind < 96 ? 1 : 2;
        return s;
    }

    // Plays the step and checks the page after it; false with what went
    // wrong. What it did goes into the log.
    bool play(const Step& s, std::string& failure)
    {
        if (s.file >= 0)
            return saveAndOpen(s.file, failure);
        // Where the step starts, so that a replay plays the lines between
        // two checks of the canvas as one step again.
        m_log.push_back(s.tool ? "# tool step" : "# step");
        ToolStepStart start;
        if (s.tool)
            start = toolStepStart(s);
        // What the step's drags are, for a failure's words.
        std::string dragKind;
        std::vector<std::string> session;
        for (const std::string& given : s.lines) {
            std::string why;
            std::string line = given;
            // A handle of the running tool, found where it is now.
            std::string note;
            if (line.rfind("grab ", 0) == 0) {
                note = line.substr(5, line.find(' ', 5) - 5);
                line = grab(line);
                if (line.empty()) {
                    m_log.push_back("# " + given + ": no such handle");
                    continue;
                }
            }
            // The colour a person picks in the colour panel.
            float r = 0, g = 0, b = 0;
            if (std::sscanf(line.c_str(), "colour %f %f %f", &r, &g, &b) == 3) {
                if (epIllustration::Brushes* brushes = epIllustration::Brushes::get())
                    brushes->setColor(PaintColor{r, g, b, 1.0f});
                m_log.push_back(line);
                continue;
            }
            if (line.rfind("tool ", 0) == 0)
                dragKind = line.substr(5);
            else if (line.rfind("set warp-mode ", 0) == 0 || line.rfind("set fill-mode ", 0) == 0)
                dragKind += " " + line.substr(4);
            else if (line.rfind("brush ", 0) == 0)
                dragKind = "pen " + line.substr(6);
            if (line == "finish" && start.transform)
                start.collapsed = start.collapsed || historyFrameCollapsed(m_driver.sessions());
            // A drag of a running tool: each frame it shows held.
            const bool drag = line.rfind("mouse ", 0) == 0 && m_driver.sessions() && m_driver.sessions()->running();
            // Each event's frame and whether it was drawn small; the first
            // held frame a fresh pane of the same state draws otherwise.
            std::vector<HeldFrame> frames;
            std::string afresh;
            if (drag)
                m_driver.setPointerSeen([this, &frames, &afresh](bool, const std::string&, bool) {
                    const krHost::PanePicture* pane = m_driver.panePicture();
                    HeldFrame f;
                    if (pane && pane->showsReduced()) {
                        m_driver.redrawPane();
                        f = heldFrame(*pane);
                        m_heldLevels.push_back(f.view.level);
                        m_heldImages.push_back(f.image);
                        if (afresh.empty() && historyDrawsAfresh()) {
                            const QImage again = pane->drawnAfresh();
                            if (!again.isNull())
                                if (const std::string off = historyPaneDifference(f.image, again); !off.empty())
                                    afresh = off + " (event " + std::to_string(frames.size()) + ")";
                        }
                    }
                    frames.push_back(f);
                });
            // The transform's and the fill's drags, each motion's state.
            const bool motions = drag && historyChecksMotions() &&
                                 (dragKind.rfind("transform", 0) == 0 || dragKind.rfind("fill", 0) == 0);
            // What the press shows: the state before the first motion's.
            const std::vector<uint32_t> before = motions && historyWeighsNeighbours()
                                                     ? historyWholeDrawing(m_driver.document())
                                                     : std::vector<uint32_t>();
            const bool ok = m_driver.playLine(line, why);
            if (drag)
                m_driver.setPointerSeen(nullptr);
            m_log.push_back(line + (ok ? "" : "   # refused: " + why) + (note.empty() ? "" : "   # " + note));
            if (!afresh.empty()) {
                failure = "a held frame is not what a fresh pane draws of its state: " + afresh + " (after line " +
                          std::to_string(m_log.size()) + ")";
                return false;
            }
            if (drag && !checkHeld(frames, failure))
                return false;
            const std::string kind = dragKind + (note.empty() ? "" : ", " + note);
            if (ok && motions && !checkMotions(line, frames, session, before, kind, failure))
                return false;
            // What the running tool was given since it started.
            if (line.rfind("tool ", 0) == 0)
                session = {line};
            else if (line.rfind("mouse ", 0) == 0 || line.rfind("set ", 0) == 0 || line.rfind("key ", 0) == 0 ||
                     line.rfind("view ", 0) == 0)
                session.push_back(line);
            // The view a person zooms to: the next points are pane pixels of it.
            double z = 0, x = 0, y = 0;
            if (ok && std::sscanf(line.c_str(), "view %lf %lf %lf", &z, &x, &y) == 3) {
                m_zoom = z;
                m_ox = x;
                m_oy = y;
            }
        }
        // A tool left running by a refused line ends here, as a person's
        // next choice ends it.
        if (m_driver.sessions() && m_driver.sessions()->running()) {
            std::string why;
            if (start.transform)
                start.collapsed = start.collapsed || historyFrameCollapsed(m_driver.sessions());
            m_driver.playLine("finish", why);
            m_log.push_back("finish");
        }
        if (!checkCanvas(failure))
            return false;
        return !s.tool || checkToolStep(start, failure);
    }

    // Everything undone gives the page as it was opened, everything redone
    // the page as it is.
    bool undoAllRedoAll(std::string& failure)
    {
        if (historySkips("undo"))
            return true;
        evaluate();
        const std::string now = m_driver.pageState();
        const std::vector<uint32_t> picture = historyWholeDrawing(m_driver.document());
        std::string why;
        int undone = 0;
        while (undone < 2000 && m_driver.playLine("key Ctrl+Z", why)) {
            ++undone;
            if (!checkCanvas(failure)) {
                failure = "while undoing everything: " + failure;
                return false;
            }
        }
        m_log.push_back("# undid " + std::to_string(undone) + " steps");
        evaluate();
        if (m_driver.pageState() != m_opened) {
            failure = "everything undone is not the page as it was opened (+ undone, - opened):\n" +
                      historyLinesApart(m_driver.pageState(), m_opened);
            return false;
        }
        const std::string back = historyDifference(historyWholeDrawing(m_driver.document()), m_openedPicture, m_width);
        if (!back.empty()) {
            failure = "everything undone draws another picture than the page opened: " + back;
            return false;
        }
        for (int i = 0; i < undone; ++i) {
            if (!m_driver.playLine("key Ctrl+Shift+Z", why)) {
                failure = "redo " + std::to_string(i + 1) + " of " + std::to_string(undone) + " refused: " + why;
                return false;
            }
            if (!checkCanvas(failure)) {
                failure = "while redoing everything: " + failure;
                return false;
            }
        }
        evaluate();
        if (m_driver.pageState() != now) {
            failure = "everything redone is not the page (+ redone, - before):\n" +
                      historyLinesApart(m_driver.pageState(), now);
            return false;
        }
        const std::string moved = historyDifference(historyWholeDrawing(m_driver.document()), picture, m_width);
        if (!moved.empty()) {
            failure = "everything redone draws another picture: " + moved;
            return false;
        }
        return true;
    }

    // The page's state and its whole drawing now.
    std::pair<std::string, std::vector<uint32_t>> page()
    {
        evaluate();
        return {m_driver.pageState(), historyWholeDrawing(m_driver.document())};
    }

    // The levels of the frames the drags showed held since last asked.
    std::vector<int> takeHeldLevels()
    {
        m_heldImages.clear();
        return std::exchange(m_heldLevels, {});
    }
    // Their pictures.
    const std::vector<QImage>& heldImages() const { return m_heldImages; }

    std::string log() const
    {
        std::ostringstream out;
        for (const std::string& line : m_log)
            out << "  " << line << "\n";
        return out.str();
    }

private:
    // The page before a tool's step.
    struct ToolStepStart {
        std::string state;
        std::vector<uint32_t> picture;
        size_t done = 0;
        // The layer or folder the step works on, and what of it lies well
        // within the page: the transform's drags keep it on the page.
        std::string layer;
        size_t covered = 0;
        bool transform = false;
        // The frame at the end folded a corner onto its neighbours' line.
        bool collapsed = false;
    };

    ToolStepStart toolStepStart(const Step& s)
    {
        evaluate();
        ToolStepStart start;
        start.state = m_driver.pageState();
        start.picture = historyWholeDrawing(m_driver.document());
        start.done = m_driver.doneSteps().size();
        for (const std::string& line : s.lines) {
            if (line.rfind("command select ", 0) == 0)
                start.layer = line.substr(15);
            start.transform = start.transform || line == "tool transform";
        }
        // What lies further within the page than a drag of the tool's
        // steps reaches must stay on it. Only what shows counts: the
        // resample filters truncate, and a lone pixel a few levels opaque
        // that a part-pixel move spreads over its neighbours leaves none.
        // (The drags' histories drag the frame's handles too, which may
        // scale or turn a layer off the page, or fold it to nothing.)
        if (start.transform && m_kind != Kind::drags)
            start.covered = historyCovered(m_driver.document(), start.layer, 9, 16);
        return start;
    }

    // A tool's step: it changed the page only with steps of undo of its
    // own; undoing them gives back the page before it, redoing them the
    // page after it; a transform's move leaves what it moved on the page.
    bool checkToolStep(const ToolStepStart& start, std::string& failure)
    {
        if (historySkips("tool"))
            return true;
        evaluate();
        const std::string after = m_driver.pageState();
        const std::vector<uint32_t> picture = historyWholeDrawing(m_driver.document());
        const size_t done = m_driver.doneSteps().size();
        const size_t made = done > start.done ? done - start.done : 0;
        const std::string where = " (after line " + std::to_string(m_log.size()) + ")";
        if (made == 0 && (after != start.state || picture != start.picture)) {
            failure = "the tool changed the page with no step to undo (+ after, - before):\n" +
                      historyLinesApart(after, start.state) + historyDifference(picture, start.picture, m_width) +
                      where;
            return false;
        }
        if (start.transform && start.covered > 0 && !start.collapsed &&
            historyCovered(m_driver.document(), start.layer) == 0) {
            failure = "the transform left nothing of " + start.layer + " on the page" + where;
            return false;
        }
        std::string why;
        for (size_t i = 0; i < made; ++i) {
            if (!m_driver.playLine("key Ctrl+Z", why)) {
                failure = "the tool's step " + std::to_string(i + 1) + " of " + std::to_string(made) +
                          " did not undo: " + why + where;
                return false;
            }
        }
        m_log.push_back("# undid the tool's " + std::to_string(made) + " steps");
        evaluate();
        if (m_driver.pageState() != start.state) {
            failure = "the tool's steps undone are not the page before it (+ undone, - before):\n" +
                      historyLinesApart(m_driver.pageState(), start.state) + where;
            return false;
        }
        if (const std::string off = historyDifference(historyWholeDrawing(m_driver.document()), start.picture, m_width);
            !off.empty()) {
            failure = "the tool's steps undone draw another picture than the page before it: " + off + where;
            return false;
        }
        if (!checkCanvas(failure)) {
            failure = "the tool's steps undone: " + failure;
            return false;
        }
        for (size_t i = 0; i < made; ++i) {
            if (!m_driver.playLine("key Ctrl+Shift+Z", why)) {
                failure = "the tool's step " + std::to_string(i + 1) + " of " + std::to_string(made) +
                          " did not redo: " + why + where;
                return false;
            }
        }
        m_log.push_back("# redid them");
        evaluate();
        if (m_driver.pageState() != after) {
            failure = "the tool's steps redone are not the page after it (+ redone, - after):\n" +
                      historyLinesApart(m_driver.pageState(), after) + where;
            return false;
        }
        if (const std::string off = historyDifference(historyWholeDrawing(m_driver.document()), picture, m_width);
            !off.empty()) {
            failure = "the tool's steps redone draw another picture than the page after it: " + off + where;
            return false;
        }
        if (!checkCanvas(failure)) {
            failure = "the tool's steps redone: " + failure;
            return false;
        }
        return true;
    }

    // One of the members the tools press on: a 1-pixel line, a text, a
    // curve, a fill, a folder's content or an empty layer, and a canvas
    // point on it.
    struct Member {
        std::string layer, folder;
        double x = 0, y = 0;
    };

    Step nextOfTools()
    {
        Step s;
        // The first steps make a member of each kind.
        if (m_members.size() < 6) {
            s.lines = member(int(m_members.size()));
            return s;
        }
        const int kind = pick(100);
        if (kind < 58) {
            s.lines = toolOnMember();
            s.tool = true;
        } else if (kind < 66) {
            s.lines = member(pick(6));
        } else if (kind < 76) {
            s.lines = undoRedo();
        } else if (kind < 88) {
            s.lines = desktopView();
        } else {
            s.file = kind < 94 ? 0 : kind < 97 ? 1 : 2;
        }
        return s;
    }

    std::string fresh(const char* prefix)
    {
        const std::string name = prefix + std::to_string(++m_made);
        m_names.push_back(name);
        return name;
    }

    // A straight run of pane points from a canvas point, a few pixels
    // apart.
    std::string run(double x, double y, double dx, double dy, int n)
    {
        std::string line = "mouse";
        for (int i = 0; i < n; ++i)
            line += at(x + dx * i, y + dy * i);
        return line;
    }

    std::vector<std::string> member(int kind)
    {
        Member m;
        std::vector<std::string> lines;
        if (kind == 0) {
            // A line one pixel wide, across or down.
            m.layer = fresh("L");
            lines = {"command add-layer paint " + m.layer, colour(), "tool pen", "brush Pen 1", "interval 0.004"};
            if (pick(2)) {
                const double y = between(8, m_height - 8);
                const double x = between(8, m_width - 40);
                lines.push_back(run(x, y, 3, 0, 10));
                m.x = x + 15;
                m.y = y;
            } else {
                const double x = between(8, m_width - 8);
                const double y = between(8, m_height - 32);
                lines.push_back(run(x, y, 0, 2, 12));
                m.x = x;
                m.y = y + 11;
            }
        } else if (kind == 1) {
            m.layer = fresh("T");
            const double y = between(12, m_height - 10);
            const double x = between(5, m_width - 30);
            lines = {"command add-layer vector " + m.layer, "tool text", "mouse" + at(x, y) + at(x, y), "key Shift+H",
                     "key I", "finish"};
            m.x = x + 2;
            m.y = y;
        } else if (kind == 2) {
            m.layer = fresh("V");
            lines = {"command add-layer vector " + m.layer, colour(), "tool curve"};
            const std::vector<std::pair<double, double>> points = path(6 + pick(12));
            std::string line = "mouse";
            for (const auto& [x, y] : points)
                line += at(x, y);
            lines.push_back(line);
            m.x = points[points.size() / 2].first;
            m.y = points[points.size() / 2].second;
        } else if (kind == 3) {
            // A fill of a selected rectangle.
            m.layer = fresh("P");
            const double y = between(4, m_height - 24);
            const double x = between(4, m_width - 30);
            const double h = between(8, 20);
            const double w = between(10, 26);
            char lasso[160];
            std::snprintf(lasso, sizeof lasso, "command lasso %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f", x, y, x + w, y,
                          x + w, y + h, x, y + h);
            const std::array<double, 3> c = threeBetween(0, 1);
            char fillColour[96];
            std::snprintf(fillColour, sizeof fillColour, "set colour 0 %.2f %.2f %.2f 1", c[0], c[1], c[2]);
            m.x = x + w / 2;
            m.y = y + h / 2;
            lines = {"command add-layer paint " + m.layer, lasso, "tool fill", "set fill-mode solid", fillColour,
                     "mouse" + at(m.x, m.y) + at(m.x, m.y), "finish", "command select-none"};
        } else if (kind == 4) {
            // A stroke on a layer in a folder.
            m.folder = fresh("F");
            m.layer = fresh("P");
            const double y = between(8, m_height - 8);
            const double x = between(8, m_width - 40);
            const double dy = between(-1, 1);
            lines = {"command add-folder " + m.folder, "command add-layer paint " + m.layer,
                     "command into " + m.layer + " " + m.folder, colour(), "tool pen", "brush Marker 5"};
            lines.push_back(run(x, y, 3, dy, 10));
            m.x = x + 15;
            m.y = y + 5 * dy;
        } else {
            // An empty layer: the tools press on nothing.
            m.layer = fresh("E");
            m.y = between(4, m_height - 4);
            m.x = between(4, m_width - 4);
            lines = {"command add-layer paint " + m.layer};
        }
        m_members.push_back(m);
        return lines;
    }

    // The tools of the toolbox, each pressed on a member and dragged a
    // little or clicked, then ended (or cancelled).
    std::vector<std::string> toolOnMember()
    {
        const Member& m = m_members[size_t(pick(int(m_members.size())))];
        const Member& other = m_members[size_t(pick(int(m_members.size())))];
        std::vector<std::string> lines;
        lines.push_back("command select " + (!m.folder.empty() && pick(2) ? m.folder : m.layer));
        const double dy = between(-8, 8);
        const double dx = between(-8, 8);
        const std::string drag = "mouse" + at(m.x, m.y) + at(m.x + dx / 2, m.y + dy / 2) + at(m.x + dx, m.y + dy);
        const std::string click = "mouse" + at(m.x, m.y) + at(m.x, m.y);
        const int tool = pick(19);
        const bool cancel = pick(8) == 0;
        const char* const warps[] = {"0", "1", "2"};
        const char* const modes[] = {"solid", "linear", "radial"};
        const char* const selections[] = {"select-rectangle", "select-ellipse", "select-lasso"};
        if (tool < 3) {
            lines.push_back("tool transform");
            if (tool)
                lines.push_back(std::string("set warp-mode ") + warps[tool]);
            lines.push_back(drag);
        } else if (tool == 3) {
            lines.push_back("tool fill");
            lines.push_back(std::string("set fill-mode ") + modes[pick(3)]);
            lines.push_back(pick(2) ? drag : click);
        } else if (tool == 4) {
            lines.insert(lines.end(), {"tool text", click, "key Shift+A"});
        } else if (tool == 5) {
            lines.insert(lines.end(), {"tool color-replace", click});
        } else if (tool == 6) {
            lines.insert(lines.end(), {"tool reshape", drag});
        } else if (tool == 7) {
            lines.insert(lines.end(), {"tool select", click});
            if (pick(2))
                lines.push_back("key Delete");
        } else if (tool == 8) {
            lines.insert(lines.end(), {"tool combine", "mouse" + at(m.x, m.y) + at(other.x, other.y)});
        } else if (tool == 9) {
            lines.insert(lines.end(), {"tool points", click, "mouse" + at(other.x, other.y) + at(other.x, other.y)});
        } else if (tool == 10 || tool == 11) {
            lines.insert(lines.end(), {tool == 10 ? "tool straighten" : "tool fair", drag});
        } else if (tool < 15) {
            lines.insert(lines.end(), {std::string("tool ") + selections[tool - 12], drag});
        } else if (tool == 15) {
            lines.insert(lines.end(), {"tool select-colour", click});
        } else if (tool == 16) {
            const std::vector<std::string>& filters = krHost::effectFilterNames();
            const std::string filter = filters[size_t(pick(int(filters.size())))];
            lines.push_back("tool effect-" + filter);
            for (const krHost::EffectSettingRange& r : krHost::effectSettings(filter)) {
                if (pick(2))
                    continue;
                char set[128];
                std::snprintf(set, sizeof set, "set %s %g", r.name.c_str(), std::round(between(r.low, r.high)));
                lines.push_back(set);
            }
        } else if (tool == 17) {
            const char* name = kHistoryBrushes[pick(int(std::size(kHistoryBrushes)))];
            const double size = between(1, 12);
            char brush[96];
            std::snprintf(brush, sizeof brush, "brush %s %.1f", name, size);
            lines.insert(lines.end(), {colour(), "tool pen", brush, drag});
            return lines;
        } else {
            lines.insert(lines.end(), {colour(), "tool curve", drag});
            return lines;
        }
        lines.push_back(cancel ? "cancel" : "finish");
        return lines;
    }

    // The drags' histories: after the members, mostly a tool that drags
    // pressed on one, and the desktop's zooms.
    Step nextOfDrags()
    {
        Step s;
        if (m_members.size() < 6) {
            s.lines = member(int(m_members.size()));
            return s;
        }
        const int kind = pick(100);
        if (kind < 60) {
            s.lines = dragOnMember();
            s.tool = true;
        } else if (kind < 68) {
            s.lines = member(pick(6));
        } else if (kind < 76) {
            s.lines = undoRedo();
        } else if (kind < 94) {
            s.lines = dragView();
        } else {
            s.file = kind < 97 ? 0 : kind < 99 ? 1 : 2;
        }
        return s;
    }

    // The desktop's zooms, half the time one of those below one half,
    // where a drag of the transform or a gradient shows drawn small.
    std::vector<std::string> dragView()
    {
        if (pick(2))
            return desktopView();
        const double zoom = pick(2) ? 0.26 : 0.5;
        const double y = between(-m_height / 4.0, m_height / 4.0);
        const double x = between(-m_width / 4.0, m_width / 4.0);
        char line[96];
        std::snprintf(line, sizeof line, "view %g %.2f %.2f", zoom, x, y);
        return {line};
    }

    // A drag from a canvas point by the offset: the press, motions at
    // even steps, the release at the end.
    std::string dragFrom(double x, double y, double dx, double dy, int steps)
    {
        std::string line = "mouse";
        for (int i = 0; i <= steps; ++i)
            line += at(x + dx * i / steps, y + dy * i / steps);
        return line;
    }

    // A handle of the running tool dragged: "grab <handle> dx dy steps".
    std::string grabLine(const char* handle)
    {
        const double dy = between(-16, 16);
        const double dx = between(-16, 16);
        const int steps = 2 + pick(6);
        char line[96];
        std::snprintf(line, sizeof line, "grab %s %.2f %.2f %d", handle, dx, dy, steps);
        return line;
    }

    // Every tool that drags, pressed on a member: the transform by each of
    // its frame's handles in each mode, by its turning knob and by what it
    // holds; a gradient laid, then its chips and bar dragged; strokes,
    // curves, the selection tools and the curve edits; each drag over
    // several motions. Ended (or cancelled).
    std::vector<std::string> dragOnMember()
    {
        const Member& m = m_members[size_t(pick(int(m_members.size())))];
        std::vector<std::string> lines;
        lines.push_back("command select " + (!m.folder.empty() && pick(2) ? m.folder : m.layer));
        const int tool = pick(12);
        const bool cancel = pick(8) == 0;
        const int steps = 2 + pick(6);
        const double dy = between(-16, 16);
        const double dx = between(-16, 16);
        if (tool < 5) {
            lines.push_back("tool transform");
            const int mode = pick(3);
            if (mode)
                lines.push_back("set warp-mode " + std::to_string(mode));
            const char* const handles[] = {"corner0", "corner1", "corner2", "corner3", "side0",
                                           "side1",   "side2",   "side3",   "rotate"};
            const int drags = 1 + pick(2);
            for (int i = 0; i < drags; ++i) {
                const int handle = pick(10);
                if (handle < 9)
                    lines.push_back(grabLine(handles[handle]));
                else
                    lines.push_back(dragFrom(m.x, m.y, dx, dy, steps));
            }
        } else if (tool < 8) {
            lines.push_back("tool fill");
            lines.push_back(pick(2) ? "set fill-mode linear" : "set fill-mode radial");
            for (int stop = 0; stop < 2; ++stop) {
                const std::array<double, 3> c = threeBetween(0, 1);
                char colour[96];
                std::snprintf(colour, sizeof colour, "set colour %d %.2f %.2f %.2f 1", stop, c[0], c[1], c[2]);
                lines.push_back(colour);
            }
            // Long enough for its bar to hold chips apart.
            const double gy = between(-30, 30);
            const double gx = between(-30, 30);
            const double length = std::max(1e-3, std::hypot(gx, gy));
            const double stretch = length < 12 ? 12 / length : 1;
            lines.push_back(dragFrom(m.x, m.y, gx * stretch, gy * stretch, steps));
            const char* const chips[] = {"end", "start", "bar"};
            const int drags = 1 + pick(3);
            for (int i = 0; i < drags; ++i)
                lines.push_back(grabLine(chips[pick(3)]));
        } else if (tool == 8) {
            if (pick(3) == 0) {
                lines.insert(lines.end(), {colour(), "tool curve", dragFrom(m.x, m.y, dx, dy, steps)});
                return lines;
            }
            const char* name = kHistoryBrushes[pick(int(std::size(kHistoryBrushes)))];
            const double size = between(1, 12);
            char brush[96];
            std::snprintf(brush, sizeof brush, "brush %s %.1f", name, size);
            lines.insert(lines.end(), {colour(), "tool pen", brush, dragFrom(m.x, m.y, dx, dy, steps)});
            return lines;
        } else if (tool == 9) {
            const char* const selections[] = {"select-rectangle", "select-ellipse", "select-lasso"};
            lines.insert(lines.end(), {std::string("tool ") + selections[pick(3)], dragFrom(m.x, m.y, dx, dy, steps)});
        } else {
            const char* const edits[] = {"reshape", "straighten", "fair"};
            lines.insert(lines.end(), {std::string("tool ") + edits[pick(3)], dragFrom(m.x, m.y, dx, dy, steps)});
        }
        lines.push_back(cancel ? "cancel" : "finish");
        return lines;
    }

    // "grab <handle> dx dy steps" as the mouse line it plays: from where
    // the running tool's handle is now (a transform's frame corner or side
    // 0 to 3, its turning knob; a gradient's end or start chip, its bar's
    // middle) by the offset in canvas pixels; empty where the tool has none.
    std::string grab(const std::string& line)
    {
        std::stringstream in(line.substr(5));
        std::string what;
        double dx = 0, dy = 0;
        int steps = 0;
        krHost::SessionHost* host = m_driver.sessions();
        krHost::SessionTool* tool = host && host->running() ? host->tool() : nullptr;
        if (!(in >> what >> dx >> dy >> steps) || steps < 1 || !tool)
            return std::string();
        krLinear::Point2 from(0, 0);
        bool found = false;
        if (auto* warp = dynamic_cast<epIllustration::TransformWarpContext*>(tool->context())) {
            using Corner = epIllustration::TransformWarpContext::EWarpCorners;
            if (what.rfind("corner", 0) == 0 || what.rfind("side", 0) == 0) {
                const int i = (what.back() - '0') & 3;
                const krLinear::Point2 a = warp->getCornerPoint2(Corner(i));
                const krLinear::Point2 b = warp->getCornerPoint2(Corner((i + 1) & 3));
                from = what[0] == 'c' ? a : krLinear::Point2(0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]));
                found = true;
            } else if (what == "rotate") {
                auto* manip = dynamic_cast<epIllustration::TransformWarpManip*>(tool->manipulator());
                epIllustration::TransformManip* turn = manip ? manip->getTransformManipulator() : nullptr;
                epIllustration::TransformContext* c = turn ? turn->getContext() : nullptr;
                if (c) {
                    // The knob hangs off the pivot by the handles' radius and
                    // a margin, in pane pixels.
                    const krLinear::Point2 p = c->getPivot();
                    const double reach = (turn->getRadius() + 20.0) / host->zoom();
                    from = krLinear::Point2(p[0], p[1] - reach);
                    for (const double side : {-1.0, 1.0}) {
                        const krLinear::Point2 knob(p[0], p[1] + side * reach);
                        if (dynamic_cast<epIllustration::RotateManip*>(host->handleAt(host->paneOf(knob)))) {
                            from = knob;
                            break;
                        }
                    }
                    found = true;
                }
            }
        } else if (auto* fill = dynamic_cast<epIllustration::FillWarpToolContext*>(tool->context())) {
            // The chips sit at the ends of the bar, which their drags move
            // (the points the gradient was laid from stay).
            const krNUX::nuxCompactSpline* bar = fill->getCenterLine();
            if (bar && (what == "end" || what == "start" || what == "bar")) {
                double lo = 0, hi = 0, a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
                bar->getDomain(lo, hi);
                bar->eval(lo, a);
                bar->eval(hi, b);
                from = what == "start" ? krLinear::Point2(a[0], a[1])
                       : what == "end" ? krLinear::Point2(b[0], b[1])
                                       : krLinear::Point2(0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]));
                found = true;
            }
        }
        if (!found)
            return std::string();
        std::string out = "mouse";
        for (int i = 0; i <= steps; ++i) {
            const krLinear::Point2 p = host->paneOf(krLinear::Point2(from[0] + dx * i / steps, from[1] + dy * i / steps));
            char at[64];
            std::snprintf(at, sizeof at, " %.2f %.2f", p[0], p[1]);
            out += at;
        }
        return out;
    }

    // The desktop's zooms: a page fitted to its window, the zoom steps,
    // and actual size; scrolled anywhere.
    std::vector<std::string> desktopView()
    {
        const double zooms[] = {130.0 / 96.0, 0.26, 0.5, 1.0, 1.2, 1.25, 2.1};
        const double zoom = zooms[pick(7)];
        const double y = between(-m_height / 4.0, m_height / 4.0);
        const double x = between(-m_width / 4.0, m_width / 4.0);
        char line[96];
        if (zoom == zooms[0])
            std::snprintf(line, sizeof line, "view %.6f 0 0", zoom);
        else
            std::snprintf(line, sizeof line, "view %g %.2f %.2f", zoom, x, y);
        return {line};
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    double between(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_rng); }

    void evaluate() { krHost::evaluateLayers(m_driver.document()); }

    // The frame the pane showed after an event of a drag, its view and
    // the level it held.
    struct HeldFrame {
        bool reduced = false;
        QImage image;
        krHostTest::HeldView view;
    };
    // A state's level as the page at rest shows it, at a frame's view.
    struct HeldAtRest {
        int level = 0;
        QRect area;
        QImage image;
    };

    static HeldFrame heldFrame(const krHost::PanePicture& pane)
    {
        return {true, pane.image().copy(),
                {pane.scale(), pane.left(), pane.top(), pane.reducedLevel(), pane.reducedArea()}};
    }

    // The page drawn whole once the running tool caught up.
    std::vector<uint32_t> caughtUp()
    {
        for (int pieces = 0; m_driver.catchUp() && pieces < 100000;)
            ++pieces;
        evaluate();
        m_driver.redrawPane();
        return historyWholeDrawing(m_driver.document());
    }

    // Each motion of a drag of the running tool that showed drawn small,
    // against the whole drawing of the state it shows, the state a release
    // there gives: the tool cancelled, started again and given what it was
    // given before the drag (each drag caught up, as here), then the drag
    // up to that motion, released there and caught up. At the end the
    // whole drag made so gives the page it gave. (Not by undo: laying a
    // gradient is no step of its own, so an undo there takes more than
    // the drag.) The press shows the page before the drag, the release
    // the page after it (both checked so already). Weighed against its
    // neighbours, a held motion's are the motion's before and after it
    // (the first's before is the press, the last's after the release).
    bool checkMotions(const std::string& line, const std::vector<HeldFrame>& frames,
                      const std::vector<std::string>& session, const std::vector<uint32_t>& before,
                      const std::string& kind, std::string& failure)
    {
        if (historySkips("held") || session.empty())
            return true;
        std::vector<std::string> points;
        {
            std::stringstream in(line.substr(6));
            for (std::string x, y; in >> x >> y;)
                points.push_back(x + " " + y);
        }
        // The motions: every point but the press and the release.
        const size_t motions = std::min(frames.size(), points.size());
        bool any = false;
        for (size_t i = 1; i + 1 < motions; ++i)
            any = any || frames[i].reduced;
        if (!any)
            return true;
        const std::vector<uint32_t> after = historyWholeDrawing(m_driver.document());
        // Each state's level as the page at rest shows it, at the views of
        // the held frames beside it, made while the page is that state.
        std::vector<std::vector<HeldAtRest>> rest(motions);
        const auto restOf = [&](size_t j) {
            for (size_t k = j > 0 ? j - 1 : 0; k <= j + 1 && k + 1 < motions; ++k)
                if (k > 0 && frames[k].reduced)
                    rest[j].push_back({frames[k].view.level, frames[k].view.area,
                                       krHostTest::heldLevelAtRest(m_driver.document(), frames[k].view.level,
                                                                   frames[k].view.area, m_width, m_height)});
        };
        const auto restAt = [&](size_t j, const krHostTest::HeldView& v) -> const QImage* {
            for (const HeldAtRest& r : rest[j])
                if (r.level == v.level && r.area == v.area)
                    return &r.image;
            return nullptr;
        };
        const std::string where = " (" + kind + "; after line " + std::to_string(m_log.size()) + ")";
        std::string why;
        // The tool as it was before the drag, then the drag's line.
        const auto again = [&](const std::string& drag) {
            if (!m_driver.playLine("cancel", why)) {
                failure = "the running tool did not cancel: " + why + where;
                return false;
            }
            for (const std::string& given : session) {
                m_driver.playLine(given, why);
                if (given.rfind("mouse ", 0) == 0)
                    caughtUp();
            }
            if (!m_driver.playLine(drag, why)) {
                failure = "the drag made again was refused: " + why + where;
                return false;
            }
            return true;
        };
        // Each held motion's state, and each beside one where weighed so,
        // released where the motion went; the press's and the release's as
        // they were.
        const bool weighs = !before.empty();
        std::vector<std::vector<uint32_t>> states(motions);
        std::vector<std::unique_ptr<krHostTest::HeldEdges>> edges(motions);
        states[0] = before;
        const bool released = motions == points.size();
        if (released) {
            states[motions - 1] = after;
            restOf(motions - 1);
        }
        for (size_t i = 1; i + (released ? 1 : 0) < motions; ++i) {
            const bool beside = weighs && (frames[i - 1].reduced || (i + 1 < motions && frames[i + 1].reduced));
            if ((!frames[i].reduced || i + 1 == motions) && !beside)
                continue;
            std::string upTo = "mouse";
            for (size_t k = 0; k <= i; ++k)
                upTo += " " + points[k];
            upTo += " " + points[i];
            if (!again(upTo))
                return false;
            states[i] = caughtUp();
            restOf(i);
            if (frames[i].reduced && i + 1 < motions)
                edges[i] = std::make_unique<krHostTest::HeldEdges>(m_driver.document(), m_width, m_height);
        }
        for (size_t i = 1; i + 1 < motions; ++i) {
            if (!frames[i].reduced)
                continue;
            const HeldFrame& f = frames[i];
            const krHostTest::HeldNeighbours around =
                weighs ? krHostTest::HeldNeighbours{&states[i - 1], &states[i + 1], restAt(i - 1, f.view),
                                                    restAt(i + 1, f.view)}
                       : krHostTest::HeldNeighbours{};
            if (const std::string off = krHostTest::heldDifference(f.image, states[i], m_width, m_height, *edges[i],
                                                                   f.view, around, restAt(i, f.view));
                !off.empty()) {
                char at[224];
                std::snprintf(at, sizeof at, " (motion %zu of %zu; %s; at zoom %g; after line %zu)", i, motions - 2,
                              kind.c_str(), f.view.scale, m_log.size());
                failure = "a held frame is not its motion's state at its level: " + off + at;
                return false;
            }
        }
        if (!again(line))
            return false;
        if (const std::string off = historyDifference(caughtUp(), after, m_width); !off.empty()) {
            failure = "the tool's drags made again are not the page they made: " + off + where;
            return false;
        }
        m_log.push_back("# each motion's state drawn by the drag made again up to it");
        return true;
    }

    void startCanvas()
    {
        evaluate();
        m_driver.redrawPane();
        m_opened = m_driver.pageState();
        m_openedPicture = historyWholeDrawing(m_driver.document());
    }

    // The canvas as the window brings it up after a step, against a
    // whole drawing.
    bool checkCanvas(std::string& failure)
    {
        evaluate();
        m_driver.redrawPane();
        const krHost::PanePicture* pane = m_driver.panePicture();
        if (!pane) {
            failure = "the driver's pane draws no picture";
            return false;
        }
        const std::vector<uint32_t> whole = historyWholeDrawing(m_driver.document());
        const std::string off = historyDifference(historyPicture(pane->page()), whole, m_width);
        if (!off.empty() && !historySkips("canvas")) {
            failure = "the canvas is not the whole drawing: " + off + " (after line " + std::to_string(m_log.size()) +
                      ")";
            return false;
        }
        return checkPane(*pane, whole, failure);
    }

    // The pane as the window draws it at its zoom, step by step from the
    // page's damage, against the whole drawing drawn there at once.
    bool checkPane(const krHost::PanePicture& pane, const std::vector<uint32_t>& whole, std::string& failure)
    {
        if (historySkips("pane"))
            return true;
        const QImage& got = pane.image();
        const QImage wanted = krHost::PanePicture::drawnWhole(whole, m_width, m_height, got.width(), got.height(),
                                                              pane.scale(), pane.left(), pane.top());
        const std::string off =
            historyPaneDifference(got, wanted);
        if (off.empty())
            return true;
        char view[96];
        std::snprintf(view, sizeof view, " (at zoom %g, the page's top left at %.2f, %.2f; after line %zu)",
                      pane.scale(), pane.left(), pane.top(), m_log.size());
        failure = "the pane is not the whole drawing at its zoom: " + off + view;
        return false;
    }

    // A drag's frames drawn small, held and after the release while the
    // full resolution catches up, a piece at a time: each against the
    // whole drawing of what the drag left reduced to the frame's level,
    // the last held one and those after it; the page caught up, the pane
    // is the whole drawing exactly.
    bool checkHeld(const std::vector<HeldFrame>& events, std::string& failure)
    {
        if (historySkips("held"))
            return true;
        const krHost::PanePicture* pane = m_driver.panePicture();
        if (!pane)
            return true;
        m_driver.redrawPane();
        std::vector<HeldFrame> frames;
        for (auto e = events.rbegin(); e != events.rend(); ++e)
            if (e->reduced) {
                frames.push_back(*e);
                break;
            }
        const bool last = !frames.empty();
        if (pane->showsReduced())
            frames.push_back(heldFrame(*pane));
        // A page of this size owes a few pages at most: a catch-up that goes
        // on is behind for good.
        int pieces = 0;
        bool behind = true;
        while (pieces < kHistoryCatchUpPieces && (behind = m_driver.catchUp())) {
            ++pieces;
            m_driver.redrawPane();
            if (pane->showsReduced())
                frames.push_back(heldFrame(*pane));
        }
        if (behind) {
            failure = "the running tool's catch-up did not end in " + std::to_string(kHistoryCatchUpPieces) +
                      " pieces (after line " + std::to_string(m_log.size()) + ")";
            return false;
        }
        if (frames.empty())
            return true;
        evaluate();
        m_driver.redrawPane();
        const std::vector<uint32_t> whole = historyWholeDrawing(m_driver.document());
        const krHostTest::HeldEdges edges(m_driver.document(), m_width, m_height);
        for (size_t i = 0; i < frames.size(); ++i) {
            const QImage atRest = krHostTest::heldLevelAtRest(m_driver.document(), frames[i].view.level,
                                                              frames[i].view.area, m_width, m_height);
            const std::string off = krHostTest::heldDifference(frames[i].image, whole, m_width, m_height, edges,
                                                               frames[i].view, {}, &atRest);
            if (off.empty())
                continue;
            char where[160];
            std::snprintf(where, sizeof where, " (frame %zu of %zu, %s; at zoom %g; after line %zu)", i + 1,
                          frames.size(), i == 0 && last ? "the last held" : "after the release",
                          frames[i].view.scale, m_log.size());
            failure = "a frame held at a level is not the page at its level: " + off + where;
            return false;
        }
        if (pane->showsReduced()) {
            failure = "the small picture stays once the page caught up (after line " + std::to_string(m_log.size()) +
                      ")";
            return false;
        }
        return checkPane(*pane, whole, failure);
    }

    // Pane pixels of a canvas point at the driver's view.
    std::string at(double cx, double cy)
    {
        char text[64];
        std::snprintf(text, sizeof text, " %.2f %.2f", (cx - m_ox) * m_zoom, (cy - m_oy) * m_zoom);
        return text;
    }

    // Three draws in a row, the last of them first, as the seeds kept so
    // far were drawn (the order of a call's arguments is the compiler's).
    std::array<double, 3> threeBetween(double a, double b)
    {
        std::array<double, 3> v;
        v[2] = between(a, b);
        v[1] = between(a, b);
        v[0] = between(a, b);
        return v;
    }

    // Pane pixels of a canvas point drawn between the bounds, y first.
    std::string atBetween(double x0, double x1, double y0, double y1)
    {
        const double y = between(y0, y1);
        const double x = between(x0, x1);
        return at(x, y);
    }

    std::string colour()
    {
        const std::array<double, 3> c = threeBetween(0, 1);
        char line[64];
        std::snprintf(line, sizeof line, "colour %.2f %.2f %.2f", c[0], c[1], c[2]);
        return line;
    }

    // A path of pane points over the page: a few bends, the samples close.
    std::vector<std::pair<double, double>> path(int n)
    {
        std::vector<std::pair<double, double>> out;
        double x = between(-5, m_width + 5), y = between(-5, m_height + 5);
        double dx = between(-3, 3), dy = between(-3, 3);
        for (int i = 0; i < n; ++i) {
            out.emplace_back(x, y);
            if (pick(8) == 0) {
                dx = between(-3, 3);
                dy = between(-3, 3);
            }
            x += dx;
            y += dy;
        }
        return out;
    }

    // A layer of the page, texts' too: curves and strokes may share them.
    std::string existing()
    {
        std::vector<std::string> there;
        for (const std::string& n : m_names)
            if (m_driver.layer(n))
                there.push_back(n);
        return there.empty() ? std::string("Ink") : there[size_t(pick(int(there.size())))];
    }

    std::vector<std::string> activate()
    {
        if (pick(3))
            return {};
        return {"command select " + existing()};
    }

    std::vector<std::string> stroke()
    {
        std::vector<std::string> lines = activate();
        char brush[96];
        const double size = between(1, 24);
        std::snprintf(brush, sizeof brush, "brush %s %.1f", kHistoryBrushes[pick(int(std::size(kHistoryBrushes)))],
                      size);
        lines.push_back(colour());
        lines.push_back("tool pen");
        lines.push_back(brush);
        const double speeds[] = {0.001, 0.004, 0.02};
        lines.push_back("interval " + std::to_string(speeds[pick(3)]));
        const bool tablet = pick(2);
        std::string line = tablet ? "pen" : "mouse";
        for (const auto& [x, y] : path(2 + pick(30))) {
            line += at(x, y);
            if (tablet) {
                char p[16];
                std::snprintf(p, sizeof p, " %.2f", between(0.05, 1));
                line += p;
            }
        }
        lines.push_back(line);
        return lines;
    }

    std::vector<std::string> curve()
    {
        std::vector<std::string> lines;
        if (pick(2)) {
            const std::string name = "V" + std::to_string(++m_made);
            m_names.push_back(name);
            lines.push_back("command add-layer vector " + name);
        } else {
            lines = activate();
        }
        lines.push_back(colour());
        lines.push_back("tool curve");
        std::string line = "mouse";
        for (const auto& [x, y] : path(4 + pick(20)))
            line += at(x, y);
        lines.push_back(line);
        return lines;
    }

    std::vector<std::string> text()
    {
        std::vector<std::string> lines;
        // A text on a vector layer of its own, apart from curves.
        const std::string name = "T" + std::to_string(++m_made);
        m_names.push_back(name);
        lines.push_back("command add-layer vector " + name);
        const std::string click = atBetween(5, m_width - 20, 10, m_height - 5);
        lines.push_back("tool text");
        lines.push_back("mouse" + click + click);
        lines.push_back("key Shift+H");
        lines.push_back("key I");
        lines.push_back("finish");
        return lines;
    }

    std::vector<std::string> fill()
    {
        std::vector<std::string> lines = activate();
        const std::string click = atBetween(0, m_width, 0, m_height);
        lines.push_back("tool fill");
        const char* modes[] = {"solid", "linear", "radial"};
        lines.push_back(std::string("set fill-mode ") + modes[pick(3)]);
        char colour[96];
        const std::array<double, 3> c = threeBetween(0, 1);
        std::snprintf(colour, sizeof colour, "set colour 0 %.2f %.2f %.2f 1", c[0], c[1], c[2]);
        lines.push_back(colour);
        lines.push_back("mouse" + click + (pick(2) ? click : atBetween(0, m_width, 0, m_height)));
        lines.push_back("finish");
        return lines;
    }

    std::vector<std::string> selection()
    {
        std::vector<std::string> lines = activate();
        const int what = pick(6);
        if (what == 5) {
            // Curves of a vector layer: picked, then deleted or copied.
            lines.push_back("command select-curve 0");
            lines.push_back(pick(2) ? "command delete" : "command copy");
            if (pick(2))
                lines.push_back("command paste");
            return lines;
        }
        const double x = between(0, m_width - 10), y = between(0, m_height - 10);
        const double w = between(6, m_width / 2.0), h = between(6, m_height / 2.0);
        char lasso[160];
        std::snprintf(lasso, sizeof lasso, "command lasso %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f", x, y, x + w, y,
                      x + w, y + h, x, y + h);
        lines.push_back(lasso);
        if (what == 0) {
            lines.push_back("tool transform");
            const double gx = x + w / 2, gy = y + h / 2, mx = between(-20, 20), my = between(-20, 20);
            lines.push_back("mouse" + at(gx, gy) + at(gx + mx / 2, gy + my / 2) + at(gx + mx, gy + my));
            lines.push_back("finish");
        } else if (what == 1) {
            lines.push_back("command delete-selection");
        } else if (what == 2) {
            lines.push_back("command copy");
            lines.push_back("command paste");
        } else if (what == 3) {
            lines.push_back("command cut");
            lines.push_back("command paste");
        }
        return lines;
    }

    std::vector<std::string> layers()
    {
        const int what = pick(9);
        const std::string a = existing();
        if (what == 0) {
            const std::string name = "P" + std::to_string(++m_made);
            m_names.push_back(name);
            return {"command add-layer paint " + name};
        }
        if (what == 1)
            return {"command visible " + a + (pick(2) ? " off" : " on")};
        if (what == 2)
            return {"command move " + a + (pick(2) ? " up" : " down")};
        if (what == 3)
            return {"command select " + a, "command merge-below"};
        if (what == 4) {
            const std::string name = "F" + std::to_string(++m_made);
            m_names.push_back(name);
            return {"command add-folder " + name, "command into " + a + " " + name};
        }
        if (what == 5)
            return {"command out " + a};
        if (what == 6) {
            m_names.push_back(a + "-mask");
            return {"command add-mask " + a};
        }
        if (what == 7) {
            const std::vector<std::string>& modes = krHost::blendModeNames();
            return {"command blend " + a + " " + modes[size_t(pick(int(modes.size())))]};
        }
        char opacity[64];
        std::snprintf(opacity, sizeof opacity, "command opacity %.2f", between(0.1, 1));
        return {"command select " + a, opacity};
    }

    std::vector<std::string> undoRedo()
    {
        std::vector<std::string> lines;
        const int depth = 1 + (pick(4) ? pick(3) : pick(12));
        for (int i = 0; i < depth; ++i)
            lines.push_back("key Ctrl+Z");
        const int back = pick(depth + 2);
        for (int i = 0; i < back; ++i)
            lines.push_back(pick(2) ? "key Ctrl+Shift+Z" : "key Ctrl+Y");
        return lines;
    }

    std::vector<std::string> view()
    {
        const double zooms[] = {0.25, 0.5, 1.0, 1.2, 2.0, 3.0};
        const double y = between(-m_height / 4.0, m_height / 4.0);
        const double x = between(-m_width / 4.0, m_width / 4.0);
        const double zoom = zooms[pick(6)];
        char line[96];
        std::snprintf(line, sizeof line, "view %g %.2f %.2f", zoom, x, y);
        return {line};
    }

    // A folder's layers put in its place in the folder that holds it, as
    // the layered TIFF layout lays them out: the layers of a hidden folder
    // hidden; the one shown layer of a folder, drawn there over nothing so
    // that its own mode does not show (any mode but a mask's), with the
    // folder's mode, and the lesser opacity where the layer is opaque or
    // the folder plain (the same picture); any other state of the folder
    // gone. Inner folders first, so that a folder sees its layers as the
    // file holds them.
    static void historyLayOutFolders(epIllustration::LayerGroup* group)
    {
        for (epKernel::Instance* child : group->getChildren(false, false)) {
            epIllustration::LayerGroup* folder = epIllustration::LayerGroup::getLayerGroup(child);
            epIllustration::LayerGroupItem* own = epIllustration::LayerGroupItem::getLayerGroupItem(child);
            if (!folder || !own || folder->isFrisket())
                continue;
            historyLayOutFolders(folder);
            const kr::vector<epKernel::Instance*> inside = folder->getChildren(false, false);
            std::vector<epIllustration::LayerGroupItem*> shown;
            for (epKernel::Instance* i : inside)
                if (epIllustration::LayerGroupItem* item = epIllustration::LayerGroupItem::getLayerGroupItem(i);
                    item && item->getVisibility())
                    shown.push_back(item);
            if (!own->getVisibility()) {
                for (epIllustration::LayerGroupItem* item : shown)
                    item->setVisibility(false);
            } else if (shown.size() == 1 && shown[0]->getBlendMode() != epIllustration::eBlendLuminanceMask &&
                       shown[0]->getBlendMode() != epIllustration::eBlendInverseLuminanceMask &&
                       (shown[0]->getOpacity() >= 1.0 || (own->getOpacity() >= 1.0 && own->getBlendMode() == 0))) {
                shown[0]->setOpacity(std::min(shown[0]->getOpacity(), own->getOpacity()));
                shown[0]->setBlendMode(own->getBlendMode());
            }
            if (!inside.empty())
                group->moveItemsIn(inside, child, -1);
            own->setVisibility(false);
        }
    }

    // The picture of the page as a layered TIFF holds it, drawn by the
    // page's own compositor rather than modelled here: the page, about to
    // be replaced by the one opened, is laid out so in a step of its own.
    std::vector<uint32_t> historyWithoutFolders()
    {
        epIllustration::RootLayerGroup* root = m_driver.document()->getRootLayerGroup();
        epKernel::Transaction* t = epKernel::startTransaction(
            m_driver.view(), krString::intern_dynamic(krString::IString("Lay Out Folders", krString::UTF8Encoding)));
        historyLayOutFolders(root);
        epKernel::endTransaction(m_driver.view(), t);
        evaluate();
        return historyWholeDrawing(m_driver.document());
    }

    // Every folder under the group with its effects switched off, as PSD
    // keeps a folder: a group of its layers, with no pixels of its own for
    // an effect to show in. Whether any had one.
    static bool historyFolderEffectsOff(epIllustration::LayerGroup* group)
    {
        bool any = false;
        for (epKernel::Instance* child : group->getChildren(false, false)) {
            epIllustration::LayerGroup* folder = epIllustration::LayerGroup::getLayerGroup(child);
            epIllustration::LayerGroupItem* own = epIllustration::LayerGroupItem::getLayerGroupItem(child);
            if (!folder || !own)
                continue;
            any = historyFolderEffectsOff(folder) || any;
            epIllustration::EffectOperator* effects = own->getEffectOperator();
            if (effects && !effects->getEnabledFilters().empty()) {
                effects->resetAllFilters();
                own->forceImmediateRender(false, true);
                any = true;
            }
        }
        return any;
    }

    // The picture of the page as PSD holds it: the page, about to be
    // replaced by the one opened, made so in a step of its own.
    std::vector<uint32_t> historyWithoutFolderEffects(const std::vector<uint32_t>& picture)
    {
        epKernel::Transaction* t = epKernel::startTransaction(
            m_driver.view(), krString::intern_dynamic(krString::IString("Folder Effects Off", krString::UTF8Encoding)));
        const bool any = historyFolderEffectsOff(m_driver.document()->getRootLayerGroup());
        epKernel::endTransaction(m_driver.view(), t);
        if (!any)
            return picture;
        evaluate();
        return historyWholeDrawing(m_driver.document());
    }

    // Every vector layer under the group with its curves' points made
    // again from their splines, and drawn again whole.
    static void historyRederiveCurves(epIllustration::LayerGroup* group)
    {
        for (epKernel::Instance* child : group->getChildren(false, false)) {
            if (epIllustration::LayerGroup* folder = epIllustration::LayerGroup::getLayerGroup(child))
                historyRederiveCurves(folder);
            epIllustration::VectorLayer* layer = epIllustration::VectorLayer::getVectorLayer(child);
            epIllustration::LayerGroupItem* item = epIllustration::LayerGroupItem::getLayerGroupItem(child);
            if (layer && item && epCommonModel::Polyline2d::rederiveAll(layer) > 0)
                item->forceImmediateRender(false, true);
        }
    }

    // The page as the native file holds it: the file keeps each curve's
    // spline and not the points it was fitted to, which reading makes
    // again from the spline. Made so on the page, about to be replaced by
    // the one opened, rather than modelled here: its state and picture.
    std::pair<std::string, std::vector<uint32_t>> historyAsStored()
    {
        historyRederiveCurves(m_driver.document()->getRootLayerGroup());
        evaluate();
        return {m_driver.pageState(), historyWholeDrawing(m_driver.document())};
    }

    // 0: Save As the native file and open it; 1: PSD out and in; 2: TIFF.
    bool saveAndOpen(int format, std::string& failure)
    {
        const char* const exts[] = {".ils", ".psd", ".tif"};
        const std::string path = m_files + exts[format];
        evaluate();
        const std::string before = m_driver.pageState();
        const std::vector<uint32_t> picture = historyWholeDrawing(m_driver.document());
        const std::vector<bool> unheld =
            format == 1 ? historyColourAboveAlpha(m_driver.document(), m_width, m_height) : std::vector<bool>();
        std::string why;
        m_log.push_back(std::string("save and open ") + exts[format]);
        if (!m_driver.saveTo(path, why)) {
            failure = "the page was not saved as " + path + ": " + why;
            return false;
        }
        // Writing a file reads the page, never changes it: what a layer had
        // kept stale and the file's reading refreshed shows here.
        const std::string changed = historyDifference(historyWholeDrawing(m_driver.document()), picture, m_width);
        if (!changed.empty() && !historySkips("save")) {
            failure = std::string("the save changed the page's drawing: ") + changed + " (saving " + exts[format] +
                      ")";
            return false;
        }
        // What the page opened must be: the page itself, but with its
        // curves' points made from their splines, and a layered TIFF keeps
        // no folders.
        std::string stored = before;
        std::vector<uint32_t> expected = picture;
        if (format == 0)
            std::tie(stored, expected) = historyAsStored();
        else if (format == 1)
            expected = historyWithoutFolderEffects(picture);
        else if (format == 2)
            expected = historyWithoutFolders();
        if (!m_driver.openFile(path, why)) {
            failure = "the saved page did not open: " + why;
            return false;
        }
        // The opened page shows at the view the driver opens it at.
        m_zoom = 1;
        m_ox = m_oy = 0;
        startCanvas();
        // PSD and TIFF keep colour apart from its coverage: a pixel partly
        // covered comes back to within a level of its premultiplied value.
        std::vector<uint32_t> opened = historyWholeDrawing(m_driver.document());
        // A colour above its alpha has no PSD value: those pixels alone are
        // let be, every other is compared.
        for (size_t i = 0; i < unheld.size() && i < opened.size() && i < expected.size(); ++i)
            if (unheld[i])
                opened[i] = expected[i];
        const std::string off = historyDifference(opened, expected, m_width, format ? 1 : 0);
        const char* const checks[] = {"ils", "psd", "tif"};
        if (!off.empty() && !historySkips(checks[format])) {
            failure = std::string("the page opened from ") + exts[format] + " draws another picture: " + off +
                      "\nthe page saved:\n" + before + "\nthe page opened:\n" + m_opened;
            return false;
        }
        if (format == 0 && historyContent(m_opened) != historyContent(stored) && !historySkips("ils-page")) {
            failure = "the page opened from .ils is not the page saved (+ opened, - saved):\n" +
                      historyLinesApart(historyContent(m_opened), historyContent(stored));
            return false;
        }
        return checkCanvas(failure);
    }

    Kind m_kind;
    std::vector<Member> m_members;
    HistoryKeepsEveryStep m_keeps;
    ToolDriver m_driver;
    std::mt19937 m_rng;
    int m_width, m_height;
    double m_zoom = 1, m_ox = 0, m_oy = 0;
    int m_made = 0;
    std::vector<std::string> m_names;
    std::vector<std::string> m_log;
    std::vector<int> m_heldLevels;
    std::vector<QImage> m_heldImages;
    std::string m_opened;
    std::vector<uint32_t> m_openedPicture;
    std::string m_files;
};

// The clipboard lives in a file of the temporary folder, shared by every
// program of the user: the histories get a folder of their own while they
// play, so that another program's copy is never what they paste, and each
// history starts with an empty clipboard, as its seed alone decides.
class HistoryPrivateTemp {
public:
    HistoryPrivateTemp()
    {
        const char* tmp = std::getenv("TMPDIR");
        m_before = tmp ? tmp : "";
        m_had = tmp != nullptr;
        std::string pattern = (m_before.empty() ? std::string("/tmp") : m_before) + "/historiesXXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data())) {
            m_folder = name.data();
            ::setenv("TMPDIR", m_folder.c_str(), 1);
        }
    }
    ~HistoryPrivateTemp()
    {
        epKernel::GroupCopiedData::clear();
        if (m_had)
            ::setenv("TMPDIR", m_before.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }
    HistoryPrivateTemp(const HistoryPrivateTemp&) = delete;
    HistoryPrivateTemp& operator=(const HistoryPrivateTemp&) = delete;

private:
    std::string m_before, m_folder;
    bool m_had = false;
};

std::vector<uint32_t> historySeeds(const std::vector<uint32_t>& kept, uint32_t sampleFrom, int sample)
{
    if (const char* only = std::getenv("KR_HISTORY_SEEDS"); only && *only) {
        std::vector<uint32_t> out;
        std::stringstream in(only);
        for (std::string s; std::getline(in, s, ',');)
            if (!s.empty())
                out.push_back(uint32_t(std::strtoul(s.c_str(), nullptr, 10)));
        return out;
    }
    std::vector<uint32_t> out = kept;
    if (const char* deep = std::getenv("KR_HISTORIES"); deep && *deep) {
        // N: the seeds 1 to N; a-b: the seeds a to b (a deep run split
        // between processes).
        const std::string range = deep;
        const size_t dash = range.find('-');
        const long from = dash == std::string::npos ? 1 : std::atol(range.substr(0, dash).c_str());
        const long to = std::atol(dash == std::string::npos ? deep : range.substr(dash + 1).c_str());
        for (long i = std::max(1L, from); i <= to; ++i)
            out.push_back(uint32_t(i));
        return out;
    }
    for (int i = 0; i < sample; ++i)
        out.push_back(sampleFrom + uint32_t(i));
    return out;
}

int historySteps()
{
    const char* steps = std::getenv("KR_HISTORY_STEPS");
    return steps && *steps ? std::max(1, std::atoi(steps)) : 40;
}

// Plays the steps on a new page, then undoes and redoes everything;
// false with what went wrong and the log.
bool historyReplays(const std::vector<History::Step>& steps, std::string& failure, std::string& log,
                    History::Kind kind = History::Kind::work)
{
    epKernel::GroupCopiedData::clear();
    History h(0, 96, 72, kind);
    std::string why;
    if (!h.open(why)) {
        failure = why;
        return false;
    }
    bool ok = true;
    for (size_t i = 0; i < steps.size() && ok; ++i)
        ok = h.play(steps[i], failure);
    if (ok)
        ok = h.undoAllRedoAll(failure);
    log = h.log();
    return ok;
}

// What kind of failure: its words up to the first colon, or up to where
// it names its line when it has none.
std::string historyFailureKind(const std::string& failure)
{
    return failure.substr(0, std::min(failure.find(':'), failure.find(" (after line")));
}

// The failing steps cut down to fewer that fail the same way, a step at a
// time, played as the history's kind plays them.
std::vector<History::Step> historyShrunk(std::vector<History::Step> steps, const std::string& kind,
                                         History::Kind played)
{
    for (bool cut = true; cut;) {
        cut = false;
        for (size_t i = steps.size(); i-- > 0;) {
            std::vector<History::Step> fewer = steps;
            fewer.erase(fewer.begin() + std::ptrdiff_t(i));
            std::string failure, log;
            if (!historyReplays(fewer, failure, log, played) && historyFailureKind(failure) == kind) {
                steps = std::move(fewer);
                cut = true;
            }
        }
    }
    return steps;
}

// The steps of a failure's log read back: a line starting with a tool, a
// command, a key, a view or a file starts a step, the rest join it.
std::vector<History::Step> historyRead(const std::string& path)
{
    std::vector<History::Step> steps;
    std::vector<std::string> lines;
    {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            line.erase(0, line.find_first_not_of(' '));
            if (const size_t note = line.find("   #"); note != std::string::npos)
                line.erase(note);
            lines.push_back(line);
        }
    }
    // A log that marks its steps is played step by step as it was.
    const bool marked = std::find(lines.begin(), lines.end(), "# step") != lines.end() ||
                        std::find(lines.begin(), lines.end(), "# tool step") != lines.end();
    bool fresh = false, tool = false;
    for (std::string line : lines) {
        if (marked && (line == "# step" || line == "# tool step")) {
            fresh = true;
            tool = line == "# tool step";
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        const char* const exts[] = {".ils", ".psd", ".tif"};
        if (line.rfind("save and open ", 0) == 0) {
            History::Step s;
            for (int i = 0; i < 3; ++i)
                if (line.substr(14) == exts[i])
                    s.file = i;
            steps.push_back(s);
            continue;
        }
        // Typed keys go to the text tool of their step; undo and redo do not.
        bool starts = steps.empty() || steps.back().file >= 0 || fresh;
        for (const char* word : {"tool ", "command ", "key Ctrl+", "view ", "colour "})
            starts = starts || (!marked && line.rfind(word, 0) == 0);
        if (starts) {
            steps.emplace_back();
            steps.back().tool = fresh && tool;
        }
        fresh = false;
        steps.back().lines.push_back(line);
    }
    return steps;
}

void historyPlays(History::Kind kind, const std::vector<uint32_t>& kept, uint32_t sampleFrom, int sample);

TEST(EditingHistories, TheCanvasIsTheWholeDrawingAndFilesAndUndoGiveThePageBack)
{
    const HistoryPrivateTemp temp;
    // A failure's log played again, to look into it.
    if (const char* replay = std::getenv("KR_HISTORY_REPLAY"); replay && *replay) {
        // A log not found would play no steps, and pass.
        ASSERT_TRUE(std::filesystem::is_regular_file(replay)) << "no log " << replay;
        historyOpensPictures();
        std::string failure, log;
        // A log of the tools' or the drags' histories plays as they play.
        const char* kind = std::getenv("KR_HISTORY_KIND");
        const History::Kind as = kind && std::string(kind) == "drags"   ? History::Kind::drags
                                 : kind && std::string(kind) == "tools" ? History::Kind::tools
                                                                        : History::Kind::work;
        EXPECT_TRUE(historyReplays(historyRead(replay), failure, log, as)) << failure << "\nsteps:\n" << log;
        return;
    }
    // Seeds that found faults, kept; then a small sample that changes with
    // nothing but this list.
    // 15, 29: a page opened in place of another left the old view over
    // the freed page. 51, 75, 94, 549: a folder kept the composite of
    // its lower children made within their bounds as they were, and used
    // it where their bounds had grown since. 342, 1516: a folder's tree
    // read a child folder freed with the undo history that kept it. 5714:
    // a brush definition told the undo record's copy of its layer's index,
    // freed with the record, that it was leaving. 189: a layer pasted
    // into a page opened from PSD and painted on came back empty.
    // 104, 26: a layer's mode rounded by a dither that moved with every
    // piece blended, so a part drawn again came out a level off. 83: PSD
    // wrote a layer's opacity a level under the page's. 168: PSD wrote a
    // mask under another item of its folder as a plain layer. 1081:
    // undoing everything stopped 30 steps back, short of the page opened
    // (the history now keeps every step). 171, 90: a pasted curve kept no
    // vertices until the page was saved and opened (its layer is read into
    // a document that made none). 1942: an opened curve was fitted again to
    // the points made from its spline and drew other pixels. 2678: a pasted
    // layer's name was not filed in the page, and a merge's layer came back
    // renamed. 1027: a pasted folder's layers stayed unread in the
    // clipboard's document. 6402, 116, 2865, 5057, 9664 (of 35 alike): an
    // export's forced run fitted a pen curve again and changed the page's
    // drawing. 173, 2114, 6708 (of 57 alike): a curve opened from
    // .ils was fitted again by an export's forced run to the vertices made
    // from its spline. 5400, 2304: a translucent layer came back from TIFF
    // and PSD a byte fainter (its opacity passed through a float). 1221,
    // 1032: a folder's opacity or mode over its one layer was not kept in
    // TIFF. 4853: the sanitizer build drew another history from the seed.
    // 3166: PSD wrote opacity 0.9 a level under the page's (its value
    // narrowed first). 4803: a dodge stroke's colour above its alpha, which
    // PSD cannot hold, let be there and only there. 445, 3708, 2397 (of 11
    // alike): an opened curve was fitted again at the first edit after
    // opening to the points made from its spline, and undoing everything
    // drew another picture. 4244: a cut of a vector layer's curve and a
    // text pasted over its twin in one step left the layer's damage in
    // overlapping tiles, blended twice. 5504, 5595 (played in this order):
    // a lasso that missed an opened curve thinned its points and fitted it
    // again, seen under the wide brush the history before left chosen.
    // 6456: undoing a lasso's transform of a curve left its operator
    // remembering the transform's fit, so the next run fitted the curve
    // given back again, and the page reopened drew a dodge a level off.
    // 39, 933: the composite kept under a painted layer was made over a
    // whole page from a folder's picture drawn only where strokes had been.
    // 164, 293 (of 39 alike): a blended layer alone in a plain folder was
    // laid out for TIFF keeping its mode, where the file gives it the
    // folder's (over nothing in the folder, it shows as a normal one).
    // 9710: a cut fitted an opened curve's pieces after its step, so its
    // undo kept a piece's spline.
    const std::vector<uint32_t> kept = {15,  29, 51, 75,   94,   549, 342, 1516, 5714, 189,  104, 26,  83,  168,
                                        1081, 171, 90, 1942, 2678, 1027, 6402, 116, 2865, 5057, 9664,
                                        173, 2114, 6708, 5400, 2304, 1221, 1032, 4853, 3166, 4803,
                                        445, 3708, 2397, 4244, 5504, 5595, 6456, 39, 933, 164, 293, 9710};
    historyPlays(History::Kind::work, kept, 1001, 3);
}

// The seeds' histories of the kind played, each checked as it goes;
// a failure names its seed and steps.
void historyPlays(History::Kind kind, const std::vector<uint32_t>& kept, uint32_t sampleFrom, int sample)
{
    const int steps = historySteps();
    historyOpensPictures();
    // A deep run names each history as it starts: a crash's is the last.
    const bool deep = std::getenv("KR_HISTORY_SEEDS") || std::getenv("KR_HISTORIES");
    for (uint32_t seed : historySeeds(kept, sampleFrom, sample)) {
        if (deep)
            std::fprintf(stderr, "history %u starts\n", unsigned(seed));
        epKernel::GroupCopiedData::clear();
        History h(seed, 96, 72, kind);
        std::string why;
        ASSERT_TRUE(h.open(why)) << why;
        std::string failure;
        std::vector<History::Step> played;
        bool ok = true;
        for (int i = 0; i < steps && ok; ++i) {
            played.push_back(h.next());
            ok = h.play(played.back(), failure);
        }
        if (ok)
            ok = h.undoAllRedoAll(failure);
        if (ok)
            continue;
        // The fewest steps that still fail, for the reader.
        std::string shortFailure, shortLog;
        if (std::getenv("KR_HISTORY_SHRINK") &&
            !historyReplays(historyShrunk(played, historyFailureKind(failure), kind), shortFailure, shortLog, kind))
            ADD_FAILURE() << "history " << seed << ": " << failure << "\ncut down to: " << shortFailure << "\nsteps:\n"
                          << shortLog;
        else
            ADD_FAILURE() << "history " << seed << ": " << failure << "\nsteps:\n" << h.log();
    }
}

// Every tool of the toolbox pressed anywhere on every kind of member (a
// line one pixel wide, a text, a curve, a fill, a folder's content, an
// empty layer) at the desktop's zooms: each tool's use changes the page
// only with steps of undo of its own, which give back the page before and
// after it; the pane drawn at its zoom from the page's damage is the
// whole drawing drawn there; files and undo give the page back.
TEST(EditingHistories, EveryToolOnEveryKindOfMemberAtTheDesktopsZooms)
{
    const HistoryPrivateTemp temp;
    // 247, 363: a folder's effect, which PSD cannot hold, was expected back
    // from PSD. 49 (of 20 alike): a vector layer's transform under a
    // selection drew only where its copy went, not the source the copy had
    // left. 880 (and 454): a shadow moved by its settings left its old
    // pixels on the canvas. 347, 8405: a layer whose only pixel, painted
    // at the selection's edge, was one level opaque was counted as content
    // a part-pixel move must keep. 9016: a radial symmetry's pass over a
    // curve, after an export had asked the layer again for the page, wiped
    // the copies of the rest of the source around the curve's copies.
    // 7612: a paint layer's selected part moved out of its symmetry's
    // source section, kept by the layer but shown no more, was taken for
    // content the move had lost.
    // 10086: a curve moved under a blur stroke left the blur's old spread
    // where the curve had been, and a dodge stroke over them was drawn from
    // the layer as the damage alone was painted again. 13444: a curve
    // reshaped under a smudge stroke, the same.
    const std::vector<uint32_t> kept = {247, 363, 49, 880, 347, 8405, 9016, 7612, 10086, 13444};
    historyPlays(History::Kind::tools, kept, 76, 4);
}

// Every tool that drags pressed on every kind of member at the desktop's
// zooms, held over several motions: the transform by each handle of its
// frame in each mode, by its turning knob and by what it holds; a gradient
// laid and its chips and bar dragged; strokes, curves, the selection tools
// and the curve edits. Each event's frame, drawn small or at full
// resolution, is the whole drawing of the state that event shows (where
// the build affords a whole drawing at every event); the pane caught up is
// the page the drag drawn whole at once gives; files and undo give the
// page back.
TEST(EditingHistories, EveryDragHeldAtTheDesktopsZoomsShowsItsStateAtEachMotion)
{
    const HistoryPrivateTemp temp;
    // One history under the sanitizers (half a minute each there), where
    // the motions are not checked.
    historyPlays(History::Kind::drags, {}, 1, historyUnderSanitizers() ? 1 : 4);
}

// The driver's pane draws the page as the window's canvas does: at the
// view's zoom, the canvas point the view names at its bottom left (the
// grey beside the page), whole when the view changes and after that only
// what a stroke damaged; what it draws so is the whole page drawn there
// at once, to the rounding of the scaled draw.
TEST(DriverPane, DrawsThePageAtItsZoomFromItsDamage)
{
    struct Case {
        double zoom, x, y;
        bool greyLeft, greyBottom;  // the view scrolled past the page's left or bottom edge
    } cases[] = {{1.0, 0, 0, false, false},   {0.26, -10, 0, true, false}, {1.2, 0, -10, false, true},
                 {1.25, 3.5, 2.25, false, false}, {2.1, -6.4, -3.3, true, true}, {130.0 / 96.0, 0, 0, false, false},
                 {0.64, 0, 0, false, false},  {0.512, -3.3, 0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom));
        ToolDriver d;
        DriverPage page;
        page.width = 96;
        page.height = 72;
        std::string why;
        ASSERT_TRUE(ToolDriver::parseLayers("Base", page.layers, why)) << why;
        ASSERT_TRUE(d.open(page, why)) << why;
        d.setLive(true);
        d.setPaneDrawn(true);
        char view[96];
        std::snprintf(view, sizeof view, "view %g %g %g", c.zoom, c.x, c.y);
        ASSERT_TRUE(d.play({view}, why)) << why;
        d.redrawPane();
        const krHost::PanePicture* pane = d.panePicture();
        ASSERT_NE(pane, nullptr);
        const int wholeBefore = pane->wholeDraws();
        // A stroke across the pane, drawn event by event.
        std::string stroke = "mouse";
        for (int i = 0; i <= 12; ++i) {
            char at[48];
            std::snprintf(at, sizeof at, " %.2f %.2f", (10 + 6 * i) * c.zoom, (20 + 2 * i) * c.zoom);
            stroke += at;
        }
        ASSERT_TRUE(d.play({"tool pen", "brush Pen 6", stroke}, why)) << why;
        krHost::evaluateLayers(d.document());
        d.redrawPane();
        EXPECT_EQ(pane->wholeDraws(), wholeBefore);
        EXPECT_GT(pane->partDraws(), 0);
        const QImage& got = pane->image();
        EXPECT_EQ(got.width(), int(std::ceil(96 * pane->scale())));
        EXPECT_EQ(got.height(), int(std::ceil(72 * pane->scale())));
        const std::vector<uint32_t> whole = historyWholeDrawing(d.document());
        const QImage wanted = krHost::PanePicture::drawnWhole(whole, 96, 72, got.width(), got.height(), pane->scale(),
                                                              pane->left(), pane->top());
        EXPECT_EQ(historyPaneDifference(got, wanted), "");
        // As the window's canvas draws the page's picture at that view,
        // from its halvings.
        const QImage picture(reinterpret_cast<const uchar*>(whole.data()), 96, 72, 96 * 4,
                             QImage::Format_ARGB32_Premultiplied);
        QImage window(got.size(), QImage::Format_ARGB32_Premultiplied);
        krHost::ScaledPageLevels levels;
        krHost::drawScaledPage(window, picture, pane->scale(), pane->left(), pane->top(), window.rect(),
                               krHost::PanePicture::background(), &levels);
        EXPECT_EQ(historyPaneDifference(got, window), "");
        EXPECT_NE(got, krHost::PanePicture::drawnWhole(std::vector<uint32_t>(whole.size(), 0xffffffffu), 96, 72,
                                                       got.width(), got.height(), pane->scale(), pane->left(),
                                                       pane->top()));
        // The grey where the view shows beside the page, the paper within.
        const QRgb grey = krHost::PanePicture::background();
        EXPECT_EQ(got.pixel(0, got.height() / 2) == grey, c.greyLeft);
        EXPECT_EQ(got.pixel(got.width() / 2, got.height() - 1) == grey, c.greyBottom);
        EXPECT_NE(got.pixel(got.width() / 2, got.height() / 2), grey);
    }
}

// A seed gives the same steps in every build, so that a seed a deep run
// of one build kept fails the same way in the other: the steps are drawn
// from the seed one draw at a time, never as the arguments of one call,
// whose order each compiler chooses. (Drawn, not played: the page keeps
// its first layers.)
TEST(EditingHistories, ASeedGivesTheSameStepsInEveryBuild)
{
    HistoryPrivateTemp temp;
    const struct {
        History::Kind kind;
        const char* hash;
    } cases[] = {{History::Kind::work, "bbfabb9e4d3e8078"},
                 {History::Kind::tools, "09b936c8fadd5f5e"},
                 {History::Kind::drags, "98030f22f1b28e17"}};
    for (const auto& c : cases) {
        History h(4853, 96, 72, c.kind);
        std::string why;
        ASSERT_TRUE(h.open(why)) << why;
        std::string steps;
        for (int i = 0; i < 300; ++i) {
            const History::Step s = h.next();
            for (const std::string& line : s.lines)
                steps += line + "\n";
            if (s.file >= 0)
                steps += "file " + std::to_string(s.file) + "\n";
        }
        uint64_t hash = 1469598103934665603ull;
        for (const char ch : steps) {
            hash ^= uint8_t(ch);
            hash *= 1099511628211ull;
        }
        char text[24];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
        EXPECT_STREQ(text, c.hash) << steps.substr(0, 2000);
    }
}

// A curve taken away and brought back by undo, or again by redo, is drawn
// as it was: once, not over itself; on the canvas and in the page's layers
// alike.
TEST(EditingHistories, ACurveBroughtBackByUndoOrRedoIsDrawnAsItWas)
{
    struct Case {
        const char* name;
        std::vector<std::string> before;  // after the curve is drawn: the page to come back to
        std::vector<std::string> away;
        std::vector<std::string> back;
    } cases[] = {
        {"deleted, undone", {"command select-curve 0"}, {"command delete"}, {"key Ctrl+Z"}},
        {"deleted, undone, redone, undone",
         {"command select-curve 0"},
         {"command delete"},
         {"key Ctrl+Z", "key Ctrl+Shift+Z", "key Ctrl+Z"}},
        {"pasted, deleted, undone",
         {"command select-curve 0", "command copy", "command delete", "command paste"},
         {"command select-curve 0", "command delete"},
         {"key Ctrl+Z"}},
        {"the delete undone and redone over and over",
         {"command select-curve 0"},
         {"command delete"},
         {"key Ctrl+Z", "key Ctrl+Shift+Z", "key Ctrl+Z", "key Ctrl+Shift+Z", "key Ctrl+Z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolDriver d;
        DriverPage page;
        page.width = 96;
        page.height = 72;
        std::string why;
        ASSERT_TRUE(ToolDriver::parseLayers("Base", page.layers, why)) << why;
        ASSERT_TRUE(d.open(page, why)) << why;
        ASSERT_TRUE(d.play({"command add-layer vector Curves", "tool pen", "brush Pen 6",
                            "mouse 10 20 30 30 50 36 70 30 86 20"},
                           why))
            << why;
        epIllustration::PageView canvas(d.document());
        krHost::evaluateLayers(d.document());
        canvas.update();
        ASSERT_TRUE(d.play(c.before, why)) << why;
        krHost::evaluateLayers(d.document());
        canvas.update();
        const std::vector<uint32_t> drawn = historyWholeDrawing(d.document());
        ASSERT_TRUE(d.play(c.away, why)) << why;
        krHost::evaluateLayers(d.document());
        canvas.update();
        ASSERT_NE(historyWholeDrawing(d.document()), drawn);
        ASSERT_TRUE(d.play(c.back, why)) << why;
        krHost::evaluateLayers(d.document());
        canvas.update();
        EXPECT_EQ(historyDifference(historyWholeDrawing(d.document()), drawn, 96), "");
        EXPECT_EQ(historyDifference(historyPicture(canvas), drawn, 96), "");
    }
}

// A vector layer's curve moved by the transform under a blur stroke, and
// a dodge stroke put over them: a blur paints from the pixels round it, a
// dodge from the whole layer's, so the layer is drawn again whole, as
// undoing and redoing it and opening it from its file draw it (history
// 10086 of the tools' histories).
TEST(EditingHistories, StrokesUnderABlurOrDodgeStrokeAreDrawnAsAWholeRepaintDrawsThem)
{
    const HistoryPrivateTemp temp;
    historyOpensPictures();
    const std::vector<std::string> curve = {
        "command add-layer vector V3",
        "mouse 16.77 27.76 19.36 30.07 21.95 32.39 24.53 34.71 27.12 37.03 29.38 35.37 31.65 33.71 33.92 32.05 "
        "36.18 30.39 38.45 28.73 40.72 27.08 42.98 25.42 41.19 24.88 39.40 24.35 37.60 23.82 35.81 23.29 34.01 22.76"};
    struct Case {
        const char* name;
        std::vector<std::string> lines;
    } cases[] = {
        {"a curve under a blur moved, the page saved and opened",
         {"# step", "tool pen", "brush Pen 1", "# step", curve[0], curve[1], "# step", "brush BlurBrush 9.4",
          "view 1 -3.99 -14.74", "# step", "tool points", "mouse 40.17 45.13 40.17 45.13",
          "mouse 72.54 42.42 72.54 42.42", "# tool step", "tool select-lasso", "mouse 41.53 38.85 38.11 35.99 34.69 33.13",
          "# step", "tool transform", "mouse 40.17 45.13 43.64 45.83 47.10 46.53", "finish", "save and open .ils"}},
        {"moved twice, the second move undone and redone",
         {"# step", "tool pen", "brush Pen 1", "# step", curve[0], curve[1], "# step", "brush BlurBrush 9.4",
          "view 1 -3.99 -14.74", "# tool step", "tool points", "mouse 40.17 45.13 40.17 45.13",
          "mouse 72.54 42.42 72.54 42.42", "# tool step", "tool select-lasso", "mouse 41.53 38.85 38.11 35.99 34.69 33.13",
          "# tool step", "tool transform", "mouse 40.17 45.13 43.64 45.83 47.10 46.53", "# tool step",
          "mouse 40.17 45.13 43.11 44.29 46.04 43.45"}},
        {"a dodge stroke over them, undone and redone",
         {"# step", "command add-layer paint L1", "colour 0.96 0.84 0.75", "tool pen", "brush Pen 1", "interval 0.004",
          "mouse 53.55 27.68 56.55 27.68 59.55 27.68 62.55 27.68 65.55 27.68 68.55 27.68 71.55 27.68 74.55 27.68 "
          "77.55 27.68 80.55 27.68",
          "# step", curve[0], "colour 0.97 0.55 0.32", "tool curve", curve[1], "# tool step", "command select V3",
          "colour 0.78 0.95 0.96", "tool pen", "brush BlurBrush 9.4", "mouse 36.18 30.39 38.78 32.13 41.37 33.88",
          "# step", "view 1 -3.99 -14.74", "# tool step", "command select V3", "tool points",
          "mouse 40.17 45.13 40.17 45.13", "mouse 72.54 42.42 72.54 42.42", "finish", "# tool step",
          "tool select-lasso", "mouse 41.53 38.85 38.11 35.99 34.69 33.13", "finish", "# tool step",
          "command select V3", "tool transform", "set warp-mode 2", "mouse 40.17 45.13 43.64 45.83 47.10 46.53",
          "finish", "# tool step", "command select V3", "colour 0.48 0.28 0.97", "tool pen",
          "brush DodgeBrush 2.7", "mouse 40.17 45.13 43.11 44.29 46.04 43.45"}},
    };
    const std::string path = std::filesystem::temp_directory_path() / "history-blur-steps.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream out(path);
            for (const std::string& line : c.lines)
                out << "  " << line << "\n";
        }
        std::string failure, log;
        EXPECT_TRUE(historyReplays(historyRead(path), failure, log)) << failure << "\nsteps:\n" << log;
    }
    std::remove(path.c_str());
}

// A layer put under a mask (a folder made for the two), a folder made in
// that one and put under a mask of its own; the three undone with an undo
// history of three steps, the layer's first steps dropped from it. The
// page closes: the history lets the mask's folder go first, while the
// folder made in it, held by the history still, names it as its owner.
TEST(EditingHistories, APageClosesWithItsFoldersUndonePastTheHistorysDepth)
{
    struct Depth {
        int before = epKernel::getTransactionMaxNum();
        Depth() { epKernel::setTransactionMaxNum(3); }
        ~Depth() { epKernel::setTransactionMaxNum(before); }
    } depth;
    {
        ToolDriver d;
        DriverPage page;
        page.width = 96;
        page.height = 72;
        std::string why;
        ASSERT_TRUE(ToolDriver::parseLayers("Base,Ink", page.layers, why)) << why;
        page.active = "Ink";
        ASSERT_TRUE(d.open(page, why)) << why;
        if (epKernel::TransactionManager* m = d.view()->getTransactionManager())
            m->reset();
        ASSERT_TRUE(d.play({"command add-layer paint P1", "command select P1", "command opacity 0.39",
                            "command add-mask P1", "command add-folder F3", "command add-mask F3"},
                           why))
            << why;
        krHost::evaluateLayers(d.document());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(d.play({"key Ctrl+Z"}, why)) << why;
        EXPECT_FALSE(d.play({"key Ctrl+Z"}, why));
        krHost::evaluateLayers(d.document());
    }
}

// Pixels pasted into a page opened from another file than the copy's are
// the page's own: saved to the native file, they come back, painted on or
// not. (The pasted layer's stored pixels were looked for in the page's
// file, found nowhere, and the layer came back empty.)
TEST(EditingHistories, APastedLayerComesBackFromTheNativeFile)
{
    const HistoryPrivateTemp temp;
    historyOpensPictures();
    const std::vector<std::string> copied = {
        "command select Base", "tool fill", "set fill-mode radial", "set colour 0 0.07 0.11 0.26 1",
        "mouse 7.31 31.51 18.30 14.26", "finish", "command select Base",
        "command lasso 71.0 48.6 112.0 48.6 112.0 79.5 71.0 79.5", "command lasso 14.8 44.1 62.0 44.1 62.0 67.7 14.8 67.7", "command cut", "command paste"};
    const std::vector<std::string> painted = {"colour 0.06 0.23 0.86", "tool pen", "brush Pencil 22.7",
                                              "interval 0.004",
                                              "pen 16.05 1.26 0.27 15.49 1.77 0.52 14.92 2.28 0.25 14.36 2.78 0.67 13.80 3.29 0.17 13.38 2.87 0.55 12.97 2.46 0.93 12.55 2.04 0.29 12.13 1.63 0.52 11.72 1.21 0.42 11.30 0.80 0.10 10.89 0.38 0.65 10.47 -0.04 0.33 10.05 -0.45 0.41 9.64 -0.87 0.53 9.22 -1.28 0.20 8.81 -1.70 0.21 9.08 -2.41 0.39 9.36 -3.12 0.85 9.64 -3.84 0.12 9.92 -4.55 0.07 10.20 -5.26 0.47 10.48 -5.98 0.69 10.76 -6.69 0.20 11.03 -7.40 0.17 10.55 -8.00 0.50 10.07 -8.59 0.40"};
    struct Case {
        const char* name;
        int between;  // the format the page goes through before the paste
        bool paint;
    } cases[] = {{"through PSD, painted", 1, true},
                 {"through PSD", 1, false},
                 {"through TIFF, painted", 2, true},
                 {"through the native file, painted", 0, true}};
    const char* const exts[] = {".ils", ".psd", ".tif"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written out and read back as a failure's log is: one step per
        // tool or command, the canvas checked after each.
        std::vector<std::string> lines = copied;
        lines.push_back(std::string("save and open ") + exts[c.between]);
        lines.insert(lines.end(), {"command select Base", "command paste"});
        if (c.paint)
            lines.insert(lines.end(), painted.begin(), painted.end());
        lines.push_back("save and open .ils");
        const std::string path = std::filesystem::temp_directory_path() / "pasted-layer-steps.txt";
        {
            std::ofstream out(path);
            for (const std::string& line : lines)
                out << line << "\n";
        }
        const std::vector<History::Step> steps = historyRead(path);
        std::remove(path.c_str());
        std::string failure, log;
        EXPECT_TRUE(historyReplays(steps, failure, log)) << failure << "\nsteps:\n" << log;
    }
}

// A log read back plays its steps as they were played: the lines between
// two of its step marks are one step, whatever words they start with (a
// cut and a paste played together are not split in two, which would let
// the canvas catch up between them); a log without marks is split by the
// words that start a person's actions.
TEST(EditingHistories, AReplayPlaysTheStepsAsTheyWerePlayed)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<size_t> steps;  // lines in each step; 0 for a file step
    } cases[] = {
        {"marked",
         {"# step", "command lasso 1 1 9 1 9 9 1 9", "command cut", "command paste", "# step", "view 2 0 0",
          "save and open .psd", "# step", "tool text", "mouse 5 5 5 5", "key Shift+H", "key Ctrl+Z", "finish",
          "# undid 3 steps"},
         {3, 1, 0, 5}},
        {"unmarked",
         {"command lasso 1 1 9 1 9 9 1 9", "command cut", "command paste", "tool text", "mouse 5 5 5 5",
          "key Shift+H", "save and open .ils", "key Ctrl+Z"},
         {1, 1, 1, 3, 0, 1}},
    };
    const std::string path = std::filesystem::temp_directory_path() / "history-steps-read.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream out(path);
            for (const std::string& line : c.lines)
                out << "  " << line << "   # refused: a note the reader drops\n";
        }
        const std::vector<History::Step> steps = historyRead(path);
        std::vector<size_t> got;
        for (const History::Step& s : steps)
            got.push_back(s.file >= 0 ? 0 : s.lines.size());
        EXPECT_EQ(got, c.steps);
        if (!steps.empty() && steps[0].file < 0) {
            EXPECT_EQ(steps[0].lines[0], "command lasso 1 1 9 1 9 9 1 9");
        }
    }
    std::remove(path.c_str());
}

// Histories whose drags held zoomed out showed a frame drawn small apart
// from the whole drawing of their state (HeldFrameSeeds.h says why),
// played again.
TEST(EditingHistories, TheHeldFramesOfTheKeptSeedsAreTheWholeDrawing)
{
    const HistoryPrivateTemp temp;
    historyPlays(History::Kind::work,
                 std::vector<uint32_t>(std::begin(krHostTest::kHeldWorkSeeds), std::end(krHostTest::kHeldWorkSeeds)),
                 0, 0);
    historyPlays(History::Kind::tools,
                 std::vector<uint32_t>(std::begin(krHostTest::kHeldToolSeeds), std::end(krHostTest::kHeldToolSeeds)),
                 0, 0);
}

// A drag over all of a page larger than the held budget, seen at 1:1 and
// at twice its size: the layer, wide strokes from corner to corner, moved
// by a page pixel a motion, is drawn at the page's own pixels as the
// canvas at rest draws it, never at a halving (a line would show as a
// band). Each motion's state is checked where the build affords it, and
// the page after the drag is the drag drawn whole.
TEST(EditingHistories, APageWideDragAtOneToOneAndCloserIsDrawnAtThePagesOwnPixels)
{
    const HistoryPrivateTemp temp;
    constexpr int kWidth = 1100, kHeight = 1000;
    static_assert(int64_t(kWidth) * kHeight > ReducedLevels::kHeldPixels, "a page over the budget");
    // At 1:1 alone under the sanitizers, where the page's checks take
    // seconds each.
    for (const double zoom : historyUnderSanitizers() ? std::vector<double>{1.0} : std::vector<double>{1.0, 2.0}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        epKernel::GroupCopiedData::clear();
        History h(0, kWidth, kHeight);
        std::string why, failure;
        ASSERT_TRUE(h.open(why)) << why;
        // Pane pixels of canvas points, the page's bottom left at the pane's.
        const auto mouse = [zoom](std::initializer_list<std::pair<double, double>> points) {
            std::string line = "mouse";
            for (const auto& [x, y] : points) {
                char at[64];
                std::snprintf(at, sizeof at, " %.2f %.2f", zoom * x, zoom * y);
                line += at;
            }
            return line;
        };
        char view[64];
        std::snprintf(view, sizeof view, "view %g 0 0", zoom);
        History::Step shown, painted, moved;
        shown.lines = {view};
        painted.lines = {"command select Ink", "colour 0.1 0.2 0.6", "tool pen", "brush Solidbrush 40",
                         mouse({{10, 10}, {400, 380}, {760, 640}, {1090, 990}}),
                         mouse({{1090, 10}, {700, 420}, {300, 700}, {10, 990}}), "finish"};
        moved.lines = {"command select Ink", "tool transform",
                       mouse({{250, 520}, {254, 518}, {258, 516}, {262, 514}}), "finish"};
        for (const History::Step* s : {&shown, &painted})
            ASSERT_TRUE(h.play(*s, failure)) << failure << "\nsteps:\n" << h.log();
        ASSERT_TRUE(h.takeHeldLevels().empty());
        // Then by a page pixel a motion.
        History::Step nudged;
        nudged.lines = {"command select Ink", "tool transform",
                        mouse({{250, 520}, {251, 520}, {252, 520}, {253, 520}, {254, 520}}), "finish"};
        for (const History::Step* s : {&moved, &nudged}) {
            ASSERT_TRUE(h.play(*s, failure)) << failure << "\nsteps:\n" << h.log();
            const std::vector<int> levels = h.takeHeldLevels();
            EXPECT_TRUE(levels.empty()) << levels.size() << " frames held at level " << levels.front()
                                        << "\nsteps:\n" << h.log();
        }
    }
}

// A setting of the environment for one test, put back after it.
class HistorySetting {
public:
    HistorySetting(const char* name, const char* value) : m_name(name)
    {
        if (const char* was = std::getenv(name)) {
            m_had = true;
            m_was = was;
        }
        setenv(name, value, 1);
    }
    ~HistorySetting()
    {
        if (m_had)
            setenv(m_name, m_was.c_str(), 1);
        else
            unsetenv(m_name);
    }
    HistorySetting(const HistorySetting&) = delete;
    HistorySetting& operator=(const HistorySetting&) = delete;

private:
    const char* m_name;
    std::string m_was;
    bool m_had = false;
};

// Each log written out as a failure's log and played again from it.
void historyReplaysEach(const std::vector<krHostTest::HeldFrameLog>& logs, const std::string& name,
                        History::Kind kind = History::Kind::work)
{
    const std::string path = std::filesystem::temp_directory_path() / name;
    for (const krHostTest::HeldFrameLog& c : logs) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream out(path);
            for (const std::string& line : c.lines)
                out << "  " << line << "\n";
        }
        std::string failure, log;
        EXPECT_TRUE(historyReplays(historyRead(path), failure, log, kind)) << failure << "\nsteps:\n" << log;
    }
    std::remove(path.c_str());
}

// Drags cut down from those histories, at zooms that draw them small at
// the first halving, played again from their logs.
TEST(EditingHistories, TheHeldFramesOfTheKeptLogsAreTheWholeDrawing)
{
    const HistoryPrivateTemp temp;
    historyReplaysEach(krHostTest::heldFrameLogs(), "held-frame-steps.txt");
}

// Drags whose held frames kept the per-pixel rule but lay nearer the state
// before them than their own, played again with each motion weighed
// against its neighbours. Of the tools' history 841: a layer moved by part
// of a level pixel held at the level through the nearest texel, so the
// rows of it the move shifted least showed the page before the drag. Of
// the drags' history 2: a layer pressed to a sliver drawn at full
// resolution for its level through another filter than the drag's own,
// so its level was not what the page shows once the drag is let go.
TEST(EditingHistories, TheHeldFramesOfTheKeptLogsLieNearerTheirOwnStateThanTheirNeighbours)
{
    const HistoryPrivateTemp temp;
    const HistorySetting weighed("KR_HISTORY_NEIGHBOURS", "1");
    ASSERT_TRUE(historyWeighsNeighbours());
    historyOpensPictures();
    const std::vector<krHostTest::HeldFrameLog> logs = {
        {"a warp of a text layer opened from PSD, a zoom of 0.26 (841)",
         {"# step", "command add-layer paint L1", "colour 0.13 0.43 0.39", "tool pen", "brush Pen 1",
          "interval 0.004",
          "mouse 53.84 61.46 56.84 61.46 59.84 61.46 62.84 61.46 65.84 61.46 68.84 61.46 71.84 61.46 74.84 61.46 "
          "77.84 61.46 80.84 61.46",
          "# step", "command add-layer vector V3", "colour 0.91 0.67 0.83", "tool curve",
          "mouse -2.40 57.19 -3.42 57.04 -1.65 57.04 0.13 57.05 1.91 57.05 3.69 57.06 5.46 57.07 7.24 57.07 9.02 "
          "57.08 10.79 57.09 12.57 57.09 14.35 57.10 16.13 57.10 17.90 57.11",
          "# step", "view 1.2 17.43 16.12", "# tool step", "command select V3", "tool text",
          "mouse -12.23 49.14 -12.23 49.14", "key Shift+A", "finish", "save and open .psd", "# step",
          "view 0.26 10.76 1.60", "# tool step", "command select V3", "tool transform", "set warp-mode 1",
          "mouse -0.92 14.42 -1.88 14.49 -2.85 14.56"}},
        {"a side of a line pressed to a sliver dragged, a zoom of 0.26 (drags 2)",
         {"# step", "command add-layer paint L1", "colour 0.95 0.93 0.19", "tool pen", "brush Pen 1",
          "interval 0.004",
          "mouse 41.63 18.57 41.63 20.57 41.63 22.57 41.63 24.57 41.63 26.57 41.63 28.57 41.63 30.57 41.63 32.57 "
          "41.63 34.57 41.63 36.57 41.63 38.57 41.63 40.57",
          "# tool step", "tool transform", "mouse 81.25 21.67 78.76 16.58 76.27 11.49 73.79 6.40 71.30 1.31",
          "mouse 71.77 1.30 72.53 0.73 73.28 0.16 74.04 -0.42 74.79 -0.99 75.55 -1.57", "finish",
          "save and open .tif", "save and open .ils", "# step", "view 0.26 -8.07 16.44", "# tool step",
          "command select L1", "tool transform", "set warp-mode 1",
          "mouse 13.02 -88.60 14.31 -88.93 15.60 -89.26 16.88 -89.59",
          "mouse 12.50 3.37 12.24 3.25 11.99 3.13 11.73 3.00 11.48 2.88 11.22 2.76"}},
    };
    historyReplaysEach(logs, "held-frame-neighbours.txt");
}

// A fresh pane of each held frame's state, asked at every motion, leaves
// the drag as it was: it shares the page's levels and evaluates nothing.
// Of the drags' history 4: a fresh pane that drew the page itself set the
// chains' output again and evaluated them under a gradient held small in
// a selection, and the gradient's catch-up never ended.
TEST(EditingHistories, AFreshPaneOfAHeldFrameLeavesTheDragAsItWas)
{
    const HistoryPrivateTemp temp;
    const HistorySetting afresh("KR_HISTORY_AFRESH", "1");
    ASSERT_TRUE(historyDrawsAfresh());
    historyOpensPictures();
    const std::vector<krHostTest::HeldFrameLog> logs = {
        {"a gradient's chip dragged over a fill in its selection, a zoom of 0.26 (drags 4)",
         {"# step", "command add-layer paint P4", "command lasso 6.5 4.8 23.6 4.8 23.6 24.2 6.5 24.2", "tool fill",
          "set fill-mode solid", "set colour 0 0.18 0.07 0.44 1", "mouse 15.04 14.51 15.04 14.51", "finish",
          "# tool step", "tool transform", "set warp-mode 2", "mouse 159.98 36.05 145.60 23.03 131.23 10.02",
          "finish", "# step", "view 0.26 22.72 17.32", "# tool step", "tool fill", "set fill-mode linear",
          "set colour 0 0.44 0.67 0.53 1", "set colour 1 0.73 0.95 0.27 1",
          "mouse 2.77 7.74 1.52 6.20 0.27 4.66 -0.98 3.11 -2.23 1.57 -3.48 0.03", "grab start -2.96 -6.78 4",
          "grab bar 13.63 -4.67 4", "grab bar -10.21 1.66 2", "cancel"}},
    };
    historyReplaysEach(logs, "held-frame-afresh.txt");
}

// A history plays alike after another and alone: what a history chose of
// the brushes does not reach the next one. (The tools' history 841 was cut
// down, after the whole history had left a wide brush chosen, to steps
// whose curve took it and failed, and that passed played in a process of
// their own.)
TEST(EditingHistories, AHistoryPlaysAlikeAfterAnother)
{
    const HistoryPrivateTemp temp;
    History::Step chose, curve;
    chose.lines = {"command select Ink", "tool pen", "brush Marker 30", "mouse 10 10 40 30 70 50", "finish"};
    curve.lines = {"command add-layer vector V3", "tool curve", "mouse 12 60 30 40 50 45 80 20", "finish"};
    const auto played = [](const std::vector<const History::Step*>& steps) {
        History h(0, 96, 72);
        std::string why, failure;
        EXPECT_TRUE(h.open(why)) << why;
        for (const History::Step* s : steps)
            EXPECT_TRUE(h.play(*s, failure)) << failure << "\nsteps:\n" << h.log();
        return h.page();
    };
    const auto alone = played({&curve});
    played({&chose});
    const auto after = played({&curve});
    EXPECT_EQ(after.first, alone.first);
    EXPECT_TRUE(after.second == alone.second) << "the curve drawn after another history is drawn otherwise";
}

// A radial gradient dragged held small on a layer whose fill in a
// selection was undone and redone, after a press the straighten tool
// refused: the driver stopped the refused line at its press and left the
// button down, so the gradient's press reached the window as a motion and
// each frame showed the motion before its own (the drags' history 102,
// cut down).
TEST(EditingHistories, AGradientHeldOverAFillUndoneAndRedoneIsThePageAtItsLevel)
{
    const HistoryPrivateTemp temp;
    historyOpensPictures();
    const std::vector<krHostTest::HeldFrameLog> logs = {
        {"a radial gradient over a fill undone and redone in its selection, a zoom of 0.26 (drags 102)",
         {"# step", "command add-layer paint P4", "command lasso 28.9 26.7 53.9 26.7 53.9 40.9 28.9 40.9", "tool fill",
          "set fill-mode solid", "set colour 0 0.52 0.18 0.85 1", "mouse 41.37 33.82 41.37 33.82", "finish",
          "command select-none", "# step", "command add-folder F5", "command add-layer paint P6", "command into P6 F5",
          "colour 0.91 0.40 0.58", "tool pen", "brush Marker 5",
          "mouse 24.73 36.32 27.73 35.46 30.73 34.61 33.73 33.75 36.73 32.89 39.73 32.03 42.73 31.17 45.73 30.31 "
          "48.73 29.46 51.73 28.60",
          "# step", "key Ctrl+Z", "key Ctrl+Z", "key Ctrl+Z", "key Ctrl+Z", "key Ctrl+Z", "key Ctrl+Z", "key Ctrl+Z",
          "key Ctrl+Z", "key Ctrl+Z", "key Ctrl+Z", "key Ctrl+Y", "key Ctrl+Shift+Z", "key Ctrl+Y",
          "key Ctrl+Shift+Z", "key Ctrl+Y", "# step", "view 0.26 -20.60 12.78", "# tool step", "command select F9", "tool straighten",
          "mouse 23.55 1.70 23.93 1.65 24.32 1.60 24.70 1.55 25.08 1.50", "finish", "# tool step",
          "command select P4",
          "tool fill", "set fill-mode radial", "set colour 0 0.04 0.05 0.68 1", "set colour 1 0.28 0.73 0.77 1",
          "mouse 16.11 5.47 18.13 6.61 20.15 7.75 22.16 8.89"}},
    };
    historyReplaysEach(logs, "held-frame-gradient.txt");
}

// A fresh pane of a transform's held frame, on either road: the tool lets
// its output go once the pane shows it, and the pane keeps what it was
// given (the sanitizers tell a freed output read).
TEST(EditingHistories, AFreshPaneOfAHeldTransformDrawsFromTheOutputItWasGiven)
{
    const HistoryPrivateTemp temp;
    const bool road = epIllustration::PageView::levelRoad();
    for (const bool level : {false, true}) {
        SCOPED_TRACE(level ? "the level road" : "the reduced picture patched");
        epIllustration::PageView::setLevelRoad(level);
        ToolDriver d;
        DriverPage page;
        page.width = 96;
        page.height = 72;
        std::string why;
        ASSERT_TRUE(ToolDriver::parseLayers("Base,Ink", page.layers, why)) << why;
        page.active = "Ink";
        ASSERT_TRUE(d.open(page, why)) << why;
        d.setLive(true);
        d.setPaneDrawn(true);
        for (const char* line : {"tool pen", "brush Marker 20", "mouse 20 20 50 40 80 50", "view 0.26 0 0",
                                 "tool transform"})
            ASSERT_TRUE(d.playLine(line, why)) << line << ": " << why;
        int fresh = 0;
        d.setPointerSeen([&](bool, const std::string&, bool) {
            const krHost::PanePicture* pane = d.panePicture();
            if (!pane || !pane->showsReduced())
                return;
            d.redrawPane();
            const QImage again = pane->drawnAfresh();
            fresh += again.isNull() ? 0 : 1;
            if (level) {
                EXPECT_TRUE(again == pane->image()) << "the fresh pane draws another frame";
            }
        });
        EXPECT_TRUE(d.playLine("mouse 10 10 11 11 12 12 13 13 14 14", why)) << why;
        d.setPointerSeen(nullptr);
        EXPECT_GT(fresh, 0) << "no frame held small";
        EXPECT_TRUE(d.playLine("cancel", why)) << why;
    }
    epIllustration::PageView::setLevelRoad(road);
}

// A layer's side dragged held small while a selection made for a fill
// on another layer stays, after a pen's press on a folder was refused:
// the second motion's frame was the first's, pixel for pixel, the refused
// line having left the button down (the drags' history 295, cut down).
// Cut down further, a reshape's press refused before a transform's and a
// gradient's drag (the drags' histories 94 and 13).
TEST(EditingHistories, ADragAfterARefusedPressShowsEachMotion)
{
    const HistoryPrivateTemp temp;
    historyOpensPictures();
    const std::vector<krHostTest::HeldFrameLog> logs = {
        {"a side of a layer dragged under a selection left standing, a zoom of 0.26 (drags 295)",
         {"# step", "command add-layer paint P4", "command lasso 43.7 19.5 67.4 19.5 67.4 31.0 43.7 31.0",
          "tool fill", "set fill-mode solid", "set colour 0 0.14 0.65 0.21 1", "mouse 55.57 25.27 55.57 25.27",
          "finish", "command select-none", "# step", "command add-folder F5", "command add-layer paint P6",
          "command into P6 F5", "colour 0.30 0.27 0.30", "tool pen", "brush Marker 5",
          "mouse 53.32 14.12 56.32 14.81 59.32 15.49 62.32 16.18 65.32 16.87 68.32 17.56 71.32 18.25 74.32 18.93 "
          "77.32 19.62 80.32 20.31",
          "# tool step", "command select L1", "tool fill", "set fill-mode radial", "set colour 0 0.42 0.70 0.88 1",
          "set colour 1 0.62 0.07 0.65 1", "mouse 68.50 31.69 62.04 29.85 55.58 28.02 49.13 26.19 42.67 24.35",
          "mouse 42.68 24.35 45.64 22.75 48.60 21.16 51.56 19.56 54.52 17.96 57.48 16.36",
          "mouse 68.50 31.69 66.52 30.05 64.55 28.41 62.57 26.77 60.60 25.13 58.62 23.49 56.65 21.85", "finish",
          "# tool step", "command select V8", "tool transform",
          "mouse 54.94 19.94 55.16 18.99 55.38 18.04 55.60 17.09 55.82 16.14 56.04 15.19 56.26 14.24 56.48 13.29",
          "finish", "save and open .psd", "# tool step", "command select F5", "tool fill",
          "set fill-mode radial", "set colour 0 0.68 0.18 0.55 1", "set colour 1 0.20 0.86 0.01 1",
          "mouse 38.85 7.07 39.57 5.17 40.28 3.28 41.00 1.38 41.72 -0.51 42.43 -2.41 43.15 -4.30 43.87 -6.20",
          "finish", "# step", "view 0.26 14.97 -4.12", "# tool step", "command select L1", "tool transform",
          "mouse 10.67 14.59 10.86 14.00 11.05 13.42 11.24 12.83 11.43 12.24 11.62 11.65 11.81 11.06"}},
        {"a side of a curve opened from PSD dragged after a refused press, a zoom of 0.26 (drags 94)",
         {"command add-layer vector V3", "tool curve",
          "mouse 75.84 27.81 75.26 26.28 74.76 23.59 74.90 24.79 75.05 25.99 75.20 27.19 75.35 28.39 76.12 28.49 "
          "76.88 28.59 74.75 29.41 72.61 30.24 70.47 31.06 68.33 31.88 66.19 32.71 64.05 33.53 61.92 34.35",
          "save and open .psd", "view 0.26 14.81 8.53", "tool reshape", "mouse 10.33 3.71 9.85 3.40 9.38 3.09 8.90 2.78",
          "command select V3", "tool transform", "mouse 8.63 16.76 8.29 17.99 7.94 19.22 7.60 20.45"}},
        {"a linear gradient laid after a refused press, a zoom of 0.26 (drags 13)",
         {"view 0.26 -11.86 -1.51", "tool reshape",
          "mouse 17.20 11.43 17.42 12.07 17.64 12.71 17.86 13.36 18.08 14.00 18.30 14.64", "finish", "tool fill",
          "set fill-mode linear", "set colour 0 0.27 0.08 0.19 1", "set colour 1 0.70 0.55 0.65 1",
          "mouse 20.42 5.54 19.26 7.95 18.11 10.36 16.95 12.77"}},
        // A pressure out of range part way: refused before its press, not
        // with a stroke left running under the gradient's drag.
        {"a linear gradient laid after a pen line of a pressure out of range",
         {"view 0.26 -11.86 -1.51", "pen 17.20 11.43 0.5 17.42 12.07 0.5 17.64 12.71 1.5 17.86 13.36 0.5",
          "tool fill", "set fill-mode linear", "set colour 0 0.27 0.08 0.19 1", "set colour 1 0.70 0.55 0.65 1",
          "mouse 20.42 5.54 19.26 7.95 18.11 10.36 16.95 12.77"}},
    };
    historyReplaysEach(logs, "held-frame-side.txt", History::Kind::drags);
}

// A radial gradient's chip or bar dragged held small: its frame was off
// its state at its level one way over the gradient, 0.4 to 0.8 of a level
// on average, and at the release a pixel by 3 (the drags' histories 310
// and 348, cut down; 57 and 244 alike), on either road to the frame: the
// gradient's level was shaded at each level pixel's centre, where the
// page at rest takes the mean of the pixels it covers, which for a
// distance from a centre lies one way.
TEST(EditingHistories, ARadialGradientHeldSmallIsItsStateAtItsLevel)
{
    const HistoryPrivateTemp temp;
    historyOpensPictures();
    const std::vector<krHostTest::HeldFrameLog> logs = {
        {"a radial gradient's end and bar dragged, a zoom of 0.26 (drags 348)",
         {"# step", "view 0.26 4.45 1.74", "# tool step", "command select P4", "tool fill", "set fill-mode radial",
          "set colour 0 0.20 0.74 0.96 1", "set colour 1 0.96 0.41 0.66 1",
          "mouse 17.84 12.14 18.70 11.43 19.57 10.72 20.43 10.01 21.29 9.30 22.15 8.59 23.02 7.88",
          "mouse 23.02 7.88 23.54 7.27 24.06 6.67 24.58 6.06 25.10 5.45", "mouse 21.47 8.80 19.73 10.61 18.00 12.42"}},
    };
    historyReplaysEach(logs, "held-frame-radial.txt", History::Kind::drags);
}

// The same over a second radial gradient laid on the first, flooded
// where the first's colours stay within the tolerance, so the region's
// mask is partial over a wide band: the first motion of its bar's drag
// was 0.67 of a level off its state one way in red over 39 pane pixels,
// the gradient cut by the mask and the layer kept each rounded on its
// own before they were summed. The motions are checked in every build.
TEST(EditingHistories, ASecondRadialGradientHeldSmallIsItsStateAtItsLevel)
{
    const HistoryPrivateTemp temp;
    const HistorySetting motions("KR_HISTORY_MOTIONS", "1");
    historyOpensPictures();
    const std::vector<krHostTest::HeldFrameLog> logs = {
        {"a radial gradient's bar dragged after another laid at a half, a zoom of 0.26 (drags 310)",
         {"# step", "view 0.5 -16.02 9.94", "# tool step", "command select P6", "tool fill", "set fill-mode radial",
          "set colour 0 0.30 0.74 0.79 1", "set colour 1 0.85 0.76 0.32 1",
          "mouse 29.83 27.16 29.57 29.48 29.31 31.80 29.05 34.12 28.80 36.43 28.54 38.75 28.28 41.07",
          "mouse 28.28 41.07 27.22 40.27 26.16 39.47 25.09 38.67 24.03 37.87 22.97 37.07",
          "mouse 29.83 27.16 30.76 26.70 31.70 26.25 32.63 25.79 33.57 25.34 34.50 24.88 35.44 24.43",
          "mouse 26.40 32.11 27.15 30.99 27.90 29.87 28.65 28.75 29.40 27.63 30.15 26.51 30.90 25.39 31.66 24.27",
          "finish", "# step", "view 0.26 10.97 -2.64", "# tool step", "command select P6", "tool fill",
          "set fill-mode radial", "set colour 0 0.66 0.76 0.92 1", "set colour 1 0.52 0.64 0.01 1",
          "mouse 8.49 17.39 7.66 16.31 6.83 15.23 6.00 14.15",
          "mouse 7.25 15.77 7.65 16.20 8.05 16.64 8.45 17.07 8.85 17.50 9.25 17.94"}},
    };
    historyReplaysEach(logs, "held-frame-radial.txt", History::Kind::drags);
}

// A fill in a selection, saved and opened from PSD, its layer then
// scaled by the transform held small until the release's point presses
// the box below the warp's smallest size: every evaluation after drew
// nothing, and the end kept the layer as it was at the press where the
// frames had shown it scaled, up to 125 levels apart (the drags' history
// 297, cut down). The box is drawn as it lies, however thin.
TEST(EditingHistories, ALayerOpenedFromPsdMovedHeldSmallLeavesNothingBehind)
{
    const HistoryPrivateTemp temp;
    historyOpensPictures();
    const std::vector<krHostTest::HeldFrameLog> logs = {
        {"a fill in a selection opened from PSD and moved, a zoom of 0.26 (drags 297)",
         {"# step", "command add-layer paint P4", "command lasso 37.9 16.5 51.8 16.5 51.8 31.5 37.9 31.5", "tool fill",
          "set fill-mode solid", "set colour 0 0.51 0.68 0.51 1", "mouse 44.89 24.00 44.89 24.00", "finish",
          "command select-none", "save and open .psd", "# step", "view 0.26 -13.41 2.00", "# tool step",
          "command select P4", "tool transform",
          "mouse 15.16 5.72 15.98 6.30 16.81 6.88 17.64 7.45 18.46 8.03 19.29 8.61"}},
    };
    historyReplaysEach(logs, "held-frame-opened.txt", History::Kind::drags);
}

} // namespace
