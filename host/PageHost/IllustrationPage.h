// Illustration pages in the desktop program: a page of layers drawn on a
// canvas widget, painted through the illustration tools of the tool
// driver, with a layers panel and a brush panel beside it; its history and
// its files through the file filters the add-ins register.
#pragma once

#include "HostPage.h"

namespace krHost {

// The kind the program registers: a new page of one paint layer, or any
// document a filter read that holds a page.
HostPageKind illustrationPageKind();

} // namespace krHost
