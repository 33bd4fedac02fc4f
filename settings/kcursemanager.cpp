/*
 * Holds a frequency and a power curve for each layer in memory, hands them to the editor and the
 * painters, and turns them into JSON and back. A change of the selected layer or kind emits a
 * signal; flashCurseModel, connected in init, then lets KCurseDataModel exchange the old curve for
 * the new one. Curves from files pass through decodeCurve and KCurseData::problem before they
 * replace anything, while references from curseData lead straight into the store. A second pair of
 * vectors keeps the layers as last recorded, and changedLayers compares against it.
 */
#include "kcursemanager.h"

#include "settings/applicationthread.h"
#include "settings/atomicfile.h"
#include "settings/jsonfile.h"
#include "settings/kcursedatamodel.h"
#include "settings/kcurseview.h"
#include "settings/koperatornotice.h"
#include "settings/kprocessparameter.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// encodeOne writes these names and decoding looks them up, so a renamed key makes the curves in
// existing files read as empty and be refused. Both kinds keep their x list under the same name;
// only the y list differs.
const QString freqKey = QStringLiteral("freqVelocity");
const QString powerKey = QStringLiteral("powerVelocity");
const QString xKey = QStringLiteral("vs");

QString yKey(bool freq)
{
    return freq ? QStringLiteral("fs") : QStringLiteral("ps");
}

QString kindName(bool freq)
{
    return freq ? QStringLiteral("频率") : QStringLiteral("功率");
}

// A whole JSON number; 0 when missing, not a number or not whole.
int wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // 2.0 passes and gives 2, while 2.5 gives 0. The range test has to stay ahead of the cast,
    // because converting a double that does not fit an int is undefined behaviour.
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return 0;
    return int(d);
}

bool insideUnit(double v)
{
    return std::isfinite(v) && v >= 0.0 && v <= 1.0;
}

} // namespace

KCursePoints KCurseData::defaultPoints()
{
    KCursePoints points;
    points.append(QPointF(0.2, 0.2));
    points.append(QPointF(0.8, 0.8));
    return points;
}

QString KCurseData::problem(const QString &xName, const QString &yName) const
{
    const int n = int(points.size());
    if (n < 2)
        return QStringLiteral("点数 %1 少于2个").arg(n);
    if (n > maxPoints)
        return QStringLiteral("点数 %1 多于%2个").arg(n).arg(maxPoints);
    // The first fault ends the check, so the message names a single field. An x of 0.5 followed by
    // 0.500005 is refused, as the gap of 0.000005 is not above minGap; an equal or falling x fails
    // the same test.
    for (int i = 0; i < n; ++i) {
        if (!insideUnit(points[i].x()))
            return QStringLiteral("%1[%2] = %3 不在 0..1 内").arg(xName).arg(i).arg(points[i].x());
        if (!insideUnit(points[i].y()))
            return QStringLiteral("%1[%2] = %3 不在 0..1 内").arg(yName).arg(i).arg(points[i].y());
        if (i > 0 && !(points[i].x() - points[i - 1].x() > minGap))
            return QStringLiteral("%1[%2] 未比前一点大 0.00001 以上").arg(xName).arg(i);
    }
    if (currentIndex < 0 || currentIndex >= n)
        return QStringLiteral("currentIndex %1 不在 0..%2 内").arg(currentIndex).arg(n - 1);
    return QString();
}

KCurseManager::KCurseManager()
{
    for (int layer = 0; layer < LAYER_COUNT; ++layer) {
        m_freqCurves.append(KCurseData());
        m_powerCurves.append(KCurseData());
    }
}

KCurseManager *KCurseManager::ins()
{
    static KCurseManager instance;
    static KCurseManager *const homed = onApplicationThread(&instance);
    return homed;
}

void KCurseManager::set_layerIndex(int value)
{
    if (!validLayer(value)) {
        qWarning().noquote() << QStringLiteral("curve editor: layerIndex %1 is outside 0..%2, ignored")
                                    .arg(value)
                                    .arg(LAYER_COUNT - 1);
        return;
    }
    if (m_layerIndex == value)
        return;
    // Stored before the signal goes out: flashCurseModel reads the new layer here while
    // m_editedLayer still names the previous one.
    m_layerIndex = value;
    emit layerIndexChanged();
}

void KCurseManager::set_freqOrPower(bool value)
{
    if (m_freqOrPower == value)
        return;
    m_freqOrPower = value;
    emit freqOrPowerChanged();
}

KCurseData &KCurseManager::curseData(int layer, bool freq)
{
    if (!validLayer(layer)) {
        // Reset on each such call, so whatever a caller wrote into the scratch curve earlier is
        // gone.
        m_scratch = KCurseData();
        return m_scratch;
    }
    // The reference leads into the store itself. Writing through it skips the checks of
    // setCurseData, so the caller has to keep the curve within the stored-curve rules.
    return freq ? m_freqCurves[layer] : m_powerCurves[layer];
}

KCurseData &KCurseManager::currentCurseData()
{
    return curseData(m_layerIndex, m_freqOrPower);
}

bool KCurseManager::setCurseData(int layer, bool freq, const KCurseData &data)
{
    if (!validLayer(layer))
        return false;
    const QString problem = data.problem(QStringLiteral("x"), QStringLiteral("y"));
    if (!problem.isEmpty()) {
        KOperatorNotice::current()->warning(
            QStringLiteral("图层%1的%2曲线无效：%3，保留原曲线").arg(layer).arg(kindName(freq), problem), 0);
        return false;
    }
    curseData(layer, freq) = data;
    return true;
}

QPolygonF KCurseManager::curvePolygon(int samples, int layer, bool freq) const
{
    if (!validLayer(layer))
        return QPolygonF();
    // Read from the vectors directly, since curseData is not const. The spline is built anew from
    // the points at each call, so an edit leaves no cached shape to invalidate.
    const KCurseData &data = freq ? m_freqCurves[layer] : m_powerCurves[layer];
    auto func = std::make_shared<VqSplineFunc<KCursePoints>>();
    func->setPoints(data.points);
    return curvePointsToPolygon(samples, data.points, func, data.showType);
}

bool KCurseManager::init()
{
    // A second run would connect the slots twice, and one layer change would then upload and
    // download the model twice.
    if (m_initialised)
        return true;
    m_initialised = true;
    KProcessParameter *parameters = KProcessParameter::ins();
    // Layer 0 never becomes the edited layer this way: the editor stays where it was.
    connect(parameters, &KProcessParameter::layerCurrentIndexChanged, this, [this]() {
        const int layer = KProcessParameter::ins()->layerCurrentIndex();
        if (layer != 0)
            set_layerIndex(layer);
    });
    connect(this, &KCurseManager::layerIndexChanged, this, &KCurseManager::flashCurseModel);
    connect(this, &KCurseManager::freqOrPowerChanged, this, &KCurseManager::flashCurseModel);
    // Until these copies exist, recordLayer and changedLayers return at their size test. The
    // curves held at this moment become the reference, whatever they contain.
    m_recordedFreq = m_freqCurves;
    m_recordedPower = m_powerCurves;
    return true;
}

void KCurseManager::recordLayer(int layer)
{
    if (!validLayer(layer) || m_recordedFreq.size() != LAYER_COUNT)
        return;
    m_recordedFreq[layer] = m_freqCurves[layer];
    m_recordedPower[layer] = m_powerCurves[layer];
}

QList<int> KCurseManager::changedLayers() const
{
    // The selected point and the display mode are no part of the curve.
    auto differ = [](const KCurseData &a, const KCurseData &b) {
        return a.points != b.points || a.showType != b.showType;
    };
    QList<int> layers;
    if (m_recordedFreq.size() != LAYER_COUNT)
        return layers;
    for (int layer = 0; layer < LAYER_COUNT; ++layer) {
        if (differ(m_freqCurves[layer], m_recordedFreq[layer]) ||
            differ(m_powerCurves[layer], m_recordedPower[layer]))
            layers << layer;
    }
    return layers;
}

void KCurseManager::deInit()
{
    const QList<int> layers = changedLayers();
    if (layers.isEmpty())
        return;
    QStringList names;
    // Changed layers 0 and 3 are reported as "Mark层、工艺3".
    for (int layer : layers)
        names << (layer == 0 ? QStringLiteral("Mark层") : QStringLiteral("工艺%1").arg(layer));
    qWarning().noquote() << QStringLiteral("速度曲线已修改但未导出，退出后不再保留：%1")
                                .arg(names.join(QStringLiteral("、")));
}

void KCurseManager::flashCurseModel()
{
    KCurseDataModel *model = KCurseDataModel::ins();
    // upload gets the pair the model was showing, because m_layerIndex and m_freqOrPower already
    // name the new selection. Going from layer 1 to 3 it receives 1, and only after download does
    // m_editedLayer become 3. With the current pair instead, the points of layer 1 would be passed
    // on under layer 3.
    model->upload(m_editedLayer, m_editedFreq);
    model->download();
    m_editedLayer = m_layerIndex;
    m_editedFreq = m_freqOrPower;
    KCurseView::ins()->update();
}

void KCurseManager::copyToOther()
{
    // Only the points cross over; the target keeps its own curve form and display mode. With the
    // power curve selected, the frequency curve of the same layer is the target.
    curseData(m_layerIndex, !m_freqOrPower).points = curseData(m_layerIndex, m_freqOrPower).points;
}

void KCurseManager::showEmptyCurveNotice()
{
    const QString text = tr("warning: curse is empty");
    KOperatorNotice::current()->informationBox(text, text);
}

void KCurseManager::encodeOne(int layer, QJsonObject &root)
{
    if (!validLayer(layer))
        return;
    for (const bool freq : {true, false}) {
        const KCurseData &data = curseData(layer, freq);
        QJsonObject object;
        object.insert(QStringLiteral("currentIndex"), data.currentIndex);
        object.insert(QStringLiteral("isAbsShow"), data.isAbsShow);
        object.insert(QStringLiteral("showType"), data.showType);
        // The notice does not stop the encoding: the curve is written with two empty lists, which
        // decodeCurve refuses when they are read back.
        if (data.points.isEmpty())
            showEmptyCurveNotice();
        QJsonArray xs, ys;
        for (const QPointF &p : data.points) {
            xs.append(p.x());
            ys.append(p.y());
        }
        object.insert(xKey, xs);
        object.insert(yKey(freq), ys);
        root.insert(freq ? freqKey : powerKey, object);
    }
}

bool KCurseManager::decodeCurve(int layer, bool freq, const QJsonObject &object, KCurseData &data)
{
    // The caller's curve is overwritten even when the result is false. A missing showType or
    // currentIndex then reads as 0, not as the default of KCurseData.
    data = KCurseData();
    data.currentIndex = wholeNumber(object.value(QStringLiteral("currentIndex")));
    data.isAbsShow = object.value(QStringLiteral("isAbsShow")) == QJsonValue(true);
    data.showType = wholeNumber(object.value(QStringLiteral("showType")));
    const QJsonArray xs = object.value(xKey).toArray();
    const QJsonArray ys = object.value(yKey(freq)).toArray();
    if (xs.isEmpty() || ys.isEmpty()) {
        showEmptyCurveNotice();
        return false;
    }
    // The x list alone decides the number of points; a missing y reads as 0.
    data.points.clear();
    // A fresh KCurseData already holds two default points, so without the clear above these would
    // land behind them. vs [0.1, 0.5, 0.9] with fs [0.3, 0.6] gives (0.1, 0.3), (0.5, 0.6) and
    // (0.9, 0).
    for (int i = 0; i < xs.size(); ++i)
        data.points.append(QPointF(xs.at(i).toDouble(0.0), ys.at(i).toDouble(0.0)));

    const QString problem = data.problem(xKey, yKey(freq));
    if (!problem.isEmpty()) {
        KOperatorNotice::current()->warning(
            QStringLiteral("曲线文件中图层%1的%2曲线（%3）无效：%4，保留原曲线")
                .arg(layer)
                .arg(kindName(freq), freq ? freqKey : powerKey, problem),
            0);
        return false;
    }
    return true;
}

bool KCurseManager::decodeOne(int layer, QJsonObject root)
{
    if (!validLayer(layer))
        return false;
    // Both curves are checked before either is stored: a file half taken
    // would pair a new curve with an old one.
    KCurseData freq, power;
    // Both calls run even if the first fails, so the operator hears of each refused curve. A
    // missing key turns into an empty object, which is refused like an empty list.
    const bool freqValid = decodeCurve(layer, true, root.value(freqKey).toObject(), freq);
    const bool powerValid = decodeCurve(layer, false, root.value(powerKey).toObject(), power);
    if (!freqValid || !powerValid)
        return false;
    // The editor learns nothing of the new curves from here: no signal is emitted and the point
    // model is not touched.
    m_freqCurves[layer] = freq;
    m_powerCurves[layer] = power;
    return true;
}

void KCurseManager::encode(QJsonArray &root)
{
    // decode takes the position in the array as the layer number, so root has to come in empty.
    for (int layer = 0; layer < LAYER_COUNT; ++layer) {
        QJsonObject object;
        encodeOne(layer, object);
        root.append(object);
    }
}

// A refused layer does not stop the ones after it, and its result is dropped. A shorter array
// leaves the remaining layers untouched; an element that is no object counts as an empty one and
// is refused.
void KCurseManager::decode(QJsonArray root)
{
    // Elements beyond the 17 layers have no curve to go to.
    for (int i = 0; i < root.size() && i < LAYER_COUNT; ++i)
        decodeOne(i, root.at(i).toObject());
}

bool KCurseManager::saveCurveFile(const QString &fileName, int layer)
{
    if (!validLayer(layer))
        return false;
    QJsonObject root;
    encodeOne(layer, root);
    // The operator names this file: it is replaced alone, with no lock file
    // and nothing else beside it touched.
    QString error;
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // Success does not mark the layer as kept. That takes a separate recordLayer call, and until
    // then changedLayers goes on listing an edited layer.
    if (writeFileAtomically(fileName, bytes, &error) == AtomicWriteStatus::Ok)
        return true;
    KOperatorNotice::current()->warning(
        QStringLiteral("曲线文件保存失败：\"%1\" 无法写入：%2").arg(fileName, error), 0);
    return false;
}

bool KCurseManager::loadCurveFile(const QString &fileName, int layer)
{
    if (!validLayer(layer))
        return false;
    const jsonfile::ReadResult read = jsonfile::readObject(fileName);
    if (read.status != jsonfile::ReadStatus::Ok) {
        const QString why = read.status == jsonfile::ReadStatus::Missing
            ? QStringLiteral("%1 不存在").arg(fileName)
            : read.error;
        KOperatorNotice::current()->warning(QStringLiteral("曲线文件读取失败：%1").arg(why), 0);
        return false;
    }
    // decodeOne warns by itself, so a refusal needs no further message here.
    return decodeOne(layer, read.object);
}
