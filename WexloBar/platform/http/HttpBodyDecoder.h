#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>
#include <vector>

// Undoes a reply's Content-Encoding as the body arrives, up to a limit on the decoded size:
// decoding stops as soon as the output passes it, so a small compressed body never expands
// far in memory. The encoded bytes are bounded too, at a few times the limit at every step
// of the list, so that a stream that decodes to nothing (endless empty deflate blocks) ends
// as soon. Each call decodes only as much as its budget, at every step of the list, so that
// no call holds its thread for long however far a body expands; the rest waits in the
// decoder for the next call.
class HttpBodyDecoder
{
public:
    enum class Result {
        Ok,
        TooLarge, // the decoded body, or the bytes that decode to it, pass their limit
        Corrupt,  // the bytes are not in the announced encoding
    };

    // The encoded bytes taken per byte of the limit: compression never makes a body larger
    // than this, so only a body that decodes to far less than it travels as ends here.
    static constexpr qint64 encodedBytesPerLimitByte = 4;
    // The most codings a list may name, "identity" among them, as curl takes: every one costs
    // a decoder's memory, and a longer list is no body a server means to send.
    static constexpr int maxCodings = 5;

    // The decoder for a Content-Encoding header's value (empty: none), a list undone from
    // its end ("identity" and empty entries skipped, names in any case; Qt joins repeated
    // fields with commas); nothing for an encoding it cannot undo or a list of more than
    // maxCodings. "gzip" (also "x-gzip") and "deflate" are undone, deflate with its zlib
    // wrapper or without it.
    static std::optional<HttpBodyDecoder> forEncoding(const QByteArray &contentEncoding, qint64 limit);
    // How many codings a Content-Encoding header's value names, "identity" among them.
    static int codings(const QByteArray &contentEncoding);

    HttpBodyDecoder(HttpBodyDecoder &&) noexcept;
    HttpBodyDecoder &operator=(HttpBodyDecoder &&) noexcept;
    ~HttpBodyDecoder();

    bool isIdentity() const { return m_stages.empty(); }

    // Takes `data` and appends what it decodes to onto `out`, as far as `budget` goes: the
    // bytes made at every step of the list count against it, and are taken off it. What is
    // left over waits, and isHolding() says so: a call with no data goes on with it.
    Result feed(QByteArrayView data, QByteArray &out, qint64 &budget);
    // Whether bytes already fed wait to be decoded.
    bool isHolding() const;
    // Whether the body ended where its encoding says it ends (always without one, and for
    // an empty body).
    bool isComplete() const;

private:
    struct Inflater;
    HttpBodyDecoder(std::vector<std::unique_ptr<Inflater>> stages, qint64 limit);
    Result step(std::size_t stage, QByteArray &out, qint64 &budget);

    std::vector<std::unique_ptr<Inflater>> m_stages; // in the order they are undone
    qint64 m_limit;
};
