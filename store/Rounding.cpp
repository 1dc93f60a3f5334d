#include "Rounding.h"

#include <cfenv>
#include <cmath>

namespace Rounding {

double halfEven(double value)
{
    // nearbyint follows the current rounding mode; make sure it is the default one.
    const int saved = std::fegetround();
    if (saved == FE_TONEAREST)
        return std::nearbyint(value);
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    std::fesetround(saved);
    return r;
}

double to2Places(double value)
{
    if (!std::isfinite(value))
        return value;
    return halfEven(value * 100.0) / 100.0;
}

}
