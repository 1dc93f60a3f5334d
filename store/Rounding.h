#pragma once
// Rounding of the business values: ties go to the even neighbour, as the stored figures of the
// server and of earlier versions expect.

namespace Rounding {
double halfEven(double value);
// Decimal hours and money amounts to two places (the value times 100 to the nearest whole).
double to2Places(double value);
}
