// Any bytes as the content of a ".zcp" curve file: whatever it holds, every
// stored curve stays one the spline and the point model can work with, its
// polyline is finite, and a stored layer writes and reads back unchanged.
#include "settings/kcursemanager.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{ }

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const auto previous = qInstallMessageHandler(quiet);
    (void)previous;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();

    KCurseManager *store = KCurseManager::ins();
    const int layer = int(size % LAYER_COUNT);
    store->decodeOne(layer, object);
    for (const bool freq : {true, false}) {
        const KCurseData &data = store->curseData(layer, freq);
        check(data.problem("x", "y").isEmpty());
        for (const QPointF &p : store->curvePolygon(100, layer, freq))
            check(std::isfinite(p.x()) && std::isfinite(p.y()));
    }
    const KCurseData freqBefore = store->curseData(layer, true);
    const KCurseData powerBefore = store->curseData(layer, false);
    QJsonObject written;
    store->encodeOne(layer, written);
    check(store->decodeOne(layer, QJsonDocument::fromJson(QJsonDocument(written).toJson()).object()));
    check(store->curseData(layer, true) == freqBefore);
    check(store->curseData(layer, false) == powerBefore);
    return 0;
}
