// The sample ROM image: a 16 MiB file laid out like Pokemon Emerald (USA) where the editor
// looks, with made-up attack names, varied records and descriptions, free space (FF) at its
// end, and zero everywhere else.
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
// A stretch shaped like the games' code: small functions, each loading a table's address from
// the literal word behind it; 40 point at the name table (entry 0) and 136 at the data table.
inline constexpr std::size_t kCodeAreaOffset = 0x10000;
inline constexpr std::size_t kFunctionSize = 12;
inline constexpr int kNamePointers = 40;
inline constexpr int kDataPointers = 136;
inline constexpr int kDescriptionPointers = 2; // the last two functions, at the description table
inline constexpr std::size_t kCodeAreaSize =
    kFunctionSize * (kNamePointers + kDataPointers + kDescriptionPointers);
// The header words that point at the tables in Emerald.
inline constexpr std::size_t kHeaderNamePointer = 0x148;
inline constexpr std::size_t kHeaderDataPointer = 0x1CC;
// Where a hack's repointing puts the tables (entry 0 of the names, record 0, the description
// pointers).
inline constexpr std::size_t kMovedNameTableOffset = 0xF00000;
inline constexpr std::size_t kMovedDataTableOffset = 0xF01400;
inline constexpr std::size_t kMovedDescriptionTableOffset = 0xF02500;
// The description table (354 pointers, Emerald's place) and its texts, back to back before it.
inline constexpr std::size_t kDescriptionTableOffset = 0x61C524;
inline constexpr std::size_t kDescriptionTextsOffset = 0x614000;
// Attacks whose table entry points at the text of the attack before them, as shared strings.
[[nodiscard]] constexpr bool SharesTextWithPrevious(int attack)
{
    return attack % 50 == 25;
}
// Item-like records whose word at kItemPointerAt points at an attack's description, as the TM
// items of FireRed and LeafGreen do.
inline constexpr std::size_t kItemAreaOffset = 0x20000;
inline constexpr std::size_t kItemRecordSize = 44;
inline constexpr std::size_t kItemPointerAt = 20;
inline constexpr int kItemAttacks[] = {40, 120, 200, 280};
// From here to the end the image is FF, free space for repointed texts (unless full).
inline constexpr std::size_t kFreeSpaceOffset = 0xFC0000;

struct Options {
    std::string gameCode = kGameCode; // four characters
    // Tables moved to the offsets above and every pointer aimed there, as a hack does it; the
    // old copies stay in place, or are filled with zeros.
    enum class Tables { InPlace, MovedKept, MovedWiped } tables = Tables::InPlace;
    // No free space: zeros to the end, where there would be FF.
    bool full = false;
};

// The made-up names of attacks 1..354 as display text (Latin-1), at most 12 characters each.
[[nodiscard]] std::vector<std::string> AttackNames();

// The 12-byte record of each attack 0..354.
[[nodiscard]] std::vector<std::string> AttackRecords();

// The made-up description of attacks 1..354 as display text (Latin-1, CR LF between its two to
// four lines); an attack that shares the text of the one before it has the same text.
[[nodiscard]] std::vector<std::string> AttackDescriptions();

// The whole image. Throws std::logic_error if a name does not fit its entry.
[[nodiscard]] std::string BuildImage(const Options& options = {});

} // namespace samplerom
