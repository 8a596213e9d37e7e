#pragma once

#include <QString>

// Text as a user types or pastes it into a field, less what no store keeps alike: U+0000 and
// UTF-16 surrogates without their other half. The shared store refuses them (PostgreSQL text
// has no form for them) where the embedded file keeps them, so the fields drop them as they
// come in, and what a field shows is what is stored, on either store.
namespace TypedText {

QString storable(const QString &text);

// Keeps the storable form of `typed` in `kept`. True when the field that holds `typed` has to
// be told: `kept` changed, or something was dropped and the field should show `kept` instead.
bool keep(QString &kept, const QString &typed);

} // namespace TypedText
