#pragma once

class QQmlEngine;

namespace ViewEngine {

// Process-wide settings for the views, made before the first QML engine exists: the Qt
// Quick Controls style the views are drawn for.
void configureProcess();

// Prepares an engine to load the application's view modules from the compiled-in
// resources (qrc:/WexloBar/...).
void configure(QQmlEngine &engine);

} // namespace ViewEngine
