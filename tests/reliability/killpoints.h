// Stopping a program between any two of its file-changing system calls: this test program puts
// its own open, write, pwrite, fsync, unlink and close in front of the C library's, counts the
// calls on files below one folder, and at the chosen one kills the process (SIGKILL, as a crash
// or a power cut would stop it), tears the write in half first, makes the call fail, or raises a
// signal. Every call is logged, so that a test can also see what was written where.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace killpoints {

enum class Call { Open, Write, Pwrite, Fsync, Unlink, Close };

enum class Then {
    Nothing,
    Kill,  // SIGKILL before the call
    Tear,  // a write or pwrite puts half its bytes down, then SIGKILL
    Fail,  // the call and every counted call after it fails with error, up to failCount of them
    Raise, // raise(signal) before the call, which then goes through
};

struct Plan {
    std::string folder; // only files below it count
    int step = 0;       // the first counted call is 1; 0: none is stopped
    Then then = Then::Nothing;
    int error = 0;
    int failCount = 1;
    int signal = SIGINT;
    int raiseStep = 0; // also raise(signal) before this call, whatever `then` does
};

struct Step {
    Call call;
    std::string path;
    std::int64_t offset = -1; // pwrite
    std::size_t bytes = 0;    // write and pwrite
};

// Calls are counted and logged from here on, in this process.
void Arm(const Plan& plan);
void Disarm();
// The counted calls since Arm, in order.
[[nodiscard]] std::vector<Step> Steps();

} // namespace killpoints
