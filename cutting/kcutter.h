#pragma once

#include "settings/propertystore.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>

// The job controller. Reached through ins(); every property that another
// thread reads is held under a mutex (strings) or atomically (flags).
class KCutter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString verType READ verType WRITE set_verType NOTIFY verTypeChanged)
    Q_PROPERTY(bool existHeightControl READ existHeightControl WRITE set_existHeightControl NOTIFY
                   existHeightControlChanged)
    Q_PROPERTY(
        bool existTouchScreen READ existTouchScreen WRITE set_existTouchScreen NOTIFY existTouchScreenChanged)
    Q_PROPERTY(QString fileUrl READ fileUrl WRITE set_fileUrl NOTIFY fileUrlChanged)
    Q_PROPERTY(
        bool allowSelectMark READ allowSelectMark WRITE set_allowSelectMark NOTIFY allowSelectMarkChanged)
    Q_PROPERTY(bool noLinkSuccess READ noLinkSuccess WRITE set_noLinkSuccess NOTIFY noLinkSuccessChanged)
    Q_PROPERTY(int userPermission READ userPermission WRITE set_userPermission NOTIFY userPermissionChanged)
    Q_PROPERTY(bool bufferIsOpen READ bufferIsOpen WRITE set_bufferIsOpen NOTIFY bufferIsOpenChanged)
    Q_PROPERTY(bool bufferIsOpenIsBusy READ bufferIsOpenIsBusy WRITE set_bufferIsOpenIsBusy NOTIFY
                   bufferIsOpenIsBusyChanged)
    // least forms until the generated settings land: begin
    Q_PROPERTY(bool stopFlag READ stopFlag WRITE set_stopFlag NOTIFY stopFlagChanged)
    Q_PROPERTY(int boardCardNumb READ boardCardNumb WRITE set_boardCardNumb NOTIFY boardCardNumbChanged)
    Q_PROPERTY(bool gantry_dual_driver READ gantry_dual_driver WRITE set_gantry_dual_driver NOTIFY
                   gantry_dual_driverChanged)
    Q_PROPERTY(QList<double> jogRunSpeed READ jogRunSpeed WRITE set_jogRunSpeed NOTIFY jogRunSpeedChanged)
    Q_PROPERTY(QList<double> jogHandleSpeed READ jogHandleSpeed WRITE set_jogHandleSpeed NOTIFY
                   jogHandleSpeedChanged)
    Q_PROPERTY(QList<bool> generalIoNegation READ generalIoNegation WRITE set_generalIoNegation NOTIFY
                   generalIoNegationChanged)
    Q_PROPERTY(QString customerName READ customerName WRITE set_customerName NOTIFY customerNameChanged)
    Q_PROPERTY(bool isRunning READ isRunning WRITE set_isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool mainThreadStop READ mainThreadStop WRITE set_mainThreadStop NOTIFY mainThreadStopChanged)
    Q_PROPERTY(bool alarm READ alarm WRITE set_alarm NOTIFY alarmChanged)
    Q_PROPERTY(QString alarmInformation READ alarmInformation WRITE set_alarmInformation NOTIFY
                   alarmInformationChanged)
    Q_PROPERTY(bool isPaused READ isPaused WRITE set_isPaused NOTIFY isPausedChanged)
    // least forms until the generated settings land: end
    Q_PROPERTY(double splittingAccuracy READ splittingAccuracy WRITE set_splittingAccuracy NOTIFY
                   splittingAccuracyChanged)
    Q_PROPERTY(double accuracy READ accuracy WRITE set_accuracy NOTIFY accuracyChanged)

public:
    static KCutter *ins();

    QString verType() const;
    void set_verType(const QString &value);

    bool existHeightControl() const { return m_existHeightControl; }
    void set_existHeightControl(bool value);

    bool existTouchScreen() const { return m_existTouchScreen; }
    void set_existTouchScreen(bool value);

    QString fileUrl() const;
    void set_fileUrl(const QString &value);

    bool allowSelectMark() const { return m_allowSelectMark; }
    void set_allowSelectMark(bool value);

    // Link-lost latch of the motion cards: true once a card stopped answering.
    bool noLinkSuccess() const { return m_noLinkSuccess; }
    void set_noLinkSuccess(bool value);

    // The operator's level: 0 operator, 1 technician, 2 administrator. Editing
    // settings is allowed only above 0.
    int userPermission() const { return m_userPermission; }
    void set_userPermission(int value);

    // The main card's motion buffer is open; a buffer operation is in progress.
    bool bufferIsOpen() const { return m_bufferIsOpen; }
    void set_bufferIsOpen(bool value);
    bool bufferIsOpenIsBusy() const { return m_bufferIsOpenIsBusy; }
    void set_bufferIsOpenIsBusy(bool value);

    // least forms until the generated settings land: begin
    // The emergency-stop latch: set while the emergency-stop input is active.
    bool stopFlag() const { return m_stopFlag; }
    void set_stopFlag(bool value);
    int boardCardNumb() const { return m_boardCardNumb; } // motion cards fitted
    void set_boardCardNumb(int value);
    // Axis Y is driven by motors 2 and 4 together.
    bool gantry_dual_driver() const { return m_gantry_dual_driver; }
    void set_gantry_dual_driver(bool value);
    // Per motor of card 1 (13 entries, by motor number): units/s.
    QList<double> jogRunSpeed() const;
    void set_jogRunSpeed(const QList<double> &value);
    QList<double> jogHandleSpeed() const;
    void set_jogHandleSpeed(const QList<double> &value);
    // Per general input of card 1 (16 entries): true inverts that input.
    QList<bool> generalIoNegation() const;
    void set_generalIoNegation(const QList<bool> &value);
    QString customerName() const; // empty on the standard machine
    void set_customerName(const QString &value);
    bool isRunning() const { return m_isRunning; }
    void set_isRunning(bool value);
    bool mainThreadStop() const { return m_mainThreadStop; } // the program is shutting down
    void set_mainThreadStop(bool value);
    // The alarm state and its text, written by the warning service.
    bool alarm() const { return m_alarm; }
    void set_alarm(bool value);
    QString alarmInformation() const;
    void set_alarmInformation(const QString &value);
    bool isPaused() const { return m_isPaused; } // the running job is paused
    void set_isPaused(bool value);
    // least forms until the generated settings land: end

    // mm: the flattening accuracy of curve smoothing ("曲线平滑精度").
    double splittingAccuracy() const { return m_splittingAccuracy; }
    void set_splittingAccuracy(double value);

    // mm: the accuracy with which arcs become polylines.
    double accuracy() const { return m_accuracy; }
    void set_accuracy(double value);

public slots:
    // Closes card 1's motion buffer with the feed limits of motors 1 to 3
    // lifted for the moment of closing, then restores them. Does nothing while
    // another buffer operation runs.
    void karCloseBuffer();

    // least job-controller slots until the job controller lands: begin
    // Ends the job (and the exchange table's run); signals stopped.
    void stop();
    // Pauses a running job that is not paused.
    void pause();
    // The stop of an alarm or stop input: the job's stop when one runs, else
    // the exchange table's run ends.
    void dellStop();
    // The external start: nothing while a job or the exchange table runs.
    void begineCut();
    // least job-controller slots until the job controller lands: end

signals:
    void verTypeChanged();
    void existHeightControlChanged();
    void existTouchScreenChanged();
    void fileUrlChanged();
    void allowSelectMarkChanged();
    void noLinkSuccessChanged();
    void userPermissionChanged();
    void bufferIsOpenChanged();
    void bufferIsOpenIsBusyChanged();
    // least forms until the generated settings land: begin
    void stopFlagChanged();
    void boardCardNumbChanged();
    void gantry_dual_driverChanged();
    void jogRunSpeedChanged();
    void jogHandleSpeedChanged();
    void generalIoNegationChanged();
    void customerNameChanged();
    void isRunningChanged();
    void mainThreadStopChanged();
    void alarmChanged();
    void alarmInformationChanged();
    void isPausedChanged();
    // least forms until the generated settings land: end
    // least job-controller slots until the job controller lands: begin
    void stopped();
    void pauseRequested();
    void dellStopRequested();
    void begineCutRequested();
    // least job-controller slots until the job controller lands: end
    void splittingAccuracyChanged();
    void accuracyChanged();

private:
    KCutter();

    mutable settingsstore::Mutex m_verTypeMutex;
    QString m_verType;
    mutable settingsstore::Mutex m_fileUrlMutex;
    QString m_fileUrl;
    std::atomic<bool> m_existHeightControl {false};
    std::atomic<bool> m_existTouchScreen {false};
    std::atomic<bool> m_allowSelectMark {true};
    std::atomic<bool> m_noLinkSuccess {false};
    std::atomic<int> m_userPermission {0};
    std::atomic<bool> m_bufferIsOpen {false};
    std::atomic<bool> m_bufferIsOpenIsBusy {false};
    // least forms until the generated settings land: begin
    std::atomic<bool> m_stopFlag {false};
    std::atomic<int> m_boardCardNumb {1};
    std::atomic<bool> m_gantry_dual_driver {false};
    mutable settingsstore::Mutex m_jogRunSpeedMutex;
    QList<double> m_jogRunSpeed = settingsstore::filled(13, 50.0);
    mutable settingsstore::Mutex m_jogHandleSpeedMutex;
    QList<double> m_jogHandleSpeed = settingsstore::filled(13, 100.0);
    mutable settingsstore::Mutex m_generalIoNegationMutex;
    QList<bool> m_generalIoNegation = settingsstore::filled(16, false);
    mutable settingsstore::Mutex m_customerNameMutex;
    QString m_customerName;
    std::atomic<bool> m_isRunning {false};
    std::atomic<bool> m_mainThreadStop {false};
    std::atomic<bool> m_alarm {false};
    mutable settingsstore::Mutex m_alarmInformationMutex;
    QString m_alarmInformation;
    std::atomic<bool> m_isPaused {false};
    // least forms until the generated settings land: end
    std::atomic<double> m_splittingAccuracy {0.01};
    std::atomic<double> m_accuracy {0.01};
};
