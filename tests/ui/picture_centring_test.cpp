// The rule both windows centre their picture by, along one side of a scroll box.
#include "ui/picture_centring.h"

#include <QtTest>
#include <cstdint>
#include <limits>

using namespace mosaic;

class PictureCentringTest : public QObject {
  Q_OBJECT

 private slots:
  void offset_data() {
    QTest::addColumn<int32_t>("picture");
    QTest::addColumn<int32_t>("outer");
    QTest::addColumn<int32_t>("room");
    QTest::addColumn<int32_t>("shown");
    QTest::addColumn<int32_t>("offset");
    // The main window's design: a scroll box of 470 outside, 466 inside.
    QTest::newRow("centred in the client size") << 100 << 470 << 466 << 100 << 183;
    QTest::newRow("half rounds to even, down") << 461 << 470 << 466 << 461 << 2;
    QTest::newRow("half rounds to even, up") << 459 << 470 << 466 << 459 << 4;
    QTest::newRow("as wide as the client size") << 466 << 470 << 466 << 466 << 0;
    QTest::newRow("wider than the client, not the box") << 469 << 470 << 466 << 469 << -2;
    QTest::newRow("as wide as the box") << 470 << 470 << 466 << 470 << -2;
    QTest::newRow("wider than the box") << 471 << 470 << 466 << 471 << 0;
    // The image control may differ from its picture; the test uses the picture.
    QTest::newRow("control narrower than its picture") << 100 << 470 << 466 << 60 << 203;
    QTest::newRow("picture wider than the box, control not") << 600 << 470 << 466 << 60 << 0;
    // The result window's rule: the outer size as room, the picture as what is shown.
    QTest::newRow("outer size as room") << 501 << 505 << 505 << 501 << 2;
    QTest::newRow("empty picture") << 0 << 505 << 505 << 0 << 252;
    QTest::newRow("extreme sides do not overflow")
        << std::numeric_limits<int32_t>::min() << 0 << std::numeric_limits<int32_t>::max()
        << std::numeric_limits<int32_t>::min() + 1 << std::numeric_limits<int32_t>::max();
  }

  void offset() {
    QFETCH(int32_t, picture);
    QFETCH(int32_t, outer);
    QFETCH(int32_t, room);
    QFETCH(int32_t, shown);
    QFETCH(int32_t, offset);
    QCOMPARE(CentredOffset(picture, outer, room, shown), offset);
  }
};

QTEST_APPLESS_MAIN(PictureCentringTest)
#include "picture_centring_test.moc"
