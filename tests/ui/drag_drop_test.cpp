// Dropping files on the main window: one picture file opens as through "Открыть"; a
// file that does not load is reported and the old picture stays; several items, a
// folder or an address that is not a local file are refused and change nothing. The
// drags are synthetic events sent straight to Form1 on Qt's offscreen platform; error
// boxes are recorded instead of shown.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/error_message.h"
#include "platform/graphics/bitmap.h"
#include "platform/system/files.h"
#include "support/dialog_answer.h"
#include "support/window_pair.h"
#include "ui/dropped_file.h"
#include "ui/error_box.h"
#include "ui/image_control.h"
#include "ui/setka_unit.h"
#include "ui/texts.h"
#include "ui/unit1.h"

using namespace mosaic;

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// A file address for a name given as file-system bytes, percent-encoded as a drag
// source sends it, so that bytes which are not UTF-8 reach the window unchanged.
QUrl FileUrl(const std::string& path) {
  return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}

// What the main window shows of the opened picture.
struct Shown {
  QString width_label;
  QString height_label;
  QString status;
  QPoint image_position;
  QSize picture_size;
  int32_t picture_loaded;
  std::string picture_file_name;
  std::string dialog_file_name;
  bool operator==(const Shown&) const = default;
};

Shown WhatIsShown(TForm1& form) {
  return {form.Label1()->text(),
          form.Label2()->text(),
          form.StatusText(),
          form.Image1()->pos(),
          QSize(form.Picture().Width(), form.Picture().Height()),
          form.State().PictureLoaded,
          form.State().PictureFileName,
          form.OpenPictureDialog1().FileName()};
}

}  // namespace

class DragDropTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void dragIsTakenOnlyForOneFile_data();
  void dragIsTakenOnlyForOneFile();
  void droppedPictureOpensAsTheOpenButtonDoes();
  void droppedFileWithoutUtf8NameOpens();
  void droppedFileThatDoesNotLoadKeepsThePicture_data();
  void droppedFileThatDoesNotLoadKeepsThePicture();
  void refusedDropChangesNothing_data();
  void refusedDropChangesNothing();

 private:
  // Writes a white bitmap of width x height under `name` (file-system bytes) in the
  // test folder and returns its path.
  std::string WriteBitmap(const std::string& name, int width, int height);
  // The drag data for one of the cases of the tables below.
  std::unique_ptr<QMimeData> DragData(const QString& kind);
  // Sends a drag entering Form1 and moving over it; true when both are taken.
  bool Drag(const QMimeData& data);
  // Sends the drop and lets the window finish the opening it starts.
  void Drop(const QMimeData& data);
  // Sends the drag leaving Form1. Qt's drag manager keeps the window that took a drag
  // as its target until a drop or a leave; a window destroyed while it is still the
  // target would receive the next test's drag after it is freed.
  void Leave();
  // Hands a drop to the window's own event handling, past Qt's drag manager, which
  // only delivers a drop to a window that took the drag.
  void DeliverDrop(const QMimeData& data);
  void OpenByDialog(const std::string& path);

  QTemporaryDir folder_;
  std::string good_;       // a 100 x 50 bitmap
  std::string other_;      // a 40 x 30 bitmap
  std::vector<std::string> errors_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TsetkaForm> result_;
};

std::string DragDropTest::WriteBitmap(const std::string& name, int width, int height) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(width, height);
  bitmap.Canvas().FillRect(bitmap.Canvas().ClipRect());
  const std::string path = QFile::encodeName(folder_.path()).toStdString() + "/" + name;
  bitmap.SaveToFile(path);
  return path;
}

std::unique_ptr<QMimeData> DragDropTest::DragData(const QString& kind) {
  auto data = std::make_unique<QMimeData>();
  const QString folder = folder_.path();
  if (kind == "one picture") {
    data->setUrls({FileUrl(good_)});
  } else if (kind == "one missing file") {
    data->setUrls({QUrl::fromLocalFile(folder + "/missing.bmp")});
  } else if (kind == "two pictures") {
    data->setUrls({FileUrl(good_), FileUrl(other_)});
  } else if (kind == "the same picture twice") {
    data->setUrls({FileUrl(good_), FileUrl(good_)});
  } else if (kind == "a folder") {
    data->setUrls({QUrl::fromLocalFile(folder)});
  } else if (kind == "a web address") {
    data->setUrls({QUrl(QStringLiteral("https://example.org/picture.bmp"))});
  } else if (kind == "a file on another host") {
    data->setUrls({QUrl(QStringLiteral("file://server/share/picture.bmp"))});
  } else if (kind == "an address with a fragment") {
    data->setUrls({QUrl::fromEncoded("file://" + QFile::encodeName(folder) + "/a.bmp#1")});
  } else if (kind == "an address with a NUL byte") {
    data->setUrls({QUrl::fromEncoded(FileUrl(good_).toEncoded() + "%00.jpg")});
  } else if (kind == "text only") {
    data->setText(QString::fromStdString(good_));
  } else {
    qFatal("unknown drag kind %s", qPrintable(kind));
  }
  return data;
}

bool DragDropTest::Drag(const QMimeData& data) {
  const QPoint centre = form_->rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
  enter.ignore();
  QCoreApplication::sendEvent(form_.get(), &enter);
  QDragMoveEvent move(centre + QPoint(1, 1), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                      Qt::LeftButton, Qt::NoModifier);
  move.ignore();
  QCoreApplication::sendEvent(form_.get(), &move);
  // Entering and moving are judged by the same test.
  if (enter.isAccepted() != move.isAccepted()) qWarning("the drag was judged twice differently");
  return enter.isAccepted() && move.isAccepted() && enter.dropAction() == Qt::CopyAction;
}

void DragDropTest::Drop(const QMimeData& data) {
  QDropEvent drop(QPointF(form_->rect().center()), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                  Qt::NoModifier);
  QCoreApplication::sendEvent(form_.get(), &drop);
  // The window opens the file after the drop has been answered.
  QCoreApplication::processEvents();
}

void DragDropTest::Leave() {
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(form_.get(), &leave);
}

void DragDropTest::DeliverDrop(const QMimeData& data) {
  QDropEvent drop(QPointF(form_->rect().center()), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                  Qt::NoModifier);
  static_cast<QObject*>(form_.get())->event(&drop);
  QCoreApplication::processEvents();
}

void DragDropTest::OpenByDialog(const std::string& path) {
  const QString name = QFile::decodeName(QByteArray::fromStdString(path));
  form_->OpenPictureDialog1().SetRunner([name](QFileDialog& dialog) { return PickFileInDialog(dialog, name); });
  QTest::mouseClick(form_->openButton(), Qt::LeftButton);
}

void DragDropTest::initTestCase() {
  InitResources();
  QVERIFY(folder_.isValid());
  SetErrorBoxSink([this](const std::string& text) { errors_.push_back(text); });
  good_ = WriteBitmap("картинка \"№1\" #2 %s -x.bmp", 100, 50);
  other_ = WriteBitmap("other.bmp", 40, 30);
}

void DragDropTest::init() {
  errors_.clear();
  QVERIFY(MakeWindows(form_, result_));
}

void DragDropTest::cleanup() {
  // Ends a drag that a failed check left open, before its target goes away.
  if (form_) Leave();
  DropWindows(form_, result_);
}

void DragDropTest::dragIsTakenOnlyForOneFile_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("taken");
  QTest::newRow("one picture") << "one picture" << true;
  // Whether the file loads is found out by opening it, as after the dialog.
  QTest::newRow("one missing file") << "one missing file" << true;
  QTest::newRow("two pictures") << "two pictures" << false;
  QTest::newRow("the same picture twice") << "the same picture twice" << false;
  QTest::newRow("a folder") << "a folder" << false;
  QTest::newRow("a web address") << "a web address" << false;
  QTest::newRow("a file on another host") << "a file on another host" << false;
  QTest::newRow("an address with a fragment") << "an address with a fragment" << false;
  QTest::newRow("an address with a NUL byte") << "an address with a NUL byte" << false;
  QTest::newRow("text only") << "text only" << false;
}

void DragDropTest::dragIsTakenOnlyForOneFile() {
  QFETCH(QString, kind);
  QFETCH(bool, taken);
  QVERIFY(form_->acceptDrops());
  const std::unique_ptr<QMimeData> data = DragData(kind);
  QCOMPARE(Drag(*data), taken);
  Leave();
  QCOMPARE(DroppedPictureFile(*data).has_value(), taken);
  // A drag over the window opens nothing by itself.
  QCOMPARE(form_->State().PictureLoaded, 0);
  QVERIFY(errors_.empty());
}

void DragDropTest::droppedPictureOpensAsTheOpenButtonDoes() {
  // The same file through the dialog in one window and by a drop in another.
  OpenByDialog(good_);
  QVERIFY(errors_.empty());
  const Shown by_dialog = WhatIsShown(*form_);
  cleanup();
  init();

  const std::unique_ptr<QMimeData> data = DragData("one picture");
  QVERIFY(Drag(*data));
  Drop(*data);
  QVERIFY(errors_.empty());
  const Shown by_drop = WhatIsShown(*form_);
  QVERIFY(by_drop == by_dialog);

  QCOMPARE(by_drop.width_label, Utf8("ширина: 100 pixel"));
  QCOMPARE(by_drop.height_label, Utf8("высота: 50 pixel"));
  QCOMPARE(by_drop.status, QFile::decodeName(QByteArray::fromStdString(good_)));
  QCOMPARE(by_drop.picture_file_name, good_);
  QCOMPARE(by_drop.picture_loaded, 1);
  // Centred in the design-sized scroll box: (466 - 100) / 2 and (318 - 50) / 2.
  QCOMPARE(by_drop.image_position, QPoint(183, 134));
  // The dialog's next opening starts at the dropped file.
  QCOMPARE(by_drop.dialog_file_name, good_);
}

void DragDropTest::droppedFileWithoutUtf8NameOpens() {
  const std::string path = WriteBitmap("caf\xe9 \xff.bmp", 30, 20);
  // QTemporaryDir cannot name this file to remove it; remove it by its bytes.
  const struct RemovedAtEnd {
    std::string path;
    ~RemovedAtEnd() { DeleteFile(path); }
  } removed{path};
  QMimeData data;
  data.setUrls({FileUrl(path)});
  QVERIFY(Drag(data));
  Drop(data);
  QVERIFY(errors_.empty());
  QCOMPARE(form_->State().PictureFileName, path);
  QCOMPARE(form_->State().PictureLoaded, 1);
  // The status bar shows the name as Qt decodes it, replacement characters and all.
  QCOMPARE(form_->StatusText(), QFile::decodeName(QByteArray::fromStdString(path)));
  QVERIFY(form_->StatusText().contains(QChar::ReplacementCharacter));
  QCOMPARE(form_->Label1()->text(), Utf8("ширина: 30 pixel"));
  QCOMPARE(form_->Label2()->text(), Utf8("высота: 20 pixel"));
}

void DragDropTest::droppedFileThatDoesNotLoadKeepsThePicture_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("content");
  QTest::addColumn<QString>("message");
  QTest::newRow("unknown kind") << "picture.png" << "PNG" << "Unknown picture file extension (.png)";
  QTest::newRow("not a bitmap") << "broken.bmp" << "not a bitmap" << "";
  QTest::newRow("missing") << "missing.bmp" << "" << "Cannot read file %1: No such file or directory";
}

void DragDropTest::droppedFileThatDoesNotLoadKeepsThePicture() {
  QFETCH(QString, name);
  QFETCH(QString, content);
  QFETCH(QString, message);
  const QString path = folder_.filePath(name);
  if (!content.isEmpty()) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content.toUtf8());
  }

  OpenByDialog(other_);
  QVERIFY(errors_.empty());
  const Shown before = WhatIsShown(*form_);

  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  QVERIFY(Drag(data));
  Drop(data);

  QCOMPARE(errors_.size(), std::size_t{1});
  if (!message.isEmpty()) {
    QCOMPARE(QString::fromStdString(errors_.front()),
             QString::fromStdString(ErrorBoxText((message.contains("%1") ? message.arg(path) : message).toStdString())));
  } else {
    QVERIFY2(errors_.front().starts_with("Cannot load picture " + path.toStdString() + ": "),
             errors_.front().c_str());
  }
  // Everything the picture shows stays; the dialog, as after a confirmed opening,
  // starts at the dropped file next time.
  Shown after = WhatIsShown(*form_);
  QCOMPARE(after.dialog_file_name, path.toStdString());
  after.dialog_file_name = before.dialog_file_name;
  QVERIFY(after == before);
}

void DragDropTest::refusedDropChangesNothing_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("two pictures") << "two pictures";
  QTest::newRow("the same picture twice") << "the same picture twice";
  QTest::newRow("a folder") << "a folder";
  QTest::newRow("a web address") << "a web address";
  QTest::newRow("a file on another host") << "a file on another host";
  QTest::newRow("text only") << "text only";
}

void DragDropTest::refusedDropChangesNothing() {
  QFETCH(QString, kind);
  OpenByDialog(other_);
  QVERIFY(errors_.empty());
  const Shown before = WhatIsShown(*form_);

  const std::unique_ptr<QMimeData> data = DragData(kind);
  // On the desktop the refused drag shows the no-drop cursor, and its drop never comes.
  QVERIFY(!Drag(*data));
  Drop(*data);
  QVERIFY(errors_.empty());
  QVERIFY(WhatIsShown(*form_) == before);
  // A drop that arrives all the same is refused with a message.
  DeliverDrop(*data);
  QCOMPARE(errors_, std::vector<std::string>{ErrorBoxText(kDropRefusedMessage)});
  QVERIFY(WhatIsShown(*form_) == before);
}

QTEST_MAIN(DragDropTest)
#include "drag_drop_test.moc"
