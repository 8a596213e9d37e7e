#include "WexloBar/ui/ViewEngine.h"

#include <QQmlEngine>
#include <QQuickStyle>

namespace ViewEngine {

void configureProcess()
{
    // The views draw their own dark look; the Basic style follows it without a platform
    // theme of its own.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
}

void configure(QQmlEngine &engine)
{
    // The view modules live in the resources under their URI path.
    engine.addImportPath(QStringLiteral("qrc:/"));
}

} // namespace ViewEngine
