#pragma once

#include <QObject>

#include <atomic>

// The dual exchange table. Only which table is current, whether its
// automation runs and the relative zero of each table exist so far; the
// automation, its settings and its thread come with the exchange-table service.
class KDualPlatform : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPlatform2 READ isPlatform2 WRITE set_isPlatform2 NOTIFY isPlatform2Changed)
    Q_PROPERTY(bool isRunning READ isRunning WRITE set_isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(double relZeroX1 READ relZeroX1 WRITE set_relZeroX1 NOTIFY relZeroX1Changed)
    Q_PROPERTY(double relZeroY1 READ relZeroY1 WRITE set_relZeroY1 NOTIFY relZeroY1Changed)
    Q_PROPERTY(double relZeroX2 READ relZeroX2 WRITE set_relZeroX2 NOTIFY relZeroX2Changed)
    Q_PROPERTY(double relZeroY2 READ relZeroY2 WRITE set_relZeroY2 NOTIFY relZeroY2Changed)

public:
    static KDualPlatform *ins();

    // The second table is current: its Y axis is motor 4 instead of motor 2.
    bool isPlatform2() const { return m_isPlatform2; }
    void set_isPlatform2(bool value);
    // The exchange-table automation runs.
    bool isRunning() const { return m_isRunning; }
    void set_isRunning(bool value);
    // mm: the relative zero of table 1 and of table 2.
    double relZeroX1() const { return m_relZeroX1; }
    void set_relZeroX1(double value);
    double relZeroY1() const { return m_relZeroY1; }
    void set_relZeroY1(double value);
    double relZeroX2() const { return m_relZeroX2; }
    void set_relZeroX2(double value);
    double relZeroY2() const { return m_relZeroY2; }
    void set_relZeroY2(double value);

signals:
    void isPlatform2Changed();
    void isRunningChanged();
    void relZeroX1Changed();
    void relZeroY1Changed();
    void relZeroX2Changed();
    void relZeroY2Changed();

private:
    KDualPlatform() = default;

    std::atomic<bool> m_isPlatform2 {false};
    std::atomic<bool> m_isRunning {false};
    std::atomic<double> m_relZeroX1 {0};
    std::atomic<double> m_relZeroY1 {0};
    std::atomic<double> m_relZeroX2 {0};
    std::atomic<double> m_relZeroY2 {0};
};
