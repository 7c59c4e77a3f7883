#pragma once

namespace vexilor {

// Paces passes that are offered, rather than waited for: a browser calls the page once for each
// frame of its screen, whatever the screen's rate, and each call asks how many passes are due.
//
// Passes fall due at a fixed rate (60 a second) on a schedule of their own: pass n at n/rate
// seconds after the schedule began, so the mean rate is exact on a screen of any rate. A faster
// screen (75, 120, 144 Hz) gets no pass at some calls; a slower one (30, 50 Hz), or a call that
// comes late, gets every pass the schedule owes by then, up to most_passes_a_call. A call that
// comes a little early (the jitter of a screen's timestamps, up to a quarter of a pass) still
// takes the pass it is nearest to, so a 60 Hz screen gets one pass at every call; and the
// schedule moves slowly (by at most 0.2 %) to keep the calls in the middle of their passes, so a
// screen only a little off 60 Hz (59.94 Hz) gets one pass at every call too. A call that
// would owe more than most_passes_a_call (the page was hidden, or the browser stalled) runs one
// pass and starts a new schedule from it, instead of catching up in a burst.
class FrameSchedule {
  public:
    static constexpr int most_passes_a_call = 4;

    explicit FrameSchedule(int rate = 60);

    // How many passes run at this call (0 to most_passes_a_call), made at timestamp
    // milliseconds (any steady origin).
    int due(double timestamp);

  private:
    double period_;
    double epoch_ = 0.0;
    long long passes_ = 0;
    bool started_ = false;
};

}  // namespace vexilor
