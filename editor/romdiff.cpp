// Comparing two ROMs attack by attack, each through the tables its own load found.
#include "romdiff.h"

#include "romsession.h"
#include "textmodule.h"

namespace orvandel {

// Pairs the attacks of two ROMs by number and keeps the pairs that differ. Names, records and
// descriptions come from the sessions, so each ROM is read through its own tables. Both sessions
// are taken by non-const reference because they read names and descriptions on first use and keep
// them.
std::vector<AttackDifference> DiffAttacks(RomSession& a, RomSession& b)
{
    // NamesUtf8 puts "No Attack" first, so index i means attack i here as in the records.
    const std::vector<std::string> namesA = a.NamesUtf8();
    const std::vector<std::string> namesB = b.NamesUtf8();
    const std::vector<Record> recordsA = a.ReadRecords();
    const std::vector<Record> recordsB = b.ReadRecords();
    const bool descriptions = a.Descriptions().found() && b.Descriptions().found();
    std::vector<AttackDifference> differences;
    for (std::size_t i = 0; i < recordsA.size() && i < recordsB.size(); ++i) {
        AttackDifference d{static_cast<int>(i), namesA[i], namesB[i], recordsA[i], recordsB[i]};
        if (descriptions) {
            d.descriptionA = DisplayToUtf8(a.Description(static_cast<int>(i)));
            d.descriptionB = DisplayToUtf8(b.Description(static_cast<int>(i)));
        }
        if (namesA[i] != namesB[i] || recordsA[i].raw != recordsB[i].raw || d.descriptionsDiffer())
            differences.push_back(std::move(d));
    }
    return differences;
}

} // namespace orvandel
