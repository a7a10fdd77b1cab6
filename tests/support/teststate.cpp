// Built into every test program: each test has a state folder of its own, made empty for it
// under the build's tests/state and removed after it, so that no test adds to the ROM
// histories of the user running it, nor meets those of an earlier test whose ROM had the same
// inode. Child processes a test starts inherit it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class FreshStateFolder : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        std::filesystem::create_directories(ORVANDEL_TEST_STATE_HOME);
        std::string folder = std::string(ORVANDEL_TEST_STATE_HOME) + "/test-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) folder = ORVANDEL_TEST_STATE_HOME;
        folder_ = folder;
        ::setenv("XDG_STATE_HOME", folder_.c_str(), 1);
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        std::error_code ignored;
        if (folder_ != ORVANDEL_TEST_STATE_HOME) std::filesystem::remove_all(folder_, ignored);
    }

    std::string folder_;
};

// Before main, so that the folder is set before any test or fixture runs.
[[maybe_unused]] const bool kListening = [] {
    ::setenv("XDG_STATE_HOME", ORVANDEL_TEST_STATE_HOME, 1);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshStateFolder);
    return true;
}();

} // namespace
