#include "ui/open_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <memory>

#include "platform/formats/kinds.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/picture.h"
#include "ui/accessible_names.h"
#include "ui/image_control.h"
#include "ui/texts.h"
#include "ui/window_frame.h"

namespace mosaic {

namespace {

constexpr int kPreviewSide = 160;

// The size the dialog opens at: room for the file list beside the preview, within the
// screen it comes up on (its frame included), so that no part of it, the preview on
// the right least of all, lies off the screen at a large scale or on a small screen.
QSize DialogSize(const QFileDialog& dialog, const QWidget* parent) {
  const QSize wanted = dialog.sizeHint().expandedTo(QSize(760, 440));
  const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return wanted;
  const QMargins frame = WindowFrame(dialog);
  const QSize room = screen->availableGeometry().size() -
                     QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
  return wanted.boundedTo(room);
}

// Adds the preview label as a column on the right of the (non-native) dialog's grid.
// It shows the current file of the list, and the file a typed name names: both go
// through one path, which loads a file once however it became current. The file the
// dialog opens at (if any) is shown at once.
void AddPreview(QFileDialog& dialog, const QString& initial_file) {
  auto* preview = new QLabel(&dialog);
  preview->setObjectName("Preview");
  preview->setFixedSize(kPreviewSide, kPreviewSide);
  preview->setAlignment(Qt::AlignCenter);
  preview->setFrameShape(QFrame::StyledPanel);
  SetAccessibleText(*preview, kDialogPreviewName);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);
  }
  auto shown = std::make_shared<QString>();
  const auto show = [preview, shown](const QString& path) {
    // Only whole paths: a relative one would be read against the process's working
    // folder, which is not the dialog's.
    const QString file = QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
    if (file == *shown) return;
    *shown = file;
    ShowPreview(*preview, file);
  };
  QObject::connect(&dialog, &QFileDialog::currentChanged, preview, show);
  // A name typed (or pasted) into the dialog's file name field, relative to the folder
  // the dialog shows, or a whole path.
  if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    QObject::connect(name, &QLineEdit::textEdited, preview, [&dialog, show](const QString& text) {
      if (!text.isEmpty()) show(dialog.directory().absoluteFilePath(text));
    });
  }
  if (!initial_file.isEmpty()) show(initial_file);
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
  AddPreview(dialog, file_name_);
  dialog.resize(DialogSize(dialog, parent_));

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
  preview.setAccessibleDescription({});
  if (!QFileInfo(path).isFile()) return;
  try {
    TPicture picture;
    picture.LoadFromFile(QFile::encodeName(path).toStdString());
    const TGraphic* graphic = picture.Graphic();
    if (graphic == nullptr || graphic->Width() <= 0 || graphic->Height() <= 0) return;
    // A screen reader tells what the thumbnail shows: the picture and its size.
    preview.setAccessibleDescription(PictureAreaName(true, graphic->Width(), graphic->Height()));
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
