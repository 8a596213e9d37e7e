#pragma once

#include <QString>

// Trimming that keeps line breaks: only spaces (every Unicode space separator) and tabs go.
// QString::trimmed() would also take the line breaks a question or an AI text may begin with.
namespace SpacesAndTabs {

QString trimmed(const QString &text);

} // namespace SpacesAndTabs
