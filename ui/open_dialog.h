// OpenPictureDialog1: the open dialog for pictures. It offers the picture kinds the
// loader knows, shows a preview of the selected file beside the file list, and keeps
// the last confirmed file name and file-type entry for its next opening.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class QFileDialog;
class QLabel;
class QWidget;

namespace mosaic {

class TOpenPictureDialog {
 public:
  // Runs the prepared dialog and returns true when the user confirmed a file. The real
  // one is QDialog::exec; tests answer the dialog through their own.
  using Runner = std::function<bool(QFileDialog& dialog)>;

  explicit TOpenPictureDialog(QWidget* parent = nullptr);

  // The file-type entries: "All (*.jpg *.jpeg ...)" with the pattern of every
  // extension the loader opens, then one entry for each of them, "Bitmaps (*.bmp)",
  // all in the order of the table of kinds.
  static const QStringList& Filters();

  // Shows the dialog at the last file and entry (the first entry at the first opening).
  // On confirmation keeps the chosen file and entry and returns true; a cancel keeps
  // the old ones.
  bool Execute();

  // Full path of the last confirmed file, as the file system names it (QFile's
  // encoding of the dialog's text); empty before the first.
  std::string FileName() const;
  // Makes `path` the file the next opening starts at, as a confirmed opening does.
  void SetFileName(const QString& path) { file_name_ = path; }
  // The entry of the last confirmed opening.
  const QString& Filter() const { return filter_; }

  void SetRunner(Runner runner) { runner_ = std::move(runner); }

 private:
  QWidget* parent_;
  QString file_name_;
  QString filter_;
  Runner runner_;
};

// Shows `path` in `preview` as a thumbnail of at most the label's size, loaded through
// the picture loader, and describes it to a screen reader ("Рисунок 500 × 400
// pixels"); a file it cannot load leaves the preview empty, with no description.
void ShowPreview(QLabel& preview, const QString& path);

}  // namespace mosaic
