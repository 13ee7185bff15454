// The levels a frame held at the canvas's own level reads first, made
// before a tool asks for them: the active layer's pixels (what the effect
// preview hands the page) and, where the page is composed at the level,
// every other layer's output there, or its chain's input for a layer whose
// chain the page runs at the level. The window makes them a few rows of
// level pages at a time between events, once the hand rests and the page's
// refinement owes nothing, so that the first choice of an effect waits for
// none of them; the page's owner keeps them up from then on.
#pragma once

namespace epIllustration {
class Illustration;
}

namespace krHost {

class SessionHost;

// Whether some are still to be made for the page as the host shows it;
// false while the refinement owes, the button is down, or the host draws
// nothing small.
bool levelsAheadBehind(epIllustration::Illustration* page, const SessionHost& host);
// One piece of them made; true while some remain.
bool levelsAheadCatchUp(epIllustration::Illustration* page, const SessionHost& host);

} // namespace krHost
