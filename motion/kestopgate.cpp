/*
 * Decides from a command's text whether it enables, moves or fires. The text is trimmed and
 * lower-cased, then run through tests in order, and the first that recognises it decides; what
 * none recognises passes. Only estopAllows combines that verdict with stopFlag, so the other two
 * answer the same with or without an emergency stop.
 */
#include "motion/kestopgate.h"

#include "settings/cuttersettings.h"

#include <QRegularExpression>

namespace {

// The number of "#3D0.5" style analog commands; false when there is none.
bool leadingNumber(const QString &text, double *value)
{
    static const QRegularExpression number(
        QStringLiteral("^\\s*([-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return false;
    *value = m.captured(1).toDouble();
    return true;
}

// Works as a list of exceptions: a motor command not named here is refused. rest must arrive
// lower-cased and trimmed.
bool refusedMotorCommand(int motor, const QString &rest)
{
    if (rest == QLatin1String("k") || rest == QLatin1String("kll") || rest.startsWith(QLatin1String("js")) ||
        rest.startsWith(QLatin1String("->")) || rest == QLatin1String("mi") || rest == QLatin1String("p") ||
        rest == QLatin1String("v") || rest == QLatin1String("hmz"))
        return false;
    if (rest.startsWith(QLatin1Char('d'))) {
        // The analog outputs: 3 and 4 drive the laser's power.
        double value = 0;
        if (motor != 3 && motor != 4)
            return false;
        // "#3d0" passes and "#3d0.5" is refused; a value that does not start with a number is
        // refused as well.
        return !leadingNumber(rest.mid(1), &value) || value > 0;
    }
    return true;
}

// G-code and M-code elements as program lines take them ("G01X10", "M07");
// "M40=1" style variables are not program text. Laser off (M2, M4) and dwells
// (G04) alone move and fire nothing.
bool firingProgramText(const QString &lower)
{
    static const QRegularExpression element(QStringLiteral("^[gm]\\s*\\d"));
    if (lower.contains(QLatin1Char('=')) || !element.match(lower).hasMatch())
        return false;
    // The pattern must cover the whole line: "m02g04p100" is off and dwell alone, while
    // "m02g01x10" fails at g01 and is refused.
    static const QRegularExpression offOnly(
        QStringLiteral("^(m0*[24](d[-+]?[\\d.]+)?|g0*4([a-z][-+]?[\\d.]+)?)+$"));
    return !offOnly.match(QString(lower).remove(QLatin1Char(' '))).hasMatch();
}

} // namespace

bool estopRefuses(const QString &command)
{
    const QString lower = command.trimmed().toLower();
    if (lower.isEmpty())
        return false;
    // Stands before the motor test, where "#1js j/" would pass as a stop.
    if (lower == QLatin1String("a") || lower.contains(QLatin1String("j/")))
        return true;
    static const QRegularExpression motor(QStringLiteral("^#\\s*(\\d+)(.*)$"));
    const QRegularExpressionMatch m = motor.match(lower);
    if (m.hasMatch())
        return refusedMotorCommand(m.captured(1).toInt(), m.captured(2).trimmed());
    if (lower == QLatin1String("r") || lower.startsWith(QLatin1String("plb start")))
        return true;
    if (lower == QLatin1String("spwm open") || lower == QLatin1String("spwm2 open") ||
        lower == QLatin1String("flc pa,1"))
        return true;
    // "m40=0" passes; a value other than 0, or one that cannot be read, is refused.
    static const QRegularExpression laserVariable(QStringLiteral("^m4[03]\\s*=(.*)$"));
    const QRegularExpressionMatch v = laserVariable.match(lower);
    if (v.hasMatch()) {
        double value = 0;
        return !leadingNumber(v.captured(1), &value) || value != 0;
    }
    static const QRegularExpression packet(QStringLiteral("^\\$\\d{4}\\|"));
    if (packet.match(lower).hasMatch())
        return true;
    return firingProgramText(lower);
}

bool estopAllows(const QString &command)
{
    return !(cutterSettings().stopFlag() && estopRefuses(command));
}

bool movesOrFires(const QString &command)
{
    // The enabling commands are taken out first, because estopRefuses would report them too.
    const QString lower = command.trimmed().toLower();
    if (lower == QLatin1String("a") || lower.contains(QLatin1String("j/")))
        return false;
    return estopRefuses(command);
}
