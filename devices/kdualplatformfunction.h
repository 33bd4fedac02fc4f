#pragma once

#include <QObject>
#include <QString>

// The exchange-table functions: the automation outputs and flags at rest, the
// working set of the current table, the pause alarms and customer alarm
// inputs, the roll feed, and the light-curtain flags and steps of the marking
// edition.
// The flags and values it writes belong to KDualPlatform.
class KDualPlatFormFunction : public QObject
{
    Q_OBJECT

public:
    static constexpr int stepPeriodMs = 50; // between two passes of a step
    // What the operator's continuous pull holds in the job controller's interlock.
    static const QString pullHold;

    static KDualPlatFormFunction *ins();

    // The marking edition's steps of table 1 or 2. Each runs its passes until
    // it ends, and then sets state to the table's next state: 2 once loaded,
    // 3 once located and the offsets sent, 0 after marking or to load again.
    // When the automation stops they return at once, state unchanged.
    //
    // To the load position, the start signal, then the vacuum's hold.
    void loadWithAdsorption(int table, int &state);
    // Under the camera, the mark location, its angle and offsets to the
    // marking controller, then to the table's marking position Y.
    void positionAndSendOffsets(int table, int &state);
    // Motor 3 to the marking position X, "E[]" to the controller, then the
    // wait for its end on input 5.
    void startEngraving(int table, int &state);

    // The texts of the active pause alarms of the machine inputs, joined
    // without separators into text; false, text empty, when none is active.
    bool collectAlarmText(QString &text);
    // The light curtain holds table 1 or 2 while the machine inputs see it;
    // both are released when it clears.
    void updateGratingPause(int table);
    bool isGratingPause(int table) const;

public slots:
    // The run-state flags of the tables to rest; the roll count restarts on
    // the film-cutting machine with the roll feed.
    void initState();
    // The automation outputs of the chosen tables off.
    void autmationInitIo();
    // On "bex_ra" machines: the outputs that the stop left on are switched
    // off: general outputs 5, 6 and 9, and extended outputs 11, 12 and 13
    // when bits 11, 12 and 13 of the general output word are set. Elsewhere
    // it sends nothing.
    void stopDellIo();
    // The customer's own alarm inputs; true when none is active.
    bool otherIoCheck();
    // The working set of the single-table flow from the current table
    // (currentPlat 0 or 1); any other choice changes nothing.
    void setAutomationParam();
    // Feeds one piece of roll material and counts it; true when the table is
    // to be unloaded (always, without the roll feed). Blocks until the feed
    // move ends, a stop or the program's end.
    bool rollFunction();
    // The operator's "拉料" press: holds the machine as pullHold and feeds one
    // step in step mode, else a long move until rollJogStop ends it. The
    // answer is the hold's number for KCutter::endHeldTake; 0, logged, when
    // the interlock refuses.
    int rollJog();
    // Rotates the selection by 90° (true) or -90° about its box centre and tells the operator.
    void rollRotate_90(bool direction);
    // Stops the pulling axis and ends the pull's hold; never refused. Sends
    // nothing once a stop has ended the pull.
    void rollJogStop();

private:
    KDualPlatFormFunction() = default;
};
