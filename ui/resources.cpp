#include "ui/resources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE declares the registration function in the namespace it is used in,
// and the generated one is global: it is called from the global namespace.
static void RegisterResources() { Q_INIT_RESOURCE(mosaic); }

namespace mosaic {

void InitResources() { RegisterResources(); }

QIcon ApplicationIcon() { return QIcon(QStringLiteral(":/mosaic.bmp")); }

}  // namespace mosaic
