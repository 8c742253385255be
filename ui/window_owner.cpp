#include "ui/window_owner.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>

namespace mosaic {

namespace {

// Names `owner` as the owner of `window` to the X11 window manager; does nothing on
// other platforms (the offscreen one may offer the X11 interface without a connection).
void NameOwnerToX11(const QWidget& window, const QWidget& owner) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) return;
  const auto owner_id = static_cast<xcb_window_t>(owner.winId());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                      XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner_id);
  xcb_flush(connection);
}

}  // namespace

void ShowOwned(QWidget& window, const QWidget& owner) {
  if (owner.windowHandle() != nullptr) {
    window.winId();  // the native window must exist to take a transient parent
    window.windowHandle()->setTransientParent(owner.windowHandle());
  }
  window.show();
  if (owner.windowHandle() != nullptr) NameOwnerToX11(window, owner);
}

}  // namespace mosaic
