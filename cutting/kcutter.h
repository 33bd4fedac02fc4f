#pragma once

#include "settings/propertystore.h"

#include <QObject>
#include <QList>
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
    // Least forms until the job controller and its generated settings land.
    Q_PROPERTY(bool isRunning READ isRunning WRITE set_isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool mainThreadStop READ mainThreadStop WRITE set_mainThreadStop NOTIFY mainThreadStopChanged)
    Q_PROPERTY(bool stopFlag READ stopFlag WRITE set_stopFlag NOTIFY stopFlagChanged)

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

    // Least forms until the job controller and its generated settings land:
    // a job runs; the program is shutting down; the emergency stop is latched.
    bool isRunning() const { return m_isRunning; }
    void set_isRunning(bool value);
    bool mainThreadStop() const { return m_mainThreadStop; }
    void set_mainThreadStop(bool value);
    bool stopFlag() const { return m_stopFlag; }
    void set_stopFlag(bool value);
    // mm/s per motor of card 1, by motor number.
    QList<double> jogRunSpeed() const;

public slots:
    // Least form until the job controller lands: ends the job's run state and
    // tells whoever shuts the job down (stopRequested).
    void stop();
    // Least form until the job controller lands: an alarm's stop request.
    void dellStop();
    // Least forms until the job controller lands: card 1's motion buffer.
    void karOpenBuffer();
    void karCloseBuffer();

signals:
    void verTypeChanged();
    void existHeightControlChanged();
    void existTouchScreenChanged();
    void fileUrlChanged();
    void allowSelectMarkChanged();
    void noLinkSuccessChanged();
    void userPermissionChanged();
    void isRunningChanged();
    void mainThreadStopChanged();
    void stopFlagChanged();
    void stopRequested();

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
    // Least forms until the job controller and its generated settings land.
    std::atomic<bool> m_isRunning {false};
    std::atomic<bool> m_mainThreadStop {false};
    std::atomic<bool> m_stopFlag {false};
    mutable settingsstore::Mutex m_jogRunSpeedMutex;
    QList<double> m_jogRunSpeed = settingsstore::filled(13, 50.0);
};
