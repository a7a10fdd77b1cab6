// The table locator over arbitrary bytes, as they are and repeated to a 20 KiB image (so that
// pointer words repeat into candidates and tables fit): no crash, and answers that agree with
// a plain count of the words, with a plain reading of the tables' entries and with the rules of
// a found pair.
#include "fuzzcheck.h"
#include "locator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void Check(std::string_view file)
{
    using namespace orvandel;
    const LocateResult r = LocateTablesIn(file);
    if (r.fileSize != static_cast<std::int64_t>(file.size())) fuzzcheck::Fail("the size is the input's");
    int names = 0, records = 0;
    std::int64_t last = -1;
    for (std::size_t k = 0; k < r.candidates.size(); ++k) {
        const TableCandidate& c = r.candidates[k];
        if (c.position <= last) fuzzcheck::Fail("candidates in file order, each once");
        last = c.position;
        if (c.position >= r.fileSize) fuzzcheck::Fail("a candidate lies inside the file");
        if (c.references < kMinReferences) fuzzcheck::Fail("a candidate has 8 references or more");
        // A plain count of the words, for the first few (one pass each).
        if (k < 8 && CountReferencesIn(file, c.position, c.position)[0] != c.references)
            fuzzcheck::Fail("the references are the words that point there");
        // Entry by entry, for the first few: the counts of the one pass are a plain reading's.
        if (k < 8) {
            const auto at = static_cast<std::size_t>(c.position);
            int plainNames = -1, plainRecords = -1;
            if (at + 355 * 13 <= file.size())
                plainNames = WellFormedNameEntries(file.substr(at + 13, 354 * 13));
            if (at + 355 * 12 <= file.size()) {
                plainRecords = 0;
                for (std::size_t e = 1; e <= 354; ++e)
                    plainRecords += RecordLooksRight(file.substr(at + 12 * e, 12)) ? 1 : 0;
            }
            if (c.asNames.wellFormed.value_or(-1) != plainNames ||
                c.asRecords.wellFormed.value_or(-1) != plainRecords)
                fuzzcheck::Fail("the well-formed entries are those a plain reading counts");
        }
        for (const TableCheck* check : {&c.asNames, &c.asRecords}) {
            if (check->passes != check->why.empty())
                fuzzcheck::Fail("a failed check says why, a passed one not");
            if (check->passes && !(check->wellFormed && MostAttacksWellFormed(*check->wellFormed)))
                fuzzcheck::Fail("a passed check has 95% well formed");
        }
        names += c.asNames.passes ? 1 : 0;
        records += c.asRecords.passes ? 1 : 0;
    }
    if (r.candidates.size() != std::min(r.candidateCount, kCandidatesKept))
        fuzzcheck::Fail("every candidate kept, up to the number kept");
    if (r.candidates.size() == r.candidateCount && (static_cast<std::size_t>(names) != r.nameTables ||
                                                    static_cast<std::size_t>(records) != r.dataTables))
        fuzzcheck::Fail("the tables counted are the candidates that pass");
    const bool found = r.nameTables == 1 && r.dataTables == 1;
    if (found != r.found()) fuzzcheck::Fail("found exactly when one of each passes");
    if ((r.verdict == LocateVerdict::Ambiguous) != (r.nameTables > 1 || r.dataTables > 1))
        fuzzcheck::Fail("ambiguous exactly when one kind passes more than once");
    if (!found && r.message.empty()) fuzzcheck::Fail("no answer without a reason");
    if (found) {
        const auto counts =
            CountReferencesIn(file, r.offsets.nameOffset - kNameEntrySize, r.offsets.dataOffset);
        if (counts[0] != r.nameReferences || counts[1] != r.dataReferences)
            fuzzcheck::Fail("the evidence counts are the words that point at the tables");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Check(input);
    if (!input.empty()) {
        std::string image;
        image.reserve(20 * 1024);
        while (image.size() < 20 * 1024)
            image += input;
        image.resize(20 * 1024);
        Check(image);
    }
    return 0;
}
