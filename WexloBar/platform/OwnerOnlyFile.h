#pragma once

#include <QString>

#include <optional>

// A one-line file that may hold a secret (the client key, a connection URI with its password).
namespace OwnerOnlyFile {

// The file's first line, trimmed. No value when the file is missing; nor when others may read or
// write it, it cannot be read, or its first line is empty: then a console line, headed by `tag`,
// names the file and says why it is ignored, followed by `consequence` when one is given.
std::optional<QString> firstLine(const QString &path, const char *tag, const char *consequence = nullptr);

} // namespace OwnerOnlyFile
