// The sample ROM image: a 16 MiB file laid out like Pokemon Emerald (USA) where the editor
// looks, with made-up attack names and varied records, and zero everywhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace samplerom {

inline constexpr std::size_t kImageSize = 16u * 1024u * 1024u;
inline constexpr std::size_t kGameCodeOffset = 0xAC;
inline constexpr std::size_t kRevisionOffset = 0xBC;
inline constexpr char kGameCode[] = "BPEE";
// Entry 0 of the name table; the profile's Nameoffset (entry 1) is 13 bytes further on.
inline constexpr std::size_t kNameTableOffset = 0x31977C;
inline constexpr std::size_t kDataTableOffset = 0x31C898;
inline constexpr std::size_t kNameEntrySize = 13;
inline constexpr std::size_t kRecordSize = 12;
inline constexpr int kAttackCount = 355; // attack 0 ("No Attack") and attacks 1..354

// The made-up names of attacks 1..354 as display text (Latin-1), at most 12 characters each.
[[nodiscard]] std::vector<std::string> AttackNames();

// The 12-byte record of each attack 0..354.
[[nodiscard]] std::vector<std::string> AttackRecords();

// The whole image. Throws std::logic_error if a name does not fit its entry.
[[nodiscard]] std::string BuildImage();

} // namespace samplerom
