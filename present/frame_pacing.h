// The message waits of a frame when presentation is synchronised to the display's
// refresh.  A presentation waits for the next refresh; a message wait that runs
// past the moment the frame must be ready pushes the presentation to the refresh
// after, and a loop that does so every frame runs at half the display's rate.  So
// a wait ends in time for the drawing still to come, or is skipped when the frame
// is late already.
#pragma once

namespace kanvo {

// The seconds a wait asked for `requested` seconds may last, `sinceLastPresent`
// seconds after the last presentation returned (at a refresh), leaving `reserve`
// seconds of work before the next refresh `refreshSeconds` after it.  Not limited
// when the presentation is not synchronised (`refreshSeconds` 0) or the last frame
// presented nothing (no refresh to count from).  Never negative.
double PacedWaitSeconds(double requested, double refreshSeconds, bool presentedLastFrame, double sinceLastPresent,
                        double reserve) noexcept;

}  // namespace kanvo
