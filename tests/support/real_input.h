// Real input for the tests that run on a real X display (tests/support/on_xvfb.sh):
// key strokes and pointer moves go through the X server from another client
// (xdotool, over XTEST), so the application gets them as it gets a user's, with the
// texts and modifiers the desktop gives them.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace mosaic {

// Runs xdotool with `arguments` and waits for it to end; false (with a warning) when
// it fails.
bool Xdotool(const QStringList& arguments);

// Strokes the keys (xdotool's names, e.g. "End", "shift+Delete", "a") to whatever has
// the keyboard focus, then waits until the application has handled them all: a last
// stroke of F12, which this eats before any widget sees it, marks the end. False when
// the marker does not come.
bool StrokeKeys(const QStringList& keys);

// Moves the real pointer to a point of the screen, in Qt's (and the server's)
// coordinates. Input sent after it arrives after the move.
bool MovePointer(const QPoint& global);
// Moves the pointer to the centre of `widget` and clicks the left button.
bool ClickCentre(const QWidget& widget);

// Gives the top-level window the keyboard focus, as a window manager would, and waits
// until Qt reports it active.
bool FocusWindow(QWidget& window);

// The X server's idea of a top-level window: its position on the screen and its size,
// read by another client. Empty when it cannot be read.
QRect ServerGeometry(const QWidget& window);

// What the X server shows in `area` of the screen.
QImage ScreenPixels(const QRect& area);

}  // namespace mosaic
