// Holding back the signals that end a program from the terminal, a service manager or a closed
// session while the ROM (or a file beside it) is being changed, so that a change of several runs
// is never cut in half by them.
#pragma once

#include <csignal>
#include <vector>

namespace orvandel {

// SIGINT, SIGTERM and SIGHUP, in the order they are reported.
[[nodiscard]] const std::vector<int>& HeldSignals() noexcept;

// "SIGINT", "SIGTERM", "SIGHUP"; "a signal" for another.
[[nodiscard]] const char* SignalName(int signal) noexcept;

// While it lives, SIGINT, SIGTERM and SIGHUP that come to the process (to any of its threads)
// are only noted. Signals the process ignores (under nohup, say) or that the calling thread
// already blocks are left to their old handling: they could not have stopped the change. A hold
// made while another is open (the core keeping one open across a write and what follows it)
// leaves everything to that outer one.
//
// Release() gives the signals that came and puts the old handling back: the caller acts on them
// (the command line tool ends with 128 plus the first one's number once its report is out). A
// hold that ends without Release() puts the old handling back and delivers the signals that came
// then, so a program that never asked still stops as it would have, only after the change.
//
// Holds are made and ended on one thread at a time (the window's, or the tool's only one): the
// handling they replace and put back is the whole process's.
class SignalHold {
public:
    SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;
    ~SignalHold();

    // The signals that came meanwhile, in HeldSignals() order, each once. Later calls, and an
    // inner hold, give none.
    [[nodiscard]] std::vector<int> Release();

private:
    // Puts the old handling back and takes the signals noted meanwhile.
    std::vector<int> Restore() noexcept;

    unsigned installed_ = 0; // bit k: HeldSignals()[k] is noted by this hold
    bool released_ = false;
    struct sigaction old_[3] = {}; // as many as HeldSignals()
};

} // namespace orvandel
