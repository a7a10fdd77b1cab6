// Where the program keeps what it knows of a ROM outside the ROM's own folder (the index of
// pending import journals, the undo history): the user's state folder, keyed by the file's
// identity so that every name of one file finds the same entry.
#pragma once

#include <cstdint>
#include <string>

namespace orvandel {

// <XDG_STATE_HOME>/orvandel, or <HOME>/.local/state/orvandel when XDG_STATE_HOME is unset,
// empty or not an absolute path (which the XDG base directory rules say to ignore). Empty when
// HOME is no absolute path either.
[[nodiscard]] std::string UserStateFolder(const char* xdgStateHome, const char* home);

// UserStateFolder from this process's XDG_STATE_HOME and HOME.
[[nodiscard]] std::string UserStateFolder();

// A file name for the file of this device and inode, the same through every path to it:
// "<device>-<inode>" in hex.
[[nodiscard]] std::string IdentityKey(std::uint64_t device, std::uint64_t inode);

// Creates folder and its missing parents with mode 0700, as the XDG rules ask for state.
// Throws RomError naming the folder when it cannot be made.
void MakeStateFolder(const std::string& folder);

} // namespace orvandel
