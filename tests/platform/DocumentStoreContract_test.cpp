// One table of cases for every document store: each case runs on a fresh embedded SQLite file
// and on a fresh database of a real PostgreSQL server, straight and through PgBouncer in
// transaction mode, and what the shared store answers must be what the embedded one answers,
// line for line. The cases where the two differ on purpose are
// named tests of their own at the end.
#include "tests/support/PgBouncerTestServer.h"
#include "tests/support/PostgresTestServer.h"
#include "tests/support/TestHostedServices.h"

#include "WexloBar/platform/store/DocumentJson.h"
#include "WexloBar/platform/store/PostgresDocumentStore.h"
#include "WexloBar/platform/store/SqliteDocumentStore.h"

#include <QDir>
#include <QRandomGenerator>

#include <limits>

namespace {

// The literal is read as UTF-8, so the non-ASCII cases below reach the store as the intended
// characters.
FieldValue text(const char *value)
{
    return FieldValue::text(QString::fromUtf8(value));
}

// A UTC timestamp with msec added to the hour and minute: at(2025, 3, 7, 14, 5, 123) is
// 14:05:00.123 UTC.
FieldValue at(int year, int month, int day, int hour = 0, int minute = 0, int msec = 0)
{
    return FieldValue::timestamp(QDateTime(QDate(year, month, day), QTime(hour, minute).addMSecs(msec), Qt::UTC));
}

// Each code gets a fixed name in the transcript, so two stores agree only when they fail with the
// same code. "?" covers a value outside the cases listed.
const char *codeName(HostedServiceError::Code code)
{
    switch (code) {
    case HostedServiceError::Code::invalidArgument: return "invalidArgument";
    case HostedServiceError::Code::notFound: return "notFound";
    case HostedServiceError::Code::unavailable: return "unavailable";
    case HostedServiceError::Code::dataLoss: return "dataLoss";
    case HostedServiceError::Code::internal: return "internal";
    }
    return "?";
}

// What a store answered, a line a call: documents as the embedded store's JSON text (so an
// integer and a double of the same value read apart), errors by their code.
class Transcript
{
public:
    // Holds only a reference, so the store must outlive the transcript, as it does in the fixture
    // methods that create both on the stack.
    explicit Transcript(DocumentStore &store) : m_store(store) {}

    // `label` stands for the path in the line, for paths too long to read.
    void set(const QString &collection, const QString &id, const FieldMap &data, SetMode mode = SetMode::replace,
             const QString &label = {})
    {
        // Writes one line, such as "merge c/d: ok" or "set c/a/b: invalidArgument". The word is
        // "set" for a replace, and a non-empty label stands in for the path.
        note(QStringLiteral("%1 %2").arg(mode == SetMode::merge ? "merge" : "set", label.isEmpty() ? collection + QLatin1Char('/') + id : label),
             taskError(m_store.setData({collection, id}, data, mode)));
    }
    void update(const QString &collection, const QString &id, const FieldMap &data)
    {
        note(QStringLiteral("update %1/%2").arg(collection, id), taskError(m_store.updateData({collection, id}, data)));
    }
    // The generated id is the store's own: the line says only that it is one, and the document
    // is read back by it.
    void add(const QString &collection, const FieldMap &data)
    {
        std::optional<QString> id;
        // The id-producing task is wrapped in a Task<> so that taskError can run it and report its
        // error. The id lands in `id` only when the add succeeds.
        auto keep = [](QCoro::Task<QString> inner, std::optional<QString> &out) -> QCoro::Task<> { out = co_await inner; };
        const auto error = taskError(keep(m_store.addDocument(collection, data), id));
        note(QStringLiteral("add %1").arg(collection), error);
        if (id) {
            // Generated ids differ between stores and runs, so the line records only the id's
            // length and whether it was seen before. m_added lasts across calls, so the second add
            // to one collection must give a new id.
            lines << QStringLiteral("  id of %1 characters, new: %2").arg(id->size()).arg(!m_added.contains(*id));
            m_added << *id;
            get(collection, *id, QStringLiteral("the added document"));
        }
    }
    void get(const QString &collection, const QString &id, const QString &label = {})
    {
        std::optional<DocumentSnapshot> snapshot;
        auto keep = [](QCoro::Task<DocumentSnapshot> inner, std::optional<DocumentSnapshot> &out) -> QCoro::Task<> {
            out = co_await inner;
        };
        const QString what = QStringLiteral("get %1").arg(label.isEmpty() ? collection + QLatin1Char('/') + id : label);
        // An error becomes a line with its code. Otherwise the line shows the stored data as
        // DocumentJson text, which writes an integer 3 and a double 3.0 differently, or shows
        // "missing" for a document that does not exist.
        if (const auto error = taskError(keep(m_store.getDocument({collection, id}), snapshot))) {
            note(what, error);
            return;
        }
        lines << what + QStringLiteral(": ")
                + (snapshot->exists ? QString::fromUtf8(DocumentJson::encode(snapshot->data)) : QStringLiteral("missing"));
    }
    // A field's value alone, for values a document shows differently from the one written.
    FieldValue field(const QString &collection, const QString &id, const QString &name)
    {
        // A failed read or an absent field gives a default FieldValue and writes no line, so
        // callers compare this value themselves.
        auto snapshot = taskValue(m_store.getDocument({collection, id}));
        return snapshot ? snapshot->data.value(name) : FieldValue();
    }
    void query(const Query &query, const QString &what)
    {
        // A failed query has already written its error line through found(), so only a success
        // adds the ids, space-separated, in the order the store returned them.
        const auto documents = found(query, what);
        if (!documents)
            return;
        QStringList ids;
        for (const DocumentSnapshot &document : *documents)
            ids << document.documentId;
        lines << QStringLiteral("query %1: [%2]").arg(what, ids.join(QLatin1Char(' ')));
    }
    // How many documents a query found, for ids too long to read.
    void count(const Query &query, const QString &what)
    {
        // The count alone goes in the line, which keeps paths thousands of bytes long out of the
        // transcript.
        if (const auto documents = found(query, what))
            lines << QStringLiteral("query %1: %2 documents").arg(what).arg(documents->size());
    }

    DocumentStore &store() { return m_store; }

    QStringList lines;

private:
    // The documents, or no value and a line for the error.
    std::optional<QList<DocumentSnapshot>> found(const Query &query, const QString &what)
    {
        std::optional<QList<DocumentSnapshot>> documents;
        auto keep = [](QCoro::Task<QList<DocumentSnapshot>> inner, std::optional<QList<DocumentSnapshot>> &out) -> QCoro::Task<> {
            out = co_await inner;
        };
        // The error line is written here; the caller sees only the empty optional.
        if (const auto error = taskError(keep(m_store.getDocuments(query), documents)))
            note(QStringLiteral("query ") + what, error);
        return documents;
    }
    void note(const QString &what, const std::optional<HostedServiceError> &error)
    {
        // Every call ends with "ok" or a code name, so a success and a failure of the same call
        // never read alike.
        lines << what + QStringLiteral(": ") + (error ? QString::fromLatin1(codeName(error->code())) : QStringLiteral("ok"));
    }

    DocumentStore &m_store;
    QStringList m_added;
};

// Every kind of value, at its edges.
FieldMap everyKind()
{
    // Holds the edges of each kind: both ends of qint64, the largest finite double, the smallest
    // subnormal, the first and last timestamps, and 3.0 as a double with no fraction. The list
    // mixes 1 with 1.0 and holds empty containers, so an integer that turns into a double, or the
    // reverse, shows up in the JSON.
    return {
        {QStringLiteral("text"), text("plain")},
        {QStringLiteral("empty"), text("")},
        {QStringLiteral("unicode"), text("Zoë → 東京 🚀 \u0301e \u05e9\u05dc\u05d5\u05dd \"quoted\" \\ back\nline\ttab \x1f")},
        {QStringLiteral("max"), FieldValue::integer(std::numeric_limits<qint64>::max())},
        {QStringLiteral("min"), FieldValue::integer(std::numeric_limits<qint64>::min())},
        {QStringLiteral("zero"), FieldValue::integer(0)},
        {QStringLiteral("minusOne"), FieldValue::integer(-1)},
        {QStringLiteral("half"), FieldValue::real(0.5)},
        {QStringLiteral("whole"), FieldValue::real(3.0)},
        {QStringLiteral("tenth"), FieldValue::real(0.1)},
        {QStringLiteral("big"), FieldValue::real(1e10)},
        {QStringLiteral("huge"), FieldValue::real(1.7976931348623157e308)},
        {QStringLiteral("tiny"), FieldValue::real(1e-300)},
        {QStringLiteral("subnormal"), FieldValue::real(5e-324)},
        {QStringLiteral("negative"), FieldValue::real(-2.25e-7)},
        {QStringLiteral("yes"), FieldValue::boolean(true)},
        {QStringLiteral("no"), FieldValue::boolean(false)},
        {QStringLiteral("nothing"), FieldValue()},
        {QStringLiteral("now"), at(2025, 3, 7, 14, 5, 123)},
        {QStringLiteral("first"), at(1, 1, 1)},
        {QStringLiteral("last"), FieldValue::timestamp(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC))},
        {QStringLiteral("list"), FieldValue::array({text("a"), FieldValue::integer(1), FieldValue::real(1.0), FieldValue(),
                                                     FieldValue::array({}), FieldValue::map({}), at(2025, 1, 1)})},
        {QStringLiteral("nested"),
         FieldValue::map({{QStringLiteral("inner"), FieldValue::map({{QStringLiteral("deep"), FieldValue::array({FieldValue::integer(2)})}})},
                          {QStringLiteral("when"), at(2025, 2, 2)}})},
    };
}

void documentsByPath(Transcript &t)
{
    // A document that was never written, and the same id in another collection, must both read as
    // "missing" and not as an error.
    t.get(QStringLiteral("c"), QStringLiteral("never"));
    t.set(QStringLiteral("c"), QStringLiteral("d"), {{QStringLiteral("a"), text("1")}, {QStringLiteral("b"), text("2")}});
    t.get(QStringLiteral("c"), QStringLiteral("d"));
    t.get(QStringLiteral("other"), QStringLiteral("d"));
    // A replace drops what it does not name; a merge keeps it.
    t.set(QStringLiteral("c"), QStringLiteral("d"), {{QStringLiteral("b"), text("3")}});
    // Traced through: d holds {a:1, b:2}; the replace leaves only b:3; the merge adds a:4; the
    // update adds c:6, giving a:4, b:3, c:6.
    t.get(QStringLiteral("c"), QStringLiteral("d"));
    t.set(QStringLiteral("c"), QStringLiteral("d"), {{QStringLiteral("a"), text("4")}}, SetMode::merge);
    t.get(QStringLiteral("c"), QStringLiteral("d"));
    // A merge onto a document that does not exist creates it.
    t.set(QStringLiteral("c"), QStringLiteral("merged-new"), {{QStringLiteral("a"), text("5")}}, SetMode::merge);
    t.get(QStringLiteral("c"), QStringLiteral("merged-new"));
    // A merge replaces a top-level map whole.
    t.set(QStringLiteral("c"), QStringLiteral("m"), {{QStringLiteral("map"), FieldValue::map({{QStringLiteral("x"), text("1")}})}});
    t.set(QStringLiteral("c"), QStringLiteral("m"), {{QStringLiteral("map"), FieldValue::map({{QStringLiteral("y"), text("2")}})}},
          SetMode::merge);
    // The merge replaces the top-level map, so m ends with map {y:2} and not {x:1, y:2}.
    t.get(QStringLiteral("c"), QStringLiteral("m"));
    t.update(QStringLiteral("c"), QStringLiteral("d"), {{QStringLiteral("c"), text("6")}});
    t.get(QStringLiteral("c"), QStringLiteral("d"));
    // An update of a missing document fails and creates nothing.
    t.update(QStringLiteral("c"), QStringLiteral("missing"), {{QStringLiteral("c"), text("7")}});
    t.get(QStringLiteral("c"), QStringLiteral("missing"));
    // A replace with no fields; the get shows whether that leaves an empty document or nothing.
    t.set(QStringLiteral("c"), QStringLiteral("empty"), {});
    t.get(QStringLiteral("c"), QStringLiteral("empty"));
}

void addedDocuments(Transcript &t)
{
    t.add(QStringLiteral("reports"), {{QStringLiteral("service"), text("A")}});
    t.add(QStringLiteral("reports"), {{QStringLiteral("service"), text("A")}});
    // The transforms in this add are applied to a document that does not exist yet. Its get line
    // shows what n and list become.
    t.add(QStringLiteral("reports"), {{QStringLiteral("n"), FieldValue::increment(2)}, {QStringLiteral("list"), FieldValue::arrayUnion({text("x"), text("x")})}});
    Query all(QStringLiteral("reports"));
    all.whereEqualTo(QStringLiteral("service"), text("A"));
    // The count is read directly rather than through query(), because the generated ids would
    // differ between stores. Two successful adds of identical data give 2, and -1 stands for an
    // error.
    std::optional<QList<DocumentSnapshot>> found = taskValue(t.store().getDocuments(all));
    t.lines << QStringLiteral("reports of A: %1").arg(found ? found->size() : -1);
}

void everyValueKindReadBack(Transcript &t)
{
    t.set(QStringLiteral("kinds"), QStringLiteral("all"), everyKind());
    t.get(QStringLiteral("kinds"), QStringLiteral("all"));
    // The same values merged into a document and nested one level down.
    t.set(QStringLiteral("kinds"), QStringLiteral("merged"), {{QStringLiteral("keep"), text("kept")}});
    // Every kind merged over a document that already holds "keep", then every kind one level down
    // inside a map, so the merge and nested paths are checked as well as the top level.
    t.set(QStringLiteral("kinds"), QStringLiteral("merged"), everyKind(), SetMode::merge);
    t.get(QStringLiteral("kinds"), QStringLiteral("merged"));
    t.set(QStringLiteral("kinds"), QStringLiteral("nested"), {{QStringLiteral("all"), FieldValue::map(everyKind())}});
    t.get(QStringLiteral("kinds"), QStringLiteral("nested"));
    // Hostile paths are data.
    const QString id = QStringLiteral("x'); DROP TABLE documents; --\"");
    const QString collection = QStringLiteral("a\" OR 1=1 -- $1 ::jsonb");
    t.set(collection, id, {{QStringLiteral("v"), text("'; DELETE FROM documents; --")}});
    t.get(collection, id);
    t.get(QStringLiteral("kinds"), QStringLiteral("all"));
}

void refusedInput(Transcript &t)
{
    // Each write below carries one input this case calls refused: a slash in the id, a collection
    // named like a reserved name, a space in a field name, an infinite double, and an increment
    // inside a map. The transcript records each code, and the get of c/d shows what was stored.
    t.set(QStringLiteral("c"), QStringLiteral("a/b"), {{QStringLiteral("v"), text("x")}});
    t.set(QStringLiteral("__reserved__"), QStringLiteral("d"), {{QStringLiteral("v"), text("x")}});
    t.set(QStringLiteral("c"), QStringLiteral("d"), {{QStringLiteral("bad name"), text("x")}});
    t.set(QStringLiteral("c"), QStringLiteral("d"), {{QStringLiteral("v"), FieldValue::real(std::numeric_limits<double>::infinity())}});
    t.set(QStringLiteral("c"), QStringLiteral("d"),
          {{QStringLiteral("v"), FieldValue::map({{QStringLiteral("n"), FieldValue::increment(1)}})}});
    t.get(QStringLiteral("c"), QStringLiteral("d"));
    // Hostile field names in a filter and in an ordering must give the same answer line, result or
    // error, on both stores.
    Query badField(QStringLiteral("c"));
    badField.whereEqualTo(QStringLiteral("v') OR ('1"), text("x"));
    t.query(badField, QStringLiteral("with a hostile field name"));
    Query badOrder(QStringLiteral("c"));
    badOrder.orderBy(QStringLiteral("a->>'b'"));
    t.query(badOrder, QStringLiteral("ordered by a hostile field name"));
}

void transforms(Transcript &t)
{
    const QString c = QStringLiteral("feature_analytics");
    auto use = [&](const char *user) {
        t.set(c, QStringLiteral("copy_link"),
              {{QStringLiteral("totalTaps"), FieldValue::increment(1)},
               {QStringLiteral("deviceIds"), FieldValue::arrayUnion({text(user)})}},
              SetMode::merge);
    };
    use("u1");
    use("u1");
    use("u2");
    // Over the three merges, totalTaps goes from nothing to 1, 2 and 3, and the union adds u1 once
    // and then u2, giving deviceIds [u1, u2].
    t.get(c, QStringLiteral("copy_link"));
    // An increment of a double stays a double; of anything but a number it starts from the operand.
    t.set(c, QStringLiteral("n"),
          {{QStringLiteral("int"), FieldValue::integer(-5)}, {QStringLiteral("real"), FieldValue::real(2.5)},
           {QStringLiteral("whole"), FieldValue::real(2.0)}, {QStringLiteral("text"), text("7")},
           {QStringLiteral("flag"), FieldValue::boolean(true)}, {QStringLiteral("max"), FieldValue::integer(std::numeric_limits<qint64>::max() - 1)}});
    t.set(c, QStringLiteral("n"),
          {{QStringLiteral("int"), FieldValue::increment(3)}, {QStringLiteral("real"), FieldValue::increment(1)},
           {QStringLiteral("whole"), FieldValue::increment(-4)}, {QStringLiteral("text"), FieldValue::increment(2)},
           {QStringLiteral("flag"), FieldValue::increment(1)}, {QStringLiteral("max"), FieldValue::increment(1)},
           {QStringLiteral("missing"), FieldValue::increment(9)}},
          SetMode::merge);
    // Traced through: int -5+3 gives -2; real 2.5+1 gives 3.5; whole 2.0-4 gives the double -2.0.
    // The text "7" becomes 2 and true becomes 1, both started from the operand. max-1 plus 1
    // reaches max, and the missing field becomes 9.
    t.get(c, QStringLiteral("n"));
    t.update(c, QStringLiteral("n"), {{QStringLiteral("int"), FieldValue::increment(-10)}});
    // The update then takes int from -2 to -12.
    t.get(c, QStringLiteral("n"));
    // A replace resolves its transforms against nothing.
    t.set(c, QStringLiteral("n"), {{QStringLiteral("int"), FieldValue::increment(3)}, {QStringLiteral("list"), FieldValue::arrayUnion({text("a"), text("a")})}});
    // The replace drops everything else: int becomes 3 and list becomes [a], because the repeated
    // "a" in one union is added once.
    t.get(c, QStringLiteral("n"));
    // A union adds each element not yet there, in order, once; an integer and a double of the
    // same value are different elements; a field holding no array is replaced.
    t.set(c, QStringLiteral("u"),
          {{QStringLiteral("list"), FieldValue::array({text("b"), FieldValue::integer(1), FieldValue::map({{QStringLiteral("k"), text("v")}})})},
           {QStringLiteral("notList"), text("x")}});
    t.set(c, QStringLiteral("u"),
          {{QStringLiteral("list"),
            FieldValue::arrayUnion({text("a"), text("b"), FieldValue::real(1.0), FieldValue::integer(1), text("a"),
                                    FieldValue::map({{QStringLiteral("k"), text("v")}}), FieldValue::array({text("b")}), at(2025, 1, 1), FieldValue()})},
           {QStringLiteral("notList"), FieldValue::arrayUnion({text("y")})},
           {QStringLiteral("fresh"), FieldValue::arrayUnion({})}},
          SetMode::merge);
    // Expected list: [b, 1, {k:v}, a, 1.0, [b], the 2025 time, null]. The second "a", the existing
    // b, 1 and {k:v} are skipped, while 1.0 is new beside 1. notList becomes [y], and fresh
    // becomes an empty array.
    t.get(c, QStringLiteral("u"));
    // An update of a missing document fails on a transform too, and the get that follows shows it
    // was not created.
    t.update(c, QStringLiteral("missing"), {{QStringLiteral("n"), FieldValue::increment(1)}});
    t.get(c, QStringLiteral("missing"));
}

void serverTime(Transcript &t)
{
    // The store's own clock: the application's for the embedded store, the server's for the
    // shared one; both are this machine's here.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1000);
    t.set(QStringLiteral("c"), QStringLiteral("d"), {{QStringLiteral("at"), FieldValue::serverTimestamp()}, {QStringLiteral("v"), text("x")}});
    t.set(QStringLiteral("c"), QStringLiteral("d"), {{QStringLiteral("later"), FieldValue::serverTimestamp()}}, SetMode::merge);
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1000);
    for (const char *name : {"at", "later"}) {
        const FieldValue value = t.field(QStringLiteral("c"), QStringLiteral("d"), QString::fromLatin1(name));
        const auto time = value.timestampValue();
        // Only true or false goes into the line, so timestamps that differ between stores still
        // compare equal in the transcript.
        t.lines << QStringLiteral("%1 is a timestamp within the calls: %2").arg(QLatin1String(name)).arg(time && *time >= before && *time <= after);
    }
}

void queries(Transcript &t)
{
    const QString c = QStringLiteral("global_incidents");
    const QDateTime base(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC);
    // doc0 to doc5 fall at base plus 0 to 5 hours, with status major_outage for even i and
    // operational for odd i, n = i, r = i/4 (0 to 1.25), and flag true for doc0 and doc3.
    for (int i = 0; i < 6; ++i) {
        t.set(c, QStringLiteral("doc%1").arg(i),
              {{QStringLiteral("timestamp"), FieldValue::timestamp(base.addSecs(3600 * i))},
               {QStringLiteral("status"), text(i % 2 ? "operational" : "major_outage")},
               {QStringLiteral("n"), FieldValue::integer(i)},
               {QStringLiteral("r"), FieldValue::real(i / 4.0)},
               {QStringLiteral("flag"), FieldValue::boolean(i % 3 == 0)}});
    }
    // Two documents in the same hour tie on time: the id decides.
    t.set(c, QStringLiteral("doc5b"), {{QStringLiteral("timestamp"), FieldValue::timestamp(base.addSecs(3600 * 5))}});
    // These documents hold a text where others hold a timestamp or number, a double n of 2.5, or a
    // stored null, so kinds mix within one field. A document in another collection must never
    // appear.
    t.set(c, QStringLiteral("text_time"), {{QStringLiteral("timestamp"), text("2099-01-01")}, {QStringLiteral("n"), text("9")}});
    t.set(c, QStringLiteral("no_time"), {{QStringLiteral("status"), text("operational")}, {QStringLiteral("n"), FieldValue::real(2.5)}});
    t.set(c, QStringLiteral("null_status"), {{QStringLiteral("status"), FieldValue()}});
    t.set(QStringLiteral("other"), QStringLiteral("doc9"), {{QStringLiteral("timestamp"), FieldValue::timestamp(base.addDays(1))}});

    auto q = [&] { return Query(c); };
    // doc0 and doc1 are not after base plus one hour. Among the later ones, doc5 and doc5b tie at
    // five hours, so the id decides between them.
    t.query(q().whereGreaterThan(QStringLiteral("timestamp"), FieldValue::timestamp(base.addSecs(3600)))
                .orderBy(QStringLiteral("timestamp"), Query::Direction::descending)
                .limit(3),
            QStringLiteral("newest three after an hour"));
    t.query(q().whereGreaterThan(QStringLiteral("timestamp"), FieldValue::timestamp(base.addSecs(-1)))
                .orderBy(QStringLiteral("timestamp")),
            QStringLiteral("every time, oldest first"));
    t.query(q().whereEqualTo(QStringLiteral("timestamp"), FieldValue::timestamp(base.addSecs(3600 * 5))), QStringLiteral("at one time"));
    // doc3 and doc5 pass on their integers, and no_time passes on its double 2.5, since an integer
    // and a double compare by value.
    t.query(q().whereEqualTo(QStringLiteral("status"), text("operational")).whereGreaterThan(QStringLiteral("n"), FieldValue::integer(1)),
            QStringLiteral("text and integer"));
    t.query(q().whereGreaterThan(QStringLiteral("n"), FieldValue::real(2.4)), QStringLiteral("integers and doubles above a double"));
    // Only doc3 matches: the integer 3 equals the double 3.0.
    t.query(q().whereEqualTo(QStringLiteral("n"), FieldValue::real(3.0)), QStringLiteral("an integer equal to a double"));
    // r > 0 leaves doc1 to doc5. Descending order puts doc5 (1.25) first and doc1 (0.25) last.
    t.query(q().whereGreaterThan(QStringLiteral("r"), FieldValue::integer(0)).orderBy(QStringLiteral("r"), Query::Direction::descending),
            QStringLiteral("doubles above an integer"));
    // "operational" sorts above "n" and "major_outage" below it, so only the operational documents
    // remain. The null status of null_status is not text.
    t.query(q().whereGreaterThan(QStringLiteral("status"), text("n")), QStringLiteral("text above text"));
    // Booleans are matched as booleans: true holds for doc0 and doc3, false for doc1, doc2, doc4
    // and doc5.
    t.query(q().whereEqualTo(QStringLiteral("flag"), FieldValue::boolean(true)), QStringLiteral("a Bool"));
    t.query(q().whereEqualTo(QStringLiteral("flag"), FieldValue::boolean(false)).orderBy(QStringLiteral("flag")), QStringLiteral("false, ordered by it"));
    // A stored null is a value a filter can match.
    t.query(q().whereEqualTo(QStringLiteral("status"), FieldValue()), QStringLiteral("null"));
    t.query(q().whereEqualTo(QStringLiteral("status"), text("nobody")), QStringLiteral("no match"));
    t.query(q().orderBy(QStringLiteral("n")), QStringLiteral("ordered by n: integers, doubles, then text"));
    // Numbers sort before text, so in descending order text_time's "9" comes first, then doc5,
    // doc4 and doc3.
    t.query(q().orderBy(QStringLiteral("n"), Query::Direction::descending).limit(4), QStringLiteral("n descending, four"));
    t.query(q().orderBy(QStringLiteral("timestamp")), QStringLiteral("timestamps and text by their text"));
    t.query(q().orderBy(QStringLiteral("status")), QStringLiteral("ordered by status, null first"));
    t.query(q().orderBy(QStringLiteral("absent")), QStringLiteral("ordered by a field nobody has"));
    t.query(q(), QStringLiteral("the whole collection by id"));
    // A limit of 0 gives an empty list rather than no limit.
    t.query(q().limit(0), QStringLiteral("limit 0"));
    t.query(q().limit(2), QStringLiteral("limit 2"));
    // A collection with no documents answers with an empty list, not an error.
    t.query(Query(QStringLiteral("nothing_here")), QStringLiteral("an empty collection"));
}

void orderAcrossKinds(Transcript &t)
{
    const QString c = QStringLiteral("mixed");
    const QList<std::pair<const char *, FieldValue>> values{
        {"null", FieldValue()},
        {"map", FieldValue::map({{QStringLiteral("x"), FieldValue::integer(1)}})},
        {"false", FieldValue::boolean(false)},
        {"true", FieldValue::boolean(true)},
        {"int-minus", FieldValue::integer(-3)},
        {"int-zero", FieldValue::integer(0)},
        {"int-one", FieldValue::integer(1)},
        {"real-half", FieldValue::real(0.5)},
        {"real-one", FieldValue::real(1.0)},
        {"int-max", FieldValue::integer(std::numeric_limits<qint64>::max())},
        {"real-huge", FieldValue::real(1e300)},
        {"text-empty", text("")},
        {"text-upper", text("Zebra")},
        {"text-lower", text("apple")},
        {"text-digits", text("2025")},
        {"text-accent", text("\u00e9clair")},
        {"text-emoji", text("\U0001F680")},
        {"text-cjk", text("\u6771")},
        {"timestamp-old", at(1999, 1, 1)},
        {"timestamp-new", at(2025, 1, 1, 12, 0, 5)},
        {"array", FieldValue::array({FieldValue::integer(1), text("a")})},
    };
    for (const auto &[id, value] : values)
        t.set(c, QString::fromLatin1(id), {{QStringLiteral("v"), value}});
    // "without" has no v, so the ordered queries show whether a document that lacks the field
    // appears at all.
    t.set(c, QStringLiteral("without"), {{QStringLiteral("other"), FieldValue::integer(1)}});
    t.query(Query(c).orderBy(QStringLiteral("v")), QStringLiteral("ascending"));
    t.query(Query(c).orderBy(QStringLiteral("v"), Query::Direction::descending), QStringLiteral("descending"));
    t.query(Query(c).orderBy(QStringLiteral("v")).limit(5), QStringLiteral("ascending, five"));
    // By byte order, "Zebra", "2025" and "" fall below "a", while "apple", the accented word, the
    // CJK character and the emoji lie above it.
    t.query(Query(c).whereGreaterThan(QStringLiteral("v"), text("a")).orderBy(QStringLiteral("v")), QStringLiteral("text above \"a\""));
    // -3 and 0 are not above 0; the descending order of what remains is compared between the
    // stores.
    t.query(Query(c).whereGreaterThan(QStringLiteral("v"), FieldValue::integer(0)).orderBy(QStringLiteral("v"), Query::Direction::descending),
            QStringLiteral("numbers above 0"));
    // Only the 2025 timestamp lies after 2000; the 1999 one drops out.
    t.query(Query(c).whereGreaterThan(QStringLiteral("v"), at(2000, 1, 1)).orderBy(QStringLiteral("v")), QStringLiteral("times after 2000"));
}

void incrementAtTheEndsOfTheRange(Transcript &t)
{
    const QString c = QStringLiteral("counts");
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    t.set(c, QStringLiteral("n"),
          {{QStringLiteral("max"), FieldValue::integer(max)}, {QStringLiteral("min"), FieldValue::integer(min)},
           {QStringLiteral("nearMax"), FieldValue::integer(max - 5)}, {QStringLiteral("nearMin"), FieldValue::integer(min + 5)},
           {QStringLiteral("across"), FieldValue::integer(max)}, {QStringLiteral("exact"), FieldValue::integer(9007199254740993LL)}});
    // Traced through: max+1 stays at max and min-1 at min. (max-5)+max stops at max, and
    // (min+5)+min at min. max+min is exactly -1. 2^53+1 plus 1 is exactly 2^53+2, with no rounding
    // through a double.
    t.set(c, QStringLiteral("n"),
          {{QStringLiteral("max"), FieldValue::increment(1)}, {QStringLiteral("min"), FieldValue::increment(-1)},
           {QStringLiteral("nearMax"), FieldValue::increment(max)}, {QStringLiteral("nearMin"), FieldValue::increment(min)},
           {QStringLiteral("across"), FieldValue::increment(min)}, {QStringLiteral("exact"), FieldValue::increment(1)}},
          SetMode::merge);
    t.get(c, QStringLiteral("n"));
    // Once at an end it stays there, and the way back is exact again.
    t.update(c, QStringLiteral("n"), {{QStringLiteral("max"), FieldValue::increment(max)}, {QStringLiteral("min"), FieldValue::increment(-2)}});
    t.get(c, QStringLiteral("n"));
    // From the ends, -7 and +7 give max-7 and min+7 exactly, as the checks below require.
    t.update(c, QStringLiteral("n"), {{QStringLiteral("max"), FieldValue::increment(-7)}, {QStringLiteral("min"), FieldValue::increment(7)}});
    t.get(c, QStringLiteral("n"));
    EXPECT_EQ(t.field(c, QStringLiteral("n"), QStringLiteral("max")), FieldValue::integer(max - 7));
    EXPECT_EQ(t.field(c, QStringLiteral("n"), QStringLiteral("min")), FieldValue::integer(min + 7));
    EXPECT_EQ(t.field(c, QStringLiteral("n"), QStringLiteral("nearMax")), FieldValue::integer(max));
    EXPECT_EQ(t.field(c, QStringLiteral("n"), QStringLiteral("nearMin")), FieldValue::integer(min));
    EXPECT_EQ(t.field(c, QStringLiteral("n"), QStringLiteral("across")), FieldValue::integer(-1));
    EXPECT_EQ(t.field(c, QStringLiteral("n"), QStringLiteral("exact")), FieldValue::integer(9007199254740994LL));
}

void incrementOfADouble(Transcript &t)
{
    // 9007199254740993 (2^53 + 1) has no double: as a double it is 2^53.
    constexpr qint64 pastDoubles = 9007199254740993LL;
    const QString c = QStringLiteral("counts");
    t.set(c, QStringLiteral("r"),
          {{QStringLiteral("one"), FieldValue::real(1.0)}, {QStringLiteral("half"), FieldValue::real(0.5)},
           {QStringLiteral("tenth"), FieldValue::real(0.1)}, {QStringLiteral("huge"), FieldValue::real(1e300)},
           {QStringLiteral("tiny"), FieldValue::real(5e-324)}, {QStringLiteral("big"), FieldValue::real(1e16)},
           {QStringLiteral("whole"), FieldValue::real(2.0)}, {QStringLiteral("integer"), FieldValue::integer(1)}});
    // A double field adds in double arithmetic. 1.0, 0.5 and 0.1 added to 2^53 all round to 2^53,
    // since the doubles there are 2 apart. 1e300 absorbs max. 1e16+1 is a tie that rounds back to
    // 1e16. 2.0-4 is -2.0. The integer field instead gives 2^53+2 exactly.
    t.set(c, QStringLiteral("r"),
          {{QStringLiteral("one"), FieldValue::increment(pastDoubles)}, {QStringLiteral("half"), FieldValue::increment(pastDoubles)},
           {QStringLiteral("tenth"), FieldValue::increment(pastDoubles)}, {QStringLiteral("huge"), FieldValue::increment(std::numeric_limits<qint64>::max())},
           {QStringLiteral("tiny"), FieldValue::increment(0)}, {QStringLiteral("big"), FieldValue::increment(1)},
           {QStringLiteral("whole"), FieldValue::increment(-4)}, {QStringLiteral("integer"), FieldValue::increment(pastDoubles)}},
          SetMode::merge);
    t.get(c, QStringLiteral("r"));
    const auto expect = [&](const char *name, const FieldValue &value) {
        EXPECT_EQ(t.field(c, QStringLiteral("r"), QString::fromLatin1(name)), value) << name;
    };
    expect("one", FieldValue::real(1.0 + double(pastDoubles)));
    expect("half", FieldValue::real(0.5 + double(pastDoubles)));
    expect("tenth", FieldValue::real(0.1 + double(pastDoubles)));
    expect("huge", FieldValue::real(1e300));
    expect("tiny", FieldValue::real(5e-324));
    expect("big", FieldValue::real(1e16));
    expect("whole", FieldValue::real(-2.0));
    expect("integer", FieldValue::integer(pastDoubles + 1));
}

using OrderedValues = QList<std::pair<const char *, FieldValue>>;

// Writes each value as the field "v" of a document of its own, and asks for them ordered by it
// both ways, whole and cut short by `limit`. The values come in their ascending order, those that
// tie in the order of their ids: each answer must be that order, or its reverse, or its start.
void queryInListedOrder(Transcript &t, const QString &c, const OrderedValues &values, int limit)
{
    // The expected ascending order is the listed order itself, so the list must be written already
    // sorted, with ties already in id order.
    QStringList ascending;
    for (const auto &[id, value] : values) {
        t.set(c, QString::fromLatin1(id), {{QStringLiteral("v"), value}});
        ascending << QString::fromLatin1(id);
    }
    // The whole list is reversed, so in a descending query tied values are also expected in
    // descending id order.
    const QStringList descending(ascending.rbegin(), ascending.rend());
    const QString cut = QStringLiteral(", %1").arg(limit);
    const QList<std::tuple<QString, Query, QStringList>> queries{
        {QStringLiteral("ascending"), Query(c).orderBy(QStringLiteral("v")), ascending},
        {QStringLiteral("descending"), Query(c).orderBy(QStringLiteral("v"), Query::Direction::descending), descending},
        {QStringLiteral("ascending") + cut, Query(c).orderBy(QStringLiteral("v")).limit(limit), ascending.first(limit)},
        {QStringLiteral("descending") + cut, Query(c).orderBy(QStringLiteral("v"), Query::Direction::descending).limit(limit),
         descending.first(limit)},
    };
    for (const auto &[what, query, expected] : queries) {
        t.query(query, what);
        // The query is run a second time so that the ids are checked against the listed order
        // itself, not only against the other store's transcript. An error gives an empty list,
        // which fails unless the expected list is empty.
        const auto documents = taskValue(t.store().getDocuments(query));
        QStringList ids;
        for (const DocumentSnapshot &document : documents.value_or(QList<DocumentSnapshot>()))
            ids << document.documentId;
        EXPECT_EQ(ids.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString())
            << c.toStdString() << ", " << what.toStdString();
    }
}

void orderOfArraysAndMaps(Transcript &t)
{
    const QString c = QStringLiteral("nested");
    const auto integer = [](qint64 n) { return FieldValue::integer(n); };
    const auto array = [](FieldArray values) { return FieldValue::array(std::move(values)); };
    const auto map = [](FieldMap fields) { return FieldValue::map(std::move(fields)); };
    // In the ascending order: one order for every level, arrays element by element (a prefix
    // first), maps entry by entry in the order of their keys (key, then value; a prefix first).
    // Equal values (0 and false; 1, 1.0 and true; maps equal entry by entry) tie, and the id
    // decides.
    const OrderedValues values{
        {"a01-null", FieldValue()},
        {"a02-map-empty", map({})},
        {"a03-map-a-1", map({{QStringLiteral("a"), integer(1)}})},
        {"a04-map-a-1-b", map({{QStringLiteral("a"), integer(1)}, {QStringLiteral("b"), integer(0)}})},
        {"a05-map-a-2", map({{QStringLiteral("a"), integer(2)}})},
        {"a05-map-a-2.0", map({{QStringLiteral("a"), FieldValue::real(2.0)}})},
        {"a06-map-a-list", map({{QStringLiteral("a"), array({integer(1)})}})},
        {"a07-map-aa", map({{QStringLiteral("aa"), integer(0)}})},
        {"a08-map-b", map({{QStringLiteral("b"), FieldValue()}})},
        {"a09-number", integer(5)},
        {"a10-text-bracket", text("[1,2")},
        {"a11-text-z", text("zzz")},
        {"a12-array-empty", array({})},
        {"a13-array-null", array({FieldValue()})},
        {"a14-array-maps-aa-b", array({map({{QStringLiteral("aa"), integer(1)}, {QStringLiteral("b"), integer(1)}})})},
        {"a15-array-maps-ab", array({map({{QStringLiteral("ab"), integer(1)}})})},
        {"a16-array-false", array({FieldValue::boolean(false)})},
        {"a16-array-zero", array({integer(0)})},
        {"a17-array-1", array({integer(1)})},
        {"a17-array-1.0", array({FieldValue::real(1.0)})},
        {"a17-array-true", array({FieldValue::boolean(true)})},
        {"a18-array-1-1", array({integer(1), integer(1)})},
        {"a19-array-1-2", array({integer(1), integer(2)})},
        {"a20-array-1-2.5", array({integer(1), FieldValue::real(2.5)})},
        {"a21-array-1-10", array({integer(1), integer(10)})},
        {"a22-array-1-text", array({integer(1), text("")})},
        {"a23-array-1-list", array({integer(1), array({})})},
        {"a24-array-huge", array({integer(std::numeric_limits<qint64>::max())})},
        {"a25-array-text-2025", array({text("2025")})},
        {"a26-array-time", array({at(2025, 1, 1)})},
        {"a27-array-text-a", array({text("a")})},
        {"a28-array-text-ab", array({text("ab")})},
        {"a29-array-text-accent", array({text("\u00e9")})},
        {"a30-array-text-emoji", array({text("\U0001F680")})},
        {"a31-array-in-array", array({array({integer(1)}), integer(2)})},
        {"a32-array-in-array-2", array({array({integer(2)})})},
    };
    queryInListedOrder(t, c, values, 4);
    // Text that looks like the start of a JSON array must still compare as text: "[1,2" lies above
    // "[" as a longer string that begins with it.
    t.query(Query(c).whereGreaterThan(QStringLiteral("v"), text("[")).orderBy(QStringLiteral("v")), QStringLiteral("text above \"[\""));
}

void orderOfMaps(Transcript &t)
{
    const auto integer = [](qint64 n) { return FieldValue::integer(n); };
    const auto array = [](FieldArray values) { return FieldValue::array(std::move(values)); };
    const auto map = [](FieldMap fields) { return FieldValue::map(std::move(fields)); };
    // By the rule described above, "Z" (0x5A) comes before "_x" (0x5F), which comes before "a"
    // (0x61). "a1-c0" comes after "a1-b1-c0" because its second key c is above b. a2 comes before
    // a10 by number, and "z" before "é", since é's UTF-8 bytes lie above z.
    const auto a = QStringLiteral("a");
    const auto b = QStringLiteral("b");
    const auto x = QStringLiteral("x");
    // Entry by entry in the order of the keys' bytes (upper case, then "_", then lower case; a key
    // before the longer ones it begins), the key and then the value, the shorter map first where
    // one begins the other; values of any kind, maps within maps and arrays, by the same order.
    // The ids are out of that order, so that maps tied to one another would show.
    queryInListedOrder(t, QStringLiteral("maps"),
                       {
                           {"empty", map({})},
                           {"upper", map({{QStringLiteral("Z"), integer(1)}})},
                           {"underscore", map({{QStringLiteral("_x"), integer(1)}})},
                           {"a-null", map({{a, FieldValue()}})},
                           {"a-map-empty", map({{a, map({})}})},
                           {"a-map-x1", map({{a, map({{x, integer(1)}})}})},
                           {"a-map-x1-y0", map({{a, map({{x, integer(1)}, {QStringLiteral("y"), integer(0)}})}})},
                           {"a-map-x2", map({{a, map({{x, integer(2)}})}})},
                           {"a-map-y0", map({{a, map({{QStringLiteral("y"), integer(0)}})}})},
                           {"a-false", map({{a, FieldValue::boolean(false)}})},
                           {"a-zero", map({{a, integer(0)}})},
                           {"a1", map({{a, integer(1)}})},
                           {"a1.0", map({{a, FieldValue::real(1.0)}})},
                           {"a1-b-null", map({{a, integer(1)}, {b, FieldValue()}})},
                           {"a1-b-map", map({{a, integer(1)}, {b, map({{x, integer(1)}})}})},
                           {"a1-b0", map({{a, integer(1)}, {b, integer(0)}})},
                           {"a1-b1", map({{a, integer(1)}, {b, integer(1)}})},
                           {"a1-b1-c0", map({{a, integer(1)}, {b, integer(1)}, {QStringLiteral("c"), integer(0)}})},
                           {"a1-c0", map({{a, integer(1)}, {QStringLiteral("c"), integer(0)}})},
                           {"a2", map({{a, integer(2)}})},
                           {"a10", map({{a, integer(10)}})},
                           {"a-time", map({{a, at(2025, 1, 1)}})},
                           {"a-text-z", map({{a, text("z")}})},
                           {"a-text-accent", map({{a, text("\u00e9")}})},
                           {"a-list-empty", map({{a, array({})}})},
                           {"a-list-map", map({{a, array({map({{b, integer(1)}})})}})},
                           {"a-list-1", map({{a, array({integer(1)})}})},
                           {"aa0-b0", map({{QStringLiteral("aa"), integer(0)}, {b, integer(0)}})},
                           {"ab0", map({{QStringLiteral("ab"), integer(0)}})},
                           {"b-deep-1", map({{b, map({{QStringLiteral("c"), map({{x, integer(1)}})}})}})},
                           {"b-deep-2", map({{b, map({{QStringLiteral("c"), map({{x, integer(2)}})}})}})},
                           {"b0", map({{b, integer(0)}})},
                       },
                       5);
    // Maps after null and before every other kind, and within arrays by the same rule.
    queryInListedOrder(t, QStringLiteral("maps_among_others"),
                       {
                           {"null", FieldValue()},
                           {"map-a2", map({{a, integer(2)}})},
                           {"map-a10", map({{a, integer(10)}})},
                           {"zero", integer(0)},
                           {"time", at(2025, 1, 1)},
                           {"text-brace", text("{")},
                           {"list-empty", array({})},
                           {"list-map-empty", array({map({})})},
                           {"list-map-a1", array({map({{a, integer(1)}})})},
                           {"list-map-a1-then-0", array({map({{a, integer(1)}}), integer(0)})},
                           {"list-map-a1-b0", array({map({{a, integer(1)}, {b, integer(0)}})})},
                           {"list-map-b0", array({map({{b, integer(0)}})})},
                           {"list-zero", array({integer(0)})},
                           {"list-list-map", array({array({map({{a, integer(1)}})})})},
                       },
                       3);
}

// A value nested `depth` levels in a document: the top-level field "v" is level 1, each map (or
// array) around `leaf` one more.
FieldValue nestedTo(int depth, const FieldValue &leaf, bool arrays = false)
{
    // depth 1 is the leaf itself. nestedTo(3, leaf) wraps it twice, giving {v:{v:leaf}}, and
    // stored as field v the leaf then sits at level 3.
    FieldValue value = leaf;
    for (int level = depth; level > 1; --level)
        value = arrays ? FieldValue::array({value}) : FieldValue::map({{QStringLiteral("v"), value}});
    return value;
}

void nestingTheReaderReads(Transcript &t)
{
    const QString c = QStringLiteral("deep");
    // The cases sit exactly at the reader's limit and one level past it. Both stores must agree on
    // which ones they accept.
    const int deepest = DocumentJson::maxDepth;
    const FieldValue one = FieldValue::integer(1);
    const QList<std::pair<QString, FieldValue>> cases{
        {QStringLiteral("maps"), nestedTo(deepest, one)},
        {QStringLiteral("maps-past"), nestedTo(deepest + 1, one)},
        {QStringLiteral("arrays"), nestedTo(deepest, one, true)},
        {QStringLiteral("arrays-past"), nestedTo(deepest + 1, one, true)},
        {QStringLiteral("empty-map"), nestedTo(deepest, FieldValue::map({}))},
        {QStringLiteral("empty-map-past"), nestedTo(deepest + 1, FieldValue::map({}))},
        // A timestamp is a level of its own in the stored JSON.
        {QStringLiteral("time"), nestedTo(deepest - 1, at(2025, 3, 7))},
        {QStringLiteral("time-past"), nestedTo(deepest, at(2025, 3, 7))},
        {QStringLiteral("seventy"), nestedTo(70, one)},
    };
    for (const auto &[id, value] : cases) {
        t.set(c, id, {{QStringLiteral("v"), value}});
        t.get(c, id);
        // A later write of another field keeps the document readable.
        t.set(c, id, {{QStringLiteral("w"), text("x")}}, SetMode::merge);
        t.update(c, id, {{QStringLiteral("w"), text("y")}});
        t.get(c, id);
    }
    t.set(c, QStringLiteral("merged"), {{QStringLiteral("w"), text("x")}});
    // Values one level too deep arriving by merge and by update, not by a first write.
    t.set(c, QStringLiteral("merged"), {{QStringLiteral("v"), nestedTo(deepest + 1, one)}}, SetMode::merge);
    t.update(c, QStringLiteral("merged"), {{QStringLiteral("v"), nestedTo(deepest + 1, one)}});
    // The union's array is one level of its own, so an element nested deepest-1 deep reaches the
    // limit, and the next line's element goes one level past it.
    t.set(c, QStringLiteral("merged"), {{QStringLiteral("u"), FieldValue::arrayUnion({nestedTo(deepest - 1, one)})}}, SetMode::merge);
    t.set(c, QStringLiteral("merged"), {{QStringLiteral("u"), FieldValue::arrayUnion({nestedTo(deepest, one)})}}, SetMode::merge);
    t.get(c, QStringLiteral("merged"));
    // Reading the whole collection checks that every document written in this case can still be
    // decoded by a query.
    t.query(Query(c), QStringLiteral("every document"));
}

// Text that no compression shortens, so the server's index keeps it at its full length.
QString incompressible(int bytes, quint32 seed)
{
    // A fixed seed gives the same text on every run and on both stores. 62 is the number of
    // letters and digits in the alphabet; the string's terminating NUL is left out. All the
    // characters are ASCII, so the character count is also the byte count in UTF-8.
    QRandomGenerator random(seed);
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    for (int i = 0; i < bytes; ++i)
        out.append(QLatin1Char(alphabet[random.bounded(62)]));
    return out;
}

void longPaths(Transcript &t)
{
    const int most = DocumentStoreRules::maxPathBytes;
    // The document carries a timestamp, so that both of the server's indexes hold its path.
    const FieldMap data{{QStringLiteral("timestamp"), at(2025, 3, 7)}, {QStringLiteral("v"), text("x")}};
    // Traced through: 1500 bytes plus most-1500 bytes is exactly most, and 1500 plus most-1499 is
    // most+1. The two parts of "each at its most" are 1500 each, and 1501 is one past that for one
    // part. 750 é are 1500 bytes, and (most-1500)/2 é fill the rest when most is even; the added
    // 'x' is one byte more.
    const QList<std::tuple<const char *, QString, QString>> paths{
        {"at the limit, a long collection", incompressible(1500, 1), incompressible(most - 1500, 2)},
        {"at the limit, a long id", incompressible(most - 1500, 3), incompressible(1500, 4)},
        {"one byte past the limit", incompressible(1500, 5), incompressible(most - 1499, 6)},
        {"each at its most", incompressible(1500, 7), incompressible(1500, 8)},
        {"a collection past its own limit", incompressible(1501, 9), QStringLiteral("d")},
        {"an id past its own limit", QStringLiteral("c"), incompressible(1501, 10)},
        // Bytes of UTF-8 count, not characters.
        {"two-byte characters at the limit", QString(750, QChar(0xe9)), QString((most - 1500) / 2, QChar(0xe9))},
        {"two-byte characters past it", QString(750, QChar(0xe9)), QString((most - 1500) / 2, QChar(0xe9)) + QLatin1Char('x')},
    };
    for (const auto &[what, collection, id] : paths) {
        const QString label = QString::fromLatin1(what);
        t.set(collection, id, data, SetMode::replace, label);
        t.get(collection, id, label);
        // A filter and an order on the timestamp, so a document the store did accept must be found
        // through its collection.
        t.count(Query(collection).whereGreaterThan(QStringLiteral("timestamp"), at(2025, 1, 1)).orderBy(QStringLiteral("timestamp")),
                label + QStringLiteral(", its collection"));
    }
}

void fieldNameEndingInALineBreak(Transcript &t)
{
    const QString name = QStringLiteral("a\n");
    // f holds a plain "a", so a filter or order on "a\n" that also matched "a" would show f in the
    // lines.
    t.set(QStringLiteral("c"), QStringLiteral("d"), {{name, FieldValue::integer(1)}});
    t.set(QStringLiteral("c"), QStringLiteral("e"), {{QStringLiteral("m"), FieldValue::map({{name, FieldValue::integer(1)}})}});
    t.set(QStringLiteral("c"), QStringLiteral("f"), {{QStringLiteral("a"), FieldValue::integer(1)}});
    t.get(QStringLiteral("c"), QStringLiteral("d"));
    t.get(QStringLiteral("c"), QStringLiteral("e"));
    t.query(Query(QStringLiteral("c")).whereEqualTo(name, FieldValue::integer(1)), QStringLiteral("filtered on it"));
    t.query(Query(QStringLiteral("c")).orderBy(name), QStringLiteral("ordered by it"));
    t.query(Query(QStringLiteral("c")), QStringLiteral("the collection"));
}

struct ContractCase {
    const char *what;
    void (*run)(Transcript &);
};

// Each case gets a fresh SQLite file and a fresh server database, so no case sees another's
// documents and the order of cases does not matter.
const ContractCase kCases[] = {
    {"documents by path: set, replace, merge, update, get", documentsByPath},
    {"every value kind read back as written", everyValueKindReadBack},
    {"refused paths, names and values", refusedInput},
    {"documents added with generated ids", addedDocuments},
    {"increment and array union", transforms},
    {"server time", serverTime},
    {"filters, order and limit", queries},
    {"the same order across kinds", orderAcrossKinds},
    {"an integer increment stops at the ends of the 64-bit range", incrementAtTheEndsOfTheRange},
    {"an increment of a double in double arithmetic", incrementOfADouble},
    {"arrays and maps ordered element by element", orderOfArraysAndMaps},
    {"maps ordered entry by entry, in the order of their keys", orderOfMaps},
    {"nesting as deep as the reader reads, and no deeper", nestingTheReaderReads},
    {"a collection and id together within what the server's index keeps", longPaths},
    {"a field name ending in a line break", fieldNameEndingInALineBreak},
};

class DocumentStoreContractTest : public IsolatedTest
{
protected:
    // A new file name for each call comes from m_files, in the data directory the isolated test
    // provides. The store is destroyed when the method returns, and only the lines are kept.
    QStringList onSqlite(void (*run)(Transcript &))
    {
        const QString file = dataDir() + QStringLiteral("/contract-%1.sqlite").arg(m_files++);
        SCOPED_TRACE("on the SQLite file");
        SqliteDocumentStore store(file);
        Transcript transcript(store);
        run(transcript);
        return transcript.lines;
    }
    QStringList onPostgres(void (*run)(Transcript &))
    {
        SCOPED_TRACE("on the PostgreSQL server");
        auto &server = PostgresTestServer::instance();
        // A new database for each call, reached directly on the server.
        PostgresDocumentStore store(server.appUriWithPassword(server.createDatabase()));
        Transcript transcript(store);
        run(transcript);
        return transcript.lines;
    }
    // The same server through PgBouncer in transaction mode, each transaction on whichever
    // server connection is free.
    QStringList throughPooler(void (*run)(Transcript &))
    {
        SCOPED_TRACE("through PgBouncer");
        auto &server = PostgresTestServer::instance();
        // A new database on the same server, reached through the pooler's address.
        PostgresDocumentStore store(PgBouncerTestServer::instance().appUriWithPassword(server.createDatabase()));
        Transcript transcript(store);
        run(transcript);
        return transcript.lines;
    }

private:
    int m_files = 0;
};

} // namespace

TEST_F(DocumentStoreContractTest, TheSharedStoreAnswersAsTheEmbeddedOne)
{
    for (const ContractCase &c : kCases) {
        SCOPED_TRACE(c.what);
        // The SQLite answers are the reference. Each case runs anew on SQLite in both tests, since
        // the pooled test needs a fresh file of its own.
        const QStringList reference = onSqlite(c.run);
        const QStringList shared = onPostgres(c.run);
        // The transcripts are joined into one string, so a failure prints both of them whole and
        // the first differing line can be found.
        EXPECT_EQ(shared.join(QLatin1Char('\n')).toStdString(), reference.join(QLatin1Char('\n')).toStdString()) << c.what;
    }
}

TEST_F(DocumentStoreContractTest, TheSharedStoreThroughAPoolerAnswersAsTheEmbeddedOne)
{
    for (const ContractCase &c : kCases) {
        SCOPED_TRACE(c.what);
        const QStringList reference = onSqlite(c.run);
        const QStringList pooled = throughPooler(c.run);
        EXPECT_EQ(pooled.join(QLatin1Char('\n')).toStdString(), reference.join(QLatin1Char('\n')).toStdString()) << c.what;
    }
}

// The longest collection and id together that the server's indexes keep, measured on the server
// itself with text no compression shortens and a document with a timestamp (so both indexes hold
// the path): the rules' limit lies well within it, so that nothing the rules accept is refused
// there.
TEST_F(DocumentStoreContractTest, ThePathLimitLiesWellWithinWhatTheServersIndexesKeep)
{
    auto &server = PostgresTestServer::instance();
    const QString database = server.createDatabase();
    // Hexadecimal digits of a chain of digests: no run repeats, so the index stores them whole.
    const QString edge = server.sql(database, QStringLiteral(R"sql(
        CREATE TEMP TABLE edge (bytes int);
        DO $$
        DECLARE
            noise text := (SELECT string_agg(md5(i::text), '') FROM generate_series(1, 200) AS i);
            low int := 0;
            high int := 6000;
            middle int;
        BEGIN
            WHILE high - low > 1 LOOP
                middle := (low + high) / 2;
                BEGIN
                    INSERT INTO documents (collection, id, data) VALUES (substr(noise, 1, middle / 2),
                        substr(noise, 3001, middle - middle / 2),
                        '{"timestamp": {"__timestamp__": "2025-03-07T00:00:00.000Z"}}');
                    low := middle;
                EXCEPTION WHEN program_limit_exceeded THEN
                    high := middle;
                END;
            END LOOP;
            INSERT INTO edge VALUES (low);
        END $$;
        SELECT bytes FROM edge;)sql"));
    bool parsed = false;
    const int longestKept = edge.toInt(&parsed);
    ASSERT_TRUE(parsed) << edge.toStdString();
    // The rules' limit must stay more than 512 bytes below the longest path the server accepted.
    EXPECT_LT(DocumentStoreRules::maxPathBytes, longestKept - 512) << "the server keeps " << longestKept << " bytes";
}
