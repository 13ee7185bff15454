/*
 * Keeps a linear undo history in one deque, with a position that splits done commands from undone
 * ones. Undo and Redo run one command and move the position by one, while Add first cuts off the
 * tail beyond it.
 */
#include "ViewNavigation/UndoQueue.h"

namespace Orbwell {

UndoCommand::~UndoCommand() = default;

void UndoCommand::Redo()
{
    Do();
}

UndoQueue::~UndoQueue()
{
    // Inside a destructor this reaches this class's Clear, not an override in a derived class.
    Clear();
}

bool UndoQueue::Undo()
{
    if (position == 0)
        return false;
    --position;
    UndoCommand* command = commands[position];
    command->Undo();
    command->SetUndone(true);
    return true;
}

bool UndoQueue::Redo()
{
    if (position == commands.size())
        return false;
    UndoCommand* command = commands[position];
    ++position;
    command->Redo();
    command->SetUndone(false);
    return true;
}

bool UndoQueue::CanUndo()
{
    return position > 0;
}

bool UndoQueue::CanRedo()
{
    return position < commands.size();
}

void UndoQueue::Add(UndoCommand* command, bool execute)
{
    if (!command)
        return;
    while (commands.size() > position) {
        // Oldest of the redo tail first.
        UndoCommand* dropped = commands[position];
        commands.erase(commands.begin() + std::ptrdiff_t(position));
        delete dropped;
    }
    commands.push_back(command);
    // The command counts as done even when execute is false.
    position = commands.size();
    if (execute)
        command->Do();
}

void UndoQueue::Clear()
{
    if (commands.empty())
        return;
    for (UndoCommand* command : commands)
        delete command;
    commands.clear();
    position = 0;
}

} // namespace Orbwell
