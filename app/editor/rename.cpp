// Renaming an attack: refusals and the name entry's byte run.
#include "rename.h"

#include "editorerror.h"
#include "textmodule.h"

namespace orvandel {

void CheckRenamable(int attackIndex)
{
    if (attackIndex <= 0) throw EditorError(kNoAttackRefusal);
}

std::string BuildNameRun(std::string_view displayName, std::size_t charCount)
{
    if (displayName.empty() || charCount == 0 || charCount > kMaxNameLength)
        throw EditorError(kBadNameRefusal);
    std::string run = EncodeText(displayName);
    // The encoder gives at most one byte per character; should it ever give more, the run would
    // reach into the next attack's name, so refuse rather than write.
    if (run.size() % 2 != 0 || run.size() / 2 > charCount) throw EditorError(kBadNameRefusal);
    run += "FF";
    for (std::size_t i = charCount; i < kMaxNameLength; ++i)
        run += "00";
    return run;
}

} // namespace orvandel
