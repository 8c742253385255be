/*
 * Picks the rows a picture's fragments are written from, by comparing the picture's layout with
 * the one the kind asks for. Equal layouts need no conversion, and layouts that cannot be
 * reconciled end in an EConvertError. The refusals come before any converted rows are built.
 */
#include "cli/fragment_rows.h"

#include <cctype>
#include <string>
#include <string_view>

#include "cli/translation.h"
#include "core/converted_rows.h"
#include "core/fragment_layout.h"
#include "platform/base/errors.h"

namespace mosaic {

namespace {

std::string InCapitals(std::string_view name) {
  std::string capitals(name);
  // toupper is undefined for a negative char, hence the step through unsigned char.
  for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return capitals;
}

// A picture whose transparency `kind` would lose, without a colour to lay it on.
[[noreturn]] void RefuseTransparency(const PictureKind& kind, const PixelLayout& picture) {
  std::string keeping;
  // Joins the names with a bar: two kinds a and b give "a|b", one gives no bar.
  for (const PictureKind* other : KindsKeepingTransparency(picture)) {
    keeping += (keeping.empty() ? "" : "|") + std::string(other->name);
  }
  // With no kind to suggest, the advice to use --format is left out.
  if (keeping.empty()) {
    throw EConvertError(Formatted(_("%s fragments keep no transparency: lay the picture on a colour with "
                                    "--background COLOR"),
                                  InCapitals(kind.name).c_str()));
  }
  throw EConvertError(Formatted(_("%s fragments keep no transparency: lay the picture on a colour with "
                                  "--background COLOR, or choose a kind that keeps it (--format %s)"),
                                InCapitals(kind.name).c_str(), keeping.c_str()));
}

}  // namespace

std::unique_ptr<RowSource> FragmentRows(RowSource& picture, const PictureKind& kind,
                                        const std::optional<TColor>& background) {
  const PixelLayout& own = picture.Layout();
  const std::optional<PixelLayout> layout = FragmentLayoutOf(kind, own);
  if (!layout) {
    throw EConvertError(Formatted(_("%s fragments cannot be made of this picture"), InCapitals(kind.name).c_str()));
  }
  if (*layout == own) return nullptr;
  if (DropsTransparency(own, *layout) && !background) RefuseTransparency(kind, own);
  // Black is only a filler: without a background, this line is reached only when no transparency
  // is dropped.
  return std::make_unique<ConvertedRows>(picture, *layout, background.value_or(clBlack));
}

}  // namespace mosaic
