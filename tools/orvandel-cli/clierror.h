// The tool's kinds of failure: a refusal or error (exit status 1, nothing written), wrong usage
// (2), and a ROM written whose report could not be (4).
#pragma once

#include <stdexcept>
#include <string>

namespace orvandel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitWrittenUnreported = 4;

class CliError : public std::runtime_error {
public:
    explicit CliError(const std::string& message) : std::runtime_error(message), message_(message) {}
    explicit CliError(const char* message) : CliError(std::string(message)) {}
    // The whole message: what() ends at the break between two joined messages (JoinMessages).
    [[nodiscard]] const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace orvandel::cli
