#include "platform/system/qt_application.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/system/clock.h"

namespace mosaic {

// The kernel's link to the running executable, resolved, as the bytes the file system
// holds: Qt's own file path of the application decodes the name to text, which loses a
// folder name that is not valid UTF-8.
std::string QtApplication::ExeName() const {
  const std::unique_ptr<char, decltype(&std::free)> path(::realpath("/proc/self/exe", nullptr), &std::free);
  return path != nullptr ? std::string(path.get()) : std::string();
}

void QtApplication::ProcessMessages() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

void QtApplication::WaitMessages(uint32_t milliseconds) {
  QAbstractEventDispatcher* dispatcher =
      QCoreApplication::instance() != nullptr ? QThread::currentThread()->eventDispatcher() : nullptr;
  if (dispatcher == nullptr) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return;
  }
  // The timer wakes the blocking wait when no other event comes first. A precise timer,
  // because a coarse one may fire a little early.
  bool expired = false;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, [&expired] { expired = true; });
  timer.start(std::chrono::milliseconds(milliseconds));
  // The dispatcher blocks until something arrives and reports whether it handled any
  // event; a wake-up with nothing handled waits again.
  while (!expired) {
    if (dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents)) break;
  }
}

uint32_t QtApplication::TickCount() const { return GetTickCount(); }

}  // namespace mosaic
