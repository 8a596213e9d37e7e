#pragma once

#include <QString>

// The name of the operating system family the application runs on, as the copied team texts
// end with it ("Generated via WexloBar for Linux").
namespace PlatformName {
QString current();
}
