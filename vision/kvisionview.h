#pragma once

#include <QObject>

#include <atomic>

// The vision view. Only the flags of the automatic mark location and the
// camera's offset exist so far; cameras and recognition come with the
// vision service.
class KVisionView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAutoMarkLoc READ isAutoMarkLoc WRITE set_isAutoMarkLoc NOTIFY isAutoMarkLocChanged)
    Q_PROPERTY(double offsetX READ offsetX WRITE set_offsetX NOTIFY offsetXChanged)
    Q_PROPERTY(double offsetY READ offsetY WRITE set_offsetY NOTIFY offsetYChanged)
    Q_PROPERTY(bool useAutoResult READ useAutoResult WRITE set_useAutoResult NOTIFY useAutoResultChanged)
    Q_PROPERTY(int typeIndex READ typeIndex WRITE set_typeIndex NOTIFY typeIndexChanged)

public:
    static KVisionView *ins();

    // Automatic mark location runs: single-axis moves take the run speeds.
    bool isAutoMarkLoc() const { return m_isAutoMarkLoc; }
    void set_isAutoMarkLoc(bool value);
    // mm: the camera centre's offset from the laser.
    double offsetX() const { return m_offsetX; }
    void set_offsetX(double value);
    double offsetY() const { return m_offsetY; }
    void set_offsetY(double value);

    // Jobs use the stored group registrations instead of positioning anew ("应用自动结果").
    bool useAutoResult() const { return m_useAutoResult; }
    void set_useAutoResult(bool value);
    // The mark recognition type that new mark groups start with.
    int typeIndex() const { return m_typeIndex; }
    void set_typeIndex(int value);

signals:
    void isAutoMarkLocChanged();
    void offsetXChanged();
    void offsetYChanged();
    void useAutoResultChanged();
    void typeIndexChanged();

private:
    KVisionView() = default;

    std::atomic<bool> m_isAutoMarkLoc {false};
    std::atomic<double> m_offsetX {0};
    std::atomic<double> m_offsetY {0};
    std::atomic<bool> m_useAutoResult {false};
    std::atomic<int> m_typeIndex {0};
};
