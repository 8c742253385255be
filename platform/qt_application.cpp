#include "qt_application.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

#include "file_services.h"

std::string QtApplication::ExeName() const {
  if (QCoreApplication::instance() != nullptr) {
    return QCoreApplication::applicationFilePath().toStdString();
  }
  // No Qt application yet: the kernel's link to the running executable, resolved.
  char path[PATH_MAX];
  return ::realpath("/proc/self/exe", path) != nullptr ? std::string(path) : std::string();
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
