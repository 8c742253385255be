// A long session: 200 acceptances with changing grids, message and mosaic modes in
// turn, re-acceptances while the result window is on the screen, closes in between,
// new pictures opened and (through the stand-in windows) fragments exported. Run once
// through the core operations with the stand-in windows and an application whose clock
// jumps over the pause, and once through the real windows (offscreen) with a clock
// that runs fast, so their pauses cost nothing either. After a warm-up the heap must come back to where it was
// at the end (within a bound far below what one leaked fragment list per acceptance
// would add), and no temporary file may be left. Under the sanitizers LeakSanitizer
// checks for lost blocks at exit as well.
#include <QtTest>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/fragment_export.h"
#include "hostile/allocation_meter.h"
#include "support/bmp_bytes.h"
#include "support/fast_clock.h"
#include "support/mosaic_rig.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"
#include "support/window_pair.h"

using namespace mosaic;

namespace {

struct Step {
  const char* columns;
  const char* rows;
  bool mosaic;  // the grid divides the pictures (sides divisible by 2, 3 and 4, not by 5 or 7)
};

// One cycle of grids: mosaic and message modes in turn, each outcome of the
// acceptance, grids from 2 x 2 to 4 x 4.
const Step kCycle[] = {
    {"2", "2", true}, {"1", "3", false}, {"3", "3", true}, {"5", "5", false},
    {"2", "3", true}, {"", "2", false},  {"3", "2", true}, {"7", "2", false},
};
constexpr int kCycleLength = sizeof kCycle / sizeof kCycle[0];
constexpr int kAcceptances = 200;
constexpr int kWarmUp = 2 * kCycleLength;

// Every 25th acceptance cuts the largest grid instead.
Step StepAt(int i) {
  if (i % 25 == 24) return {"4", "4", true};
  return kCycle[i % kCycleLength];
}
bool ClosesAfter(int i) { return i % 3 == 2; }

// Resident memory of the process in bytes, for the report.
long long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

// What a leak of one fragment list of the smallest mosaic per acceptance would add
// over the session is far above this; caches of the window library stay below it.
constexpr int64_t kHeapGrowthBound = 1 << 20;

void WriteBmp(const std::string& path, const TBitmap& bitmap) {
  const std::vector<uint8_t> bytes = EncodeBmp24(*bitmap.Image());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

void Report(const char* session, int64_t heap_start, int64_t heap_end, long long rss_start, long long rss_end) {
  std::printf("[ MEASURE ] %s: memory held after warm-up %lld bytes, at the end %lld bytes (%+lld); "
              "resident %lld -> %lld KiB\n",
              session, static_cast<long long>(heap_start), static_cast<long long>(heap_end),
              static_cast<long long>(heap_end - heap_start), rss_start / 1024, rss_end / 1024);
}

}  // namespace

class LongSessionTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { InitResources(); }

  // The core operations with the stand-in windows: no pause, so the fragments can be
  // large and every step exports now and then.
  void coreOperations() {
    const TempFolder folder;
    const ScopedTmpDir tmp;
    MosaicRig rig(folder.Path() + "/mosaic");
    const std::string pictures[] = {folder.Path() + "/a.bmp", folder.Path() + "/b.bmp"};
    WriteBmp(pictures[0], *PatternBitmap(264, 264));
    WriteBmp(pictures[1], *PatternBitmap(528, 144));
    int64_t heap_start = 0;
    long long rss_start = 0;
    for (int i = 0; i < kAcceptances; ++i) {
      if (i % 50 == 0) {
        rig.OpenFile(pictures[i / 50 % 2]);
      }
      if (i == kWarmUp) {
        rig.result.Close();
        heap_start = allocation_meter::Current();
        rss_start = ResidentBytes();
      }
      const Step step = StepAt(i);
      rig.Accept(step.columns, step.rows);
      QCOMPARE(rig.state.MessageMode, step.mosaic ? 0 : 1);
      QVERIFY(rig.result.Visible());
      if (step.mosaic) {
        const int32_t count = std::stoi(step.columns) * std::stoi(step.rows);
        QCOMPARE(rig.result.Fragments().CutCount, count);
        if (i % 10 == 0) SaveFragments(rig.state, rig.result.Fragments(), rig.result, rig.app);
      }
      if (ClosesAfter(i)) {
        rig.result.Close();
        QVERIFY(rig.result.Fragments().Fragments.empty());
      }
    }
    rig.result.Close();
    const int64_t heap_end = allocation_meter::Current();
    Report("core operations", heap_start, heap_end, rss_start, ResidentBytes());
    QVERIFY(rig.result.ShowErrors().empty());
    QCOMPARE(tmp.Folder().Entries(), std::vector<std::string>{});
    // The stand-in window keeps the path of every preview it loaded: a few kilobytes.
    QVERIFY2(heap_end - heap_start < kHeapGrowthBound, qPrintable(QString::number(heap_end - heap_start)));
  }

  // The real windows, offscreen, on small grids, with a clock that runs fast: the
  // session is about what stays behind, not about the pause.
  void realWindows() {
    const TempFolder folder;
    const ScopedTmpDir tmp;
    const QString pictures[] = {QString::fromStdString(folder.Path() + "/a.bmp"),
                                QString::fromStdString(folder.Path() + "/b.bmp")};
    WriteBmp(pictures[0].toStdString(), *PatternBitmap(264, 264));
    WriteBmp(pictures[1].toStdString(), *PatternBitmap(144, 96));
    const FastClock fast_clock;
    WindowPair windows;
    int64_t heap_start = 0;
    long long rss_start = 0;
    for (int i = 0; i < kAcceptances; ++i) {
      // Pictures are opened during the warm-up only: the open dialog's first uses fill
      // caches of the window library that stay.
      if (i % 4 == 0 && i < kWarmUp) WindowPair::Open(pictures[i / 4 % 2]);
      if (i == kWarmUp) {
        WindowPair::Click(setkaForm->Button1());
        QCoreApplication::processEvents();
        heap_start = allocation_meter::Current();
        rss_start = ResidentBytes();
      }
      const Step step = StepAt(i);
      WindowPair::Accept(QString::fromLatin1(step.columns), QString::fromLatin1(step.rows));
      QCOMPARE(Form1->State().MessageMode, step.mosaic ? 0 : 1);
      QVERIFY(setkaForm->isVisible());
      if (step.mosaic) {
        QCOMPARE(setkaForm->Fragments().CutCount, std::stoi(step.columns) * std::stoi(step.rows));
      }
      if (ClosesAfter(i)) {
        WindowPair::Click(setkaForm->Button1());  // "Отменить"
        QVERIFY(!setkaForm->isVisible());
        QVERIFY(setkaForm->Fragments().Fragments.empty());
      }
    }
    WindowPair::Click(setkaForm->Button1());
    QCoreApplication::processEvents();
    const int64_t heap_end = allocation_meter::Current();
    Report("real windows", heap_start, heap_end, rss_start, ResidentBytes());
    QVERIFY2(windows.Errors().empty(), windows.Errors().empty() ? "" : windows.Errors().front().c_str());
    QCOMPARE(tmp.Folder().Entries(), std::vector<std::string>{});
    QVERIFY2(heap_end - heap_start < kHeapGrowthBound, qPrintable(QString::number(heap_end - heap_start)));
  }
};

QTEST_MAIN(LongSessionTest)
#include "long_session_test.moc"
