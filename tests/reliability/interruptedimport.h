// An import stopped half-way through a given name of the ROM, as a kill -9 stops it: the first
// run of the change is in the ROM, the journal and its note are left. For the tests of what the
// next command, or the window, makes of that.
#pragma once

#include "childprocess.h"
#include "clifixture.h"
#include "killpoints.h"

#include <cstdint>
#include <string>
#include <utility>

namespace reliability {

// The counted call at which an import of table through `through` writes its second run, and the
// offset of its first run; {-1, -1} when it has no second run. The ROM is put back to `image`.
inline std::pair<int, std::int64_t> SecondRunOfImport(const std::string& folder, const std::string& through,
                                                      const std::string& table, const std::string& rom,
                                                      const std::string& image)
{
    const ChildOutcome o = RunInChild([&] {
        killpoints::Plan plan;
        plan.folder = folder;
        killpoints::Arm(plan);
        (void)clitest::RunTool({"import", through, table}, folder);
        const std::vector<killpoints::Step> steps = killpoints::Steps();
        killpoints::Disarm();
        std::int64_t first = -1;
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (steps[i].call == killpoints::Call::Pwrite && steps[i].path == through) {
                if (first >= 0) return std::to_string(i + 1) + " " + std::to_string(first);
                first = steps[i].offset;
            }
        return std::string("no second run");
    });
    testsupport::WriteFile(rom, image);
    const auto space = o.text.find(' ');
    if (o.end != ChildOutcome::End::Returned || space == std::string::npos) return {-1, -1};
    return {std::stoi(o.text.substr(0, space)), std::stoll(o.text.substr(space + 1))};
}

// Imports table through `through` in a child process killed (SIGKILL) just before the second
// run reaches the ROM. Gives the offset of the first run, which did; -1 when it did not go so.
inline std::int64_t KillImportHalfWay(const std::string& folder, const std::string& through,
                                      const std::string& table, const std::string& rom,
                                      const std::string& image)
{
    const std::pair<int, std::int64_t> second = SecondRunOfImport(folder, through, table, rom, image);
    if (second.first < 0) return -1;
    const ChildOutcome o = RunInChild([&] {
        killpoints::Plan plan;
        plan.folder = folder;
        plan.step = second.first;
        plan.then = killpoints::Then::Kill;
        killpoints::Arm(plan);
        (void)clitest::RunTool({"import", through, table}, folder);
        return std::string("not killed");
    });
    return o.end == ChildOutcome::End::Signalled && o.signal == SIGKILL ? second.second : -1;
}

} // namespace reliability
