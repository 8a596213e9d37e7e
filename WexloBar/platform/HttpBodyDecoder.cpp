#include "WexloBar/platform/HttpBodyDecoder.h"

#include <QList>

#include <zlib.h>

#include <algorithm>

struct HttpBodyDecoder::Inflater
{
    enum class Format { Gzip, Deflate };

    explicit Inflater(Format format) : format(format) {}
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;
    ~Inflater()
    {
        if (initialised)
            inflateEnd(&stream);
    }

    Format format;
    z_stream stream{};
    bool initialised = false;
    QByteArray held;      // the first bytes of a deflate body, until its wrapper is known
    qint64 taken = 0;     // encoded bytes that came
    bool ended = false;   // the last member's end was read
};

namespace {

// A zlib wrapper's first two bytes: deflate, a window zlib takes, and their check.
bool isZlibHead(unsigned char method, unsigned char flags)
{
    return (method & 0x0f) == Z_DEFLATED && (method >> 4) <= 7 && ((method << 8) | flags) % 31 == 0;
}

} // namespace

std::optional<HttpBodyDecoder> HttpBodyDecoder::forEncoding(const QByteArray &contentEncoding, qint64 limit)
{
    std::vector<std::unique_ptr<Inflater>> stages;
    const QList<QByteArray> names = contentEncoding.split(',');
    // The list names the encodings in the order they were applied: the last is undone first.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const QByteArray name = it->trimmed().toLower();
        if (name.isEmpty() || name == "identity")
            continue;
        if (name == "gzip" || name == "x-gzip") {
            auto stage = std::make_unique<Inflater>(Inflater::Format::Gzip);
            // 32 + MAX_WBITS reads the gzip format (and the zlib one, as other clients do).
            if (inflateInit2(&stage->stream, 32 + MAX_WBITS) != Z_OK)
                return std::nullopt;
            stage->initialised = true;
            stages.push_back(std::move(stage));
        } else if (name == "deflate") {
            // Set up once its first two bytes show whether the zlib wrapper is there.
            stages.push_back(std::make_unique<Inflater>(Inflater::Format::Deflate));
        } else {
            return std::nullopt;
        }
    }
    return HttpBodyDecoder(std::move(stages), limit);
}

HttpBodyDecoder::HttpBodyDecoder(std::vector<std::unique_ptr<Inflater>> stages, qint64 limit)
    : m_stages(std::move(stages)), m_limit(limit)
{
}

HttpBodyDecoder::HttpBodyDecoder(HttpBodyDecoder &&) noexcept = default;
HttpBodyDecoder &HttpBodyDecoder::operator=(HttpBodyDecoder &&) noexcept = default;
HttpBodyDecoder::~HttpBodyDecoder() = default;

HttpBodyDecoder::Result HttpBodyDecoder::feed(QByteArrayView data, QByteArray &out)
{
    if (m_stages.empty()) {
        out.append(data);
        return out.size() > m_limit ? Result::TooLarge : Result::Ok;
    }
    return pump(0, data, out);
}

// Undoes stage `index` on `data` and hands what comes out to the next stage, or onto `out`
// after the last, in steps, so that no step holds more than a little of a large expansion.
HttpBodyDecoder::Result HttpBodyDecoder::pump(std::size_t index, QByteArrayView data, QByteArray &out)
{
    Inflater &stage = *m_stages[index];
    stage.taken += data.size();
    if (stage.taken > encodedBytesPerLimitByte * m_limit)
        return Result::TooLarge;
    if (!stage.initialised) {
        stage.held.append(data);
        if (stage.held.size() < 2)
            return Result::Ok;
        const auto *head = reinterpret_cast<const unsigned char *>(stage.held.constData());
        // Without the wrapper ("raw" deflate, which some servers send) as curl and Qt take it.
        if (inflateInit2(&stage.stream, isZlibHead(head[0], head[1]) ? MAX_WBITS : -MAX_WBITS) != Z_OK)
            return Result::Corrupt;
        stage.initialised = true;
        const QByteArray held = std::exchange(stage.held, {});
        stage.taken -= held.size(); // counted as it came
        return pump(index, held, out);
    }
    const bool last = index + 1 == m_stages.size();
    z_stream &z = stage.stream;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    constexpr qint64 step = 64 * 1024;
    QByteArray chunk;
    for (;;) {
        if (stage.ended) {
            if (z.avail_in == 0)
                break;
            // Another gzip member may follow; anything else after the end is not the body.
            if (stage.format != Inflater::Format::Gzip)
                return Result::Corrupt;
            stage.ended = false;
            if (inflateReset(&z) != Z_OK)
                return Result::Corrupt;
        }
        // The last step's output stops one byte past the limit, whatever the input expands to.
        const qint64 room = last ? std::min(step, m_limit + 1 - out.size()) : step;
        if (room <= 0)
            return Result::TooLarge;
        chunk.resize(qsizetype(room));
        z.next_out = reinterpret_cast<Bytef *>(chunk.data());
        z.avail_out = uInt(room);
        const int result = inflate(&z, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(room - qint64(z.avail_out));
        if (produced > 0) {
            if (last) {
                out.append(chunk.constData(), produced);
                if (out.size() > m_limit)
                    return Result::TooLarge;
            } else if (const Result next = pump(index + 1, QByteArrayView(chunk.constData(), produced), out); next != Result::Ok) {
                return next;
            }
        }
        if (result == Z_STREAM_END) {
            stage.ended = true;
            continue;
        }
        if (result == Z_BUF_ERROR && z.avail_in == 0)
            break; // all input taken, nothing more to give yet
        if (result != Z_OK)
            return Result::Corrupt;
        // A full output buffer may leave decoded bytes inside zlib: go round again.
        if (z.avail_out > 0 && z.avail_in == 0)
            break;
    }
    return Result::Ok;
}

bool HttpBodyDecoder::isComplete() const
{
    // No body at all (a HEAD, a 204) is complete whatever its Content-Encoding says; so is a
    // step that nothing reached.
    return std::all_of(m_stages.begin(), m_stages.end(),
                       [](const auto &stage) { return stage->ended || (stage->taken == 0 && stage->held.isEmpty()); });
}
