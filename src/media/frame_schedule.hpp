#pragma once

namespace vexilor {

// Paces passes that are offered, rather than waited for: a browser calls the page once for each
// frame of its screen, whatever the screen's rate, and each call asks whether a pass is due.
//
// Passes fall due at a fixed rate (60 a second) on a schedule of their own: pass n at n/rate
// seconds after the schedule began, so the mean rate is exact on a screen of any faster rate
// (75, 120, 144 Hz) and at most one pass runs per call. A call that comes a little early (the
// jitter of a screen's timestamps, up to a quarter of a pass) still takes its pass, so a screen
// of the same rate gets one pass at every call. A call more than a whole pass late (the page was
// hidden, or the browser stalled) runs its pass and starts a new schedule from it, instead of
// catching up in a burst, as FrameClock does.
class FrameSchedule {
  public:
    explicit FrameSchedule(int rate = 60);

    // Whether a pass runs at this call, made at timestamp milliseconds (any steady origin).
    bool due(double timestamp);

  private:
    double period_;
    double epoch_ = 0.0;
    long long passes_ = 0;
    bool started_ = false;
};

}  // namespace vexilor
