// Renders the scalable application icon into the PNG sizes of the desktop's icon
// theme: render_icons SVG OUTPUT_FOLDER SIZE... writes OUTPUT_FOLDER/SIZExSIZE/mosaic.png
// for each size. Runs at build time on Qt's offscreen platform.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 4) {
    std::fprintf(stderr, "usage: render_icons SVG OUTPUT_FOLDER SIZE...\n");
    return 2;
  }
  QSvgRenderer svg(args[1]);
  if (!svg.isValid()) {
    std::fprintf(stderr, "render_icons: cannot read %s\n", qPrintable(args[1]));
    return 1;
  }
  for (qsizetype i = 3; i < args.size(); ++i) {
    const int size = args[i].toInt();
    const QString folder = QStringLiteral("%1/%2x%2").arg(args[2]).arg(size);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    painter.end();
    if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/mosaic.png"), "PNG")) {
      std::fprintf(stderr, "render_icons: cannot write %s/mosaic.png\n", qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
