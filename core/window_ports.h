// The few window properties the mosaic operations read and write. The window layer
// implements them over the real windows; tests and the benchmark driver implement
// them without any window.
#pragma once

#include <cstdint>
#include <string>

namespace mosaic {

class TPicture;

// The main window: the two grid fields and the opened picture.
class MainWindowPort {
 public:
  virtual ~MainWindowPort() = default;
  virtual std::string ColumnsText() const = 0;  // Edit1
  virtual std::string RowsText() const = 0;     // Edit2
  virtual const TPicture& Picture() const = 0;  // Image1.Picture
};

// Placement rules of a window.
enum class TPosition { poDesigned, poScreenCenter };

// The two layouts of the result window: a message under a face picture, or the preview
// of the mosaic with the buttons that write or drop its fragments.
enum class TResultLayout { Message, Mosaic };

// The result window.
//
// Contract of the placement rule: setting Position to a value other than the current
// one re-creates the window; a window on the screen leaves it, runs its show handler
// again and comes back placed by the rule, a hidden one stays hidden. At a window's
// next showing a poScreenCenter rule centres it, then the rule returns to poDesigned.
// Show() shows a hidden window (running its show handler first) and only brings a
// visible one to the front.
class ResultWindowPort {
 public:
  virtual ~ResultWindowPort() = default;
  virtual void SetMessageText(const std::string& text) = 0;  // Label1's caption
  // Gives the window the size of `layout` and shows its controls, hiding the others.
  virtual void SetLayout(TResultLayout layout) = 0;
  virtual TPosition Position() const = 0;
  virtual void SetPosition(TPosition position) = 0;
  virtual void Show() = 0;
  virtual bool Visible() const = 0;
  // True while the window's show handler is cutting a mosaic (inside its pauses).
  virtual bool Cutting() const = 0;
  virtual void SetStatusText(const std::string& text) = 0;  // StatusBar1's first panel
  virtual std::string StatusText() const = 0;
  // Loads a picture file into Image1's picture; on error the previous picture stays.
  virtual void LoadPreviewFromFile(const std::string& path) = 0;
  // How far a running cutting is: `done` of `total` fragments cut. Shown from the
  // cutting's start until HideProgress, beside the status text, which stays as it is.
  // A window without a progress display keeps these as they are: doing nothing.
  virtual void ShowProgress(int32_t /*done*/, int32_t /*total*/) {}
  virtual void HideProgress() {}
};

}  // namespace mosaic
