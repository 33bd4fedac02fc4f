#pragma once

#include "klaseralltyepbase.h"
#include "lasersetupresult.h"
#include "settings/pooltasks.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>

// The laser source service: which of the six laser families the machine
// carries (laserTypeInde: 0 general, 1 IPG QCW, 2 MOPA fibre, 3 HCHD,
// 4 Cobrite DX2, 5 BLAZER), its settings in "Laser.json", its serial port
// (opened by a 1 s timer for types 1, 3, 4 and 5), the status watch of types
// 1 and 3, the command sets of each family and the per-layer set-up. The
// service and its port live on the GUI thread; other threads reach the port
// through send_portCmdSign and send_modBusCmdSign.
class KLaserAllTyep : public KLaserAllTyepBase
{
    Q_OBJECT

public:
    // The family of a laserTypeInde.
    enum Type { General = 0, Ipg = 1, Mopa = 2, Hchd = 3, Cobrite = 4, Blazer = 5 };

    static constexpr int portTimerMs = 1000;
    static constexpr int receiveQuietMs = 100; // a reply is complete this long after its last byte
    static constexpr int statusPeriodMs = 500;
    static constexpr int frameLimitMs = 600; // ms, an HCHD frame's wait to leave
    static constexpr int framePauseMs = 300; // ms, after every HCHD frame
    static constexpr int mopaEnableSettleMs = 20; // ms, after MOPA's "FLC ES,1"
    static constexpr int portThreadWaitMs = 5000; // ms, a frame's longest wait for the port's thread
    static constexpr int ipgPauseMs = 100; // ms, between IPG set-up commands
    static constexpr int maxPendingBytes = 256; // a status reply never gets near this
    // The owner name in the register of held serial ports.
    static const QString portOwner;
    // The text laserIsWarning reports for a watched laser whose status is not known.
    static const QString unknownStatusText;

    // Public for tests, which build a fresh service per case; the program uses ins().
    explicit KLaserAllTyep(QObject *parent = nullptr);
    ~KLaserAllTyep() override;

    static KLaserAllTyep *ins();

    // Start-up: choice lists, the port timer, the port's and the two command
    // signals' connections.
    void init();
    // Shutdown: timers stopped, the status poll ended, the port closed.
    void deInit();

    // Types whose serial port the port timer opens.
    static bool usesPort(int type) { return type == Ipg || type == Hchd || type == Cobrite || type == Blazer; }
    // Types whose status word is watched.
    static bool watched(int type) { return type == Ipg || type == Hchd; }
    // Types that send laser commands over the serial port.
    static bool sendsSerial(int type) { return type == Ipg || type == Hchd || type == Blazer; }

    // The HCHD Modbus RTU frame for a register write, CRC included.
    static QByteArray modBusFrame(quint16 registerAddress, quint8 functionCode, quint16 value, quint32 value2,
                                  quint16 value3);
    // CRC-16/MODBUS of bytes (reflected 0xA001, initial 0xFFFF, no final XOR).
    static quint16 modBusCrc(const QByteArray &bytes);
    // The decoded number of a reply "STA:<int>" up to its first carriage return.
    static bool parseStatusWord(const QByteArray &reply, int *word);

    using Setup = LaserSetupResult;
    // The per-layer set-up before a layer is cut.
    Setup laserSendCmd(int layerIndex, double frequency, double duty, double lineSpeeds, double dotPitchs,
                       double laserPower, int models, int psoType, int burstN);
    // The one-shot set-up: method 1 mark figures of a job, method 2 the focus test.
    Setup laserOneSendCmd(double plusWidths, double frequency, double duty, double laserPower,
                          double plusPowers, int models, int method);
    // Empty when laserSendCmd's values of layerIndex give a finite pulse line;
    // otherwise the first divisor that is no finite number above 0, as
    // "name = value".
    QString pulseLineProblem(int layerIndex, double frequency, double lineSpeeds, int psoType) const;
    // A laser that takes its set-up over the serial port (types 1, 3, 5) whose
    // port is closed: its set-up cannot reach it.
    bool serialPortClosed() const;

    // How the laser dialog switches this laser by hand, by the stored type and
    // control mode: a timed shot through the card's PWM output, the MOPA
    // source, the HCHD source's own switch (internal control), or not at all.
    enum class HandSwitch { None, PwmShot, Mopa, Internal };
    HandSwitch handSwitch() const;
    // The MOPA source (moPaOpen) or the HCHD internal control (qmlOn_OfLaser
    // true) switched on by hand is held in the job controller's interlock under
    // this name until it is switched off: no job starts while it is on.
    static const QString handLaserHold; // "手动激光"
    // Switches off the source that moPaOpen or qmlOn_OfLaser switched on and
    // ends its hold; false, sending nothing, when none is on. An HCHD off
    // frame that did not reach the laser leaves the source held (logged):
    // true all the same, and the next call tries again. Without waitForOff
    // the HCHD frame and its pause go on a pool thread (a stop's way): the
    // hold lasts until the frame is written.
    bool endHandLaser(bool waitForOff = true);
    // The HCHD source's off-frame has not been taken by its port yet (it is
    // written there first thing, as soon as the port is open: the hold stays),
    // or its pause before the hold ends still runs.
    bool handLaserOffPending() const { return m_offPending.load() || m_offTasks.running(); }
    // "关闭激光" of the MOPA and HCHD internal kinds: the source switched on
    // by hand goes off; with none on, the stored kind's off goes out only
    // where the interlock lets it, so never into a job.
    void handLaserOff();

    // A status poll is running.
    bool statusPollRunning() const { return m_pollRunning; }
    // A status word has come since the port opened.
    bool statusKnown() const { return m_statusKnown; }
    // The bytes the port has handed to the line since the program began,
    // over every port it opened; what a close dropped unsent is not among them.
    qint64 bytesOnLine() const { return m_bytesOnLine.load(); }
    // Whether the port has handed on every byte it took; false until it has
    // reported them written.
    bool allHandedOn() const { return m_bytesWritten == m_bytesQueued; }

public slots:
    bool loadSetup();
    bool saveSetup();

    void updateAvailablePorts();
    void getComParameter();
    void setPortParameter();
    void senCmd(const QString &cmd, const QString &sendType);
    void portDisconnect();
    void serialError();
    void timerUpdateRecive();
    void getLaserBackCmd(const QByteArray &backCmd);
    void sendRqueryCmd();
    void stateQuery();
    bool laserIsWarning();
    void useInternalControl(bool state);
    void checkContryM();

    // IPG switches: one CR-terminated command each. Every one but the red
    // light and the emission's off is refused (logged, nothing sent) while
    // the machine is busy.
    void useCompatibilityModle(bool state);
    void useModulationModle(bool state);
    void useGateModle(bool state);
    void usePluseModle(bool state);
    void useRedLightOutContry(bool state);
    void useAnalogContry(bool state);
    void useRedLight(bool state);
    void useLaserOutcontrol(bool state);
    void useLaserOpen(bool state);
    void useReposition();
    // The IPG work mode and, unless onlySendModel, its pulse parameters; runs
    // on any thread and blocks it for the pauses between commands.
    QString configurationLaser(double plusFreq, double plusDuty, double laserPower, int models);

    // HCHD frames, each followed by a 300 ms pause of the calling thread.
    QByteArray sendModBusCmd(quint16 registerAddress, quint8 functionCode, quint16 value, bool waitRead,
                             quint32 value2, quint16 value3);
    // True when the frame reached the laser's port.
    bool laserShutter(bool state);
    void laserSwithc(bool state);
    // On: held as handLaserHold (refused, nothing sent, while the machine is
    // busy; no hold when the frame never reached the laser). Off: the source
    // switched on by hand goes off; with none on, the off frame goes out only
    // where the interlock lets it.
    void qmlOn_OfLaser(bool state);
    void sendLaserModel(int selectModle);
    void sendLaserFre(double value);
    void sendLaserMinFre(double value);
    void sendLaserPow(double value);
    void sendLaserBur(int number);
    void sendSpeed(double speed, double spacing);
    void sendRestitution();
    void applied();

    // A BLAZER frame as hexadecimal text; sends nothing.
    QString getBLAZERCmd(const QString &cmdBegin, double cmdVaule, bool exitXor, int biteCount,
                         const QString &cmdEnd);

    // MOPA commands through motion card 1.
    void initMoPa();
    void maPaInit();
    // Held as handLaserHold and moPaOpenStatu set; refused, nothing sent,
    // while the machine is busy.
    void moPaOpen();
    void setMoPa(double plusWidth, double plusPowers, double frequency, double duty);

signals:
    void send_portCmdSign(const QString &cmd, const QString &sendType);
    void send_modBusCmdSign(quint16 registerAddress, quint8 functionCode, quint16 value, bool waitRead,
                            quint32 value2, quint16 value3);

private:
    void applyStatusWord(int word);
    void statusPoll();
    void startStatusPoll();
    void closePort(const char *why);
    // Writes bytes on the port's thread; false when they did not leave within limitMs.
    // mayWrite, when given, is asked on the port's thread right before the
    // frame is written (false: not written).
    bool writeOnPortThread(const QByteArray &bytes, int limitMs, const std::function<bool()> &mayWrite = {});
    // A frame of sendModBusCmd; true when it was written.
    bool sendModBusFrame(quint16 registerAddress, quint8 functionCode, quint16 value, quint32 value2,
                         quint16 value3);
    // Writes bytes on the port's own thread without waiting for them to
    // leave: true once the port took them; one still unwritten after limitMs
    // is logged.
    Q_INVOKABLE bool writePort(const QByteArray &bytes, int limitMs);
    // writePort once mayWrite, when given, allows it, asked right before the
    // write, after the pending off-frame (false: not written).
    bool writeJudged(const QByteArray &bytes, int limitMs, const std::function<bool()> &mayWrite);
    // writePort without the pending off-frame first.
    bool queueFrame(const QByteArray &bytes, int limitMs);
    // On the port's thread: a pending HCHD off-frame, then the frames' pause.
    void writeOffFirst();
    void framesWritten(qint64 bytes);
    void framesOverdue();
    void watchNextFrame();
    // On the port's thread: the pending HCHD off-frame; true when the port took it.
    bool writePendingOff();
    // writePendingOff, and the hold's end after the frame's pause; true when it wrote.
    bool offWhenWritten();
    void sendBlazer(double frequency, double laserPower, int pauseMs);
    void sendCard(const QString &command);
    void sendCardLine(const QString &line);
    // False when an HCHD frame did not reach the laser.
    bool sendHandLaserOff(HandSwitch kind);
    // Sends on's off and ends the hold; a failed frame keeps both (logged).
    void finishHandLaserOff(HandSwitch on);

    QSerialPort *m_port = nullptr;
    QTimer m_portTimer;
    QTimer m_receiveTimer;
    QByteArray m_pending; // received bytes of a reply not yet complete
    QString m_clashPort; // the port last refused to us, logged once
    QString m_heldPort; // the name under which the open port is registered
    bool m_initialised = false;
    std::atomic<bool> m_pollRunning {false};
    settingsstore::PoolTasks m_pollTasks; // the poll and one it starts on its way out
    std::atomic<bool> m_statusKnown {false};
    // The source switched on by hand and held: HandSwitch::Mopa, ::Internal or ::None.
    std::atomic<HandSwitch> m_handLaser {HandSwitch::None};
    std::atomic<bool> m_offPending {false};
    bool m_offCommandPending = false; // the IPG emission's off, on the port's thread
    settingsstore::PoolTasks m_offTasks; // the off-frame's pause before its hold ends
    // The frames writePort handed to the port and not yet seen leaving, each
    // with its end in the port's byte count and its limit.
    struct Frame
    {
        qint64 end;
        QDeadlineTimer deadline;
    };
    std::deque<Frame> m_frames;
    qint64 m_bytesQueued = 0; // by writePort since the port opened
    qint64 m_bytesWritten = 0; // reported by bytesWritten since the port opened
    std::atomic<qint64> m_bytesOnLine {0};
    QTimer m_frameTimer;
};
