// System-call faults for one file: this test program puts its own open, read, pread, pwrite, fsync
// and close in front of the C library's, and makes the n-th call of one kind on the chosen file fail
// (or write short) the way a failing disk, a full disk or a read-only mount makes it fail. Every
// other call, and every call on any other file, goes straight through.
#pragma once

#include <string>
#include <vector>

namespace reliability {

enum class Call { OpenForWriting, Pread, Pwrite, Fsync, Close, Read };

struct SyscallFault {
    Call call = Call::Pwrite;
    int nth = 1;         // the first matching call is 1
    int error = 0;       // errno of the failure
    int shortBytes = -1; // Pwrite only: write this many bytes for real and report just those
    int raise = 0;       // Pwrite only: raise this signal just before the call, which then goes through
};

// Arms faults for calls on path (as the program spells it); calls are counted from here on.
void ArmFaults(const std::string& path, const std::vector<SyscallFault>& faults);
void DisarmFaults();
// How many faults have been delivered since arming.
[[nodiscard]] int FaultsDelivered();
// How many pwrite calls on the file have returned since arming; safe to call in a signal handler.
[[nodiscard]] int PwritesDone() noexcept;

} // namespace reliability
