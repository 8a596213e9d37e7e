#pragma once

#include <QString>

// A number with a fixed count of fraction digits, as printf's "%.Nf" writes it in the C
// locale: rounded from the exact binary value, halves to even (86.5 gives "86", 87.25
// gives "87.2"), always with a full stop, whatever locale the application runs in.
namespace FixedDecimal {
QString text(double value, int fractionDigits);
}
