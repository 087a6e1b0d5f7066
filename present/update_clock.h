// The scene's pace: 60 updates a second of wall time, whatever the display's
// refresh and whether a frame is presented.  The pause of a finished picture is
// Duration x 60 updates, so it lasts Duration seconds; a 144 Hz display paints at
// the pace of a 60 Hz one, its frames between two updates showing nothing new.
//
// Update k is due at start + k / 60 s.  A frame runs every update that has come due
// since the last one, up to kMaxUpdatesPerFrame; when the loop falls further behind
// (a slow machine, a long wait for the workers), the debt is dropped and the
// schedule starts again from that frame: the scene then runs slower, never faster.
#pragma once

namespace kanvo {

class UpdateClock {
public:
    static constexpr double kUpdatesPerSecond = 60.0;
    static constexpr int kMaxUpdatesPerFrame = 3;
    // An update may run this much before its moment: a wake-up a fraction of a
    // millisecond early does it now rather than waiting another wake-up for it.
    static constexpr double kEarlySeconds = 0.001;

    // The updates to run at `now` (seconds of a steady clock), and counts them as
    // run.  The first call starts the schedule and returns 1.
    int Due(double now) noexcept;
    // Seconds from `now` until the next update is due (0 when one is due already).
    double SecondsUntilNext(double now) const noexcept;
    // Updates counted since the schedule started.
    long long UpdatesRun() const noexcept { return total; }

private:
    bool started = false;
    double start = 0.0;
    long long done = 0;  // updates of the current schedule
    long long total = 0;
};

}  // namespace kanvo
