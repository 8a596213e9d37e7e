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

// A write's writer and its number: the server applies the write only when the number is higher
// than the writer's last applied one, and notes it in the same statement, so that a write sent
// again, whatever it holds, is applied once.
struct Sequence {
    QString writer;
    qint64 number = 0;
    bool isSet() const { return !writer.isEmpty(); }
};

// Where the writers' last applied numbers are kept: a collection of the reserved form, which no
// caller's path can name.
inline constexpr char kWritersCollection[] = "__writers__";

// Throws invalidArgument for a text the server cannot keep (U+0000, an unpaired surrogate), as
// write() would, before anything is built.
void checkWrite(const DocumentPath &path, const FieldMap &data);

// When a write's caller lets go: in the server's clock as last learnt (ms since the epoch), and
// as the time left from when the server takes the statement, which no clock step moves but a
// pooler's queue does; the server holds the write to the earlier of the two.
struct Deadline {
    qint64 serverMs = 0;
    qint64 leftMs = 0;
};

// Does nothing once the server is past `deadline`, so that a write its caller was told had
// failed is never done afterwards. One row: the count changed (0 when the document is missing
// for an update, or the stored row is not a document, or the deadline had passed), whether the
// row exists, and whether the server was still in time.
Statement write(const DocumentPath &path, const FieldMap &data, WriteKind kind, Deadline deadline);
// Done at most once for `sequence`, whenever it arrives. One row as above, the last value
// whether the write was new (false: applied before, and nothing was done now).
Statement write(const DocumentPath &path, const FieldMap &data, WriteKind kind, const Sequence &sequence);
// One row with the document's data, or none.
Statement get(const DocumentPath &path);
// Rows of id and data, in the query's order.
Statement query(const Query &query);

// Whether the table and its index are there; one row of two Bools.
QByteArray schemaCheck();

} // namespace PostgresDocumentSql
