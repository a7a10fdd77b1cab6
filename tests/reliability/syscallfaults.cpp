// The interposed system calls. The program's own definitions win over the C library's for every
// caller in the process; the real ones are found behind them with dlsym(RTLD_NEXT).
#include "syscallfaults.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace reliability {
namespace {

// Opens made under the armed path have their descriptors remembered, and later calls are matched
// by descriptor alone, so the file must be opened after ArmFaults to be followed. Each wrapper
// asks Due, under the plan's one lock, whether its call is the one to fail, and otherwise hands
// over to the C library's function. ArmFaults starts the counts afresh, and DisarmFaults turns
// matching off but leaves the totals readable. The number of finished pwrites is kept apart as an
// atomic.
struct Plan {
    std::mutex lock;
    std::string path;
    std::vector<SyscallFault> faults;
    // Indexed by the value of Call, so a new enumerator there needs another slot here.
    int counts[6] = {};
    std::set<int> fds; // descriptors open on path
    int delivered = 0;
};

Plan& plan()
{
    // Built on first use, so a call made while other static objects are still being constructed
    // already finds a usable plan.
    static Plan p;
    return p;
}

// Read from signal handlers, so outside the plan's lock.
std::atomic<int> pwritesDone{0};

template <typename F> F Real(const char* name)
{
    // F must be the exact pointer type of the named function, since the cast checks nothing.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The fault for this call, if one is due; counts the call.
const SyscallFault* Due(Call call)
{
    // The caller must hold the plan's lock, also while it reads the result, which points into
    // p.faults.
    Plan& p = plan();
    // Counted before comparing: with nth 3, two calls pass, the third gets the fault and the
    // fourth passes again.
    const int n = ++p.counts[static_cast<int>(call)];
    for (const SyscallFault& f : p.faults)
        if (f.call == call && f.nth == n) {
            ++p.delivered;
            return &f;
        }
    return nullptr;
}

} // namespace

void ArmFaults(const std::string& path, const std::vector<SyscallFault>& faults)
{
    Plan& p = plan();
    const std::lock_guard guard(p.lock);
    p.path = path;
    p.faults = faults;
    for (int& c : p.counts)
        c = 0;
    p.fds.clear();
    p.delivered = 0;
    pwritesDone = 0;
}

void DisarmFaults()
{
    Plan& p = plan();
    const std::lock_guard guard(p.lock);
    p.path.clear();
    p.faults.clear();
    p.fds.clear();
}

int PwritesDone() noexcept
{
    return pwritesDone.load();
}

int FaultsDelivered()
{
    Plan& p = plan();
    const std::lock_guard guard(p.lock);
    return p.delivered;
}

} // namespace reliability

using reliability::Call;
using reliability::plan;

extern "C" {

int open(const char* path, int flags, ...)
{
    static const auto real = reliability::Real<int (*)(const char*, int, ...)>("open");
    mode_t mode = 0;
    // O_TMPFILE shares a bit with O_DIRECTORY, so the whole mask is compared. Without either flag
    // the caller need not have passed a mode, and none may be read.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    auto& p = plan();
    const std::lock_guard guard(p.lock);
    const bool ours = !p.path.empty() && p.path == path;
    // A read-only open is not counted as OpenForWriting, but its descriptor is still remembered
    // below.
    if (ours && (flags & O_ACCMODE) != O_RDONLY)
        if (const auto* f = reliability::Due(Call::OpenForWriting)) {
            errno = f->error;
            return -1;
        }
    const int fd = real(path, flags, mode);
    if (ours && fd >= 0) p.fds.insert(fd);
    return fd;
}

ssize_t read(int fd, void* buffer, size_t count)
{
    static const auto real = reliability::Real<ssize_t (*)(int, void*, size_t)>("read");
    {
        auto& p = plan();
        const std::lock_guard guard(p.lock);
        if (p.fds.count(fd) != 0)
            if (const auto* f = reliability::Due(Call::Read)) {
                errno = f->error;
                return -1;
            }
    }
    return real(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    static const auto real = reliability::Real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    {
        auto& p = plan();
        const std::lock_guard guard(p.lock);
        if (p.fds.count(fd) != 0)
            if (const auto* f = reliability::Due(Call::Pread)) {
                errno = f->error;
                return -1;
            }
    }
    return real(fd, buffer, count, offset);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset)
{
    static const auto real = reliability::Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    // -1 means no shortening, because 0 is a valid short write.
    int shortBytes = -1;
    int signal = 0;
    bool ours = false;
    {
        auto& p = plan();
        const std::lock_guard guard(p.lock);
        ours = p.fds.count(fd) != 0;
        if (ours)
            if (const auto* f = reliability::Due(Call::Pwrite)) {
                // A signal takes precedence over the other two fields, and error is used only when
                // shortBytes is negative.
                if (f->raise != 0) {
                    signal = f->raise;
                } else if (f->shortBytes < 0) {
                    errno = f->error;
                    return -1;
                } else {
                    shortBytes = f->shortBytes;
                }
            }
    }
    // Raised without the lock, so that a handler may look at the counts.
    if (signal != 0) ::raise(signal);
    // With shortBytes 3 a write of 12 bytes becomes one of 3; with 20 it stays at 12.
    if (shortBytes >= 0 && static_cast<size_t>(shortBytes) < count) count = static_cast<size_t>(shortBytes);
    const ssize_t n = real(fd, buffer, count, offset);
    // Short writes and failures of the real call count too, but an injected error has returned
    // before this.
    if (ours) ++reliability::pwritesDone;
    return n;
}

int fsync(int fd)
{
    static const auto real = reliability::Real<int (*)(int)>("fsync");
    {
        auto& p = plan();
        const std::lock_guard guard(p.lock);
        if (p.fds.count(fd) != 0)
            if (const auto* f = reliability::Due(Call::Fsync)) {
                errno = f->error;
                return -1;
            }
    }
    return real(fd);
}

int close(int fd)
{
    static const auto real = reliability::Real<int (*)(int)>("close");
    int error = 0;
    {
        auto& p = plan();
        const std::lock_guard guard(p.lock);
        // Forgotten before the real close: afterwards another thread's open could be given the
        // same number, and erasing it then would lose that file.
        if (p.fds.erase(fd) != 0)
            if (const auto* f = reliability::Due(Call::Close)) error = f->error;
    }
    const int result = real(fd);
    // Linux releases the descriptor even when close reports an error.
    if (error != 0) {
        // Set after the real close, which may itself change errno.
        errno = error;
        return -1;
    }
    return result;
}

} // extern "C"
