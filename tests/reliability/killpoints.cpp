// The interposed system calls of the kill-point tests. The program's own definitions win over the
// C library's for every caller in the process; the real ones are found with dlsym(RTLD_NEXT).
#include "killpoints.h"

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/types.h>
#include <unistd.h>

namespace killpoints {
namespace {

// One instance serves the whole process. The mutex is recursive because raise in Count runs a
// handler on the same thread while the lock is held, and that handler may itself call write or
// close.
struct State {
    std::recursive_mutex lock;
    bool armed = false;
    Plan plan;
    int counted = 0;
    // Filled by open alone, while armed, so a descriptor opened before Arm is unknown here and its
    // writes pass uncounted.
    std::map<int, std::pair<std::string, bool>> fds; // path, opened for writing
    std::vector<Step> steps;
};

State& state()
{
    // Built on first use, so an open made during static initialisation already finds it ready.
    static State s;
    return s;
}

// RTLD_NEXT skips this program's own definition; a plain lookup could return the wrapper and make
// it call itself. The cast is unchecked, so F has to match the C signature.
template <typename F> F Real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// A plain text prefix test at position 0: a relative spelling of the same folder does not match,
// and an empty folder matches nothing.
bool Below(const State& s, const char* path)
{
    return path != nullptr && s.plan.folder.size() > 0 && std::string(path).rfind(s.plan.folder, 0) == 0;
}

// Fail means errno is already set and the wrapper returns -1. Tear is acted on by write and pwrite
// alone; the other calls treat it as Go.
enum class Verdict { Go, Fail, Tear };

// Counts and logs one call; kills or raises when the plan says so. Called with the lock held.
Verdict Count(State& s, Step step)
{
    const int n = ++s.counted;
    // Logged before the plan acts, so a call that is made to fail is in the log too.
    s.steps.push_back(std::move(step));
    const Plan& p = s.plan;
    if (p.then == Then::Kill && n == p.step) ::kill(::getpid(), SIGKILL);
    // A step of 0 never matches, as n starts at 1. When both conditions name the same call, the
    // signal is raised once.
    if ((p.then == Then::Raise && n == p.step) || n == p.raiseStep) ::raise(p.signal);
    if (p.then == Then::Tear && n == p.step) return Verdict::Tear;
    // With step 3 and failCount 2, calls 3 and 4 fail and call 5 goes through.
    if (p.then == Then::Fail && n >= p.step && n < p.step + p.failCount) {
        errno = p.error;
        return Verdict::Fail;
    }
    return Verdict::Go;
}

// The path of a descriptor that counts, and whether it was opened for writing.
const std::pair<std::string, bool>* Tracked(State& s, int fd)
{
    if (!s.armed) return nullptr;
    const auto it = s.fds.find(fd);
    return it == s.fds.end() ? nullptr : &it->second;
}

} // namespace

void Arm(const Plan& plan)
{
    State& s = state();
    const std::lock_guard guard(s.lock);
    s.plan = plan;
    s.counted = 0;
    s.fds.clear();
    s.steps.clear();
    s.armed = true;
}

void Disarm()
{
    State& s = state();
    const std::lock_guard guard(s.lock);
    // The log is left alone, so Steps still gives the calls after disarming.
    s.armed = false;
    s.fds.clear();
}

std::vector<Step> Steps()
{
    State& s = state();
    const std::lock_guard guard(s.lock);
    return s.steps;
}

} // namespace killpoints

using killpoints::Call;
using killpoints::state;
using killpoints::Verdict;

extern "C" {

int open(const char* path, int flags, ...)
{
    static const auto real = killpoints::Real<int (*)(const char*, int, ...)>("open");
    mode_t mode = 0;
    // The mode argument exists only with these flags. O_TMPFILE shares bits with O_DIRECTORY,
    // hence the comparison with the full mask: a plain directory open must not match.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    auto& s = state();
    const std::lock_guard guard(s.lock);
    const bool ours = s.armed && killpoints::Below(s, path);
    const bool writing = (flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT) != 0;
    if (ours && writing && Count(s, {Call::Open, path}) == Verdict::Fail) return -1;
    const int fd = real(path, flags, mode);
    // Read-only descriptors are kept as well, so an fsync on a directory opened for reading
    // counts, though its open and close do not.
    if (ours && fd >= 0) s.fds[fd] = {path, writing};
    return fd;
}

ssize_t write(int fd, const void* buffer, size_t count)
{
    static const auto real = killpoints::Real<ssize_t (*)(int, const void*, size_t)>("write");
    auto& s = state();
    const std::lock_guard guard(s.lock);
    if (const auto* t = killpoints::Tracked(s, fd)) {
        const Verdict v = Count(s, {Call::Write, t->first, -1, count});
        if (v == Verdict::Fail) return -1;
        // Half is rounded down: of 5 bytes 2 are written, of 1 byte none.
        if (v == Verdict::Tear) {
            (void)real(fd, buffer, count / 2);
            ::kill(::getpid(), SIGKILL);
        }
    }
    return real(fd, buffer, count);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset)
{
    static const auto real = killpoints::Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    auto& s = state();
    const std::lock_guard guard(s.lock);
    if (const auto* t = killpoints::Tracked(s, fd)) {
        const Verdict v = Count(s, {Call::Pwrite, t->first, static_cast<std::int64_t>(offset), count});
        if (v == Verdict::Fail) return -1;
        if (v == Verdict::Tear) {
            (void)real(fd, buffer, count / 2, offset);
            ::kill(::getpid(), SIGKILL);
        }
    }
    return real(fd, buffer, count, offset);
}

int fsync(int fd)
{
    static const auto real = killpoints::Real<int (*)(int)>("fsync");
    auto& s = state();
    const std::lock_guard guard(s.lock);
    if (const auto* t = killpoints::Tracked(s, fd))
        if (Count(s, {Call::Fsync, t->first}) == Verdict::Fail) return -1;
    return real(fd);
}

int unlink(const char* path)
{
    static const auto real = killpoints::Real<int (*)(const char*)>("unlink");
    auto& s = state();
    const std::lock_guard guard(s.lock);
    if (s.armed && killpoints::Below(s, path))
        if (Count(s, {Call::Unlink, path}) == Verdict::Fail) return -1;
    return real(path);
}

int close(int fd)
{
    static const auto real = killpoints::Real<int (*)(int)>("close");
    auto& s = state();
    const std::lock_guard guard(s.lock);
    const auto* t = killpoints::Tracked(s, fd);
    // Worked out before the erase below, which leaves t dangling.
    const bool counted = t != nullptr && t->second;
    int error = 0;
    if (counted && Count(s, {Call::Close, t->first}) == Verdict::Fail) error = errno;
    if (t != nullptr) s.fds.erase(fd);
    const int result = real(fd);
    // Linux releases the descriptor even when close reports an error.
    if (error != 0) {
        errno = error;
        return -1;
    }
    return result;
}

} // extern "C"
