#include "WexloBar/platform/http/HttpBodyDecoder.h"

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

    qsizetype waiting() const { return input.size() - inputAt; }
    // A deflate body is set up once its first two bytes are in.
    bool hasWork() const { return full || waiting() >= (initialised ? 1 : 2); }

    void take(QByteArrayView data)
    {
        if (inputAt > 0) {
            input.remove(0, inputAt);
            inputAt = 0;
        }
        input.append(data);
    }

    Format format;
    z_stream stream{};
    bool initialised = false;
    QByteArray input;       // the bytes handed to it, from inputAt on not yet decoded
    qsizetype inputAt = 0;
    bool full = false;      // its last step filled the room it had: zlib may hold more
    qint64 taken = 0;       // encoded bytes that came
    bool ended = false;     // the last member's end was read
};

namespace {

// The most one step of one stage makes, so that the stage after it holds at most that much.
constexpr qint64 chunkBytes = 64 * 1024;

// A zlib wrapper's first two bytes: deflate, a window zlib takes, and their check.
bool isZlibHead(unsigned char method, unsigned char flags)
{
    return (method & 0x0f) == Z_DEFLATED && (method >> 4) <= 7 && ((method << 8) | flags) % 31 == 0;
}

} // namespace

int HttpBodyDecoder::codings(const QByteArray &contentEncoding)
{
    const QList<QByteArray> names = contentEncoding.split(',');
    return int(std::count_if(names.begin(), names.end(), [](const QByteArray &name) { return !name.trimmed().isEmpty(); }));
}

std::optional<HttpBodyDecoder> HttpBodyDecoder::forEncoding(const QByteArray &contentEncoding, qint64 limit)
{
    if (codings(contentEncoding) > maxCodings)
        return std::nullopt;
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

HttpBodyDecoder::Result HttpBodyDecoder::feed(QByteArrayView data, QByteArray &out, qint64 &budget)
{
    if (m_stages.empty()) {
        out.append(data);
        budget -= data.size();
        return out.size() > m_limit ? Result::TooLarge : Result::Ok;
    }
    if (!data.isEmpty()) {
        Inflater &first = *m_stages.front();
        first.taken += data.size();
        if (first.taken > encodedBytesPerLimitByte * m_limit)
            return Result::TooLarge;
        first.take(data);
    }
    while (budget > 0) {
        // The stage nearest the output goes first: a stage before it makes more only once
        // it has taken all it was given, so no stage holds more than a step's worth.
        std::size_t next = m_stages.size();
        while (next > 0 && !m_stages[next - 1]->hasWork())
            --next;
        if (next == 0)
            break;
        if (const Result result = step(next - 1, out, budget); result != Result::Ok)
            return result;
    }
    return Result::Ok;
}

// One inflate of stage `index` into the room the next stage (or `out`, after the last) has
// for it, at most a chunk and at most what is left of `budget`.
HttpBodyDecoder::Result HttpBodyDecoder::step(std::size_t index, QByteArray &out, qint64 &budget)
{
    Inflater &stage = *m_stages[index];
    z_stream &z = stage.stream;
    if (!stage.initialised) {
        const auto *head = reinterpret_cast<const unsigned char *>(stage.input.constData() + stage.inputAt);
        // Without the wrapper ("raw" deflate, which some servers send) as curl and Qt take it.
        if (inflateInit2(&z, isZlibHead(head[0], head[1]) ? MAX_WBITS : -MAX_WBITS) != Z_OK)
            return Result::Corrupt;
        stage.initialised = true;
    }
    if (stage.ended) {
        // Another gzip member may follow; anything else after the end is not the body.
        if (stage.format != Inflater::Format::Gzip)
            return Result::Corrupt;
        stage.ended = false;
        if (inflateReset(&z) != Z_OK)
            return Result::Corrupt;
    }
    const bool last = index + 1 == m_stages.size();
    Inflater *const after = last ? nullptr : m_stages[index + 1].get();
    if (after)
        after->take({});
    QByteArray &target = after ? after->input : out;
    // The last stage's output stops one byte past the limit, whatever the input expands to.
    const qint64 room = std::min({chunkBytes, budget, last ? m_limit + 1 - out.size() : chunkBytes});
    if (room <= 0)
        return Result::TooLarge; // fed again past the limit
    const qsizetype at = target.size();
    target.resize(at + qsizetype(room));
    z.next_in = reinterpret_cast<Bytef *>(stage.input.data() + stage.inputAt);
    z.avail_in = uInt(stage.waiting());
    z.next_out = reinterpret_cast<Bytef *>(target.data() + at);
    z.avail_out = uInt(room);
    const int result = inflate(&z, Z_NO_FLUSH);
    const qsizetype produced = qsizetype(room - qint64(z.avail_out));
    target.resize(at + produced);
    stage.inputAt = stage.input.size() - qsizetype(z.avail_in);
    if (stage.inputAt == stage.input.size()) {
        stage.input.resize(0);
        stage.inputAt = 0;
    }
    stage.full = z.avail_out == 0;
    budget -= produced;
    if (after) {
        after->taken += produced;
        if (after->taken > encodedBytesPerLimitByte * m_limit)
            return Result::TooLarge;
    } else if (out.size() > m_limit) {
        return Result::TooLarge;
    }
    switch (result) {
    case Z_STREAM_END:
        stage.ended = true;
        stage.full = false;
        return Result::Ok;
    case Z_OK:
        return Result::Ok;
    case Z_BUF_ERROR:
        // Nothing more to give until more input comes; with input there, no step gets stuck.
        if (z.avail_in == 0) {
            stage.full = false;
            return Result::Ok;
        }
        return Result::Corrupt;
    default:
        return Result::Corrupt;
    }
}

bool HttpBodyDecoder::isHolding() const
{
    return std::any_of(m_stages.begin(), m_stages.end(), [](const auto &stage) { return stage->hasWork(); });
}

bool HttpBodyDecoder::isComplete() const
{
    // No body at all (a HEAD, a 204) is complete whatever its Content-Encoding says; so is a
    // step that nothing reached.
    return !isHolding()
        && std::all_of(m_stages.begin(), m_stages.end(), [](const auto &stage) { return stage->ended || stage->taken == 0; });
}
