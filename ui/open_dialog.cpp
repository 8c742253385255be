#include "ui/open_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>

#include "platform/formats/kinds.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/picture.h"
#include "ui/image_control.h"
#include "ui/texts.h"

namespace mosaic {

namespace {

constexpr int kPreviewSide = 160;

// Adds the preview label as a column on the right of the (non-native) dialog's grid.
QLabel* AddPreview(QFileDialog& dialog) {
  auto* preview = new QLabel(&dialog);
  preview->setObjectName("Preview");
  preview->setFixedSize(kPreviewSide, kPreviewSide);
  preview->setAlignment(Qt::AlignCenter);
  preview->setFrameShape(QFrame::StyledPanel);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);
  }
  QObject::connect(&dialog, &QFileDialog::currentChanged, preview,
                   [preview](const QString& path) { ShowPreview(*preview, path); });
  return preview;
}

}  // namespace

TOpenPictureDialog::TOpenPictureDialog(QWidget* parent)
    : parent_(parent), filter_(Filters().front()), runner_([](QFileDialog& dialog) {
        return dialog.exec() == QDialog::Accepted;
      }) {}

const QStringList& TOpenPictureDialog::Filters() {
  static const QStringList filters = [] {
    const auto text = [](std::string_view utf8) { return QString::fromUtf8(utf8.data(), utf8.size()); };
    QStringList patterns;
    QStringList list;
    for (const PictureKind& kind : PictureKinds()) {
      if (!kind.Opened()) continue;
      for (const std::string_view extension : kind.extensions) {
        const QString pattern = "*." + text(extension);
        patterns << pattern;
        list << text(kind.dialog_label) + " (" + pattern + ")";
      }
    }
    list.prepend(text(kAllPicturesFilter) + " (" + patterns.join(' ') + ")");
    return list;
  }();
  return filters;
}

bool TOpenPictureDialog::Execute() {
  QFileDialog dialog(parent_);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(Filters());
  dialog.selectNameFilter(filter_);
  if (!file_name_.isEmpty()) {
    dialog.setDirectory(QFileInfo(file_name_).absolutePath());
    dialog.selectFile(file_name_);
  }
  QLabel* preview = AddPreview(dialog);
  // The preview follows the current file from here on; the file the dialog opens with
  // is shown at once.
  if (!file_name_.isEmpty()) ShowPreview(*preview, file_name_);
  // Room for the file list beside the preview.
  dialog.resize(dialog.sizeHint().expandedTo(QSize(760, 440)));

  if (!runner_(dialog)) return false;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return false;
  file_name_ = QFileInfo(files.front()).absoluteFilePath();
  filter_ = dialog.selectedNameFilter();
  return true;
}

std::string TOpenPictureDialog::FileName() const { return QFile::encodeName(file_name_).toStdString(); }

void ShowPreview(QLabel& preview, const QString& path) {
  preview.clear();
  if (!QFileInfo(path).isFile()) return;
  try {
    TPicture picture;
    picture.LoadFromFile(QFile::encodeName(path).toStdString());
    const TGraphic* graphic = picture.Graphic();
    if (graphic == nullptr || graphic->Width() <= 0 || graphic->Height() <= 0) return;
    const QSize fitted = QSize(graphic->Width(), graphic->Height()).scaled(preview.size(), Qt::KeepAspectRatio);
    // A metafile is drawn at the thumbnail's size; other pictures are scaled to it.
    if (const auto* metafile = dynamic_cast<const TMetafile*>(graphic)) {
      preview.setPixmap(QPixmap::fromImage(ImageOfPixels(metafile->ImageScaled(fitted.width(), fitted.height()))));
      return;
    }
    const QImage image = ImageOfPixels(graphic->Image());
    if (image.isNull()) return;
    preview.setPixmap(QPixmap::fromImage(image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
  } catch (...) {
    // A preview is a courtesy: a file that does not load simply shows nothing.
  }
}

}  // namespace mosaic
