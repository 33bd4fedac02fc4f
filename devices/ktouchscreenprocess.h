#pragma once

#include "ktouchscreenprocessbase.h"
#include "settings/pooltasks.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>

class KSerialPort;

// The serial touch panel at the machine. Its frames, both ways, are
//   5A A5 | length | command | address (2) | data (length - 3 bytes)
// with length counting the bytes after itself; the program writes panel
// variables (command 0x82) and reads key events (address, word count,
// words). The serial port carries them as lower-case hex text in its
// hexadecimal modes. A frame is taken whole by its length, also when it
// arrives split over two receive batches (the rest is awaited for
// splitWaitMs); bytes that cannot start a frame are dropped.
//
// The keys jog, start, stop, home and fire the laser through the job
// controller; a continuous jog the panel started is stopped when the link
// ends, the port fails or a frame is malformed, so that no axis runs on
// without the panel. A key is judged as it arrived: a stop since its batch
// came refuses what it would begin, however late the window reads it.
class KTouchScreenProcess : public KTouchScreenProcessBase
{
    Q_OBJECT

public:
    static constexpr int sendPeriodMs = 50;
    static constexpr int splitWaitMs = 250; // ms, the longest wait for the rest of a split frame
    static constexpr double continuousJogMm = 1000; // a continuous jog runs this far unless stopped
    static constexpr double largestStepMm = 100; // the jog pad's largest step length
    static constexpr int nameLimitBytes = 252; // a drawing name's bytes that the length field can count
    // The panel's jogs: a continuous jog's hold from press to release, and
    // every jog's travel until the card reports it at rest.
    static const QString jogHold;

    // Public for tests, which build their own panel; the program uses ins().
    explicit KTouchScreenProcess(QObject *parent = nullptr);
    ~KTouchScreenProcess() override;

    static KTouchScreenProcess *ins();

    // Joins a port and a panel as the user interface's connector does: the
    // received text goes to functions, every send tick to sendRealTimeData
    // (on the panel's thread), and each knows the other.
    static void link(KSerialPort *port, KTouchScreenProcess *panel);

    // M(v): v mm as micrometres, truncated toward zero, as eight lower-case
    // hex digits of the 32-bit two's complement.
    static QString micrometreWords(double mm);
    // The frame that writes name (GBK, cut at a character boundary to
    // nameLimitBytes) to the panel's name variable, or the clearing frame.
    static QString nameFrame(const QString &fileUrl);

    // Ends the link: the send loop stops at its next check, and a continuous
    // jog the panel started is stopped.
    void endLink();
    // Stops the continuous jogs the panel started and has not released.
    void stopPanelJogs();
    // The send loop runs.
    bool loopRunning() const { return m_loopRunning; }

public slots:
    // The received text of a batch whose keys were pressed under ticket (the
    // port's batchTicket); 0: read now, the ticket of this moment.
    void functions(const QByteArray &keyInfo, quint64 ticket = 0);
    void key_function(const QStringList &cmd, quint64 ticket = 0);
    void linkInitParmeter();
    void sendRealTimeData();

signals:
    void notifySendCmd();

private:
    KSerialPort *port() const;
    void dropPending(const char *why);
    void jog(int axis, double length, bool reverse);
    void releaseJog(int axis);
    void endJogHoldUnlessJogging();
    // A stop since the keys last looked ended the continuous jogs (their
    // axes stopped, their hold ended): nothing more is sent for them.
    void forgetWhatAStopEnded();
    void stepZ(bool up);
    void stepLength(const QString &key);
    void laserKey();

    KSerialPort *m_port = nullptr;
    QByteArray m_pending; // the received bytes of a frame not yet complete
    quint64 m_pendingTicket = 0; // the ticket of the batch m_pending began in
    QTimer m_splitTimer; // runs while m_pending waits for its rest
    bool m_jogging[3] = {false, false, false}; // a continuous jog of axis 1 or 2 runs (index by axis)
    quint64 m_stopsSeen = 0; // the job controller's stopCount when the keys last looked
    std::atomic<bool> m_loopRunning {false};
    settingsstore::PoolTasks m_loopTasks; // the loop, which reads this object until its end
};
