#include "WexloBar/platform/HttpBodyDecoder.h"

#include <zlib.h>

#include <algorithm>

struct HttpBodyDecoder::Inflater
{
    z_stream stream{};
    bool started = false; // some input came
    bool ended = false;   // the last member's end was read

    Inflater() = default;
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;
    ~Inflater() { inflateEnd(&stream); }
};

std::optional<HttpBodyDecoder> HttpBodyDecoder::forEncoding(const QByteArray &contentEncoding, qint64 limit)
{
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    if (encoding.isEmpty() || encoding == "identity")
        return HttpBodyDecoder(nullptr, limit);
    if (encoding != "gzip" && encoding != "x-gzip" && encoding != "deflate")
        return std::nullopt;
    auto inflater = std::make_unique<Inflater>();
    // 32 + MAX_WBITS takes the gzip and the zlib format alike ("deflate" is the zlib one).
    if (inflateInit2(&inflater->stream, 32 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    return HttpBodyDecoder(std::move(inflater), limit);
}

HttpBodyDecoder::HttpBodyDecoder(std::unique_ptr<Inflater> inflater, qint64 limit)
    : m_inflater(std::move(inflater)), m_limit(limit)
{
}

HttpBodyDecoder::HttpBodyDecoder(HttpBodyDecoder &&) noexcept = default;
HttpBodyDecoder &HttpBodyDecoder::operator=(HttpBodyDecoder &&) noexcept = default;
HttpBodyDecoder::~HttpBodyDecoder() = default;

HttpBodyDecoder::Result HttpBodyDecoder::feed(QByteArrayView data, QByteArray &out)
{
    if (!m_inflater) {
        out.append(data);
        return out.size() > m_limit ? Result::TooLarge : Result::Ok;
    }
    z_stream &z = m_inflater->stream;
    m_inflater->started = m_inflater->started || !data.isEmpty();
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    // Output grows in steps and stops one byte past the limit, whatever the input expands to.
    constexpr qint64 step = 64 * 1024;
    // Input that expands past `burst` at once (a bomb, as a rule) gets room up to the limit
    // (at most `burstRoom` more) in one allocation: grown step by step, the body would be
    // copied again and again while the thread that feeds it waits.
    constexpr qint64 burst = 1024 * 1024;
    constexpr qint64 burstRoom = 64 * 1024 * 1024;
    const qsizetype start = out.size();
    for (;;) {
        if (m_inflater->ended) {
            if (z.avail_in == 0)
                break;
            // Another gzip member may follow; anything else after the end is not the body.
            m_inflater->ended = false;
            if (inflateReset(&z) != Z_OK)
                return Result::Corrupt;
        }
        const qint64 room = std::min(step, m_limit + 1 - out.size());
        if (room <= 0)
            return Result::TooLarge;
        const qsizetype before = out.size();
        if (before - start >= burst && out.capacity() < before + room)
            out.reserve(qsizetype(std::min(m_limit + 1, before + burstRoom)));
        out.resize(before + qsizetype(room));
        z.next_out = reinterpret_cast<Bytef *>(out.data() + before);
        z.avail_out = uInt(room);
        const int result = inflate(&z, Z_NO_FLUSH);
        out.resize(before + qsizetype(room - qint64(z.avail_out)));
        if (out.size() > m_limit)
            return Result::TooLarge;
        if (result == Z_STREAM_END) {
            m_inflater->ended = true;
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
    // No body at all (a HEAD, a 204) is complete whatever its Content-Encoding says.
    return !m_inflater || !m_inflater->started || m_inflater->ended;
}
