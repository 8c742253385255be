#include "ui/window_owner.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>

namespace mosaic {

void KeepWithOwner(QWidget& window, const QWidget& owner) {
  if (owner.windowHandle() == nullptr) return;
  window.winId();  // the native window must exist to take a transient parent
  window.windowHandle()->setTransientParent(owner.windowHandle());

  // Only the X11 platform has a connection here (the offscreen one may offer the
  // interface without one).
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  const auto owner_id = static_cast<xcb_window_t>(owner.winId());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                      XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner_id);
  xcb_flush(connection);
}

}  // namespace mosaic
