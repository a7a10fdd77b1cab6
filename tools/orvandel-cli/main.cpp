// orvandel-cli: the attack editor for scripts, batch edits and text conversion.
#include "cli.h"

#include <iostream>

int main(int argc, char** argv)
{
    // The codec batches read and write tens of thousands of lines; no syncing with C stdio.
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return orvandel::cli::RunCli(args, std::cin, std::cout, std::cerr,
                                 orvandel::cli::ExecutableFolder(argc > 0 ? argv[0] : nullptr));
}
