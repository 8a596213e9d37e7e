// The store's document text: whatever a document file holds, the fields it decodes to are
// written back to a text that decodes to the very same fields, and that text is stable.
#include "tests/fuzz/FuzzSupport.h"
#include "WexloBar/platform/store/DocumentJson.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<FieldMap> fields = DocumentJson::decode(FuzzSupport::bytes(data, size));
    if (!fields)
        return 0;
    const QByteArray written = DocumentJson::encode(*fields);
    const std::optional<FieldMap> again = DocumentJson::decode(written);
    FUZZ_CHECK(again.has_value(), QString::fromUtf8(written));
    FUZZ_CHECK(*again == *fields, QString::fromUtf8(written));
    FUZZ_CHECK(DocumentJson::encode(*again) == written, QString::fromUtf8(written));
    return 0;
}
