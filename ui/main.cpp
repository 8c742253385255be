// Start-up: the working folder (read before any thread runs), the window system to
// show the windows on, the application object with Qt's texts in the user's language
// and the tool's name and icon for the desktop, the main window Form1 (created first,
// so it is the main window), the hidden result window setkaForm, the picture of the
// command line opened as the open dialog would, then the event loop until the main
// window closes. No settings are read or kept.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ui/application_identity.h"
#include "ui/application_object.h"
#include "ui/command_line.h"
#include "ui/display_platform.h"
#include "ui/no_settings.h"
#include "ui/qt_translations.h"
#include "ui/resources.h"
#include "ui/setka_unit.h"
#include "ui/texts.h"
#include "ui/unit1.h"

int main(int argc, char* argv[]) {
  using namespace mosaic;
  const std::string working_folder = WorkingFolder();
  // --help, --version and a wrong command line need no display: answered before the
  // application object connects to one, unless an option may be one of Qt's.
  CommandLine command_line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), working_folder);
  if (command_line.unknown_option) command_line = CommandLine();
  ChooseDisplayPlatform();
  std::optional<QApplication> app;
  if (command_line.action == CommandLine::Action::Run) {
    app.emplace(argc, argv);
    // What is left once Qt has taken its own options.
    command_line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), working_folder);
  }
  switch (command_line.action) {
    case CommandLine::Action::Help:
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return 0;
    case CommandLine::Action::Version:
      std::printf("mosaic %s\n", MOSAIC_VERSION);
      return 0;
    case CommandLine::Action::UsageError:
      std::fprintf(stderr, "mosaic: %s\n%.*s\n", command_line.error.c_str(), static_cast<int>(kUsageHint.size()),
                   kUsageHint.data());
      return 2;
    case CommandLine::Action::Run:
      break;
  }
  KeepNoSettings();
  InitResources();
  InstallQtTranslations();
  SetApplicationIdentity();
  Application();

  Form1 = new TForm1;
  setkaForm = new TsetkaForm;
  Form1->show();
  // Opened once the event loop runs, so that an error box stands over the main window.
  if (command_line.file) {
    QTimer::singleShot(0, Form1, [file = *command_line.file] { Form1->OpenGivenFile(file); });
  }
  const int code = QApplication::exec();

  // Deleting a window does not run its close handler.
  delete setkaForm;
  setkaForm = nullptr;
  delete Form1;
  Form1 = nullptr;
  return code;
}
