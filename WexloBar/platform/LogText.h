#pragma once

#include <QString>
#include <QStringView>

// Outside text (service names, messages, addresses from feeds, error texts of servers) as it
// may appear in a console line or an error message: in double quotes, with quotes,
// backslashes and every control or format character escaped, so that it can neither move the
// terminal nor start a line of its own, and cut to a short prefix, so that a huge value
// cannot fill a log.
namespace LogText {

// Enough to recognise a name or a value.
inline constexpr qsizetype defaultLength = 64;
// Error texts of servers and the network say more.
inline constexpr qsizetype errorLength = 200;

// `"text"`, or `"prefix…"` when the text has more than `maxLength` UTF-16 units. Escapes:
// \" \\ \n \r \t, other control, format and separator characters and lone surrogates as
// \uXXXX.
QString quoted(QStringView text, qsizetype maxLength = defaultLength);

} // namespace LogText
