#pragma once

#include "WexloBar/engine/ServiceModels.h"

#include <QByteArray>
#include <QString>
#include <variant>

// A decoding failure: where it happened and why, e.g. `services[3].category: unknown value "x"`.
// A value from the document is quoted as LogText does it (escaped, a short prefix), so the
// description is safe to print and to record however large or strange the value was.
struct DecodingError
{
    QString path;
    QString reason;
    QString description() const { return path.isEmpty() ? reason : path + QStringLiteral(": ") + reason; }
};

namespace ProxyResponseDecoder {

// Decodes the status proxy's document strictly: any missing, null or mistyped required value,
// a malformed component or a category outside the fourteen fails the whole document.
// Keys are matched exactly; unknown keys are ignored; status texts are not validated.
std::variant<ProxyResponse, DecodingError> decode(const QByteArray &body);

// The same document written back (the local stand-in and tests use it).
QByteArray encode(const ProxyResponse &response);

} // namespace ProxyResponseDecoder
