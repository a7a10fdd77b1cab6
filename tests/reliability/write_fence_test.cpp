// The write fence: a long seeded random walk through the real main window (selections, typed
// field values in and out of range, chooser texts, saves, renames with every kind of name,
// loading the same ROM, another one or a file that is no ROM, the ROM made read-only and writable
// again, another program saving a copy over the ROM or writing records and names into it), checked
// after every step against a model of what every ROM file must hold. The model
// works out the record and name bytes on its own, so any byte written outside the intended run,
// or any wrong byte inside it, stops the walk at the step that did it.
#include "textmodule.h"
#include "windowharness.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>

namespace {

using reliability::ScriptedDialogs;
using testsupport::NameEntryAt;
using testsupport::Put;
using testsupport::RecordAt;
using Icon = Dialogs::Icon;
namespace fs = std::filesystem;

constexpr int kSteps = 700;

// Where the tables lie: apart in filler, or packed so that the records follow the header at once,
// the names follow the records and end with the file, leaving no slack for a stray byte.
enum class Layout { Spread, Packed };

struct Walk {
    unsigned seed;
    Layout layout;
};

void PrintTo(const Walk& w, std::ostream* os)
{
    *os << "seed " << w.seed << (w.layout == Layout::Packed ? ", packed" : ", spread");
}

const QString kReplaced =
    "The ROM file was replaced or changed since it was opened (another program may have "
    "saved over it). Load it again before saving.";

const char* const kTypes[] = {"Normal", "Fighting", "Flying",  "Poison",  "Ground", "Rock",
                              "Bug",    "Ghost",    "Steel",   "Unknown", "Fire",   "Water",
                              "Grass",  "Electric", "Psychic", "Ice",     "Dragon", "Dark"};

// ---- The model's own reading of the window's rules ----------------------------------------------

// A number field's value: blanks around, one sign, digits with at most one point.
std::optional<double> Number(std::string text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.erase(0, 1);
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    int digits = 0;
    int points = 0;
    for (std::size_t k = i; k < text.size(); ++k) {
        if (text[k] >= '0' && text[k] <= '9')
            ++digits;
        else if (text[k] == '.')
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1) return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

std::string Clamp(std::string text, int upper)
{
    if (const auto v = Number(text); v && *v > upper) text = std::to_string(upper);
    if (const auto v = Number(text); v && *v < 0) text = "0";
    return text;
}

// The byte a field saves: its value rounded half to even, if that lies in 0..upper.
std::optional<int> FieldValue(const std::string& text, int upper)
{
    const auto v = Number(text);
    if (!v) return std::nullopt;
    const double below = std::floor(*v);
    const double diff = *v - below;
    double rounded = below;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(below, 2.0) != 0)) rounded = below + 1;
    if (rounded < 0 || rounded > upper) return std::nullopt;
    return static_cast<int>(rounded);
}

struct Chooser {
    std::vector<std::string> entries;
    std::string text;
    std::optional<int> unlisted; // a stored value without an entry, kept while its "#n" stands

    void Show(int value)
    {
        if (value < static_cast<int>(entries.size())) {
            unlisted.reset();
            text = entries[static_cast<std::size_t>(value)];
        } else {
            unlisted = value;
            text = "#" + std::to_string(value);
        }
    }
    [[nodiscard]] std::optional<int> Value() const
    {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == text) return static_cast<int>(i);
        if (unlisted && text == "#" + std::to_string(*unlisted)) return unlisted;
        return std::nullopt;
    }
};

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// What the files must hold and what the window must show.
struct Model {
    std::map<std::string, std::string> files; // every ROM of the walk, the one open and the others
    std::string current;                      // the ROM open, when one is
    bool open = true;
    int row = 0;
    std::string power, accuracy, pp;
    Chooser effect, type, target;
    int hidden = 0;
    std::vector<QString> list;
    testsupport::RomLayout romLayout;
    // What the window's writes expect on disk: the record shown and the name entries of the load.
    std::string shown;
    std::vector<std::string> loadedNames; // by attack; entry 0 unused
    int stale = -1;                       // the row a refused write asks to select again
    std::set<std::string> replaced;       // paths another file was saved over since they were loaded

    [[nodiscard]] std::string& Image() { return files.at(current); }
    [[nodiscard]] const std::string& Image() const { return files.at(current); }

    void Show(int r)
    {
        row = r;
        const auto byte = [&](int k) {
            return static_cast<unsigned char>(Image()[static_cast<std::size_t>(RecordAt(romLayout, r) + k)]);
        };
        effect.Show(byte(0));
        // Shown as stored; only typing is clamped.
        power = std::to_string(byte(1));
        type.Show(byte(2));
        accuracy = std::to_string(byte(3));
        pp = std::to_string(byte(4));
        hidden = byte(5);
        target.Show(byte(6));
        shown = Image().substr(static_cast<std::size_t>(RecordAt(romLayout, r)), 12);
    }

    [[nodiscard]] std::string NameAt(int attack) const
    {
        const auto at = static_cast<std::size_t>(NameEntryAt(romLayout, attack));
        std::string bytes = Image().substr(at, 50);
        return bytes.substr(0, bytes.find('\xFF'));
    }
    [[nodiscard]] std::string Entry(int attack) const
    {
        return Image().substr(static_cast<std::size_t>(NameEntryAt(romLayout, attack)), 13);
    }

    // The list as a load shows it: each name read up to FF (50 bytes at most) and decoded.
    void ReadList()
    {
        list.assign(1, QStringLiteral("No Attack"));
        loadedNames.assign(1, std::string());
        for (int i = 1; i <= 354; ++i) {
            list.push_back(QString::fromLatin1(orvandel::DecodeText(NameAt(i), 0)));
            loadedNames.push_back(Entry(i));
        }
        stale = -1;
    }

    // At least 95 of every 100 name entries end in FF with only 00 or FF after it.
    [[nodiscard]] bool NamesLookRight() const
    {
        int good = 0;
        for (int i = 1; i <= 354; ++i) {
            const std::string e = Image().substr(static_cast<std::size_t>(NameEntryAt(romLayout, i)), 13);
            const auto end = e.find('\xFF');
            if (end == std::string::npos) continue;
            if (e.find_first_not_of(std::string("\x00\xFF", 2), end) == std::string::npos) ++good;
        }
        return good * 100 >= 354 * 95;
    }

    // What a refused load leaves: no ROM, nothing in the list or the fields.
    void Close()
    {
        open = false;
        row = -1;
        list.clear();
        power.clear();
        accuracy.clear();
        pp.clear();
        for (Chooser* c : {&effect, &type, &target}) {
            c->text.clear();
            c->unlisted.reset();
        }
    }
};

// ---- Random inputs -------------------------------------------------------------------------------

std::string RandomNumberText(std::mt19937& rng)
{
    static const char* const kTexts[] = {
        "0",   "1",   "42",   "99",   "100",   "255",   "256", "300", "-7",         "-0",   "0.5",
        "1.5", "2.5", "98.5", "99.5", "254.5", "255.4", ".5",  "5.",  "1e3",        "0x1F", "abc",
        " 12", " 7 ", "+8",   "--1",  "1.2.3", "",      "-",   ".",   "99999999999"};
    if (rng() % 2 == 0) return kTexts[rng() % std::size(kTexts)];
    static const char kChars[] = "0123456789012345-+. e";
    std::string text;
    for (unsigned n = rng() % 7; n > 0; --n)
        text.push_back(kChars[rng() % (sizeof kChars - 1)]);
    return text;
}

std::string RandomChooserText(std::mt19937& rng, const Chooser& c)
{
    switch (rng() % 6) {
    case 0:
        return c.entries[rng() % c.entries.size()];
    case 1:
        return "#" + std::to_string(rng() % 300);
    case 2:
        return c.unlisted ? "#" + std::to_string(*c.unlisted) : "";
    case 3:
        return "";
    case 4:
        return c.entries[rng() % c.entries.size()] + " ";
    default: {
        static const char* const kOthers[] = {"effect 1", "Fire", "Target 99", "Dragon!", "#", "# 3"};
        return kOthers[rng() % std::size(kOthers)];
    }
    }
}

// A name of 0 to 15 characters as the user sees them, built from pieces that the codec treats
// specially (tokens, escapes good and broken, named escapes, quotes, line ends) and characters
// in and outside Latin-1; a piece may be cut where the length runs out. Half of the names use
// only pieces the game can show, so that many renames are accepted.
QString RandomName(std::mt19937& rng)
{
    static const char* const kPieces[] = {
        // The game shows these.
        "A", "b", "Z", "7", " ", "'", "-", ".", "[PK]", "[MN]", "[Lv]", "[K]", "[...]", "[.]", "[']", "[\"]",
        "[&H41]", "[&Hab]", "\\v", "\\c", "[PLAYER]", "[RIVAL]", "[POKéBLOCK]", "[SMALL]", "[RED]", "\"",
        "\r\n", "\r\n\r\n", "é", "ß", "Ä", "·", "¿", "ñ",
        // Characters it lacks, broken escapes and the terminator.
        "[&HG1]", "[&H4", "[&H]", "\\x", "[player]", "\n", "\r", "Ω", "€", "ő", "😀", "日本"};
    constexpr std::size_t kShowable = 34;
    const std::size_t choices = rng() % 2 == 0 ? kShowable : std::size(kPieces);
    const int length = static_cast<int>(rng() % 16);
    QString name;
    while (name.toUcs4().size() < length) {
        const QString piece = QString::fromUtf8(kPieces[rng() % choices]);
        for (const char32_t cp : piece.toUcs4()) {
            if (name.toUcs4().size() >= length) break;
            name += QString::fromUcs4(&cp, 1);
        }
    }
    return name;
}

// ---- The walk ------------------------------------------------------------------------------------

struct Expected {
    enum class Wrote { Nothing, Record, Name } wrote = Wrote::Nothing;
    std::vector<ScriptedDialogs::Message> messages;
    std::int64_t runStart = -1; // the bytes the step may write
    std::int64_t runLength = 0;
    bool question = false;
};

// Messages the window shows when a write is refused.
ScriptedDialogs::Message WriteProtected(const std::string& path)
{
    return {QString::fromStdString("The ROM file '" + path + "' is write-protected: nothing was written."),
            Icon::Error, "Orvandel"};
}

class WriteFence : public testing::TestWithParam<Walk>, protected reliability::WindowHarness {
protected:
    Model model;
    std::set<std::string> writeProtected;
    std::string otherRom, shortFile; // a second game to switch to, and a file too short to be one
    std::string chosen;              // the name the open-file dialog holds
    std::mt19937 rng;
    std::vector<std::string> log; // the steps so far, for a failure report

    void SetUp() override
    {
        rng.seed(GetParam().seed);
        if (GetParam().layout == Layout::Packed) {
            romLayout.dataOffset = 0xC0; // the first byte after the header
            romLayout.nameOffset = romLayout.dataOffset + 355 * 12;
            romLayout.size = romLayout.nameOffset + 354 * 13;
        }
        const auto makeImage = [&] {
            std::string image = testsupport::MakeRom(romLayout);
            // Values without a chooser entry, a PP above its limit, and extremes.
            Put(image, RecordAt(romLayout, 10), "\x19");             // effect 25 of 20
            Put(image, RecordAt(romLayout, 11) + 6, "\x09");         // target 9 of 8
            Put(image, RecordAt(romLayout, 12) + 2, "\x14");         // type 20 of 18
            Put(image, RecordAt(romLayout, 13) + 4, "\x78");         // PP 120
            Put(image, RecordAt(romLayout, 14) + 1, "\xFF\x00\xFF"); // power 255, accuracy 255
            Put(image, NameEntryAt(romLayout, 20), std::string("\xBB\xFF\x42\x42\x42", 5)); // bytes after FF
            return image;
        };
        const std::string image = makeImage();
        WriteGame(image);
        romLayout.seed = 11;
        std::string other = makeImage();
        romLayout.seed = 7;
        Put(other, NameEntryAt(romLayout, 1), testsupport::GameText("Other") + '\xFF');
        otherRom = folder.WriteRom("other.gba", other);
        shortFile = folder.WriteRom("short.gba", std::string(100, '\xBB'));
        model.files = {{romPath, image}, {otherRom, other}, {shortFile, std::string(100, '\xBB')}};
        model.current = chosen = romPath;
        model.romLayout = romLayout;
        for (int i = 0; i < testsupport::kFixtureEffects; ++i)
            model.effect.entries.push_back("Effect " + std::to_string(i));
        for (const char* t : kTypes)
            model.type.entries.emplace_back(t);
        for (int i = 0; i < testsupport::kFixtureTargets; ++i)
            model.target.entries.push_back("Target " + std::to_string(i));
        ASSERT_TRUE(Start());
        // Nothing points at packed tables, so the window asks before it opens them.
        if (GetParam().layout == Layout::Packed) dialogs.yesNo.push_back(true);
        Load();
        ASSERT_TRUE(dialogs.yesNo.empty());
        dialogs.questions.clear();
        model.ReadList();
        model.Show(0);
        ASSERT_TRUE(form->romOpen());
        ASSERT_TRUE(dialogs.messages.empty());
    }

    [[nodiscard]] std::string Trail() const
    {
        std::string out = "seed " + std::to_string(GetParam().seed) + ", last steps:\n";
        for (std::size_t i = log.size() > 12 ? log.size() - 12 : 0; i < log.size(); ++i)
            out += "  " + std::to_string(i) + ": " + log[i] + "\n";
        return out;
    }

    static std::string Visible(const QString& s)
    {
        std::string out;
        for (const char32_t cp : s.toUcs4()) {
            if (cp == '\r')
                out += "\\r";
            else if (cp == '\n')
                out += "\\n";
            else
                out += QString::fromUcs4(&cp, 1).toStdString();
        }
        return "\"" + out + "\"";
    }

    // A selection shows the record; selecting the row whose write was refused, even where it is
    // selected already, also reads its name again.
    void Select(int row)
    {
        if (row == model.stale) {
            if (row >= 1) {
                model.list[static_cast<std::size_t>(row)] =
                    QString::fromLatin1(orvandel::DecodeText(model.NameAt(row), 0));
                model.loadedNames[static_cast<std::size_t>(row)] = model.Entry(row);
            }
            model.stale = -1;
            model.Show(row);
        } else if (row != model.row) {
            model.Show(row);
        }
    }

    Expected StepSelect()
    {
        const int row = static_cast<int>(rng() % 355);
        log.push_back("click row " + std::to_string(row));
        ClickRow(row);
        Select(row);
        return {};
    }

    Expected StepArrow()
    {
        const bool down = rng() % 2 == 0;
        log.push_back(down ? "arrow down" : "arrow up");
        QTest::keyClick(form->List1, down ? Qt::Key_Down : Qt::Key_Up);
        // A key that does not move the selection raises nothing.
        const int to = std::clamp(model.row + (down ? 1 : -1), 0, 354);
        if (to != model.row) Select(to);
        return {};
    }

    Expected StepTypeNumber()
    {
        const std::string text = RandomNumberText(rng);
        const int which = static_cast<int>(rng() % 3);
        QLineEdit* const fields[] = {form->txtPower, form->txtAcc, form->txtPP};
        std::string* const values[] = {&model.power, &model.accuracy, &model.pp};
        const int upper = which == 2 ? 99 : 255;
        log.push_back("type \"" + text + "\" into " + fields[which]->objectName().toStdString());
        Type(fields[which], QString::fromStdString(text));
        // The clamp runs after every key.
        std::string shown;
        for (const char c : text)
            shown = Clamp(shown + c, upper);
        *values[which] = shown;
        return {};
    }

    Expected StepChooser()
    {
        const int which = static_cast<int>(rng() % 3);
        QComboBox* const boxes[] = {form->cmbEffect, form->cmbType, form->cmbTarget};
        Chooser* const choosers[] = {&model.effect, &model.type, &model.target};
        Chooser& c = *choosers[which];
        if (rng() % 2 == 0) {
            const int index = static_cast<int>(rng() % c.entries.size());
            log.push_back("pick entry " + std::to_string(index) + " of " +
                          boxes[which]->objectName().toStdString());
            boxes[which]->setCurrentIndex(index);
            c.text = c.entries[static_cast<std::size_t>(index)];
        } else {
            const std::string text = RandomChooserText(rng, c);
            log.push_back("write \"" + text + "\" into " + boxes[which]->objectName().toStdString());
            boxes[which]->lineEdit()->setText(QString::fromStdString(text));
            c.text = text;
        }
        return {};
    }

    Expected StepSave()
    {
        log.push_back("save");
        Save();
        Expected e;
        const auto refuse = [&](const std::string& text) {
            e.messages.push_back({QString::fromStdString(text), Icon::Error, "Orvandel"});
            return e;
        };
        const auto effect = model.effect.Value();
        if (!effect) return refuse("Choose an effect from the list.");
        // A field still showing the text of the byte it was filled from gives that byte.
        const auto number = [this](const std::string& text, int k, int upper) -> std::optional<int> {
            const auto read = static_cast<unsigned char>(model.shown[static_cast<std::size_t>(k)]);
            if (text == std::to_string(read)) return read;
            return FieldValue(text, upper);
        };
        const auto power = number(model.power, 1, 255);
        if (!power) return refuse("Power must be a number from 0 to 255. Nothing was saved.");
        const auto type = model.type.Value();
        if (!type) return refuse("Choose a type from the list.");
        const auto accuracy = number(model.accuracy, 3, 255);
        if (!accuracy) return refuse("Accuracy must be a number from 0 to 255. Nothing was saved.");
        const auto pp = number(model.pp, 4, 99);
        if (!pp) return refuse("PP must be a number from 0 to 99. Nothing was saved.");
        const auto target = model.target.Value();
        if (!target) return refuse("Choose a target from the list.");
        if (writeProtected.count(model.current) != 0) {
            e.messages.push_back(WriteProtected(model.current));
            return e;
        }
        if (model.replaced.count(model.current) != 0) {
            e.messages.push_back({kReplaced, Icon::Error, "Orvandel"});
            return e;
        }
        if (model.Image().substr(static_cast<std::size_t>(RecordAt(romLayout, model.row)), 12) !=
            model.shown) {
            model.stale = model.row;
            e.messages.push_back(
                {QString::fromStdString("Attack " + std::to_string(model.row) +
                                        " changed on disk since it was shown (another program "
                                        "may have written it): nothing was saved. Select it "
                                        "again to see what it holds now."),
                 Icon::Error, "Orvandel"});
            return e;
        }
        const char record[] = {static_cast<char>(*effect), static_cast<char>(*power),
                               static_cast<char>(*type),   static_cast<char>(*accuracy),
                               static_cast<char>(*pp),     static_cast<char>(model.hidden),
                               static_cast<char>(*target)};
        e.wrote = Expected::Wrote::Record;
        e.runStart = RecordAt(romLayout, model.row);
        e.runLength = 7;
        Put(model.Image(), e.runStart, std::string_view(record, 7));
        model.shown.replace(0, 7, record, 7);
        e.messages.push_back({"Saved!", Icon::None, "Orvandel"});
        return e;
    }

    Expected StepRename()
    {
        const int row = rng() % 12 == 0 ? 0 : static_cast<int>(rng() % 355);
        const QString name = RandomName(rng);
        log.push_back("rename row " + std::to_string(row) + " to " + Visible(name));
        dialogs.inputAnswers.push_back(name);
        DoubleClickRow(row);
        Select(row);
        Expected e;
        if (row == 0) {
            dialogs.inputAnswers.clear(); // never asked
            e.messages.push_back({"n00b...", Icon::Error, "Orvandel"});
            return e;
        }
        EXPECT_EQ(dialogs.inputDefaults(), std::vector<QString>{model.list[static_cast<std::size_t>(row)]})
            << "the input box offers the name the list shows\n"
            << Trail();
        const QList<uint> characters = name.toUcs4();
        const auto n = static_cast<std::size_t>(characters.size());
        if (n == 0 || n > 12) {
            e.messages.push_back({"Chill...It's just a n00b...", Icon::Error, "Orvandel"});
            return e;
        }
        // The codec sees one character for each the user typed; those outside Latin-1 become a
        // character the encoding table lacks.
        std::string display;
        for (const uint cp : characters)
            display.push_back(cp <= 0xFF ? static_cast<char>(cp) : '\x01');
        const orvandel::CheckedEncoding encoded = orvandel::EncodeTextChecked(display);
        if (!encoded.unknown.empty()) {
            // Every typed character the game lacks, once, as typed or by its code when unseen.
            QStringList shown;
            for (std::size_t i = 0; i < n; ++i) {
                if (encoded.unknown.find(display[i]) == std::string::npos) continue;
                const uint cp = characters[static_cast<qsizetype>(i)];
                const QString one = cp < 0x20 || (cp >= 0x7F && cp < 0xA0)
                                        ? QStringLiteral("U+%1").arg(cp, 4, 16, QChar('0')).toUpper()
                                        : QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
                if (!shown.contains(one)) shown.push_back(one);
            }
            e.messages.push_back(
                {"The game cannot show these characters: " + shown.join(' '), Icon::Error, "Orvandel"});
            return e;
        }
        std::string run = FromHex(encoded.hex);
        EXPECT_LE(run.size(), n) << "at most one byte a character\n" << Trail();
        if (run.find('\xFF') != std::string::npos) {
            e.messages.push_back(
                {"A name cannot hold a line feed or [&HFF]: the game takes that byte (FF) as "
                 "the end of the name.",
                 Icon::Error, "Orvandel"});
            return e;
        }
        // An introducer (FC, FD) left without its parameter byte would take the end mark as one.
        bool dangling = false;
        for (std::size_t i = 0; i < run.size(); ++i)
            if (run[i] == '\xFC' || run[i] == '\xFD') {
                dangling = i + 1 == run.size();
                ++i;
            }
        if (dangling) {
            e.messages.push_back(
                {"A name cannot end in \\c or \\v (FC or FD): the game would take the name's "
                 "end mark as the escape's parameter and read on past the name.",
                 Icon::Error, "Orvandel"});
            return e;
        }
        const QString listed = QString::fromLatin1(orvandel::DecodeText(run, 0));
        // The whole entry: the name, FF, and 00 to its end.
        run += '\xFF';
        run.resize(13, '\0');
        if (writeProtected.count(model.current) != 0) {
            e.messages.push_back(WriteProtected(model.current));
            return e;
        }
        if (model.replaced.count(model.current) != 0) {
            e.messages.push_back({kReplaced, Icon::Error, "Orvandel"});
            return e;
        }
        if (model.Entry(row) != model.loadedNames[static_cast<std::size_t>(row)]) {
            model.stale = row;
            e.messages.push_back({QString::fromStdString("The name of attack " + std::to_string(row) +
                                                         " changed on disk since the ROM was loaded (another "
                                                         "program may have written it): nothing was written. "
                                                         "Select the attack again to see what it holds now."),
                                  Icon::Error, "Orvandel"});
            return e;
        }
        model.loadedNames[static_cast<std::size_t>(row)] = run;
        e.wrote = Expected::Wrote::Name;
        e.runStart = NameEntryAt(romLayout, row);
        e.runLength = static_cast<std::int64_t>(run.size());
        Put(model.Image(), e.runStart, run);
        model.list[static_cast<std::size_t>(row)] = listed;
        e.messages.push_back({"Name was saved.", Icon::Information, "Orvandel"});
        return e;
    }

    // "&Load ROM" with the same ROM, the other one, the file that is too short, or Cancel, which
    // reads the file the dialog last chose again.
    Expected StepLoad()
    {
        const unsigned pick = rng() % 20;
        const bool cancel = pick < 6;
        if (!cancel) chosen = pick < 13 ? romPath : pick < 18 ? otherRom : shortFile;
        log.push_back(cancel ? "load ROM, cancel the dialog"
                             : "load " + fs::path(chosen).filename().string());
        dialogs.fileAnswers.push_back(cancel ? std::nullopt
                                             : std::optional<QString>(QString::fromStdString(chosen)));
        Expected e;
        if (chosen == shortFile) {
            e.messages.push_back(
                {QString::fromStdString("The file '" + chosen +
                                        "' is too short to be a GameBoy Advance ROM (100 bytes)."),
                 Icon::Error, "Orvandel"});
            QTest::mouseClick(form->Command2, Qt::LeftButton);
            model.Close();
            return e;
        }
        model.current = chosen;
        model.open = true;
        model.replaced.erase(chosen);
        // Packed tables leave no room for the game's pointers to them: that is asked too.
        e.question = !model.NamesLookRight() || GetParam().layout == Layout::Packed;
        if (e.question) dialogs.yesNo.push_back(true);
        QTest::mouseClick(form->Command2, Qt::LeftButton);
        model.ReadList();
        model.row = -1;
        model.Show(0);
        return e;
    }

    // With no ROM open the fields and Save are disabled; a click on Save does nothing.
    Expected StepSaveWithNothingOpen()
    {
        log.push_back("save with no ROM open");
        Save();
        return {};
    }

    // Another program saves a copy of the ROM over it: the same bytes in another file. The file
    // loaded lives on under another name (so the file system cannot hand its inode to a later one),
    // and must stay as it is.
    Expected StepReplace()
    {
        const std::string kept = model.current + ".kept" + std::to_string(model.files.size());
        log.push_back("save a copy over the ROM, the old one kept as " + fs::path(kept).filename().string());
        fs::rename(model.current, kept);
        testsupport::WriteFile(model.current, model.Image());
        model.files[kept] = model.Image();
        model.replaced.insert(model.current);
        writeProtected.erase(model.current);
        return {};
    }

    // Another program writes into the ROM in place: a byte of the record shown or of any record,
    // or a name entry.
    Expected StepEditBehind()
    {
        if (writeProtected.count(model.current) != 0) return {};
        const unsigned pick = rng() % 10;
        std::int64_t at = 0;
        std::string bytes;
        if (pick < 7) {
            const int attack = pick < 4 ? model.row : static_cast<int>(rng() % 355);
            at = RecordAt(romLayout, attack) + static_cast<std::int64_t>(rng() % 12);
            bytes.push_back(
                static_cast<char>(model.Image()[static_cast<std::size_t>(at)] ^ (1 + rng() % 255)));
            log.push_back("another program changes byte " + std::to_string(at - RecordAt(romLayout, attack)) +
                          " of record " + std::to_string(attack));
        } else {
            const int attack = 1 + static_cast<int>(rng() % 354);
            at = NameEntryAt(romLayout, attack);
            bytes = testsupport::GameText("Edit" + std::to_string(rng() % 10)) + '\xFF';
            bytes.resize(13, '\0');
            log.push_back("another program renames attack " + std::to_string(attack));
        }
        std::fstream f(model.current, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(at);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        f.close();
        Put(model.Image(), at, bytes);
        return {};
    }

    // Another program (or the user) takes the write permission away, or gives it back.
    Expected StepProtect()
    {
        const bool protect = writeProtected.insert(model.current).second;
        if (!protect) writeProtected.erase(model.current);
        log.push_back(protect ? "make the ROM read-only" : "make the ROM writable");
        ::chmod(model.current.c_str(), protect ? 0444 : 0644);
        return {};
    }

    void Check(const Expected& e, bool reloaded)
    {
        // Every file, not only the one open: a write must never go to a ROM loaded before.
        for (const auto& [path, image] : model.files) {
            const std::string now = testsupport::ReadFile(path);
            ASSERT_EQ(now.size(), image.size()) << path << "\n" << Trail();
            if (now == image) continue;
            std::size_t k = 0;
            while (now[k] == image[k])
                ++k;
            const bool inRun = path == model.current && e.runStart >= 0 &&
                               static_cast<std::int64_t>(k) >= e.runStart &&
                               static_cast<std::int64_t>(k) < e.runStart + e.runLength;
            FAIL() << fs::path(path).filename().string() << ": byte " << k << " is "
                   << int(static_cast<unsigned char>(now[k])) << ", must be "
                   << int(static_cast<unsigned char>(image[k]))
                   << (inRun ? " (inside the run the step writes)" : " (outside any run the step may write)")
                   << "\n"
                   << Trail();
        }
        ASSERT_EQ(reliability::Describe(dialogs.messages), reliability::Describe(e.messages)) << Trail();
        ASSERT_EQ(dialogs.questions.size(), e.question ? 1u : 0u) << Trail();
        ASSERT_TRUE(dialogs.inputAnswers.empty() && dialogs.yesNo.empty() && dialogs.fileAnswers.empty())
            << Trail();

        ASSERT_EQ(form->List1->currentRow(), model.row) << Trail();
        ASSERT_EQ(form->txtPower->text().toStdString(), model.power) << Trail();
        ASSERT_EQ(form->txtAcc->text().toStdString(), model.accuracy) << Trail();
        ASSERT_EQ(form->txtPP->text().toStdString(), model.pp) << Trail();
        ASSERT_EQ(form->cmbEffect->currentText().toStdString(), model.effect.text) << Trail();
        ASSERT_EQ(form->cmbType->currentText().toStdString(), model.type.text) << Trail();
        ASSERT_EQ(form->cmbTarget->currentText().toStdString(), model.target.text) << Trail();
        ASSERT_EQ(form->romOpen(), model.open) << Trail();
        ASSERT_EQ(EditControlsEnabled(model.open), true) << Trail();
        if (!model.open) {
            ASSERT_EQ(form->List1->count(), 0) << Trail();
            dialogs.Clear();
            return;
        }
        ASSERT_EQ(form->List1->count(), 355) << Trail();
        if (reloaded) {
            for (int i = 0; i < 355; ++i)
                ASSERT_EQ(form->List1->item(i)->text(), model.list[static_cast<std::size_t>(i)])
                    << "entry " << i << "\n"
                    << Trail();
        } else {
            ASSERT_EQ(form->List1->item(model.row)->text(), model.list[static_cast<std::size_t>(model.row)])
                << Trail();
        }
        dialogs.Clear();
    }
};

TEST_P(WriteFence, RandomStepsWriteOnlyTheirRunAndWriteItRight)
{
    int saves = 0;
    int renames = 0;
    for (int step = 0; step < kSteps; ++step) {
        const unsigned pick = rng() % 100;
        Expected e;
        bool reloaded = false;
        if (!model.open) {
            if (pick < 50)
                e = StepSaveWithNothingOpen();
            else {
                e = StepLoad();
                reloaded = true;
            }
        } else if (pick < 22)
            e = StepSelect();
        else if (pick < 30)
            e = StepArrow();
        else if (pick < 52)
            e = StepTypeNumber();
        else if (pick < 64)
            e = StepChooser();
        else if (pick < 80)
            e = StepSave();
        else if (pick < 92)
            e = StepRename();
        else if (pick < 94)
            e = StepProtect();
        else if (pick < 95)
            // Rarely: the window then refuses every write until the next load.
            e = rng() % 4 == 0 ? StepReplace() : StepEditBehind();
        else if (pick < 98)
            e = StepEditBehind();
        else {
            e = StepLoad();
            reloaded = true;
        }
        saves += e.wrote == Expected::Wrote::Record;
        renames += e.wrote == Expected::Wrote::Name;
        Check(e, reloaded);
        if (HasFailure()) return; // the first wrong step is the one to look at
    }
    // The walk must have written, or it proved nothing about writes.
    EXPECT_GT(saves, 0);
    EXPECT_GT(renames, 0);
}

INSTANTIATE_TEST_SUITE_P(Walks, WriteFence,
                         testing::Values(Walk{1, Layout::Spread}, Walk{2, Layout::Spread},
                                         Walk{3, Layout::Packed}, Walk{4, Layout::Packed}),
                         [](const testing::TestParamInfo<Walk>& info) {
                             return "Seed" + std::to_string(info.param.seed) +
                                    (info.param.layout == Layout::Packed ? "Packed" : "Spread");
                         });

} // namespace
