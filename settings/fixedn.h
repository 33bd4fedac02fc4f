#pragma once

// sourceValue as printed with 1, 3, 4 or 5 decimals (2 for any other
// radixPointN) and read back.
double getFixedN(double sourceValue, int radixPointN);
