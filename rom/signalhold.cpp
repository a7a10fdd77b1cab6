// The hold on the terminal's signals. A handler that only notes the signal, installed for the
// whole process, rather than a blocked mask: a mask holds only the calling thread, and a program
// with threads (the window's toolkit starts some) would take the signal on another one.
#include "signalhold.h"

#include <atomic>
#include <iterator>

namespace orvandel {
namespace {

constexpr int kHeld[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kCount = std::size(kHeld);

// The signals noted and not yet taken, one bit each in kHeld order. Shared with the handler, so
// it is the one piece of process-wide state here, as a signal's handling is process-wide too.
std::atomic<unsigned> noted{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "the handler may only touch lock-free atomics");

extern "C" void NoteSignal(int signal)
{
    for (std::size_t k = 0; k < kCount; ++k)
        if (kHeld[k] == signal) noted.fetch_or(1u << k);
}

} // namespace

const std::vector<int>& HeldSignals() noexcept
{
    static const std::vector<int> held(std::begin(kHeld), std::end(kHeld));
    return held;
}

const char* SignalName(int signal) noexcept
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

SignalHold::SignalHold()
{
    sigset_t mask;
    sigemptyset(&mask);
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    for (std::size_t k = 0; k < kCount; ++k) {
        const int s = kHeld[k];
        struct sigaction now {};
        if (sigaction(s, nullptr, &now) != 0) continue;
        // Ignored, held by an outer hold already, or blocked by the caller: not ours to hold.
        if ((now.sa_flags & SA_SIGINFO) == 0 && (now.sa_handler == SIG_IGN || now.sa_handler == NoteSignal))
            continue;
        if (sigismember(&mask, s) == 1) continue;
        noted.fetch_and(~(1u << k));
        struct sigaction note {};
        note.sa_handler = NoteSignal;
        sigemptyset(&note.sa_mask);
        note.sa_flags = SA_RESTART;
        if (sigaction(s, &note, &old_[k]) == 0) installed_ |= 1u << k;
    }
}

std::vector<int> SignalHold::Restore() noexcept
{
    std::vector<int> came;
    if (released_) return came;
    released_ = true;
    for (std::size_t k = 0; k < kCount; ++k)
        if ((installed_ & (1u << k)) != 0) sigaction(kHeld[k], &old_[k], nullptr);
    // Taken after the old handling is back: one that comes from now on is handled by it.
    const unsigned cameBits = noted.fetch_and(~installed_) & installed_;
    for (std::size_t k = 0; k < kCount; ++k)
        if ((cameBits & (1u << k)) != 0) came.push_back(kHeld[k]);
    return came;
}

std::vector<int> SignalHold::Release()
{
    return Restore();
}

SignalHold::~SignalHold()
{
    // Nobody asked for them: delivered now, under the old handling, as they would have been.
    for (const int s : Restore())
        ::raise(s);
}

} // namespace orvandel
