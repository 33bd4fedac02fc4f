#include "settings/fixedn.h"

#include <cstdio>
#include <cstdlib>

double getFixedN(double sourceValue, int radixPointN)
{
    // Printed and read back rather than multiplied and rounded, so that the
    // result is exactly what a printed value with those decimals shows.
    const char *format = radixPointN == 1 ? "%.1f"
        : radixPointN == 3                ? "%.3f"
        : radixPointN == 4                ? "%.4f"
        : radixPointN == 5                ? "%.5f"
                                          : "%.2f";
    char text[512];
    std::snprintf(text, sizeof text, format, sourceValue);
    return std::strtod(text, nullptr);
}
