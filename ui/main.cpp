// Start-up: the window system to show the windows on, the application object, the main
// window Form1 (created first, so it is the main window), the hidden result window
// setkaForm, then the event loop until the main window closes. No settings are read or
// kept.
#include <QApplication>
#include <QIcon>

#include "ui/application_object.h"
#include "ui/display_platform.h"
#include "ui/no_settings.h"
#include "ui/resources.h"
#include "ui/setka_unit.h"
#include "ui/unit1.h"

int main(int argc, char* argv[]) {
  using namespace mosaic;
  ChooseDisplayPlatform();
  QApplication app(argc, argv);
  KeepNoSettings();
  InitResources();
  QApplication::setApplicationName(QStringLiteral("mosaic"));
  // The desktop matches the windows with the installed menu entry by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.example.mosaic"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/mosaic.bmp")));
  Application();

  Form1 = new TForm1;
  setkaForm = new TsetkaForm;
  Form1->show();
  const int code = QApplication::exec();

  // Deleting a window does not run its close handler.
  delete setkaForm;
  setkaForm = nullptr;
  delete Form1;
  Form1 = nullptr;
  return code;
}
