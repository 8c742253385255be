// Answers the open dialog in the window tests by picking a file in its file list, as a
// user clicks it. Typing the name would not do for every name: Qt's dialog reads a
// typed name that holds quotes as a list of quoted names.
#pragma once

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QListView>
#include <QString>

namespace mosaic {

// Selects `path` in the dialog's list; true when the dialog lists the file.
inline bool PickFileInDialog(QFileDialog& dialog, const QString& path) {
  auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
  auto* model = dialog.findChild<QFileSystemModel*>();
  if (list == nullptr || model == nullptr) return false;
  dialog.setDirectory(QFileInfo(path).absolutePath());
  const QModelIndex file = model->index(path);
  if (!file.isValid()) return false;
  list->selectionModel()->select(file, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  return true;
}

}  // namespace mosaic
