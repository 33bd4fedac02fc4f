#pragma once

#include "settings/customervariant.h"

#include <QStringList>

// The labels of card 1's input and output bits as the status windows show
// them, one entry per bit 0 .. 15, "" where a bit has none. The general words
// are labelled by machine type (0 glass, 1 film, any other the third column)
// unless the customer variant has labels of its own ("bex_ra",
// "bex_ra_glassCutting", "bex_ra_punch", "dolvemar"), which then replace them.
namespace iolabels {

constexpr int Bits = 16; // bits 0 .. 15 of each word

QStringList generalInputs(int machineType, CustomerVariant customer);
QStringList generalOutputs(int machineType, CustomerVariant customer);
// The low extended words; the same on every machine.
QStringList extendedInputs();
QStringList extendedOutputs();

} // namespace iolabels
