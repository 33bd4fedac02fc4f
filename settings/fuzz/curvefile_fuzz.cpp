// Any bytes as the content of a ".zcp" curve file: whatever it holds, every
// stored curve stays one the spline and the point model can work with, its
// polyline is finite, and a stored layer writes and reads back unchanged.
#include "settings/kcursemanager.h"
#include "fuzz/fuzzsupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzQuietLog();
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();

    KCurseManager *store = KCurseManager::ins();
    const int layer = int(size % LAYER_COUNT);
    store->decodeOne(layer, object);
    for (const bool freq : {true, false}) {
        const KCurseData &data = store->curseData(layer, freq);
        fuzzCheck(data.problem("x", "y").isEmpty());
        for (const QPointF &p : store->curvePolygon(100, layer, freq))
            fuzzCheck(std::isfinite(p.x()) && std::isfinite(p.y()));
    }
    const KCurseData freqBefore = store->curseData(layer, true);
    const KCurseData powerBefore = store->curseData(layer, false);
    QJsonObject written;
    store->encodeOne(layer, written);
    fuzzCheck(store->decodeOne(layer, QJsonDocument::fromJson(QJsonDocument(written).toJson()).object()));
    fuzzCheck(store->curseData(layer, true) == freqBefore);
    fuzzCheck(store->curseData(layer, false) == powerBefore);
    return 0;
}
