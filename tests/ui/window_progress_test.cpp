// The cutting's progress in the two real windows: a bar at the right of each status
// bar that reads "done / all" while a mosaic is cut and is gone once the cutting ends,
// with the status texts left as the design sets them. The main window's bar is the one
// on the screen during a first cutting, since the result window appears only after it.
#include <QCoreApplication>
#include <QFile>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "core/texts.h"
#include "support/test_pictures.h"
#include "support/window_pair.h"

using namespace mosaic;

namespace {

QProgressBar* ProgressIn(QStatusBar* status_bar) {
  return status_bar->findChild<QProgressBar*>(QStringLiteral("CuttingProgress"));
}

// What both windows show at one moment of a cutting.
struct Sample {
  bool main_bar_visible;
  bool result_bar_shown;
  int main_value;
  int result_value;
  int main_maximum;
  int result_maximum;
  QString main_bar_text;
  QString main_status;
  QString result_status;
};

// Samples both windows from the event handling inside the pauses of a cutting.
class Sampler {
 public:
  Sampler() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (!setkaForm->Cutting()) return;
      QProgressBar* main = ProgressIn(Form1->StatusBar1());
      QProgressBar* result = ProgressIn(setkaForm->StatusBar1());
      samples_.push_back({main->isVisible(), !result->isHidden(), main->value(), result->value(),
                          main->maximum(), result->maximum(), main->text(), Form1->StatusText(),
                          setkaForm->StatusPanel()->text()});
    });
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.start(1);
  }
  const std::vector<Sample>& Samples() const { return samples_; }

 private:
  QTimer timer_;
  std::vector<Sample> samples_;
};

}  // namespace

class WindowProgressTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    InitResources();
    QVERIFY(folder_.isValid());
    picture_ = folder_.filePath(QStringLiteral("picture.bmp"));
    PatternBitmap(40, 40)->SaveToFile(QFile::encodeName(picture_).toStdString());
  }

  void barsWaitHiddenBesideTheStatusTexts() {
    const WindowPair pair;
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    for (QStatusBar* status_bar : {Form1->StatusBar1(), setkaForm->StatusBar1()}) {
      QProgressBar* bar = ProgressIn(status_bar);
      QVERIFY(bar != nullptr);
      QVERIFY(bar->isHidden());
      QCOMPARE(status_bar->height(), 19);
    }
    QCOMPARE(Form1->StatusBar1()->geometry(), QRect(0, 322, 607, 19));
  }

  void cuttingShowsHowFarItIs() {
    const WindowPair pair;
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    WindowPair::Open(picture_);
    QVERIFY(pair.Errors().empty());
    const QString main_status = Form1->StatusText();

    Sampler sampler;
    WindowPair::Accept(QStringLiteral("4"), QStringLiteral("4"));
    QVERIFY(pair.Errors().empty());

    const std::vector<Sample>& samples = sampler.Samples();
    QVERIFY(samples.size() >= 2);
    int previous = 0;
    bool middle_seen = false;
    for (const Sample& sample : samples) {
      QVERIFY(sample.main_bar_visible);
      QVERIFY(sample.result_bar_shown);
      QCOMPARE(sample.main_maximum, 16);
      QCOMPARE(sample.result_maximum, 16);
      QCOMPARE(sample.main_value, sample.result_value);
      QVERIFY(sample.main_value >= previous && sample.main_value <= 16);
      QCOMPARE(sample.main_bar_text, QStringLiteral("%1 / 16").arg(sample.main_value));
      previous = sample.main_value;
      middle_seen = middle_seen || (sample.main_value > 0 && sample.main_value < 16);
      // The status texts stay those of the design.
      QCOMPARE(sample.main_status, main_status);
      QCOMPARE(sample.result_status, QString::fromUtf8(kPreparedStatus.data(), kPreparedStatus.size()));
    }
    QVERIFY(middle_seen);

    QVERIFY(ProgressIn(Form1->StatusBar1())->isHidden());
    QVERIFY(ProgressIn(setkaForm->StatusBar1())->isHidden());
    QCOMPARE(Form1->StatusText(), main_status);
    QVERIFY(setkaForm->isVisible());
  }

  void closingDuringTheCuttingTakesTheBarsDown() {
    const WindowPair pair;
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    WindowPair::Open(picture_);
    bool closed = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&closed] {
      if (closed || !setkaForm->Cutting() || ProgressIn(Form1->StatusBar1())->value() < 3) return;
      closed = true;
      setkaForm->close();
    });
    closer.start(1);
    WindowPair::Accept(QStringLiteral("4"), QStringLiteral("4"));
    QVERIFY(closed);
    QVERIFY(!setkaForm->isVisible());
    QVERIFY(ProgressIn(Form1->StatusBar1())->isHidden());
    QVERIFY(ProgressIn(setkaForm->StatusBar1())->isHidden());
  }

 private:
  QTemporaryDir folder_;
  QString picture_;
};

QTEST_MAIN(WindowProgressTest)
#include "window_progress_test.moc"
