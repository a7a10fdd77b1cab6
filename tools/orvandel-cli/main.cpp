// orvandel-cli: the attack editor for scripts, batch edits and text conversion.
#include "cli.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv)
{
    // A reader that went away (`| head -c0`) or a file size limit (`ulimit -f`) must not kill the
    // tool in the middle of its work, after a ROM write or with a temporary file left behind: the
    // write then fails with EPIPE or EFBIG, and the tool says so and ends with its own status.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // The codec batches read and write tens of thousands of lines; no syncing with C stdio.
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return orvandel::cli::RunCli(args, std::cin, std::cout, std::cerr,
                                 orvandel::cli::ExecutableFolder(argc > 0 ? argv[0] : nullptr));
}
