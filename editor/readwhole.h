// Reading an open file to its end, bounded, and a moment as text: the small pieces that the
// history, the settings lists and the command-line tool's files share.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

namespace orvandel {

struct WholeRead {
    std::string bytes;
    int error = 0;         // the errno of a read that failed; bytes then holds what came before it
    bool tooLarge = false; // more than the limit was there; reading stopped just past it
};

// Reads fd from where it stands to its end, retrying reads that a signal interrupted. Stops as
// soon as it holds more than limit bytes, so that a file that is far too large (or grows while
// it is read) never fills the memory. Leaves fd open.
[[nodiscard]] WholeRead ReadToEnd(int fd, std::size_t limit);

// The moment in UTC as "2026-01-31T23:59:59Z", the form the history keeps.
[[nodiscard]] std::string IsoTimeText(std::time_t when);
// The moment in local time as "2026-01-31 23:59:59", the form shown to a person.
[[nodiscard]] std::string LocalTimeText(std::time_t when);

} // namespace orvandel
