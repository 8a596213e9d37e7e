#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The order in which My Stack lists names (its chips, the sheet's sections and rows): Unicode
// code-point order of their canonical composed forms (NFC), no case folding and no locale, so
// capitals come before small letters and digits before both, and "é" sorts the same however it
// was typed.
namespace StackNameOrder {

// The form a name is compared in.
QString key(const QString &name);

// The names in that order; canonically equal spellings keep a fixed order among themselves.
QStringList sorted(const QSet<QString> &names);

} // namespace StackNameOrder
