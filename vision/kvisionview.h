#pragma once

#include <QObject>

#include <atomic>

// The vision view. Only the flag of the running automatic mark location exists
// so far; cameras and recognition come with the vision service.
class KVisionView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAutoMarkLoc READ isAutoMarkLoc WRITE set_isAutoMarkLoc NOTIFY isAutoMarkLocChanged)

public:
    static KVisionView *ins();

    // Automatic mark location runs: single-axis moves take the run speeds.
    bool isAutoMarkLoc() const { return m_isAutoMarkLoc; }
    void set_isAutoMarkLoc(bool value);

signals:
    void isAutoMarkLocChanged();

private:
    KVisionView() = default;

    std::atomic<bool> m_isAutoMarkLoc {false};
};
