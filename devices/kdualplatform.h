#pragma once

#include <QMutex>
#include <QObject>
#include <QPointF>

#include <atomic>

// The dual exchange table. Only which table is current, whether its
// automation is on and runs, its air and vacuum outputs and unload positions
// exist so far; the automation, its settings and its thread
// come with the exchange-table service.
class KDualPlatform : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPlatform2 READ isPlatform2 WRITE set_isPlatform2 NOTIFY isPlatform2Changed)
    Q_PROPERTY(bool isRunning READ isRunning WRITE set_isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool useAutomation READ useAutomation WRITE set_useAutomation NOTIFY useAutomationChanged)
    Q_PROPERTY(int airNoticeIo READ airNoticeIo WRITE set_airNoticeIo NOTIFY airNoticeIoChanged)
    Q_PROPERTY(int adsorNoticeIo READ adsorNoticeIo WRITE set_adsorNoticeIo NOTIFY adsorNoticeIoChanged)

public:
    static KDualPlatform *ins();

    // The second table is current: its Y axis is motor 4 instead of motor 2.
    bool isPlatform2() const { return m_isPlatform2; }
    void set_isPlatform2(bool value);
    // The exchange-table automation runs.
    bool isRunning() const { return m_isRunning; }
    void set_isRunning(bool value);
    // The exchange table's automation is switched on.
    bool useAutomation() const { return m_useAutomation; }
    void set_useAutomation(bool value);
    // General outputs of card 1 for the air (blow) and the vacuum of the
    // current table: 5 and 6 on table 1, 12 and 13 on table 2.
    int airNoticeIo() const { return m_airNoticeIo; }
    void set_airNoticeIo(int value);
    int adsorNoticeIo() const { return m_adsorNoticeIo; }
    void set_adsorNoticeIo(int value);
    // mm, the unload position of table 1 or 2 (index 1 or 2), one pair read together.
    QPointF unloadPosition(int table) const;
    void setUnloadPosition(int table, const QPointF &position);

signals:
    void isPlatform2Changed();
    void isRunningChanged();
    void useAutomationChanged();
    void airNoticeIoChanged();
    void adsorNoticeIoChanged();

private:
    KDualPlatform() = default;

    std::atomic<bool> m_isPlatform2 {false};
    std::atomic<bool> m_isRunning {false};
    std::atomic<bool> m_useAutomation {false};
    std::atomic<int> m_airNoticeIo {5};
    std::atomic<int> m_adsorNoticeIo {6};
    mutable QMutex m_unloadMutex;
    QPointF m_unload[2];
};
