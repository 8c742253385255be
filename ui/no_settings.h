// The tool keeps no settings: nothing is read at start-up and nothing is written when
// it ends. The one part of Qt the tool uses that keeps settings is the non-native file
// dialog (its history, last folder, view mode and sidebar, in QtProject.conf).
#pragma once

namespace mosaic {

// Points every settings file of the process (QSettings, user and system scope) into
// Qt's resource file system, which holds none and cannot be written: the file dialog
// then finds nothing to restore and its saving fails without touching the disk. The
// dialog's memory within a run (its last file and entry) is the tool's own and stays.
// Call before the first dialog opens.
void KeepNoSettings();

}  // namespace mosaic
