// The host's command layer between canvas input and the add-ins' tools: it
// turns pane positions into canvas positions, hands the pen samples of a
// press, its motions and its release to the current pen tool, runs one-shot
// commands by name, passes keys to the host's key handler, asks the pane
// for a redraw when something changed, and logs each tool step by name.
// It knows no add-in: tools and commands come from factories the program
// registers.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/Linear/Matrix2.h"
#include "Base/Linear/Point.h"
#include "inputkinds/InputEvents.h"

namespace krUI {
class InteractivePane;
}

namespace krHost {

// One sample of a pen or a held mouse button, on the canvas.
struct PenSample {
    krLinear::Point2 canvas{0.0, 0.0};
    double pressure = 1.0;
    double tilt = 0.0;     // the tilt vector's length
    double seconds = 0.0;  // the event's time stamp
};

// Where a tool or command writes the names of the steps it takes.
class StepLog {
public:
    // A step repeated at once is kept as one line with its count ("name x3").
    void step(const std::string& name);
    const std::vector<std::string>& lines() const { return m_lines; }
    void clear();

private:
    std::vector<std::string> m_lines;
    std::string m_last;
    int m_repeat = 0;
};

// A tool that paints or draws with the pen: one stroke from press to release.
class PenTool {
public:
    virtual ~PenTool();
    // False, with why, when the tool refuses to begin a stroke here.
    virtual bool press(const PenSample& sample, StepLog& log, std::string& why) = 0;
    // Whether the sample changed what the canvas shows.
    virtual bool move(const PenSample& sample, StepLog& log) = 0;
    // Brings the document up to the samples so far (the redraw asks).
    virtual void render(StepLog& log) = 0;
    // The pen rests: everything sampled so far is drawn, however soon
    // after the last drawing.
    virtual void settle(StepLog& log) { render(log); }
    // Ends and commits the stroke; false, with why, when nothing was committed.
    virtual bool release(const PenSample& sample, StepLog& log, std::string& why) = 0;
};

// A command that runs at once with its arguments: created, started, set,
// applied and ended.
class OneShotCommand {
public:
    virtual ~OneShotCommand();
    virtual bool run(const std::vector<std::string>& args, StepLog& log, std::string& why) = 0;
};

class CommandLayer {
public:
    using PenToolFactory = std::function<std::unique_ptr<PenTool>()>;
    using CommandFactory = std::function<std::unique_ptr<OneShotCommand>()>;
    // Returns whether it handled the key; false with why for a key it refuses.
    using KeyHandler = std::function<bool(const krUI::KeyEvent&, StepLog&, std::string&)>;

    CommandLayer();
    ~CommandLayer();
    CommandLayer(const CommandLayer&) = delete;
    CommandLayer& operator=(const CommandLayer&) = delete;

    void addPenTool(const std::string& name, PenToolFactory factory);
    void addCommand(const std::string& name, CommandFactory factory);
    void setKeyHandler(KeyHandler handler) { m_keys = std::move(handler); }
    // False with why for a name no factory has, or while a stroke runs.
    bool selectTool(const std::string& name, std::string& why);
    const std::string& currentTool() const { return m_toolName; }

    // Pane pixels (origin top left, y down) to canvas positions.
    void setPaneToCanvas(const krLinear::AffineMatrix2& m) { m_paneToCanvas = m; }
    krLinear::Point2 toCanvas(const krLinear::Point2& pane) const;
    // The pane asked to redraw when the document changes; may be null.
    void setPane(krUI::InteractivePane* pane) { m_pane = pane; }

    // False with why when the event was refused or failed.
    bool handle(const krUI::TabletEvent& event, std::string& why);
    bool handle(const krUI::MouseEvent& event, std::string& why);
    bool handle(const krUI::KeyEvent& event, std::string& why);
    bool runCommand(const std::string& name, const std::vector<std::string>& args, std::string& why);
    // The redraw's request to bring the running stroke up to date.
    void render();
    // The pen rests on the canvas: the running stroke is drawn up to it.
    void settle();
    bool strokeRunning() const { return m_stroke != nullptr; }
    // Something changed what the canvas shows: the pane is asked to redraw.
    void changed();

    StepLog& log() { return m_log; }
    const StepLog& log() const { return m_log; }

private:
    bool sample(const PenSample& s, int phase, std::string& why);

    std::map<std::string, PenToolFactory> m_penTools;
    std::map<std::string, CommandFactory> m_commands;
    KeyHandler m_keys;
    std::string m_toolName;
    std::unique_ptr<PenTool> m_stroke;
    krLinear::AffineMatrix2 m_paneToCanvas{1.0};
    krUI::InteractivePane* m_pane = nullptr;
    StepLog m_log;
};

} // namespace krHost
