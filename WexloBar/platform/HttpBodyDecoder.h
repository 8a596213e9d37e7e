#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>

// Undoes a reply's Content-Encoding as the body arrives, up to a limit on the decoded size:
// decoding stops as soon as the output passes it, so a small compressed body never expands
// far in memory.
class HttpBodyDecoder
{
public:
    enum class Result {
        Ok,
        TooLarge, // the decoded body passes the limit
        Corrupt,  // the bytes are not in the announced encoding
    };

    // The decoder for a Content-Encoding header's value (empty: none); nothing for an
    // encoding it cannot undo.
    static std::optional<HttpBodyDecoder> forEncoding(const QByteArray &contentEncoding, qint64 limit);

    HttpBodyDecoder(HttpBodyDecoder &&) noexcept;
    HttpBodyDecoder &operator=(HttpBodyDecoder &&) noexcept;
    ~HttpBodyDecoder();

    bool isIdentity() const { return !m_inflater; }

    // Appends what `data` decodes to onto `out`.
    Result feed(QByteArrayView data, QByteArray &out);
    // Whether the body ended where its encoding says it ends (always without one, and for
    // an empty body).
    bool isComplete() const;

private:
    struct Inflater;
    HttpBodyDecoder(std::unique_ptr<Inflater> inflater, qint64 limit);

    std::unique_ptr<Inflater> m_inflater;
    qint64 m_limit;
};
