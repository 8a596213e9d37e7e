// The status feed's document: whatever the bytes, decoding ends in a response or an error, and
// a response written back decodes to the same response.
#include "tests/fuzz/FuzzSupport.h"
#include "WexloBar/engine/ProxyResponseDecoder.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto result = ProxyResponseDecoder::decode(FuzzSupport::bytes(data, size));
    if (const auto *error = std::get_if<DecodingError>(&result)) {
        FUZZ_CHECK(!error->description().isEmpty(), QString());
        return 0;
    }
    const QByteArray written = ProxyResponseDecoder::encode(std::get<ProxyResponse>(result));
    const auto again = ProxyResponseDecoder::decode(written);
    FUZZ_CHECK(std::holds_alternative<ProxyResponse>(again), QString::fromUtf8(written));
    FUZZ_CHECK(ProxyResponseDecoder::encode(std::get<ProxyResponse>(again)) == written, QString::fromUtf8(written));
    return 0;
}
