// Runs a piece of a test in a child process, for faults that cannot be made in the test process
// itself: a file size limit (the way to fill a disk without privileges), a user without the
// super-user's rights, or a call that might never return.
#pragma once

#include <cerrno>
#include <csignal>
#include <functional>
#include <grp.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace reliability {

// The child could not set up the fault (no right to change user, say).
class SetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ChildOutcome {
    enum class End { Returned, Threw, SetupFailed, Signalled, Other } end = End::Other;
    int signal = 0;
    std::string text; // what the body returned, or the exception's message
};

// Writes beyond `bytes` fail with EFBIG (instead of killing the process with SIGXFSZ), exactly as
// they fail on a full disk from the writer's point of view.
inline void LimitFileSize(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw SetupError("setrlimit failed");
}

// Becomes the unprivileged user "nobody" when running as the super-user, so that permission bits
// count again. A process that is no super-user already has them counted.
inline void DropPrivileges()
{
    if (::geteuid() != 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        throw SetupError("cannot change to an unprivileged user here");
}

// The body runs in a forked child; only plain library code belongs there (no GoogleTest macros,
// no Qt). Its result or its exception's message comes back through a pipe.
inline ChildOutcome RunInChild(const std::function<std::string()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(fds[0]);
        int code = 4;
        std::string text;
        try {
            text = body();
            code = 0;
        } catch (const SetupError& e) {
            text = e.what();
            code = 2;
        } catch (const std::exception& e) {
            text = e.what();
            code = 1;
        } catch (...) {
            code = 3;
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    ChildOutcome outcome;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        outcome.text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        outcome.end = ChildOutcome::End::Signalled;
        outcome.signal = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
        case 0:
            outcome.end = ChildOutcome::End::Returned;
            break;
        case 1:
            outcome.end = ChildOutcome::End::Threw;
            break;
        case 2:
            outcome.end = ChildOutcome::End::SetupFailed;
            break;
        default:
            outcome.end = ChildOutcome::End::Other;
            break;
        }
    }
    return outcome;
}

} // namespace reliability
