// The tool's kinds of failure: a refusal or error (exit status 1, nothing written), wrong usage
// (2), and a ROM written whose report could not be (4).
#pragma once

#include <stdexcept>

namespace orvandel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitWrittenUnreported = 4;

class CliError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace orvandel::cli
