#pragma once

#include <QString>

#include <map>

// What every load, cut and unload flow of the exchange table does between its
// states: the alarm check and the pause, moves that count as arrived only on
// fresh news from the card, the request outputs, and the start of a cut.
class ExchangeFlow
{
public:
    static constexpr int arrivedBit = 0x10; // of a motor's status word
    static constexpr double atPointBand = 0.1; // mm

    // True while the automation runs; a flow returns at the first pass where it is false.
    static bool running();
    // The current flow pattern drives the request outputs.
    static bool fullyAutomatic();
    static void log(const QString &text);
    static void output(int pin, bool on);
    static bool input(int pin);
    // Logs text and, fully automatic, switches the request output on.
    static void request(const QString &text, int output);
    // When the done input is on: logs text, switches the request output off
    // (fully automatic) and returns true.
    static bool answered(int doneInput, const QString &text, int output);

    // From now on the flow pauses for the light curtain's hold of table 1 or
    // 2 alone (the marking edition), not for the pause alarms.
    void watchLightCurtain(int table) { m_curtainTable = table; }
    // The pause alarms of the machine inputs, or the light curtain's hold of
    // the watched table; fills alarmText.
    bool alarmCheck();
    // Enters the pause: the warning with the buzzer.
    void pause();
    // One pass of the pause: true once the alarms cleared (the warning goes).
    bool pausePass();

    // Moves motor to position (mm) and tracks its arrival.
    void moveTo(int motor, double position);
    // Motor 1 to x and the current table's motor to y.
    void moveToXY(double x, double y, int axisY);
    // The motor reached its last target. Only poll cycles begun after the
    // move was sent count: the arrived bit dropped in one of them and is set
    // again, or it is set with the position within atPointBand of the
    // target. A bit left over from the previous move never counts alone.
    bool arrived(int motor);
    // Stops a motor the way the flows do ("#nJ/").
    static void stopMotor(int motor);
    // currentX and currentY within atPointBand of (x, y).
    static bool atPoint(double x, double y);

    // Starts a cut of the current table. A refused start warns and ends the
    // automation; false then.
    static bool cut();
    // The job controller is idle again.
    static bool cutDone();

private:
    struct Move
    {
        double target = 0; // mm
        unsigned long long polls = 0; // the poll count when the move was sent
        bool dropped = false;
    };
    std::map<int, Move> m_moves;
    QString m_alarmText;
    int m_curtainTable = 0; // 0: the pause alarms
};
