/*
 * Swaps the argument a pane holds, taking a second reference first because the assignment may drop
 * the last one, and only then fires the signal.
 */
#include "UICommands/ArgumentPane.h"

#include "UICommands/Arguments.h"

namespace krUI {

ArgumentPane::ArgumentPane() = default;

ArgumentPane::ArgumentPane(Argument* argument) : m_argument(argument) {}

ArgumentPane::~ArgumentPane() = default;

void ArgumentPane::setArgument(Argument* argument)
{
    if (argument == m_argument.get())
        return;
    kr::Reference<Argument> previous(m_argument);
    m_argument = argument;
    argumentChangedSignal.emit(previous.get(), argument);
}

}  // namespace krUI
