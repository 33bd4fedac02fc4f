#pragma once

// The outputs a job's own end switches off, as the tests of the started
// program judge a stopped job by them: each stands as after the same job
// finished.
#include "cutting/kcutter.h"
#include "platform/mccdll/mccsim.h"
#include "settings/customervariant.h"

#include <QStringList>

namespace started {

// Card 1's general outputs and the extension board's (its low word).
struct OutputWords
{
    unsigned general = 0;
    unsigned extension = 0;
    bool any() const { return general || extension; }
};

// The words as the card holds them now.
inline OutputWords outputWords()
{
    OutputWords w;
    mccsim_get_output(1, MCCSIM_WORD_GP, &w.general);
    mccsim_get_output(1, MCCSIM_WORD_L32, &w.extension);
    return w;
}

// What the job's end switches off on the machine as set now, bit by bit: the
// customer's closing outputs, and the extension board's output 5, which the
// start switches on, on the machine that has the board.
inline OutputWords jobEndOutputs()
{
    OutputWords w;
    const auto bits = [](std::initializer_list<int> pins) {
        unsigned mask = 0;
        for (int pin : pins)
            mask |= 1u << pin;
        return mask;
    };
    switch (KCutter::ins()->customer()) {
    case CustomerVariant::BexRa:
        w.general = bits({7, 15, 1, 13});
        w.extension = bits({5});
        break;
    case CustomerVariant::BexRaGlassCutting:
        w.general = bits({15});
        break;
    default:
        break;
    }
    return w;
}

// One text for each output of mask that stands otherwise now than after the
// finished job: "output 15 on", "extension output 5 off".
inline QStringList endOutputsOtherwise(const OutputWords &finished, const OutputWords &now, const OutputWords &mask)
{
    QStringList out;
    const auto compare = [&out](unsigned was, unsigned is, unsigned bits, const char *word) {
        for (int pin = 0; pin < 32; ++pin)
            if (((bits >> pin) & 1) && ((was ^ is) >> pin & 1))
                out << QStringLiteral("%1output %2 %3").arg(QLatin1String(word)).arg(pin)
                           .arg((is >> pin & 1) ? QStringLiteral("on") : QStringLiteral("off"));
    };
    compare(finished.general, now.general, mask.general, "");
    compare(finished.extension, now.extension, mask.extension, "extension ");
    return out;
}

} // namespace started
