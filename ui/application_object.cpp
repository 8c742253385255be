#include "application_object.h"

QtApplication& Application() {
  static QtApplication application;
  return application;
}
