#include "ui/application_object.h"

namespace mosaic {

QtApplication& Application() {
  static QtApplication application;
  return application;
}

}  // namespace mosaic
