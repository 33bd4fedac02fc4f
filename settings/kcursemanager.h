#pragma once

#include "settings/cursefunc.h"
#include "settings/layercount.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPolygonF>
#include <QVector>

// One speed curve, in normalised coordinates: x a fraction of the layer's line
// speed, y of its laser frequency or effective power. A stored curve holds 2 to
// maxPoints points with x strictly increasing (gaps above minGap), every value
// within 0..1, and a currentIndex that names one of its points.
struct KCurseData
{
    static constexpr int maxPoints = 256;
    static constexpr double minGap = 1e-5; // normalised x; the spline's end knots need it

    int currentIndex = 1; // the control point selected in the editor
    bool isAbsShow = false; // the editor shows absolute values, not percentages
    int showType = 2; // 0 steps, 1 straight lines, 2 smooth
    KCursePoints points = defaultPoints();

    // (0.2, 0.2) and (0.8, 0.8).
    static KCursePoints defaultPoints();

    bool operator==(const KCurseData &other) const
    {
        return currentIndex == other.currentIndex && isAbsShow == other.isAbsShow &&
            showType == other.showType && points == other.points;
    }

    // Empty when the curve may be stored; otherwise what is wrong, naming the
    // field by xName and yName ("vs", "fs" ...).
    QString problem(const QString &xName, const QString &yName) const;
};

// The frequency and power curves over speed of the 17 layers, which of them the
// editor shows, and their JSON: one layer's object is the content of a ".zcp"
// file. Only the GUI thread uses it. Published to QML as "curseManager".
class KCurseManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int layerIndex READ layerIndex WRITE set_layerIndex NOTIFY layerIndexChanged)
    Q_PROPERTY(bool freqOrPower READ freqOrPower WRITE set_freqOrPower NOTIFY freqOrPowerChanged)

public:
    static KCurseManager *ins();

    int layerIndex() const { return m_layerIndex; }
    // A layer outside 0..16 is ignored.
    void set_layerIndex(int value);
    // true the frequency curve, false the power curve.
    bool freqOrPower() const { return m_freqOrPower; }
    void set_freqOrPower(bool value);

    // The stored curve; a layer outside 0..16 gives a scratch default curve.
    KCurseData &curseData(int layer, bool freq);
    KCurseData &currentCurseData();
    // Replaces a stored curve; a curve that breaks the stored-curve rules is
    // refused (false), the old one stays and the operator is warned.
    bool setCurseData(int layer, bool freq, const KCurseData &data);

    // The polyline of a stored curve for painting, with samples per curve.
    QPolygonF curvePolygon(int samples, int layer, bool freq) const;

    // ".zcp" files: one layer's object, written atomically. A file that cannot
    // be read or holds a refused curve leaves the store as it was (false).
    bool saveCurveFile(const QString &fileName, int layer);
    bool loadCurveFile(const QString &fileName, int layer);

    bool init();
    // Logs one warning naming the layers whose curves differ from their record:
    // the curves live in memory only, so those edits end with the program.
    void deInit();

    // The layer's two curves as they are now count as kept (start-up, and
    // after each export or import of the layer).
    void recordLayer(int layer);
    // Layers whose points or curve form differ from their record, ascending.
    QList<int> changedLayers() const;

    Q_INVOKABLE void copyToOther();
    Q_INVOKABLE void encodeOne(int layer, QJsonObject &root);
    // True when both curves were taken; when either is refused the layer
    // keeps both of its stored curves.
    Q_INVOKABLE bool decodeOne(int layer, QJsonObject root);
    Q_INVOKABLE void encode(QJsonArray &root);
    Q_INVOKABLE void decode(QJsonArray root);

public slots:
    void flashCurseModel();

signals:
    void layerIndexChanged();
    void freqOrPowerChanged();

private:
    KCurseManager();

    void showEmptyCurveNotice();
    // The curve of object, or false (warned) when it cannot be stored.
    bool decodeCurve(int layer, bool freq, const QJsonObject &object, KCurseData &data);

    int m_layerIndex = 1; // layer whose curve is edited
    bool m_freqOrPower = false;
    QVector<KCurseData> m_freqCurves; // frequency over speed, index = layer
    QVector<KCurseData> m_powerCurves; // power over speed, index = layer
    KCurseData m_scratch; // handed out for a layer outside the store
    QVector<KCurseData> m_recordedFreq; // as last kept, index = layer
    QVector<KCurseData> m_recordedPower;
    int m_editedLayer = 1; // curve the point model shows now
    bool m_editedFreq = false;
    bool m_initialised = false;
};
