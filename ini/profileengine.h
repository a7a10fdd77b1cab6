// The profile-file engine: reads and writes of INI files with the semantics of the classic
// private-profile functions, on which cInifile and every existing profile file rely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvandel {

// A profile file larger than this is damaged: it is never read into memory, reads give the default
// as for an unreadable file, and writes fail leaving it untouched. Real profiles are a few lines.
inline constexpr std::size_t kMaxProfileBytes = 1024 * 1024;

// An argument that can be left out; leaving one out selects listing or deletion. Like the C
// strings the classic functions take, an argument ends at its first NUL.
using ProfileArg = std::optional<std::string_view>;

// The system calls a profile write goes through. The real ones are the default; tests put in
// failing ones to prove that no step's failure leaves a damaged or half-written profile.
class ProfileFileOps {
public:
    virtual ~ProfileFileOps() = default;
    [[nodiscard]] virtual std::ptrdiff_t write(int fd, const char* data, std::size_t size) const;
    [[nodiscard]] virtual int fsync(int fd) const;
    [[nodiscard]] virtual int close(int fd) const;
    [[nodiscard]] virtual int rename(const char* from, const char* to) const;
};

// What a read delivers into a buffer of the given capacity (never more than capacity - 1
// characters); its size is the count the read reports.
//  - section and key given: the key's value, or the default where file, section or key is missing;
//  - key left out: the section's key names, each followed by one NUL;
//  - section left out: the file's section names, each followed by one NUL.
// A list fits with two characters to spare; one that does not is cut to capacity - 2 characters,
// so a name cut short has no NUL. Reads never fail: a missing, unreadable or oversized file reads
// as an empty one. Profiles in UTF-16 (with a byte-order mark) read as text, a character beyond
// Latin-1 as "?".

[[nodiscard]] std::string readProfileString(ProfileArg section, ProfileArg key, ProfileArg defaultText,
                                            std::size_t capacity, const std::string& path);

// Sets the key to text (creating file, section and key as needed), removes the key (text left
// out) or the whole section (key left out). Returns 1 on success and 0 on failure; a failed write
// leaves the file as it was. Untouched bytes of the file stay as they were, and a UTF-16 file
// stays UTF-16. A line without "=" counts as a key of its name for writes, though not for reads.
// Refused: a profile whose folder does not exist, a damaged UTF-16 file, an oversized file, and a
// write that would make the file oversized.
[[nodiscard]] std::int32_t writeProfileString(ProfileArg section, ProfileArg key, ProfileArg text,
                                              const std::string& path);
[[nodiscard]] std::int32_t writeProfileString(ProfileArg section, ProfileArg key, ProfileArg text,
                                              const std::string& path, const ProfileFileOps& ops);

} // namespace orvandel
