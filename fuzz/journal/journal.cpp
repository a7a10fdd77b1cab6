// The import journal's reader over arbitrary bytes, as anything may lie at the journal's path. It
// must give one of its three states and nothing else; a journal it calls complete must be exactly
// what the writer gives for what it read (one form per journal, so nothing unread can hide in
// it), with every run inside the ROM, as long before as after; and cut by one byte it is torn.
#include "fuzzcheck.h"
#include "romjournal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using State = orvandel::DecodedJournal::State;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const orvandel::DecodedJournal d = orvandel::DecodeJournal(bytes);
    FUZZ_CHECK(d.state == State::Complete || d.state == State::Incomplete || d.state == State::OtherVersion,
               "DecodeJournal gives one of its three states");
    if (d.state != State::Complete) return 0;
    if (orvandel::EncodeJournal(d.journal) != bytes) {
        fuzzcheck::PrintBytes("journal", bytes);
        fuzzcheck::Fail("a complete journal is what EncodeJournal gives for it");
    }
    FUZZ_CHECK(d.journal.gameCode.size() <= 4, "the game code has at most four bytes");
    for (const orvandel::JournalRun& run : d.journal.runs) {
        FUZZ_CHECK(!run.before.empty() && run.before.size() == run.after.size(),
                   "a run's old and new bytes are as long as each other");
        FUZZ_CHECK(run.offset >= 0 &&
                       run.offset + static_cast<std::int64_t>(run.before.size()) <= d.journal.romSize,
                   "a run lies inside the ROM");
    }
    FUZZ_CHECK(orvandel::DecodeJournal(bytes.substr(0, size - 1)).state == State::Incomplete,
               "a complete journal cut by one byte is torn");
    return 0;
}
