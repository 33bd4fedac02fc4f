#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into the end of the event loop, so that the
// ordinary shutdown runs and every service saves its settings, as the
// operator expects when the session ends. The signal handler only writes a
// byte to a pipe; the GUI thread reads it and quits.
class KQuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit KQuitSignals(QObject *parent = nullptr);
    ~KQuitSignals() override;

    // True when the handlers are in place.
    bool isActive() const { return m_notifier != nullptr; }

private:
    void onSignal();

    QSocketNotifier *m_notifier = nullptr;
};
