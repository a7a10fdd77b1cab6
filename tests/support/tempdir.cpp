// Temporary folders and whole-file helpers for the tests.
#include "tempdir.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace testsupport {

// The constructor has mkdtemp fill in the XXXXXX and create the folder, and path_ then holds the
// name that the destructor clears away. Failures in the constructor and in opening files surface
// as std::runtime_error, while removal reports nothing. PatternBytes touches no file and depends
// on its arguments alone.
TempDir::TempDir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "orvandel-test-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir()
{
    // Errors go into ec because an exception leaving a destructor would end the test program.
    std::error_code ec;
    // Tests may have taken write or search permission away; give it back so the folder goes.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    // For an empty file this sets failbit on ss, yet str() still returns an empty string.
    ss << in.rdbuf();
    return ss.str();
}

std::string PatternBytes(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    // The standard fixes mt19937's sequence, so equal seeds give equal bytes everywhere.
    for (auto& c : bytes) c = static_cast<char>(rng() & 0xFF);
    return bytes;
}

} // namespace testsupport
