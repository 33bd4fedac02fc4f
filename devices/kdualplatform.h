#pragma once

#include <QObject>

#include <atomic>

// The dual exchange table. Only which table is current and whether its
// automation runs exist so far; the automation, its settings and its thread
// come with the exchange-table service.
class KDualPlatform : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPlatform2 READ isPlatform2 WRITE set_isPlatform2 NOTIFY isPlatform2Changed)
    Q_PROPERTY(bool isRunning READ isRunning WRITE set_isRunning NOTIFY isRunningChanged)

public:
    static KDualPlatform *ins();

    // The second table is current: its Y axis is motor 4 instead of motor 2.
    bool isPlatform2() const { return m_isPlatform2; }
    void set_isPlatform2(bool value);
    // The exchange-table automation runs.
    bool isRunning() const { return m_isRunning; }
    void set_isRunning(bool value);

signals:
    void isPlatform2Changed();
    void isRunningChanged();

private:
    KDualPlatform() = default;

    std::atomic<bool> m_isPlatform2 {false};
    std::atomic<bool> m_isRunning {false};
};
