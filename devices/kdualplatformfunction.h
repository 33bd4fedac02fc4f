#pragma once

#include <QObject>

// The exchange-table functions. Only the reaction to a released emergency
// stop exists so far; the automation, roll and checks come with the
// exchange-table service.
class KDualPlatFormFunction : public QObject
{
    Q_OBJECT

public:
    static KDualPlatFormFunction *ins();

public slots:
    // On "bex_ra" machines: the outputs that the stop left on are switched
    // off: general outputs 5, 6 and 9, and extended outputs 11, 12 and 13
    // when bits 11, 12 and 13 of the general output word are set. Elsewhere
    // it sends nothing.
    void stopDellIo();

    // Least forms until the exchange-table service watches its alarm inputs:
    // no pause alarm is active (text stays empty), no further alarm input is
    // active, and there are no automation parameters to set.
    bool collectAlarmText(QString &text);
    bool otherIoCheck();
    void setAutomationParam();

private:
    KDualPlatFormFunction() = default;
};
