// What the user of the editor waits for — opening a ROM, selecting an attack, saving it, and
// starting the program — each beside the fastest way to do the same work.
#include "benchsupport.h"

#include "attackrecord.h"
#include "form1.h"
#include "frmloading.h"
#include "romopen.h"
#include "saveloadmodul.h"
#include "textmodule.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t kMiB = 1024u * 1024u;

// One program folder and one 16 MiB sample ROM for the whole run.
struct Fixture {
    // Must stay declared before rom16. Members are initialised in declaration order, and rom16's
    // initialiser calls WriteSampleRom on this folder.
    bench::ProgramFolder folder;
    std::string rom16 = folder.WriteSampleRom("sample16.gba", 16 * kMiB);
};

Fixture& Shared()
{
    // Built on the first call, so the cost of writing the ROM falls on whichever benchmark asks
    // first. The benchmarks reach Shared() for the path before their timed spans or, in the
    // start-up ones, only for the folder. The save and write benchmarks write into this same ROM,
    // so they must put back the bytes it already holds.
    static Fixture fixture;
    return fixture;
}

// A started, shown main window.
std::unique_ptr<Form1> StartForm(bench::InstantDialogs& dialogs)
{
    auto form = std::make_unique<Form1>(Shared().folder.path(), dialogs);
    // A refused start gives the caller a null pointer instead of a window.
    if (!form->Form_Load()) return nullptr;
    // The counter is attached before show(), so the first paint cannot happen before anyone is
    // counting.
    bench::PaintCounter painted(form.get());
    form->show();
    painted.WaitForPaint();
    return form;
}

// A started main window with the 16 MiB ROM open, for the benchmarks that need a ROM.
struct OpenForm {
    // Declared before form and so destroyed after it, because the window is given a reference to
    // these dialogs.
    bench::InstantDialogs dialogs;
    std::unique_ptr<Form1> form;
    OpenForm()
    {
        form = StartForm(dialogs);
        // The name has to be in place before the click, since the click takes the ROM to open from
        // the dialogs.
        dialogs.fileName = QString::fromStdString(Shared().rom16);
        form->Command2_Click();
        bench::Drain();
        // A snapshot of the message count once the load has settled. Later benchmarks on the same
        // window add to dialogs.messages, as each save does with "Saved!", so ok() tests this copy
        // and goes on answering for the load alone.
        loadMessages = dialogs.messages;
    }
    [[nodiscard]] bool ok() const { return form && form->romOpen() && loadMessages == 0; }
    long loadMessages = 0;
};

OpenForm& Opened()
{
    static std::unique_ptr<OpenForm> opened;
    // The window is built once and shared by the benchmarks that need an open ROM, so selections
    // and message counts carry over from one to the next. The teardown hook destroys it instead of
    // leaving it to static destruction, because widgets must be gone before the QApplication is.
    // The lambda needs no capture, as opened has static storage.
    if (!opened) {
        opened = std::make_unique<OpenForm>();
        bench::AtTeardown([] { opened.reset(); });
    }
    return *opened;
}

// ---- Opening a ROM ----

// Counts paints of the loading window, wherever it comes from, so that a variant of the load
// cannot pass by leaving it unpainted.
class LoadingPaints : public QObject {
public:
    // A filter on the application object sees the events of every object in its thread, so the
    // loading window need not exist yet, nor be reachable from here.
    LoadingPaints() { qApp->installEventFilter(this); }
    ~LoadingPaints() override { qApp->removeEventFilter(this); }
    LoadingPaints(const LoadingPaints&) = delete;
    LoadingPaints& operator=(const LoadingPaints&) = delete;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Matching on the object name counts the window itself. Paints of its child widgets arrive
        // as separate events under their own names and do not raise the figure.
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("frmLoading")) ++paints;
        // False lets the event go on to its receiver; true would swallow it and stop the program
        // from working.
        return false;
    }
    long paints = 0;
};

void BM_OpenRom_Form1(benchmark::State& state)
{
    bench::InstantDialogs dialogs;
    const auto form = StartForm(dialogs);
    dialogs.fileName = QString::fromStdString(Shared().rom16);
    const LoadingPaints loading;
    for (auto _ : state) {
        const bench::Stopwatch watch;
        form->Command2_Click();
        // What the click left for the event loop is the same repaint as after the baseline.
        state.SetIterationTime(watch.Seconds());
        // Runs after the time is taken, so the leftover repaint is neither counted here nor
        // carried into the next iteration's click.
        bench::Drain();
    }
    // Checked once after the loop: the ROM is open, the dialogs showed no message, and the list
    // has its full number of rows. A load that failed quickly would otherwise pass for a fast one.
    if (!form->romOpen() || dialogs.messages != 0 || form->List1->count() != orvandel::kAttackEntries)
        state.SkipWithError("the ROM did not open");
    else if (loading.paints < static_cast<long>(state.iterations()))
        state.SkipWithError("the loading window was not painted on every load");
    // Divided as doubles so that a fraction survives: 150 paints over 100 loads gives 1.5.
    state.counters["loading_paints_per_load"] =
        static_cast<double>(loading.paints) / static_cast<double>(state.iterations());
}
// With manual time, the one-second minimum is filled by the reported click times, not by the
// draining between them.
BENCHMARK(BM_OpenRom_Form1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();

// The fastest way to the same screen: the table offsets known, one open, one read per table,
// the names decoded by the same codec and put into a list the same way, attack 0's fields set.
class BaselineWindow : public QWidget {
public:
    BaselineWindow()
    {
        setFixedSize(225, 462);
        list = new QListWidget(this);
        list->setGeometry(16, 56, 193, 212);
        // Builds three rows 48 pixels apart, with tops at 304, 352 and 400, each a line edit
        // beside a chooser. The parent passed to each control owns and deletes it, so the pointers
        // kept below are only for access.
        for (int i = 0; i < 3; ++i) {
            fields[static_cast<std::size_t>(i)] = new QLineEdit(this);
            fields[static_cast<std::size_t>(i)]->setGeometry(16, 304 + 48 * i, 33, 19);
            choosers[static_cast<std::size_t>(i)] = new QComboBox(this);
            choosers[static_cast<std::size_t>(i)]->setEditable(true);
            choosers[static_cast<std::size_t>(i)]->setGeometry(72, 304 + 48 * i, 137, 21);
            // 256 items, so that any byte of a record is a valid index. Byte 200 selects the item
            // "200".
            for (int k = 0; k < 256; ++k)
                choosers[static_cast<std::size_t>(i)]->addItem(QString::number(k));
        }
    }
    QListWidget* list;
    std::array<QLineEdit*, 3> fields{};
    std::array<QComboBox*, 3> choosers{};
};

// Kept out of line so that a profiler can count it on its own.
[[gnu::noinline]] bool BaselineLoad(BaselineWindow& window, const std::string& path, std::string& names,
                                    std::string& records)
{
    const std::int32_t nameOffset = bench::SampleNameOffset();
    const std::int32_t dataOffset = bench::SampleDataOffset();
    char code[4];
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The chain stops at the first failure, so no read is tried on a descriptor that did not open.
    // The sizes of names and records, set by the caller, decide how much each read must return,
    // and a short read counts as a failure. Of the four bytes at 172 only their arrival is tested;
    // their value is not used.
    const bool read = fd >= 0 && ::pread(fd, code, sizeof code, 172) == 4 &&
                      ::pread(fd, names.data(), names.size(), nameOffset) == static_cast<ssize_t>(names.size()) &&
                      ::pread(fd, records.data(), records.size(), dataOffset) ==
                          static_cast<ssize_t>(records.size());
    // Closed before the result is looked at, so the failing path does not leak the descriptor.
    if (fd >= 0) ::close(fd);
    if (!read) return false;
    {
        // Keeps the list from emitting its signals while it is cleared, refilled and given a
        // current row. The inner block ends the silence before the fields are set.
        const QSignalBlocker block(window.list);
        window.list->clear();
        window.list->addItem(QStringLiteral("No Attack"));
        for (int i = 0; i < orvandel::kAttackCount; ++i) {
            // A view into the buffer, so nothing is copied before decoding. The text ends at the
            // first 0xFF: if that is at index 5, five bytes are decoded. With no 0xFF in the
            // entry, find returns npos and the whole entry is kept.
            std::string_view entry(names.data() + i * orvandel::kNameEntrySize, orvandel::kNameEntrySize);
            entry = entry.substr(0, entry.find('\xFF'));
            window.list->addItem(QString::fromLatin1(orvandel::DecodeText(entry, 0)));
        }
        window.list->setCurrentRow(0);
    }
    // Reads from record 0, which starts the buffer. The cast matters where char is signed: 0xC8
    // must become index 200, not -56.
    const auto byte = [&](int k) { return static_cast<unsigned char>(records[static_cast<std::size_t>(k)]); };
    // Bytes 0, 2 and 6 are shown as choices and bytes 1, 3 and 4 as numbers. Byte 5 is not shown.
    window.choosers[0]->setCurrentIndex(byte(0));
    window.fields[0]->setText(QString::number(byte(1)));
    window.choosers[1]->setCurrentIndex(byte(2));
    window.fields[1]->setText(QString::number(byte(3)));
    window.fields[2]->setText(QString::number(byte(4)));
    window.choosers[2]->setCurrentIndex(byte(6));
    return true;
}

void BM_OpenRom_Baseline(benchmark::State& state)
{
    BaselineWindow window;
    bench::PaintCounter painted(&window);
    window.show();
    painted.WaitForPaint();
    const std::string& path = Shared().rom16;
    // Both buffers are allocated once, outside the loop, so the baseline does not pay for them on
    // each load. Their sizes also tell BaselineLoad how many bytes to read.
    std::string names(orvandel::kAttackCount * orvandel::kNameEntrySize, '\0');
    std::string records(orvandel::kAttackEntries * orvandel::kRecordSize, '\0');
    for (auto _ : state) {
        const bench::Stopwatch watch;
        if (!BaselineLoad(window, path, names, records)) {
            state.SkipWithError("the ROM could not be read");
            // SkipWithError does not leave a range-based loop by itself.
            break;
        }
        state.SetIterationTime(watch.Seconds());
        bench::Drain();
    }
}
BENCHMARK(BM_OpenRom_Baseline)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();

// The parts of opening a ROM, to see where its time goes.
void BM_OpenRom_Part_ReadAttackNames(benchmark::State& state)
{
    // The ROM object and the offset table are made before the loop, so only reading the names is
    // timed.
    const orvandel::SaveLoadModul rom(Shared().rom16);
    const orvandel::OffsetTable offsets = orvandel::NameOffsetTable(bench::SampleNameOffset());
    for (auto _ : state)
        benchmark::DoNotOptimize(orvandel::ReadAttackNames(rom, offsets));
}
BENCHMARK(BM_OpenRom_Part_ReadAttackNames)->Unit(benchmark::kMicrosecond);

void BM_OpenRom_Part_LoadingWindow(benchmark::State& state)
{
    for (auto _ : state) {
        const bench::Stopwatch watch;
        // As the load shows it: shown, its events processed, painted at once, then closed.
        auto loading = std::make_unique<frmLoading>();
        loading->show();
        // User input stays queued during this call, so a stray click or key press is not handled
        // inside the timed span.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        loading->repaint();
        // Destroying the window is part of the measured time; only the events left over afterwards
        // are drained outside it.
        loading.reset();
        state.SetIterationTime(watch.Seconds());
        bench::Drain();
    }
}
BENCHMARK(BM_OpenRom_Part_LoadingWindow)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();

// The least that one open and close per name costs: 354 times open, one read of the 50-byte
// window, close.
void BM_OpenRom_Part_354OpenPreadClose(benchmark::State& state)
{
    const char* path = Shared().rom16.c_str();
    char window[50];
    for (auto _ : state) {
        for (int i = 0; i < orvandel::kAttackCount; ++i) {
            const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            // Entries start 13 bytes apart but each read takes 50, so neighbouring reads overlap:
            // entry 0 covers bytes 0 to 49 of the table and entry 1 covers 13 to 62.
            if (fd < 0 || ::pread(fd, window, sizeof window, bench::SampleNameOffset() + 13 * i) != 50)
                state.SkipWithError("short read");
            ::close(fd);
        }
        benchmark::DoNotOptimize(window);
    }
}
BENCHMARK(BM_OpenRom_Part_354OpenPreadClose)->Unit(benchmark::kMicrosecond);

// The same with the fstat that the ROM layer makes on every open.
void BM_OpenRom_Part_354OpenFstatPreadClose(benchmark::State& state)
{
    const char* path = Shared().rom16.c_str();
    char window[50];
    struct stat st {};
    for (auto _ : state) {
        for (int i = 0; i < orvandel::kAttackCount; ++i) {
            const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            // The fstat result is only checked for success. Everything else matches the benchmark
            // above, so the difference between the two is the price of 354 fstat calls.
            if (fd < 0 || ::fstat(fd, &st) != 0 ||
                ::pread(fd, window, sizeof window, bench::SampleNameOffset() + 13 * i) != 50)
                state.SkipWithError("short read");
            ::close(fd);
        }
        benchmark::DoNotOptimize(window);
    }
}
BENCHMARK(BM_OpenRom_Part_354OpenFstatPreadClose)->Unit(benchmark::kMicrosecond);

// The load paints the main window while the loading window is shown: what one paint of the
// whole main window costs.
void BM_OpenRom_Part_MainWindowPaint(benchmark::State& state)
{
    OpenForm& o = Opened();
    // repaint() paints before it returns, so each iteration is one full paint. update() would only
    // post a request, and many requests could merge into one paint.
    for (auto _ : state)
        o.form->repaint();
}
BENCHMARK(BM_OpenRom_Part_MainWindowPaint)->Unit(benchmark::kMicrosecond);

// ---- Selecting an attack ----

// A walk over the list that never selects the row already shown.
int NextRow(int k)
{
    // Gives rows 1 to 354 and never row 0, "No Attack". As 37 and 354 have no common factor, 354
    // successive calls visit each attack once before the walk repeats: k = 0, 1, 2 give 1, 38, 75,
    // and k = 10 gives 370 % 354 + 1 = 17. The product is an int, so k must not go above
    // 58,040,098.
    return 1 + (k * 37) % orvandel::kAttackCount;
}

void BM_Select_Form1(benchmark::State& state)
{
    OpenForm& o = Opened();
    if (!o.ok()) {
        state.SkipWithError("the ROM did not open");
        return;
    }
    // The window is shared, so messages from earlier benchmarks may already be in the count. Only
    // a change from here on belongs to these selections.
    const long before = o.dialogs.messages;
    int k = 0;
    for (auto _ : state)
        o.form->List1->setCurrentRow(NextRow(k++)); // raises List1_Click, as a click on the row does
    // Whatever the selections left in the event queue is handled after the loop, outside the
    // timing, and before the message count is compared.
    bench::Drain();
    if (o.dialogs.messages != before) state.SkipWithError("a selection reported an error");
}
BENCHMARK(BM_Select_Form1)->Unit(benchmark::kMicrosecond);

void BM_Select_Part_ReadHexAt(benchmark::State& state)
{
    const orvandel::SaveLoadModul rom(Shared().rom16);
    const orvandel::OffsetTable offsets = orvandel::DataOffsetTable(bench::SampleDataOffset());
    int k = 0;
    for (auto _ : state) {
        const auto offset = static_cast<std::uint32_t>(offsets[static_cast<std::size_t>(NextRow(k++))]);
        // ReadHexAt takes its position as hex text, so turning the number into text is timed with
        // the read, once for each new row.
        benchmark::DoNotOptimize(rom.ReadHexAt(orvandel::EvenHex(offset), orvandel::kRecordSize));
    }
}
BENCHMARK(BM_Select_Part_ReadHexAt)->Unit(benchmark::kMicrosecond);

void BM_Read12_OpenFd(benchmark::State& state)
{
    // Opened once for all iterations, which leaves the bare pread as the floor for reading one
    // record.
    const int fd = ::open(Shared().rom16.c_str(), O_RDONLY | O_CLOEXEC);
    char buf[12];
    int k = 0;
    for (auto _ : state) {
        // Records are 12 bytes long and numbered from 0, so row 38 starts 456 bytes into the
        // table.
        const off_t at = bench::SampleDataOffset() + NextRow(k++) * orvandel::kRecordSize;
        if (::pread(fd, buf, sizeof buf, at) != 12) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buf);
    }
    ::close(fd);
}
BENCHMARK(BM_Read12_OpenFd)->Unit(benchmark::kMicrosecond);

void BM_Read12_OpenPreadClose(benchmark::State& state)
{
    const char* path = Shared().rom16.c_str();
    char buf[12];
    int k = 0;
    for (auto _ : state) {
        const off_t at = bench::SampleDataOffset() + NextRow(k++) * orvandel::kRecordSize;
        // The same reads as with the descriptor kept open, so the difference between the two
        // results is one open and one close.
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::pread(fd, buf, sizeof buf, at) != 12) state.SkipWithError("short read");
        ::close(fd);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_Read12_OpenPreadClose)->Unit(benchmark::kMicrosecond);

// ---- Saving an attack ----

void BM_Save_Form1(benchmark::State& state)
{
    OpenForm& o = Opened();
    if (!o.ok()) {
        state.SkipWithError("the ROM did not open");
        return;
    }
    // Puts record 1's values in the fields before the first save, the same record the write
    // benchmarks below use.
    o.form->List1->setCurrentRow(1);
    const long before = o.dialogs.messages;
    for (auto _ : state)
        o.form->Command1_Click(); // writes the fields as they stand; "Saved!" is answered at once
    bench::Drain();
    // Compares the growth since the start of the loop: 1,000 saves must add exactly 1,000
    // messages, so a save that stays silent is caught.
    if (o.dialogs.messages - before != static_cast<long>(state.iterations()))
        state.SkipWithError("a save did not report \"Saved!\" once");
}
BENCHMARK(BM_Save_Form1)->Unit(benchmark::kMicrosecond);

// The same seven bytes each time: record 1 as it stands in the sample ROM.
std::string Record1Bytes()
{
    // Called before the timed loops. Writing back what was just read leaves the shared ROM
    // unchanged for the other benchmarks. Seven bytes reach from byte 0 to byte 6, the last one
    // shown in the baseline window.
    const orvandel::SaveLoadModul rom(Shared().rom16);
    return rom.ReadBytes(bench::SampleDataOffset() + orvandel::kRecordSize, 7);
}

void BM_Save_Part_WriteHexAt(benchmark::State& state)
{
    const orvandel::SaveLoadModul rom(Shared().rom16);
    // The offset of record 1, one 12-byte record past the table's start. Offset and data never
    // change between iterations, so both are turned into hex text before the loop and only the
    // write is timed.
    const std::string offset = orvandel::EvenHex(static_cast<std::uint32_t>(bench::SampleDataOffset() + 12));
    const std::string data = orvandel::BytesToHex(Record1Bytes());
    for (auto _ : state)
        rom.WriteHexAt(offset, data);
}
BENCHMARK(BM_Save_Part_WriteHexAt)->Unit(benchmark::kMicrosecond);

void BM_Write7_OpenFd(benchmark::State& state)
{
    const std::string bytes = Record1Bytes();
    const int fd = ::open(Shared().rom16.c_str(), O_RDWR | O_CLOEXEC);
    // pwrite takes its own position and does not move the file's, so every iteration hits the same
    // seven bytes without a seek.
    for (auto _ : state)
        if (::pwrite(fd, bytes.data(), 7, bench::SampleDataOffset() + 12) != 7) state.SkipWithError("short write");
    ::close(fd);
}
BENCHMARK(BM_Write7_OpenFd)->Unit(benchmark::kMicrosecond);

void BM_Write7_OpenPwriteClose(benchmark::State& state)
{
    const std::string bytes = Record1Bytes();
    const char* path = Shared().rom16.c_str();
    for (auto _ : state) {
        const int fd = ::open(path, O_RDWR | O_CLOEXEC);
        if (fd < 0 || ::pwrite(fd, bytes.data(), 7, bench::SampleDataOffset() + 12) != 7)
            state.SkipWithError("short write");
        ::close(fd);
    }
}
BENCHMARK(BM_Write7_OpenPwriteClose)->Unit(benchmark::kMicrosecond);

// The ROM layer also flushes every write to the disk before it reports success.
void BM_Write7_OpenPwriteFsyncClose(benchmark::State& state)
{
    const std::string bytes = Record1Bytes();
    const char* path = Shared().rom16.c_str();
    for (auto _ : state) {
        const int fd = ::open(path, O_RDWR | O_CLOEXEC);
        // The order matters: fsync has to follow the write it is meant to push to the disk, and it
        // is skipped if the open or the write failed. Compared with the benchmark above, the extra
        // time is the flush.
        if (fd < 0 || ::pwrite(fd, bytes.data(), 7, bench::SampleDataOffset() + 12) != 7 || ::fsync(fd) != 0)
            state.SkipWithError("short write");
        ::close(fd);
    }
}
BENCHMARK(BM_Write7_OpenPwriteFsyncClose)->Unit(benchmark::kMicrosecond);

// ---- Start-up ----

void BM_Startup_Form1(benchmark::State& state)
{
    bench::InstantDialogs dialogs;
    for (auto _ : state) {
        const bench::Stopwatch watch;
        // Built here and not through StartForm, so that the clock covers the constructor as well
        // as Form_Load, show and the first paint.
        auto* form = new Form1(Shared().folder.path(), dialogs);
        if (!form->Form_Load()) state.SkipWithError("start-up refused");
        bench::PaintCounter painted(form);
        form->show();
        if (!painted.WaitForPaint()) state.SkipWithError("never painted");
        state.SetIterationTime(watch.Seconds());
        // Deleted after the time is reported, so tearing the window down is not counted as
        // start-up. Events still posted to it are discarded by Qt with the object, and the drain
        // clears the rest before the next start.
        delete form;
        bench::Drain();
    }
}
BENCHMARK(BM_Startup_Form1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();

void BM_Startup_BareWidget(benchmark::State& state)
{
    for (auto _ : state) {
        const bench::Stopwatch watch;
        // CustomizeWindowHint turns off the default decorations, leaving only those named: a
        // title, a system menu and a close button.
        auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        // The same size as the other two windows built in these benchmarks, so the area to paint
        // is equal.
        window->setFixedSize(225, 462);
        bench::PaintCounter painted(window);
        window->show();
        if (!painted.WaitForPaint()) state.SkipWithError("never painted");
        state.SetIterationTime(watch.Seconds());
        delete window;
        bench::Drain();
    }
}
BENCHMARK(BM_Startup_BareWidget)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();

// The same window built from the same Qt controls with none of the editor behind it: the
// settings lists read line by line into the choosers, the type names, geometry as the editor's.
class SameControlsWindow : public QWidget {
public:
    explicit SameControlsWindow(const QString& programDir)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    {
        setFixedSize(225, 462);
        (new QPushButton(QStringLiteral("&Load ROM"), this))->setGeometry(8, 8, 209, 25);
        // Controls sit inside their frames and use the frame's coordinates. The list at (8, 16) in
        // a frame at (8, 40) lands at (16, 56) in the window, just where BaselineWindow puts its
        // list directly.
        auto* frame1 = Frame("Attack", {8, 40, 209, 241});
        (new QListWidget(frame1))->setGeometry(8, 16, 193, 212);
        (new QLineEdit(Frame("Power", {8, 288, 49, 41})))->setGeometry(8, 16, 33, 19);
        auto* type = Chooser(Frame("Type", {64, 288, 97, 41}), {8, 16, 81, 21});
        for (const char* name : {"Normal", "Fighting", "Flying", "Poison", "Ground", "Rock", "Bug", "Ghost",
                                 "Steel", "Unknown", "Fire", "Water", "Grass", "Electric", "Psychic", "Ice",
                                 "Dragon", "Dark"})
            type->addItem(QString::fromLatin1(name));
        (new QLineEdit(Frame("PP", {168, 288, 49, 41})))->setGeometry(8, 16, 33, 19);
        (new QLineEdit(Frame("Acc.", {8, 336, 49, 41})))->setGeometry(8, 16, 33, 19);
        // Read during construction, so the file access is part of the timed start-up.
        Fill(Chooser(Frame("Effect", {64, 336, 153, 41}), {8, 16, 137, 21}), programDir + "/Effects.dat");
        Fill(Chooser(Frame("Target", {8, 384, 209, 41}), {8, 16, 193, 21}), programDir + "/Targets.dat");
        (new QPushButton(QStringLiteral("&Save"), this))->setGeometry(8, 432, 209, 25);
    }

private:
    // Not static, unlike the two helpers below, because every frame becomes a child of this
    // window, while a chooser goes into the parent it is handed.
    QGroupBox* Frame(const char* title, const QRect& geometry)
    {
        auto* frame = new QGroupBox(QString::fromLatin1(title), this);
        frame->setGeometry(geometry);
        return frame;
    }
    static QComboBox* Chooser(QWidget* parent, const QRect& geometry)
    {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->setGeometry(geometry);
        return box;
    }
    static void Fill(QComboBox* box, const QString& path)
    {
        QFile file(path);
        // A list that cannot be opened leaves its chooser empty and reports nothing.
        if (!file.open(QIODevice::ReadOnly)) return;
        // One item per line, with the line ending and outer spaces trimmed off. A blank line still
        // adds an empty item, so an item's index stays its line number less one.
        while (!file.atEnd())
            box->addItem(QString::fromLatin1(file.readLine().trimmed()));
    }
};

void BM_Startup_SameControls(benchmark::State& state)
{
    for (auto _ : state) {
        const bench::Stopwatch watch;
        // A new window each time, so the controls are created and both lists read again in every
        // iteration.
        auto* window = new SameControlsWindow(Shared().folder.path());
        bench::PaintCounter painted(window);
        window->show();
        if (!painted.WaitForPaint()) state.SkipWithError("never painted");
        state.SetIterationTime(watch.Seconds());
        delete window;
        bench::Drain();
    }
}
BENCHMARK(BM_Startup_SameControls)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();

// ---- Memory ----

// Resident memory that opening a 32 MiB ROM adds to a started program. Run on its own (a fresh
// process) for a clean figure: --benchmark_filter=Memory.
void BM_Memory_Open32MiB(benchmark::State& state)
{
    // Written before the first measurement, so whatever memory the writing leaves resident is
    // already in the starting figure.
    const std::string rom32 = Shared().folder.WriteSampleRom("sample32.gba", 32 * kMiB);
    bench::InstantDialogs dialogs;
    const auto form = StartForm(dialogs);
    // Lets the events of start-up finish first, so their memory is not charged to the load.
    bench::Drain();
    // Signed, because resident memory can also shrink between two samples.
    std::int64_t first = 0, again = 0;
    for (auto _ : state) {
        const std::int64_t before = bench::ResidentBytes();
        dialogs.fileName = QString::fromStdString(rom32);
        form->Command2_Click();
        bench::Drain();
        const std::int64_t afterFirst = bench::ResidentBytes();
        // Opens the same file again, as dialogs.fileName still holds it. Samples of 60,000, 61,000
        // and 61,100 KiB would give 1,000 for the first load and 100 for the second; growth in the
        // second is memory that reopening did not reuse.
        form->Command2_Click();
        bench::Drain();
        const std::int64_t afterSecond = bench::ResidentBytes();
        first = afterFirst - before;
        again = afterSecond - afterFirst;
    }
    if (!form->romOpen() || dialogs.messages != 0) state.SkipWithError("the ROM did not open");
    state.counters["rss_delta_KiB"] = static_cast<double>(first) / 1024.0;
    state.counters["rss_delta_reopen_KiB"] = static_cast<double>(again) / 1024.0;
    // The ROM's own size, 32,768 KiB, as a yardstick: a load that kept the whole file in memory
    // would show a delta of about this much.
    state.counters["rom_KiB"] = 32.0 * 1024.0;
}
// Held to one iteration, because in a second one the ROM would already be open and the first delta
// would no longer measure a first load.
BENCHMARK(BM_Memory_Open32MiB)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
