// Comparing two ROMs attack by attack, each through the tables its own load found.
#include "romdiff.h"

#include "romsession.h"

namespace orvandel {

std::vector<AttackDifference> DiffAttacks(RomSession& a, RomSession& b)
{
    const std::vector<std::string> namesA = a.NamesUtf8();
    const std::vector<std::string> namesB = b.NamesUtf8();
    const std::vector<Record> recordsA = a.ReadRecords();
    const std::vector<Record> recordsB = b.ReadRecords();
    std::vector<AttackDifference> differences;
    for (std::size_t i = 0; i < recordsA.size() && i < recordsB.size(); ++i)
        if (namesA[i] != namesB[i] || recordsA[i].raw != recordsB[i].raw)
            differences.push_back({static_cast<int>(i), namesA[i], namesB[i], recordsA[i], recordsB[i]});
    return differences;
}

} // namespace orvandel
