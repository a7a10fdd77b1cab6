// Runs orvandel-cli in-process on a fixture program folder and ROM image, capturing its streams.
#pragma once

#include "romfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace clitest {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// The tool with args, standard input in, and programDir as its program folder.
Result RunTool(const std::vector<std::string>& args, const std::string& programDir,
               const std::string& in = "");

// A program folder with a BPEE profile and a ROM image made from romLayout; image is what the file
// must hold, so that every test can compare the whole file after the tool has run.
class CliTest : public ::testing::Test {
protected:
    CliTest();

    Result Run(std::vector<std::string> args, const std::string& in = "") const;
    // The file as it is now, compared whole against image.
    void ExpectRomIs(const std::string& expected) const;
    void ExpectRomUnchanged() const { ExpectRomIs(image); }
    void WriteImage(const std::string& bytes);

    testsupport::RomLayout romLayout;
    testsupport::ProgramFolder folder;
    std::string image;
    std::string rom;
};

// One refusal: exit status 1, one line on standard error holding `needle`, nothing on standard output.
void ExpectRefused(const Result& r, const std::string& needle);

} // namespace clitest
