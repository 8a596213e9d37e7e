#pragma once

#include "WexloBar/insights/DigestResult.h"

#include <QString>

// The rules behind the Digest tab's digest screen: its top-incident rows and the text that
// "Copy for Team" puts on the clipboard.
namespace WeeklyDigestView {

// The Theme colour of a top incident's row, by property name: "red" only for exactly
// "major_outage", "orange" for any other text.
QString topIncidentColor(const QString &status);
// "45m".
QString durationText(qint64 durationMinutes);

// An outside text shown on one line of a row, cut after more characters than the row can show
// (and the row elides it): laying out a line of a megabyte would stall the GUI thread.
inline constexpr qsizetype maxOneLineCharacters = 200;
QString oneLineText(const QString &text);

// The digest as a text for a team chat: AI texts as they came (markdown included), the score
// with one decimal in any locale, ending with the platform's line.
QString copyText(const DigestResult &digest);

} // namespace WeeklyDigestView
