// A linear undo history of commands the library's editors hand to it.
#pragma once

#include "orbwellnav_export.h"

#include <cstddef>
#include <deque>

namespace Orbwell {

class ORBWELLNAV_API UndoCommand {
public:
    virtual ~UndoCommand();
    virtual void Do() = 0;
    virtual void Redo();
    virtual void Undo() = 0;

    bool IsUndone() const { return undone; }
    void SetUndone(bool u) { undone = u; }

protected:
    UndoCommand() = default;
    UndoCommand(const UndoCommand&) = default;
    UndoCommand& operator=(const UndoCommand&) = default;

private:
    bool undone = false;
};

// Owns its commands: those before the position are done, the rest form the
// redo tail that the next addition drops.
class ORBWELLNAV_API UndoQueue {
public:
    UndoQueue() = default;
    virtual ~UndoQueue();
    UndoQueue(const UndoQueue&) = delete;
    UndoQueue& operator=(const UndoQueue&) = delete;

    virtual bool Undo();
    virtual bool Redo();
    virtual bool CanUndo();
    virtual bool CanRedo();
    // Takes the command; `execute` runs it, for an action not yet performed.
    // A null command is refused and changes nothing.
    virtual void Add(UndoCommand* command, bool execute);
    virtual void Clear();

    size_t GetCount() const { return commands.size(); }
    size_t GetPosition() const { return position; }

private:
    std::deque<UndoCommand*> commands;
    size_t position = 0;
};

} // namespace Orbwell
