/*
 * Hands out a lazily built application object, or the replacement while one is set.
 */
#include "ui/application_object.h"

namespace mosaic {

namespace {

QtApplication*& Replacement() {
  static QtApplication* replacement = nullptr;
  return replacement;
}

}  // namespace

QtApplication& Application() {
  // Built on the first call even if a replacement is in place.
  static QtApplication application;
  return Replacement() != nullptr ? *Replacement() : application;
}

void SetApplication(QtApplication* application) { Replacement() = application; }

}  // namespace mosaic
