#pragma once

#include <QDate>
#include <QString>

// A calendar date in a locale's medium style ("Mar 2, 2026" in en_US, "02.03.2026" in
// de_DE), by ICU: Qt's formats have no such style.
namespace MediumDate {
// `localeName` as QLocale::name() gives it ("en_US"); empty when ICU cannot format.
QString text(const QDate &date, const QString &localeName);
}
