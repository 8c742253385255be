#include "ui/dropped_file.h"

#include <QByteArray>
#include <QMimeData>
#include <QUrl>

#include "platform/system/files.h"

namespace mosaic {

namespace {

// A file address on this machine: no host (or "localhost"), an absolute path, and
// nothing after it that a careless sender may have cut off the name ("#", "?").
bool IsPlainLocalFile(const QUrl& url) {
  if (!url.isLocalFile() || url.hasQuery() || url.hasFragment()) return false;
  const QString host = url.host();
  return host.isEmpty() || host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
}

}  // namespace

std::optional<std::string> DroppedPictureFile(const QMimeData& data) {
  if (!data.hasUrls()) return std::nullopt;
  const QList<QUrl> urls = data.urls();
  if (urls.size() != 1 || !IsPlainLocalFile(urls.front())) return std::nullopt;
  // The percent-encoded path holds the name's exact bytes; decoding it to text first
  // would turn bytes that are not UTF-8 into replacement characters, naming no file.
  const QByteArray name =
      QByteArray::fromPercentEncoding(urls.front().path(QUrl::FullyEncoded).toLatin1());
  // A NUL byte would end the name early and name another file.
  if (!name.startsWith('/') || name.contains('\0')) return std::nullopt;
  std::string path = name.toStdString();
  if (DirectoryExists(path)) return std::nullopt;
  return path;
}

}  // namespace mosaic
