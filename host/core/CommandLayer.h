// What the host's tools are made of: the pen samples of a stroke, the
// pen tools and one-shot commands, the log of the steps they take, and the
// table of them by name. It knows no add-in: tools and commands come from
// factories the program registers.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/Linear/Point.h"
#include "inputkinds/InputEvents.h"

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
    // The samples of a stroke that makes its result only at the release,
    // for the canvas to draw as they come; null for a tool that paints the
    // page as it goes.
    virtual const std::vector<PenSample>* ink() const { return nullptr; }
};

// A command that runs at once with its arguments: created, started, set,
// applied and ended.
class OneShotCommand {
public:
    virtual ~OneShotCommand();
    virtual bool run(const std::vector<std::string>& args, StepLog& log, std::string& why) = 0;
};

// The tool layer's tools and commands by name and its key table. The
// window's command controller is the one dispatcher: the tool driver makes
// a command of each entry, and the controller routes the pane's events to
// the one selected.
class CommandLayer {
public:
    using PenToolFactory = std::function<std::unique_ptr<PenTool>()>;
    using CommandFactory = std::function<std::unique_ptr<OneShotCommand>()>;
    // Returns whether it handled the key; false with why for a key it refuses.
    using KeyHandler = std::function<bool(const krUI::KeyEvent&, StepLog&, std::string&)>;

    void addPenTool(const std::string& name, PenToolFactory factory)
    {
        m_penTools[name] = std::move(factory);
    }
    void addCommand(const std::string& name, CommandFactory factory)
    {
        m_commands[name] = std::move(factory);
    }
    void setKeyHandler(KeyHandler handler) { m_keys = std::move(handler); }
    // Null for a name no entry has.
    const PenToolFactory* penTool(const std::string& name) const;
    const CommandFactory* command(const std::string& name) const;
    const KeyHandler& keys() const { return m_keys; }

private:
    std::map<std::string, PenToolFactory> m_penTools;
    std::map<std::string, CommandFactory> m_commands;
    KeyHandler m_keys;
};

} // namespace krHost
