#pragma once

#include <QString>

// The customer variants of the machine, from KCutter's customerName compared
// exactly (case and blanks count); any other name, the empty one included, is
// the ordinary machine. Code that behaves by customer compares against this
// enumeration, never against the names.
enum class CustomerVariant {
    Ordinary,
    BexRa, // "bex_ra"
    BexRaGlassCutting, // "bex_ra_glassCutting"
    BexRaPunch, // "bex_ra_punch", the marking edition
    Sarquelin, // "sarquelin": two motion cards, auxiliary axis on motor 1
    Dolvemar, // "dolvemar"
    Velmarosk, // "velmarosk"
};

CustomerVariant customerVariantOf(const QString &customerName);

// The name of a variant as "Cutter.json" holds it; empty for the ordinary machine.
QString customerVariantName(CustomerVariant variant);

// The machine variant key of the height-follow machine (verType).
inline bool isHeightFollowVariant(const QString &verType)
{
    return verType == QLatin1String("TGQ");
}
