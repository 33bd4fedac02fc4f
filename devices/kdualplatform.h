#pragma once

#include <QObject>

#include <atomic>

// The dual exchange table. Only which table is current exists so far; the
// automation, its settings and its thread come with the exchange-table service.
class KDualPlatform : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPlatform2 READ isPlatform2 WRITE set_isPlatform2 NOTIFY isPlatform2Changed)

public:
    static KDualPlatform *ins();

    // The second table is current: its Y axis is motor 4 instead of motor 2.
    bool isPlatform2() const { return m_isPlatform2; }
    void set_isPlatform2(bool value);

signals:
    void isPlatform2Changed();

private:
    KDualPlatform() = default;

    std::atomic<bool> m_isPlatform2 {false};
};
