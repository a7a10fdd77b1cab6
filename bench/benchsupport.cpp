// Shared pieces of the benchmarks.
#include "benchsupport.h"

#include "samplerom.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

ProgramFolder::ProgramFolder()
{
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string, and dir_ can take it only after the call.
    std::string pattern = (fs::temp_directory_path() / "orvandel-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    dir_ = pattern;
    const fs::path data = ORVANDEL_DATA_DIR;
    fs::copy_file(data / "Effects.dat", dir_ / "Effects.dat");
    fs::copy_file(data / "Targets.dat", dir_ / "Targets.dat");
    fs::copy(data / "ini", dir_ / "ini", fs::copy_options::recursive);
}

ProgramFolder::~ProgramFolder()
{
    // The error_code overload reports failure without throwing a filesystem_error, which must not
    // escape a destructor.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

std::string ProgramFolder::WriteSampleRom(const std::string& name, std::size_t size) const
{
    std::string image = samplerom::BuildImage();
    // Only ever grows the image: a size below the image's own leaves it whole, so the tables are
    // not cut off.
    if (image.size() < size) image.resize(size, '\0');
    const std::string path = (dir_ / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

std::int32_t SampleNameOffset()
{
    // The table starts with attack 0's name, so attack 1 is one entry further on.
    return static_cast<std::int32_t>(samplerom::kNameTableOffset + samplerom::kNameEntrySize);
}

std::int32_t SampleDataOffset()
{
    return static_cast<std::int32_t>(samplerom::kDataTableOffset);
}

// The second number in statm counts resident pages, hence the multiplication by the page size.
// Gives -1 if the file can't be opened or parsed.
std::int64_t ResidentBytes()
{
    long size = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    const int got = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    if (got != 2) return -1;
    return static_cast<std::int64_t>(resident) * ::sysconf(_SC_PAGESIZE);
}

std::int64_t PeakBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The line gives the peak in kB after some blanks; stoll skips the blanks and stops at the
    // unit, so "2048 kB" becomes 2097152 bytes.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return -1;
}

bool ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    // Writing 5 sets the peak back to the current resident size. The flush makes the write happen
    // now, so that a refusal shows in the stream state returned.
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

PaintCounter::PaintCounter(QWidget* target) : target_(target)
{
    target_->installEventFilter(this);
}

PaintCounter::~PaintCounter()
{
    // The QPointer is null if the widget was destroyed first.
    if (target_) target_->removeEventFilter(this);
}

bool PaintCounter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint) ++paints;
    // False passes the event on, so the widget still paints.
    return false;
}

bool PaintCounter::WaitForPaint()
{
    QElapsedTimer clock;
    clock.start();
    // A widget paints its children in the same pass, so the whole window is drawn once the
    // pass that painted the window itself has returned.
    while (paints == 0 && clock.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return paints > 0;
}

namespace {

std::vector<std::function<void()>>& TeardownSteps()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}

} // namespace

void AtTeardown(std::function<void()> step)
{
    TeardownSteps().push_back(std::move(step));
}

void Teardown()
{
    auto& steps = TeardownSteps();
    // Last registered runs first. A step must not call AtTeardown, since growing the vector would
    // invalidate the iterators.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        (*it)();
    steps.clear();
    Drain();
}

void Drain()
{
    // processEvents alone can leave deleteLater deletions pending, so they are sent explicitly,
    // and again afterwards for those the processed events posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace bench
