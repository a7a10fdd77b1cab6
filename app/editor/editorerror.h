// The one error type of the editor rules: a refusal or failure with a message for the user and
// the title of the box that shows it.
#pragma once

#include <stdexcept>
#include <string>

namespace orvandel {

inline constexpr const char* kProgramTitle = "Orvandel";
inline constexpr const char* kOffsetErrorTitle = "Offset error";

class EditorError : public std::runtime_error {
public:
    explicit EditorError(const std::string& message, std::string title = kProgramTitle)
        : std::runtime_error(message), title_(std::move(title))
    {
    }
    [[nodiscard]] const std::string& title() const noexcept { return title_; }

private:
    std::string title_;
};

} // namespace orvandel
