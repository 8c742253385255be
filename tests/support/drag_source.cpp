// A drag source for the real-display tests: another client on the same X display. It
// shows a small window at the top left of the screen; pressing the left button in it
// and moving starts a drag of the files named on the command line, as file addresses,
// offered for copying or moving. It writes "ready" once its window is on the screen,
// "dragging" when the drag starts and "done N" with the action the target took
// (0 none, 1 copy, 2 move), then ends.
#include <QApplication>
#include <QDrag>
#include <QList>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

class DragSource : public QWidget {
 public:
  explicit DragSource(QList<QUrl> files) : files_(std::move(files)) {
    setWindowTitle(QStringLiteral("drag source"));
    setGeometry(0, 0, 160, 120);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override { pressed_at_ = event->position().toPoint(); }

  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton) || dragged_) return;
    if ((event->position().toPoint() - pressed_at_).manhattanLength() < QApplication::startDragDistance()) return;
    dragged_ = true;
    auto* data = new QMimeData;
    data->setUrls(files_);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    Say("dragging");
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    std::printf("done %d\n", static_cast<int>(action));
    std::fflush(stdout);
    QApplication::quit();
  }

  // The first painting follows the window's exposure: the server shows it, so the
  // pointer pressed on it goes to it.
  void paintEvent(QPaintEvent*) override {
    if (painted_) return;
    painted_ = true;
    Say("ready");
  }

 private:
  QList<QUrl> files_;
  QPoint pressed_at_;
  bool dragged_ = false;
  bool painted_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QList<QUrl> files;
  for (int i = 1; i < argc; ++i) files << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
  DragSource source(files);
  source.show();
  return QApplication::exec();
}
