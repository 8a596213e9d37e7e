#include "tests/support/HttpTestServer.h"
#include "WexloBar/platform/http/HttpBodyDecoder.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

constexpr qint64 mebibyte = 1024 * 1024;

QByteArray gzip(const QByteArray &data)
{
    return HttpTestServer::compress("gzip", data);
}

// Deflate without its zlib wrapper: its two-byte head and four-byte check value taken off.
QByteArray rawDeflate(const QByteArray &data)
{
    const QByteArray zlibbed = HttpTestServer::compress("deflate", data);
    return zlibbed.mid(2, zlibbed.size() - 6);
}

// Text that compresses as a feed does, some ten to one, and differs all along.
QByteArray feedLikeText(qsizetype size)
{
    QByteArray text;
    for (int i = 0; text.size() < size; ++i)
        text += "{\"name\":\"Service " + QByteArray::number(i) + "\",\"status\":\"operational\",\"message\":\"All good at " + QByteArray::number(i * 7919 % 10007) + "\"},";
    text.truncate(size);
    return text;
}

// What a caller meets that feeds `body` in pieces and, after each, goes on with no data
// while the decoder holds some, each call with a budget of its own.
struct Decoded
{
    HttpBodyDecoder::Result result = HttpBodyDecoder::Result::Ok;
    QByteArray out;
    qint64 mostInOneCall = 0; // decoded bytes
    int calls = 0;
    bool stoppedEarly = false; // a call left bytes held with some of its budget unspent
    bool complete = false;
};

Decoded decode(const QByteArray &encoding, const QByteArray &body, qint64 limit, qint64 budgetPerCall, qsizetype piece)
{
    Decoded seen;
    std::optional<HttpBodyDecoder> decoder = HttpBodyDecoder::forEncoding(encoding, limit);
    if (!decoder) {
        seen.result = HttpBodyDecoder::Result::Corrupt;
        return seen;
    }
    for (qsizetype at = 0; at < body.size(); at += piece) {
        QByteArrayView data = QByteArrayView(body).sliced(at, std::min(piece, body.size() - at));
        do {
            qint64 budget = budgetPerCall;
            const qsizetype before = seen.out.size();
            seen.result = decoder->feed(std::exchange(data, {}), seen.out, budget);
            ++seen.calls;
            seen.mostInOneCall = std::max(seen.mostInOneCall, qint64(seen.out.size() - before));
            if (seen.result != HttpBodyDecoder::Result::Ok)
                return seen;
            seen.stoppedEarly = seen.stoppedEarly || (decoder->isHolding() && budget > 0);
        } while (decoder->isHolding());
    }
    seen.complete = decoder->isComplete();
    return seen;
}

} // namespace

// However the codings nest, one call decodes about its budget and keeps the rest for the
// next: a body of a few hundred bytes that expands to 16 MiB holds no call for long.
TEST(HttpBodyDecoder, EachCallDecodesAtMostItsBudgetWhateverTheCodingsNest)
{
    const QByteArray bomb(16 * mebibyte, 'x');
    // Inner deflate blocks that decode to nothing, more of them than the limit lets in.
    QByteArray empty("\x78\x01");
    for (int i = 0; i < 1024 * 1024; ++i)
        empty.append("\0\0\0\xff\xff", 5);
    struct Case {
        const char *what;
        QByteArray encoding;
        QByteArray body;
        qint64 limit;
        HttpBodyDecoder::Result result;
        qint64 decoded;
    };
    const Case cases[] = {
        {"gzip", "gzip", gzip(bomb), 17 * mebibyte, HttpBodyDecoder::Result::Ok, bomb.size()},
        {"gzip, gzip", "gzip, gzip", gzip(gzip(bomb)), 17 * mebibyte, HttpBodyDecoder::Result::Ok, bomb.size()},
        {"gzip, gzip, raw deflate", "gzip, gzip, deflate", rawDeflate(gzip(gzip(bomb))), 17 * mebibyte, HttpBodyDecoder::Result::Ok, bomb.size()},
        {"gzip, gzip past the limit", "gzip, gzip", gzip(gzip(bomb)), 16 * mebibyte - 1, HttpBodyDecoder::Result::TooLarge, 16 * mebibyte},
        {"empty deflate blocks inside gzip", "deflate, gzip", gzip(empty), mebibyte, HttpBodyDecoder::Result::TooLarge, 0},
    };
    for (const Case &c : cases) {
        // The whole body in one piece: only the budget divides the work.
        const Decoded seen = decode(c.encoding, c.body, c.limit, mebibyte, c.body.size());
        EXPECT_EQ(seen.result, c.result) << c.what;
        EXPECT_EQ(seen.out.size(), c.decoded) << c.what;
        EXPECT_LE(seen.mostInOneCall, mebibyte) << c.what << ": " << seen.calls << " calls";
        EXPECT_FALSE(seen.stoppedEarly) << c.what;
        // Every stage's work counts: the bytes the inner stage read, at a mebibyte a call.
        const qint64 work = c.decoded > 0 ? c.decoded : HttpBodyDecoder::encodedBytesPerLimitByte * c.limit;
        EXPECT_GE(seen.calls, work / mebibyte) << c.what;
    }
}

// The bytes held between calls come out whole and in order, however small the pieces and
// the budgets, through every coding and a coding's head split across pieces.
TEST(HttpBodyDecoder, WhatIsHeldBetweenCallsComesOutWholeAndInOrder)
{
    const QByteArray text = feedLikeText(300 * 1024);
    struct Case {
        const char *what;
        QByteArray encoding;
        QByteArray body;
        qsizetype piece;
        qint64 budget;
    };
    const Case cases[] = {
        {"gzip, byte by byte", "gzip", gzip(text), 1, 1024},
        {"raw deflate, its head split", "deflate", rawDeflate(text), 1, 4096},
        {"zlib deflate, one byte of budget a call", "deflate", HttpTestServer::compress("deflate", text), 4096, 1},
        {"deflate, gzip", "deflate, gzip", gzip(HttpTestServer::compress("deflate", text)), 3, 777},
        {"raw deflate inside gzip inside gzip", "deflate, gzip, gzip", gzip(gzip(rawDeflate(text))), 5, 65537},
        {"two gzip members inside gzip", "gzip, gzip", gzip(gzip(text.left(1000)) + gzip(text.mid(1000))), 64 * 1024, 100},
        {"gzip, identity, deflate", "gzip, identity, deflate", HttpTestServer::compress("deflate", gzip(text)), 700, 3000},
    };
    for (const Case &c : cases) {
        const Decoded whole = decode(c.encoding, c.body, mebibyte, c.budget, c.piece);
        EXPECT_EQ(whole.result, HttpBodyDecoder::Result::Ok) << c.what;
        EXPECT_TRUE(whole.out == text) << c.what << ": " << whole.out.size() << " bytes of " << text.size();
        EXPECT_TRUE(whole.complete) << c.what;
        EXPECT_LE(whole.mostInOneCall, c.budget) << c.what;

        const Decoded cut = decode(c.encoding, c.body.chopped(1), mebibyte, c.budget, c.piece);
        EXPECT_FALSE(cut.result == HttpBodyDecoder::Result::Ok && cut.complete) << c.what << ", cut short";
    }
}
