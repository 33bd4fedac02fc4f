/*
 * Maps customer names to variants and back through one table, so the two directions cannot
 * disagree.
 */
#include "settings/customervariant.h"

namespace {

struct Named
{
    CustomerVariant variant;
    const char *name;
};

// Ordinary has no row: an unlisted name falls through to it, and asking for its name gives a null
// QString. Matching is case-sensitive, so "Bex_ra" is Ordinary.
constexpr Named names[] = {
    {CustomerVariant::BexRa, "bex_ra"},
    {CustomerVariant::BexRaGlassCutting, "bex_ra_glassCutting"},
    {CustomerVariant::BexRaPunch, "bex_ra_punch"},
    {CustomerVariant::Sarquelin, "sarquelin"},
    {CustomerVariant::Dolvemar, "dolvemar"},
    {CustomerVariant::Velmarosk, "velmarosk"},
};

} // namespace

CustomerVariant customerVariantOf(const QString &customerName)
{
    for (const Named &n : names) {
        if (customerName == QLatin1String(n.name))
            return n.variant;
    }
    return CustomerVariant::Ordinary;
}

QString customerVariantName(CustomerVariant variant)
{
    for (const Named &n : names) {
        if (n.variant == variant)
            return QString::fromLatin1(n.name);
    }
    return QString();
}
