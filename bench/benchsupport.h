// What the benchmarks share: dialogs that answer at once, a program folder with the real
// settings lists and profiles, sample ROM files, resident memory, and waiting for a paint.
#pragma once

#include "dialogs.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace bench {

// Every dialog answers at once: the open-file dialog with the chosen file, Yes to questions,
// OK to message boxes (which are only counted).
class InstantDialogs : public Dialogs {
public:
    void MsgBox(QWidget*, const QString&, Icon, const QString&) override { ++messages; }
    bool AskYesNo(QWidget*, const QString&, const QString&, Answer) override { return true; }
    QString InputBox(QWidget*, const QString&, const QString&, const QString& defaultText) override
    {
        return defaultText;
    }
    std::optional<QString> GetOpenFileName(QWidget*, const QString&, const QList<FileFilter>&, const QString&,
                                           const QString&) override
    {
        return fileName;
    }
    std::optional<orvandel::DetailsEdit> EditAttack(QWidget*, const AttackDetails&) override
    {
        return orvandel::DetailsEdit{};
    }
    void EndProgram(int) override { ++endings; }

    QString fileName;
    long messages = 0;
    long endings = 0;
};

// A temporary program folder: Effects.dat, Targets.dat and ini/ copied from the program's data,
// plus ROM files written on request. Removed with everything in it.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    [[nodiscard]] QString path() const { return QString::fromStdString(dir_.string()); }
    // The sample ROM (the Emerald-shaped image) padded with zeros to size bytes.
    [[nodiscard]] std::string WriteSampleRom(const std::string& name, std::size_t size) const;

private:
    std::filesystem::path dir_;
};

// Where the sample ROM keeps its tables (the profile of its game code says the same).
std::int32_t SampleNameOffset(); // name entry of attack 1
std::int32_t SampleDataOffset(); // record of attack 0

// Resident set size in bytes, from /proc/self/statm.
[[nodiscard]] std::int64_t ResidentBytes();

// Peak resident set size (VmHWM) of this process in bytes, -1 when unknown; ResetPeak starts it
// again from now (false when the system does not let it).
[[nodiscard]] std::int64_t PeakBytes();
bool ResetPeak();

// Counts the paint events of one widget; made before the widget is shown, so that no paint
// can slip past it.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* target);
    ~PaintCounter() override;
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Runs the event loop until the widget has been painted. False after a second without it.
    bool WaitForPaint();

    int paints = 0;

private:
    QPointer<QWidget> target_;
};

// Work to run before the application object goes: windows kept across benchmarks must be
// gone by then.
void AtTeardown(std::function<void()> step);
void Teardown();

// Wall-clock time since construction, for benchmarks that time only part of an iteration
// (the clean-up after it stays out without pausing the benchmark's own clock).
class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    [[nodiscard]] double Seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

// Processes every pending event, posted deletions included.
void Drain();

} // namespace bench
