#pragma once

// Stand-ins of services whose subsystems are not built yet, with just what the
// main window's documents use of them, so that the window's reactions to them
// can be tested.

#include <QObject>
#include <QStringList>
#include <QThread>

#include <atomic>

class StandInWarning : public QObject
{
    Q_OBJECT

public:
    static constexpr int ok = 1024;
    static constexpr int yesNo = 81920;
    static constexpr int yes = 16384;

    // As the warning service asks from any thread: emits the question and
    // sleeps in 50 ms steps until the interface has answered.
    int waitSelect(int buttons, const QString &text)
    {
        m_answered = false;
        if (buttons == ok)
            emit notifyBoxYes(text);
        else if (buttons == yesNo)
            emit notifyBoxYesNo(text);
        else
            return 0;
        while (!m_answered)
            QThread::msleep(50);
        return m_ret;
    }

    QStringList asked; // GUI thread only
    QStringList notices;
    std::atomic<bool> answeredOnGuiThread {false};

public slots:
    void showMessageBoxYes(const QString &text) { answer(text, ok); }
    void showMessageBoxYesNo(const QString &text) { answer(text, yes); }
    void showNoticeMessage(const QString &text) { notices << text; }

signals:
    void notifyBoxYes(const QString &text);
    void notifyBoxYesNo(const QString &text);

private:
    void answer(const QString &text, int button)
    {
        asked << text;
        answeredOnGuiThread = QThread::currentThread() == thread();
        m_ret = button;
        m_answered = true;
    }

    std::atomic<bool> m_answered {false};
    std::atomic<int> m_ret {0};
};

class StandInCutter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int userPermission MEMBER userPermission NOTIFY changed)
    Q_PROPERTY(bool isRunning MEMBER isRunning NOTIFY changed)
    Q_PROPERTY(bool setUserPermission MEMBER setUserPermission NOTIFY changed)
    Q_PROPERTY(QString fileUrl MEMBER fileUrl NOTIFY changed)
    Q_PROPERTY(bool displayWarning MEMBER displayWarning NOTIFY displayWarningChanged)
    Q_PROPERTY(QString warnInformation MEMBER warnInformation NOTIFY changed)

public:
    bool displayWarning = false;
    QString warnInformation;
    int userPermission = 0;
    bool isRunning = false;
    bool setUserPermission = false;
    QString fileUrl;

    void set(const char *name, const QVariant &value)
    {
        setProperty(name, value);
        emit changed();
    }

signals:
    void changed();
    void displayWarningChanged();
};

class StandInMotionManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool homing MEMBER homing NOTIFY changed)
    Q_PROPERTY(double currentX MEMBER currentX NOTIFY changed)
    Q_PROPERTY(double currentY MEMBER currentY NOTIFY changed)
    Q_PROPERTY(double currentZ MEMBER currentZ NOTIFY changed)

public:
    bool homing = false;
    double currentX = 12.34567; // mm
    double currentY = -5.0; // mm
    double currentZ = 0.5; // mm
    QStringList commands;
    QList<QPair<int, bool>> pins; // output pin writes, in order
    int axisPosSignals = 0;

    Q_INVOKABLE void getMccResponse(const QString &text) { commands << text; }
    Q_INVOKABLE void setOutputPinState(int pin, bool isOn) { pins.append({pin, isOn}); }

signals:
    void changed();
    void axisPosChanged();
};
