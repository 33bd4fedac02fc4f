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
    // Puts the handlers in place before the application exists, so that a
    // quit signal during start-up waits in the pipe instead of ending the
    // program half started. The constructor calls it too.
    static void catchEarly();

    explicit KQuitSignals(QObject *parent = nullptr);
    ~KQuitSignals() override;

    // True when the handlers are in place.
    bool isActive() const { return m_notifier != nullptr; }
    // A quit signal came. Start-up asks before its long steps and before the
    // event loop: a quit that came earlier, even one read while start-up
    // turned the event loop (a splash, a box), found no main loop to end.
    bool quitRequested() const;

private:
    void onSignal();

    QSocketNotifier *m_notifier = nullptr;
};
