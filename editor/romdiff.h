// Two ROMs of one game compared in attack terms: the attacks whose name or record differs.
#pragma once

#include "recordmodel.h"

#include <optional>
#include <string>
#include <vector>

namespace orvandel {

class RomSession;

struct AttackDifference {
    int attack = 0;
    std::string nameA; // UTF-8, as each ROM shows it
    std::string nameB;
    Record recordA;
    Record recordB;
    // UTF-8, CR LF between lines; nothing where that ROM has no description table.
    std::optional<std::string> descriptionA = std::nullopt;
    std::optional<std::string> descriptionB = std::nullopt;
    [[nodiscard]] bool descriptionsDiffer() const
    {
        return descriptionA && descriptionB && *descriptionA != *descriptionB;
    }
};

// Every attack (0..354) whose shown name, 12-byte record or description differs (descriptions
// only where both ROMs have a description table), in attack order, each ROM read through its own
// tables. Throws RomError.
[[nodiscard]] std::vector<AttackDifference> DiffAttacks(RomSession& a, RomSession& b);

} // namespace orvandel
