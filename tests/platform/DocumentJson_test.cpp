/*
 * Checks that DocumentJson's encode and decode give back every QString unit for unit, both as a
 * text value and as a map key. The cases include escapes, control characters and UTF-16 surrogates
 * that are alone or out of order and so have no UTF-8 form.
 */
#include "tests/support/TestHostedServices.h"

#include "WexloBar/platform/store/DocumentJson.h"

#include <gtest/gtest.h>

namespace {

// Builds text from raw UTF-16 units, so a test can hold a lone surrogate that a string literal
// cannot hold.
QString withUnits(std::initializer_list<char16_t> units)
{
    QString text;
    for (char16_t unit : units)
        text.append(QChar(unit));
    return text;
}

} // namespace

TEST(DocumentJson, EveryTextComesBackUnitForUnitInValuesAndKeys)
{
    struct Case { const char *what; QString text; };
    const Case cases[] = {
        {"plain", QStringLiteral("Acme Cloud")},
        {"escapes and controls", QStringLiteral("a\"b\\c\nd\re\tf\x01g\x1b[0m")},
        {"a pair", QStringLiteral("smile \U0001F600")},
        {"a lone high surrogate", withUnits({u'a', 0xd800, u'b'})},
        {"a lone low surrogate", withUnits({u'a', 0xdc00})},
        {"a high surrogate at the end", withUnits({u'x', 0xdbff})},
        {"a pair the wrong way round", withUnits({0xdc00, 0xd800})},
        {"two high surrogates then a low one", withUnits({0xd800, 0xd801, 0xdc01})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const FieldMap fields{{QStringLiteral("value"), FieldValue::text(c.text)},
                              {QStringLiteral("nested"), FieldValue::map({{c.text, FieldValue::integer(1)}})}};
        const QByteArray json = DocumentJson::encode(fields);
        const std::optional<FieldMap> back = DocumentJson::decode(json);
        ASSERT_TRUE(back) << json.constData();
        EXPECT_EQ(*back, fields) << json.constData();
        // A '?' in the JSON would mean some unit had been replaced rather than carried.
        EXPECT_FALSE(json.contains('?')) << json.constData();
    }

    // Keys that differ only in a lone surrogate stay two fields.
    const FieldMap twoKeys{{withUnits({u'k', 0xd800}), FieldValue::integer(1)}, {withUnits({u'k', 0xdc00}), FieldValue::integer(2)}};
    const std::optional<FieldMap> back = DocumentJson::decode(DocumentJson::encode(twoKeys));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), 2);
    EXPECT_EQ(*back, twoKeys);
}
