#pragma once

#include "WexloBar/platform/store/DocumentStore.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The statements of the shared store, each one statement that the server runs alone, so that
// copies writing at once lose nothing: the transforms (server time, increment, array union) are
// worked out by the server from the row it holds, never read first by the client. Paths and
// values are parameters; a field name reaches the text only after DocumentStoreRules accepted it
// (a letter or "_" and then letters, digits and "_": nothing that can end a quoted literal), so
// that the server can match the expression of an index.
namespace PostgresDocumentSql {

struct Statement {
    QByteArray sql;
    QList<std::optional<QByteArray>> parameters; // text form; no value is SQL NULL
};

enum class WriteKind { replace, merge, update };

// replace and merge return no rows. A merge returns its affected count: 0 when the stored row is
// not a document. An update returns one row: the count it changed, and whether the row exists.
Statement write(const DocumentPath &path, const FieldMap &data, WriteKind kind);
// One row with the document's data, or none.
Statement get(const DocumentPath &path);
// Rows of id and data, in the query's order.
Statement query(const Query &query);

// Whether the table and its index are there; one row of two Bools.
QByteArray schemaCheck();

} // namespace PostgresDocumentSql
