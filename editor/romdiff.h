// Two ROMs of one game compared in attack terms: the attacks whose name or record differs.
#pragma once

#include "recordmodel.h"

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
};

// Every attack (0..354) whose shown name or 12-byte record differs, in attack order, each ROM
// read through its own tables. Throws RomError.
[[nodiscard]] std::vector<AttackDifference> DiffAttacks(RomSession& a, RomSession& b);

} // namespace orvandel
