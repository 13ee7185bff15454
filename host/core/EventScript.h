// Drives the running program from a script file, one command a line, as a
// user would: mouse and keys through the window system's input path, pen
// and wheel events to the canvas widget, and waits after each line until
// events, view motion and the redraw queue are drained; input waits until
// its window is on screen and drawn. It also answers
// the program's dialogs, takes screenshots and writes what the drawing
// holds as JSON.
//
//   mouse x y x y ...        a left-button stroke through the points
//   pen x y p x y p ...      a pen stroke (position, pressure)
//   penhold x y p ...        the same left down after its last point
//   penmove x y p ...        the held pen moved through the points
//   penlift x y p            the held pen lifted there
//   pan x0 y0 x1 y1          a middle-button drag
//   wheel x y degrees        the wheel turned over a point
//   key <keys>               e.g. Ctrl+Z, Home
//   answer save|discard|yes|no|ok|cancel|<path>|<text>|<#colour>   for the next dialog
//                            (keys:<text> for a file dialog: a click in its
//                            name field, Ctrl+A, the text typed key by key,
//                            each | a Return, and Return, again while it
//                            stays up, as a person types a path there)
//                            (a dialog with no answer left is refused and
//                            fails the script, as does an answer no dialog
//                            took by the end of the next key line)
//   click <widget> [row]     a click on the window's widget of that object
//                            name (on a list, on the row of that text)
//   choose <widget> <text>   the choice of that text in a combo box
//   set <widget> <value>     a value typed into a spin box, then Return
//   window <n>               the n-th window (from 1) takes the input
//   resize w h               the current window made w by h pixels inside
//                            its frame, as a window manager may do; waits
//                            until it has that size
//   shot <png>               the canvas of the current window
//   screen <png>             the same as the screen shows it, not drawn anew
//   desktop <png>            the whole screen the current window is on
//   dump <json>              strokes, history and view of the current window
//                            (of a page: its layers, brush and panels)
//   view <n>                 the current window looks as window n does
//   redraw                   a page's canvas drawn again from the whole page
//   animations               waits until the canvas runs no animation
// Pixel positions are the canvas widget's, y down. A script ends the
// program: its last line quits or closes the last window, else it fails.
#pragma once

#include <deque>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QFileDialog;
class QTimer;

namespace krHost {

class HostApp;
class HostWindow;

class EventScript {
public:
    EventScript(HostApp& app, std::vector<std::string> lines);
    ~EventScript();
    static bool load(const std::string& path, std::vector<std::string>& lines, std::string& why);

    // Runs every line; false with why at the first that fails.
    bool run(std::string& why);
    // Events and redraws handled, the view at rest.
    void waitIdle();

private:
    bool runLines(std::string& why);
    bool runLine(const std::string& line, std::string& why);
    // Whether every dialog the line brought had its answer and every
    // answer given before a key found its dialog.
    bool answered(const std::string& line, std::string& why);
    HostWindow* current(std::string& why);
    // Waits until the window is on screen and its canvas drawn once: the
    // canvas takes no input before that, as a user cannot reach it.
    bool shown(HostWindow* w, std::string& why);
    void pollDialogs();
    void answerModal(QWidget* modal);
    // Puts the pending path into the file dialog and accepts it once the
    // dialog holds that path; fails the line after a bounded number of
    // offers.
    void offerFile(QFileDialog* files);
    // Types the pending text into the file dialog's name field from its
    // step on (0: a click there and Ctrl+A once the dialog lists its
    // folder, then a key a step), and Return, from a timer of its own: a
    // question the dialog asks then is answered by the poll.
    void typeIntoFileDialog(QFileDialog* files, int step);

    HostApp& m_app;
    std::vector<std::string> m_lines;
    std::deque<std::string> m_answers;
    std::unique_ptr<QTimer> m_poll;
    QPointer<QWidget> m_answered;
    std::string m_unasked;
    QString m_fileAnswer;  // the absolute path a file dialog was given
    int m_fileOffers = 0;
    QString m_typedAnswer;  // the text typed into a file dialog
    int m_typedReturns = 0;
    int m_typedWaits = 0;
    bool m_typing = false;
    int m_window = 0;
};

} // namespace krHost
