// The file forms byte for byte: export against files kept from an earlier build, the JSON
// reader's refusals and its bounds on hostile input, and CSV as spreadsheets save it.
#include "clifixture.h"

#include "saveloadmodul.h"
#include "textmodule.h"

#include <fstream>
#include <sstream>

using namespace clitest;
using testsupport::NameEntryAt;
using testsupport::Put;

namespace {

std::string Golden(const std::string& name)
{
    std::ifstream in(std::string(ORVANDEL_CLI_GOLDEN) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// A fixture whose names and list entries hold everything the writers must quote or escape.
class FormatsTest : public CliTest {
protected:
    FormatsTest()
    {
        const auto name = [this](int attack, const std::string& bytes) {
            std::string entry = bytes + "\xFF";
            entry.resize(13, '\0');
            Put(image, NameEntryAt(romLayout, attack), entry);
        };
        name(6, std::string("\xBB\xFD\x01\x0A", 4));                        // an escape and a backslash
        name(8, orvandel::HexToBytes(orvandel::EncodeText("A,B[\"]C")));    // comma and quote
        name(9, orvandel::HexToBytes(orvandel::EncodeText("Dr\xE9n\r\nKo"))); // é and a line break
        name(10, orvandel::HexToBytes(orvandel::EncodeText("B;C")));        // a semicolon
        WriteImage(image);
        // Control characters and Latin-1 in the lists, which export as they are read.
        testsupport::WriteFile(folder.file("Effects.dat"),
                               "Hit\r\nBack\bspace\r\nForm\ffeed\r\nDel\x7F\r\nTab\there\r\n"
                               "Semi;colon\r\nQuote\"d\r\nCaf\xE9\r\nBack\\slash\r\n");
    }
};

TEST_F(FormatsTest, ExportIsByteForByteTheKeptFiles)
{
    for (const char* format : {"json", "csv"}) {
        SCOPED_TRACE(format);
        const Result r = Run({"export", rom, "--format", format});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string expected = Golden(std::string("export.") + format);
        if (r.out != expected) testsupport::WriteFile(std::string("/tmp/orvandel-export.") + format, r.out);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(r.out == expected) << "differs; the output is in /tmp/orvandel-export." << format;
    }
    ExpectRomUnchanged();
}

// decode --json quotes every character the Latin table gives, one value per line.
TEST_F(FormatsTest, CodecJsonOutputIsTheKeptOne)
{
    std::string hex;
    for (int b = 0; b < 256; ++b)
        hex += orvandel::EvenHex(static_cast<std::uint32_t>(b));
    const Result r = Run({"decode", "--json"}, hex + "\n" + hex.substr(0, 40) + "\n\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string expected = Golden("decode.jsonl");
    if (r.out != expected) testsupport::WriteFile("/tmp/orvandel-decode.jsonl", r.out);
    EXPECT_EQ(r.out, expected);
}
