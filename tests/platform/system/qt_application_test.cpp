/*
 * Runs QtApplication both with a live QCoreApplication and without one, since it has to work in
 * either case. The fixture creates the Qt object for each test and destroys it afterwards, so the
 * tests without Qt find no instance left over. Events are posted to an EventCounter and counted
 * once ProcessMessages or WaitMessages has delivered them. The timing checks use lower bounds,
 * which a slow machine cannot break.
 */
#include "platform/system/qt_application.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/system/clock.h"
#include "platform/system/files.h"

using namespace mosaic;

namespace {

// Follows the link to the running program independently of the class under test. On failure it
// gives an empty string.
std::string RealExecutablePath() {
  char path[PATH_MAX];
  return realpath("/proc/self/exe", path) != nullptr ? std::string(path) : std::string();
}

// Counts the events sent to it.
class EventCounter : public QObject {
 public:
  int count = 0;
  // Only the user event is counted. The rest goes to QObject, which needs its own events, such as
  // the one behind a queued call.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      ++count;
      return true;
    }
    return QObject::event(e);
  }
};

// Qt takes ownership of a posted event and deletes it after delivery, so it must come from new.
void PostUserEvent(QObject* receiver) { QCoreApplication::postEvent(receiver, new QEvent(QEvent::User)); }

int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
      .count();
}

class QtApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    application_.ProcessMessages();  // start-up events, so each test begins idle
  }
  // QCoreApplication keeps a reference to argc_ and uses argv_, so it is destroyed here while both
  // still exist.
  void TearDown() override { app_.reset(); }

  int argc_ = 1;
  char name_[16] = "qt_app_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
  QtApplication application_;
};

TEST_F(QtApplicationTest, ExeNameIsTheRealPathOfTheRunningProgram) {
  const std::string exe = application_.ExeName();
  EXPECT_EQ(exe, RealExecutablePath());
  EXPECT_TRUE(exe.starts_with('/')) << exe;
  EXPECT_FALSE(ExtractFilePath(exe).empty());
}

TEST(QtApplicationWithoutQt, ExeNameStillNamesTheProgram) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  QtApplication application;
  EXPECT_EQ(application.ExeName(), RealExecutablePath());
}

TEST(QtApplicationWithoutQt, WaitMessagesSleeps) {
  QtApplication application;
  const auto start = std::chrono::steady_clock::now();
  application.WaitMessages(20);
  application.ProcessMessages();  // nothing to do, must not fail
  EXPECT_GE(ElapsedMs(start), 20);
}

TEST_F(QtApplicationTest, ProcessMessagesHandlesPostedEvents) {
  EventCounter counter;
  PostUserEvent(&counter);
  PostUserEvent(&counter);
  EXPECT_EQ(counter.count, 0);
  application_.ProcessMessages();
  EXPECT_EQ(counter.count, 2);
}

TEST_F(QtApplicationTest, WaitMessagesWaitsTheWholeTimeWhenNothingHappens) {
  const auto start = std::chrono::steady_clock::now();
  application_.WaitMessages(20);
  EXPECT_GE(ElapsedMs(start), 20);
}

TEST_F(QtApplicationTest, WaitMessagesHandlesAPostedEvent) {
  EventCounter counter;
  PostUserEvent(&counter);
  // The 2000 ms are an upper limit; the posted event is already waiting.
  application_.WaitMessages(2000);
  EXPECT_EQ(counter.count, 1);
}

TEST_F(QtApplicationTest, WaitMessagesHandlesAnEventThatArrivesWhileWaiting) {
  EventCounter counter;
  // The counter is also the timer's context object, so the callback cannot run once the counter is
  // destroyed.
  QTimer::singleShot(10, &counter, [&counter] { PostUserEvent(&counter); });
  // The timer and then the posted event: each wait returns once it has handled events.
  const auto start = std::chrono::steady_clock::now();
  while (counter.count == 0 && ElapsedMs(start) < 5000) application_.WaitMessages(1000);
  EXPECT_EQ(counter.count, 1);
}

TEST_F(QtApplicationTest, TerminateSetsTheFlag) {
  EXPECT_FALSE(application_.Terminated());
  application_.Terminate();
  EXPECT_TRUE(application_.Terminated());
  application_.Terminate();
  EXPECT_TRUE(application_.Terminated());
}

TEST_F(QtApplicationTest, TickCountIsTheSystemClock) {
  const uint32_t before = GetTickCount();
  const uint32_t tick = application_.TickCount();
  const uint32_t after = GetTickCount();
  // The tick must lie between the two readings. Measuring both from before keeps this true when
  // the 32-bit count wraps in between.
  EXPECT_LE(static_cast<uint32_t>(tick - before), static_cast<uint32_t>(after - before));
}

}  // namespace
