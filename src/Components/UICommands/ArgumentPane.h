// The model side of a pane that shows one argument; the toolkit's widget
// builds its controls and rebuilds them when the argument is replaced.
#pragma once

#include "UICommands/Window.h"

namespace krUI {

class Argument;

class CMDSTAGE_API ArgumentPane : public WindowPane {
public:
    ArgumentPane();
    // Held without firing anything.
    explicit ArgumentPane(Argument* argument);
    ~ArgumentPane() override;

    // (previous, new); the previous argument lives until the handlers return.
    Signal2<Argument*, Argument*> argumentChangedSignal;

    Argument* getArgument() const { return m_argument.get(); }
    // Null allowed; the same argument again fires nothing.
    void setArgument(Argument* argument);

private:
    kr::Reference<Argument> m_argument;
};

}  // namespace krUI
