// Reading an open file to its end, bounded, and a moment as text.
#include "readwhole.h"

#include <cerrno>
#include <unistd.h>

namespace orvandel {

// The limit is tested after each append, not before, so the result may hold up to limit plus 65536
// bytes, and a file of exactly limit bytes passes.
WholeRead ReadToEnd(int fd, std::size_t limit)
{
    WholeRead result;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.error = errno;
            return result;
        }
        if (n == 0) return result;
        result.bytes.append(buffer, static_cast<std::size_t>(n));
        if (result.bytes.size() > limit) {
            result.tooLarge = true;
            return result;
        }
    }
}

namespace {

std::string TimeText(const std::tm& when, const char* format)
{
    char text[32];
    // strftime gives 0 when the text does not fit, which makes an empty string here; the two
    // formats in use need 20 and 19 characters for a four-digit year.
    const std::size_t length = std::strftime(text, sizeof text, format, &when);
    return std::string(text, length);
}

} // namespace

std::string IsoTimeText(std::time_t when)
{
    std::tm utc{};
    ::gmtime_r(&when, &utc);
    return TimeText(utc, "%Y-%m-%dT%H:%M:%SZ");
}

std::string LocalTimeText(std::time_t when)
{
    std::tm local{};
    ::localtime_r(&when, &local);
    return TimeText(local, "%Y-%m-%d %H:%M:%S");
}

} // namespace orvandel
