// The one error type of the editor rules (a refusal or failure with a message for the user and
// the title of the box that shows it), and the text any failure is shown with.
#pragma once

#include "saveloadmodul.h"

#include <new>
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

// The text a message box shows for a failure: the message of our own errors (EditorError, and
// the ROM layer's RomError), and a sentence of our own for anything else, so that no raw
// library text such as "std::bad_alloc" ever reaches the user.
inline std::string UserMessage(const std::exception& error)
{
    if (dynamic_cast<const EditorError*>(&error) || dynamic_cast<const RomError*>(&error))
        return error.what();
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "There was not enough memory to finish this.";
    return "This was stopped by an unexpected error.";
}

} // namespace orvandel
