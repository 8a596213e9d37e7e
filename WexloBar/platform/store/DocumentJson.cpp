/*
 * Converts document fields to and from JSON text. The append functions write recursively into one
 * QByteArray. Reader moves a byte pointer through the input, with one recursive-descent method for
 * each JSON construct, and gives no value at the first thing that does not fit. Integers and
 * doubles stay apart in both directions: the writer always puts a '.' or an 'e' in a double, and
 * the reader first tries a number without them as a qint64. A timestamp makes the round trip as a
 * one-key object under timestampKey, which parseObject turns back into a timestamp. The
 * DocumentJson functions at the end wrap these helpers.
 */
#include "WexloBar/platform/store/DocumentJson.h"

#include <QTimeZone>

#include <charconv>
#include <cstring>

namespace {

void appendString(QByteArray &out, const QString &text)
{
    out.append('"');
    // UTF-8 has no form for a lone surrogate (QString::toUtf8 writes "?", which could make two
    // keys one), so one is written as its \u escape, which the reader turns back into the
    // same unit. Runs of plain text are converted in one piece.
    const QStringView view(text);
    // plainFrom is where the pending unescaped run starts; flushPlain converts the units from
    // plainFrom up to `to` in one call.
    qsizetype plainFrom = 0;
    auto flushPlain = [&](qsizetype to) {
        if (to > plainFrom)
            out.append(view.sliced(plainFrom, to - plainFrom).toUtf8());
    };
    for (qsizetype i = 0; i < view.size(); ++i) {
        const char16_t u = view.at(i).unicode();
        // A high surrogate is skipped here only when a low one follows. A high surrogate at the
        // end of the text, or before anything else, falls through and is escaped alone.
        if (QChar::isHighSurrogate(u) && i + 1 < view.size() && view.at(i + 1).isLowSurrogate()) {
            ++i; // a pair is plain text
            continue;
        }
        const char *escape = nullptr;
        switch (u) {
        case u'"': escape = "\\\""; break;
        case u'\\': escape = "\\\\"; break;
        case u'\n': escape = "\\n"; break;
        case u'\r': escape = "\\r"; break;
        case u'\t': escape = "\\t"; break;
        default:
            if (u >= 0x20 && !QChar::isSurrogate(u))
                continue;
        }
        flushPlain(i);
        if (escape) {
            out.append(escape);
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(u));
            out.append(buffer);
        }
        plainFrom = i + 1;
    }
    flushPlain(view.size());
    out.append('"');
}

void appendValue(QByteArray &out, const FieldValue &value, DocumentJson::RealNotation reals);

// Keys go through appendString, so a key is escaped exactly as a text value is.
void appendMap(QByteArray &out, const FieldMap &map, DocumentJson::RealNotation reals)
{
    out.append('{');
    bool first = true;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!first)
            out.append(',');
        first = false;
        appendString(out, it.key());
        out.append(':');
        appendValue(out, it.value(), reals);
    }
    out.append('}');
}

void appendValue(QByteArray &out, const FieldValue &value, DocumentJson::RealNotation reals)
{
    switch (value.kind()) {
    case FieldValue::Kind::text:
        appendString(out, *value.textValue());
        break;
    case FieldValue::Kind::integer:
        out.append(QByteArray::number(*value.integerValue()));
        break;
    case FieldValue::Kind::real: {
        // The longest plain decimal of a finite double (the smallest subnormal) has 327 characters.
        char buffer[400];
        // shortest writes the fewest digits that read back to the same double, and may use an
        // exponent. fixed never uses one.
        const auto result = reals == DocumentJson::RealNotation::plainDecimal
            ? std::to_chars(buffer, buffer + sizeof buffer, *value.doubleValue(), std::chars_format::fixed)
            : std::to_chars(buffer, buffer + sizeof buffer, *value.doubleValue());
        QByteArray number(buffer, int(result.ptr - buffer));
        // Without this, a whole double would read back as an integer. For example, 3.0 with
        // shortest gives "3", stored as "3.0". 1e10 with plainDecimal gives "10000000000", stored
        // as "10000000000.0". 1e22 with shortest gives "1e+22", which already has an 'e' and is
        // kept as it is.
        if (!number.contains('.') && !number.contains('e'))
            number.append(".0");
        out.append(number);
        break;
    }
    case FieldValue::Kind::boolean:
        out.append(*value.boolValue() ? "true" : "false");
        break;
    case FieldValue::Kind::timestamp:
        // This writes the same shape that Reader::parseObject turns back into a timestamp.
        out.append("{\"");
        out.append(DocumentJson::timestampKey);
        out.append("\":");
        appendString(out, DocumentJson::timestampText(*value.timestampValue()));
        out.append('}');
        break;
    case FieldValue::Kind::array: {
        out.append('[');
        bool first = true;
        for (const FieldValue &element : value.elements()) {
            if (!first)
                out.append(',');
            first = false;
            appendValue(out, element, reals);
        }
        out.append(']');
        break;
    }
    case FieldValue::Kind::map:
        appendMap(out, *value.mapValue(), reals);
        break;
    default: // null; transforms never reach storage
        out.append("null");
        break;
    }
}

// The length and each separator position are checked first, so only the exact 24-character form
// reaches Qt. Text with an offset, or without milliseconds, gives no value, and its object stays a
// plain map.
std::optional<QDateTime> parseTimestampText(const QString &text)
{
    // Exactly YYYY-MM-DDTHH:MM:SS.mmmZ.
    if (text.size() != 24 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-') || text[10] != QLatin1Char('T')
        || text[13] != QLatin1Char(':') || text[16] != QLatin1Char(':') || text[19] != QLatin1Char('.')
        || text[23] != QLatin1Char('Z'))
        return std::nullopt;
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    // mid(11, 12) takes "HH:MM:SS.mmm"; the date is the first ten characters.
    const QTime time = QTime::fromString(text.mid(11, 12), QStringLiteral("HH:mm:ss.zzz"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

// A small strict JSON reader that keeps integers and doubles apart.
class Reader
{
public:
    // m_p only moves forward, and each read checks it against m_end first.
    explicit Reader(const QByteArray &text) : m_p(text.constData()), m_end(text.constData() + text.size()) {}

    std::optional<FieldValue> document()
    {
        auto value = whole();
        if (!value || value->kind() != FieldValue::Kind::map)
            return std::nullopt;
        return value;
    }

    // One value and nothing after it.
    std::optional<FieldValue> whole()
    {
        // The top value starts at depth 0. Trailing whitespace is allowed, but any other byte left
        // over, as in "{} x", gives no value.
        auto value = parseValue(0);
        skipSpace();
        if (!value || m_p != m_end)
            return std::nullopt;
        return value;
    }

private:
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    bool literal(const char *word)
    {
        // The pointer moves only on a full match, so "tru" at the end of the input gives no value.
        const size_t length = std::strlen(word);
        if (size_t(m_end - m_p) < length || std::memcmp(m_p, word, length) != 0)
            return false;
        m_p += length;
        return true;
    }

    std::optional<FieldValue> parseValue(int depth)
    {
        // The limit is checked before anything is read, and it bounds the recursion. Each object
        // or array adds one level to its members. A value at level 65 is refused, and so is a
        // timestamp whose text lies one level too deep.
        if (depth > DocumentJson::maxDepth)
            return std::nullopt;
        skipSpace();
        if (m_p >= m_end)
            return std::nullopt;
        switch (*m_p) {
        case '{': return parseObject(depth);
        case '[': return parseArray(depth);
        case '"': {
            auto text = parseString();
            if (!text)
                return std::nullopt;
            return FieldValue::text(*text);
        }
        case 't': return literal("true") ? std::optional(FieldValue::boolean(true)) : std::nullopt;
        case 'f': return literal("false") ? std::optional(FieldValue::boolean(false)) : std::nullopt;
        case 'n': return literal("null") ? std::optional(FieldValue()) : std::nullopt;
        // Any other first byte goes to parseNumber, which gives no value if nothing there looks
        // like a number.
        default: return parseNumber();
        }
    }

    std::optional<FieldValue> parseObject(int depth)
    {
        // The caller has already seen the '{'.
        ++m_p; // {
        FieldMap fields;
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return FieldValue::map(fields);
        }
        while (true) {
            skipSpace();
            auto key = parseString();
            if (!key)
                return std::nullopt;
            skipSpace();
            if (m_p >= m_end || *m_p != ':')
                return std::nullopt;
            ++m_p;
            auto value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            fields.insert(*key, *value);
            skipSpace();
            if (m_p < m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            if (m_p < m_end && *m_p == '}') {
                ++m_p;
                break;
            }
            return std::nullopt;
        }
        // Only an object with exactly one key, timestampKey, whose text parses becomes a
        // timestamp. An extra key, a value that is not text or a malformed time leaves it a map.
        if (fields.size() == 1) {
            const auto it = fields.constFind(QLatin1String(DocumentJson::timestampKey));
            if (it != fields.constEnd() && it->textValue()) {
                if (auto date = parseTimestampText(*it->textValue()))
                    return FieldValue::timestamp(*date);
            }
        }
        return FieldValue::map(fields);
    }

    std::optional<FieldValue> parseArray(int depth)
    {
        ++m_p; // [
        FieldArray values;
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return FieldValue::array(values);
        }
        while (true) {
            auto value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            values.append(*value);
            skipSpace();
            if (m_p < m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            if (m_p < m_end && *m_p == ']') {
                ++m_p;
                break;
            }
            return std::nullopt;
        }
        return FieldValue::array(values);
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Exactly four hex digits in either case give one unit in the range 0 to 0xFFFF. The pointer
    // moves only on success.
    std::optional<char16_t> parseHex4()
    {
        if (m_end - m_p < 4)
            return std::nullopt;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(m_p[i]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + digit;
        }
        m_p += 4;
        return char16_t(value);
    }

    std::optional<QString> parseString()
    {
        if (m_p >= m_end || *m_p != '"')
            return std::nullopt;
        ++m_p;
        QByteArray utf8;
        QString result;
        auto flush = [&] {
            result.append(QString::fromUtf8(utf8));
            utf8.clear();
        };
        while (m_p < m_end) {
            const char c = *m_p++;
            if (c == '"') {
                flush();
                return result;
            }
            // JSON allows no raw control byte inside a string.
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c != '\\') {
                utf8.append(c);
                continue;
            }
            if (m_p >= m_end)
                return std::nullopt;
            const char escape = *m_p++;
            switch (escape) {
            case '"': utf8.append('"'); break;
            case '\\': utf8.append('\\'); break;
            case '/': utf8.append('/'); break;
            case 'b': utf8.append('\b'); break;
            case 'f': utf8.append('\f'); break;
            case 'n': utf8.append('\n'); break;
            case 'r': utf8.append('\r'); break;
            case 't': utf8.append('\t'); break;
            case 'u': {
                auto unit = parseHex4();
                if (!unit)
                    return std::nullopt;
                flush();
                result.append(QChar(*unit));
                break;
            }
            default:
                return std::nullopt;
            }
        }
        // The input ended before a closing quote.
        return std::nullopt;
    }

    // The scan greedily takes digits, signs, '.', 'e' and 'E', and from_chars then has to accept
    // the whole span. An integer span too large for qint64 falls back to a double, so
    // 9223372036854775808 reads as a real.
    std::optional<FieldValue> parseNumber()
    {
        const char *start = m_p;
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        bool isInteger = true;
        while (m_p < m_end && ((*m_p >= '0' && *m_p <= '9') || *m_p == '.' || *m_p == 'e' || *m_p == 'E' || *m_p == '+' || *m_p == '-')) {
            if (*m_p == '.' || *m_p == 'e' || *m_p == 'E')
                isInteger = false;
            ++m_p;
        }
        // Nothing was consumed, so this byte cannot start a number.
        if (m_p == start)
            return std::nullopt;
        if (isInteger) {
            qint64 value = 0;
            const auto result = std::from_chars(start, m_p, value);
            if (result.ec == std::errc() && result.ptr == m_p)
                return FieldValue::integer(value);
        }
        double value = 0;
        const auto result = std::from_chars(start, m_p, value);
        // A partly parsed span gives no value. For "1-2", both parses stop after "1", so it is
        // refused.
        if (result.ec != std::errc() || result.ptr != m_p)
            return std::nullopt;
        return FieldValue::real(value);
    }

    const char *m_p;
    const char *m_end;
};

} // namespace

namespace DocumentJson {

QByteArray encode(const FieldMap &fields, RealNotation reals)
{
    QByteArray out;
    appendMap(out, fields, reals);
    return out;
}

QByteArray encodeValue(const FieldValue &value, RealNotation reals)
{
    QByteArray out;
    appendValue(out, value, reals);
    return out;
}

QString timestampText(const QDateTime &date)
{
    // The value is converted to UTC first, and fixed-width fields make the text sort in time order
    // for years 1 to 9999.
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second(), t.msec());
    return QString::fromLatin1(buffer);
}

std::optional<FieldMap> decode(const QByteArray &json)
{
    Reader reader(json);
    auto value = reader.document();
    if (!value)
        return std::nullopt;
    // document() has already guaranteed a map, so this unwraps it.
    return value->mapValue();
}

std::optional<FieldValue> decodeValue(const QByteArray &json)
{
    Reader reader(json);
    // A scalar is accepted at the top level too, so "42" decodes as an integer.
    return reader.whole();
}

} // namespace DocumentJson
