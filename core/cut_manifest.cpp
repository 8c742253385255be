/*
 * Turns the fragments of one or more cut pictures into a JSON or CSV text and writes such a text
 * to a file. Both texts walk the fragments through ForEachFragment, so they agree on order and
 * numbering: row by row, with row, column and number printed from 1 and pixel positions from 0.
 * Building a text touches no file; ManifestFile takes the finished bytes and hands them to a
 * FileReplacer. The path's ending alone decides the format.
 */
#include "core/cut_manifest.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/system/file_replacer.h"

namespace mosaic {

namespace {

// The length of the well-formed UTF-8 character at `at` (no overlong form, no
// surrogate, nothing past U+10FFFF), or 0 when the byte there begins none.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  uint8_t low = 0x80;  // the range of the second byte, which rules out the overlong
  uint8_t high = 0xBF;  // forms, the surrogates and what lies past U+10FFFF
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Tested before the later bytes are read: a character cut short by the end of the text counts as
  // none.
  if (at + length > text.size()) return 0;
  // E0 80 80, an overlong form, fails here because 80 is below A0.
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

std::string Hex4(unsigned value) {
  // Six characters and the closing zero fit for values up to FFFF.
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", value);
  return text;
}

std::string Number(int64_t value) { return std::to_string(value); }

// A field with a comma, quote or line break is put in quotes and its own quotes are doubled: a"b
// becomes "a""b".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// Calls `each(k, x span, y span)` for every fragment of `picture` in order.
template <typename Each>
void ForEachFragment(const ManifestPicture& picture, Each each) {
  const GridLayout& layout = picture.layout;
  const int32_t columns = layout.ColumnCount();
  // The smaller of files and cells, so neither list is read past its end; with no columns the
  // count is 0 and the divisions below never run.
  const std::size_t count = std::min(picture.files.size(), static_cast<std::size_t>(columns) * layout.rows.size());
  for (std::size_t k = 0; k < count; ++k) {
    // With 4 columns, k = 6 is column 2 of row 1, both from 0.
    const auto column = static_cast<int32_t>(k % static_cast<std::size_t>(columns));
    const auto row = static_cast<int32_t>(k / static_cast<std::size_t>(columns));
    each(k, row, column, layout.columns[static_cast<std::size_t>(column)], layout.rows[static_cast<std::size_t>(row)]);
  }
}

// One picture's object, its lines indented by `indent`; one fragment a line, so that
// the file reads (and greps) a fragment at a time.
std::string PictureObject(const ManifestPicture& picture, const std::string& indent) {
  std::string json = "{\n";
  json += indent + "  \"picture\": " + JsonString(picture.picture) + ",\n";
  json += indent + "  \"width\": " + Number(picture.layout.width) + ",\n";
  json += indent + "  \"height\": " + Number(picture.layout.height) + ",\n";
  json += indent + "  \"fragments\": [";
  ForEachFragment(picture, [&](std::size_t k, int32_t row, int32_t column, GridSpan x, GridSpan y) {
    // The comma goes before each entry but the first, as JSON allows none after the last.
    json += k == 0 ? "\n" : ",\n";
    json += indent + "    {\"file\": " + JsonString(picture.folder + picture.files[k]) +
            ", \"row\": " + Number(row + 1) + ", \"column\": " + Number(column + 1) +
            ", \"number\": " + Number(static_cast<int64_t>(k) + 1) + ", \"x\": " + Number(x.start) +
            ", \"y\": " + Number(y.start) + ", \"width\": " + Number(x.size) + ", \"height\": " + Number(y.size) + "}";
  });
  json += picture.files.empty() ? "]\n" : "\n" + indent + "  ]\n";
  return json + indent + "}";
}

}  // namespace

ManifestFormat ManifestFormatOf(const std::string& path) {
  // Without a slash find_last_of gives npos, and adding 1 wraps to 0: the whole path is the name.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.size() < 4) return ManifestFormat::Json;
  std::string end = name.substr(name.size() - 4);
  // Lower case first, so "cut.CSV" is CSV too. The unsigned char parameter matters: tolower is
  // undefined for negative values.
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
  return end == ".csv" ? ManifestFormat::Csv : ManifestFormat::Json;
}

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<uint8_t>(text[at]);
    const std::size_t length = Utf8Length(text, at);
    if (length == 0) {
      json += Hex4(0xDC00u + c);
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\r') {
      json += "\\r";
    } else if (c == '\t') {
      json += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      json += Hex4(c);
    } else {
      // Whole characters are copied as they are, so text beyond ASCII stays readable UTF-8.
      json.append(text, at, length);
    }
    at += length;
  }
  return json + "\"";
}

std::string JsonManifest(std::span<const ManifestPicture> pictures, bool batch) {
  // Without `batch` only the first picture is written, as a bare object with no "pictures" list
  // around it.
  if (!batch) return pictures.empty() ? "{}\n" : PictureObject(pictures.front(), "") + "\n";
  std::string json = "{\n  \"pictures\": [";
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    json += (i == 0 ? "\n    " : ",\n    ") + PictureObject(pictures[i], "    ");
  }
  return json + (pictures.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

std::string CsvManifest(std::span<const ManifestPicture> pictures) {
  // Lines end in CR LF, as is usual for CSV. All pictures share one table, told apart by the first
  // column.
  std::string csv = "picture,picture_width,picture_height,file,row,column,number,x,y,width,height\r\n";
  for (const ManifestPicture& picture : pictures) {
    // The same for each fragment of the picture, so it is built once.
    const std::string head = CsvField(picture.picture) + "," + Number(picture.layout.width) + "," +
                             Number(picture.layout.height) + ",";
    ForEachFragment(picture, [&](std::size_t k, int32_t row, int32_t column, GridSpan x, GridSpan y) {
      csv += head + CsvField(picture.folder + picture.files[k]) + "," + Number(row + 1) + "," + Number(column + 1) +
             "," + Number(static_cast<int64_t>(k) + 1) + "," + Number(x.start) + "," + Number(y.start) + "," +
             Number(x.size) + "," + Number(y.size) + "\r\n";
    });
  }
  return csv;
}

ManifestFile::ManifestFile(const std::string& path)
    : format_(ManifestFormatOf(path)), file_(std::make_unique<FileReplacer>(path, 0)) {}

// Defined here because unique_ptr needs the complete FileReplacer type to delete it.
ManifestFile::~ManifestFile() = default;

// The bytes are written as given; nothing checks them against the format. If Write throws, Commit
// of the replacer is not reached.
void ManifestFile::Commit(const std::string& bytes) {
  file_->Write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  file_->Commit();
}

}  // namespace mosaic
