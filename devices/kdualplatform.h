#pragma once

#include <QObject>

#include <atomic>

// The dual exchange table. Least form until the exchange-table service lands:
// only the run flag that the laser watch and the job controller share.
class KDualPlatform : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning WRITE set_isRunning NOTIFY isRunningChanged)

public:
    static KDualPlatform *ins();

    // An exchange-table cycle runs.
    bool isRunning() const { return m_isRunning; }
    void set_isRunning(bool value);

signals:
    void isRunningChanged();

private:
    KDualPlatform() = default;

    std::atomic<bool> m_isRunning {false};
};
