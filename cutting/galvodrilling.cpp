// Galvo drilling: the scanner runs an endless circle of the hole's radius in
// the background while the platform carries it from hole to hole; at each
// hole the laser is on for the layer's on-time. Layers are drilled in
// ascending order; a second drilling runs every hole again with its own
// radius and on-time.

#include "cutting/kcuttingprocess.h"

#include "cutting/cardlines.h"
#include "cutting/kcutter.h"
#include "editor/kactiondispatch.h"
#include "motion/kmotionmanager.h"
#include "settings/klayerparameter.h"

#include <QThread>

#include <array>
#include <cmath>

namespace {

constexpr const char *endlessCircle = "G02N200000000I%fJ0"; // clockwise about the field centre, repeated

// Every way out of the run leaves the scanner still: a stop included, the
// circle ends ("M15D0") and the galvo buffer closes.
class CircleGuard
{
public:
    ~CircleGuard()
    {
        if (!armed)
            return;
        KCuttingProcess::StopSequenceScope passes;
        KCutter *cutter = KCutter::ins();
        if (cutter->bufferIsOpen())
            sendLine(QStringLiteral("M15D0"));
        if (cutter->vibrationMmirrorOpen())
            cutter->karCloseGmBuffer();
    }
    bool armed = true;
};

} // namespace

void KCuttingProcess::runGalvoDrilling(KEntityList entities)
{
    KCutter *cutter = KCutter::ins();
    KMotionManager *mm = KMotionManager::ins();
    const KLayerParameter *layers = KLayerParameter::ins();

    std::array<KEntityList, KEntity::LayerCount> groups;
    for (const KEntityPtr &e : entities) {
        const int layer = e->layer();
        if (layer >= 0 && layer < KEntity::LayerCount)
            groups[size_t(layer)].append(e);
    }

    cutter->karCloseBuffer();
    cutter->karCloseGmBuffer();
    selectScannerSystem();
    CircleGuard guard;

    for (int layer = 0; layer < KEntity::LayerCount; ++layer) {
        const KEntityList &group = groups[size_t(layer)];
        if (group.isEmpty())
            continue;
        const double radius = layers->holeSize().value(layer); // mm
        const double secondRadius = layers->s_holeSize().value(layer); // mm
        const double speed = layers->mM_lineSpeed().value(layer);
        const double openDelay = layers->mM_layerLaserOpenDelay().value(layer);
        const double offDelay = layers->mM_laserOffDelay().value(layer);
        const double jumpSpeed = layers->layerJumpSpeed();
        const bool twice = layers->s_usePointFunction().value(layer);
        if (!finiteOrFail(radius, "holeSize") || !finiteOrFail(secondRadius, "s_holeSize") ||
            !finiteOrFail(speed, "mM_lineSpeed") || !finiteOrFail(openDelay, "mM_layerLaserOpenDelay") ||
            !finiteOrFail(offDelay, "mM_laserOffDelay") || !finiteOrFail(jumpSpeed, "layerJumpSpeed"))
            return;

        // The scanner circles r about the field centre; the motion buffer
        // takes the holes, with the circle's buffer left out of its count.
        auto circle = [&](double r) {
            cutter->karOpenGmBuffer();
            command(QStringLiteral("R"));
            sendLine(QString::asprintf("G06D%f", speed));
            sendLine(QString::asprintf("G01X%fY0", r));
            sendLine(QString::asprintf(endlessCircle, -r));
            cutter->karOpenBuffer();
            command(QStringLiteral("R"));
            sendLine(QStringLiteral("M15D1"));
            sendLine(QStringLiteral("BSM"));
        };
        circle(radius);
        moveToFocus(layer, 0, 0);

        bool second = false;
        int lastLaserLayer = -1;
        for (int i = 0; i < group.size(); ++i) {
            if (!jobGoesOn())
                return;
            const KEntityPtr &hole = group.at(i);
            QPointF centre((hole->xmin + hole->xmax) / 2, (hole->ymin + hole->ymax) / 2);
            cutter->getMappingPoint(centre, jobGroup());
            if (!std::isfinite(centre.x()) || !std::isfinite(centre.y())) {
                failJob(QStringLiteral("孔中心或定位变换不是有限数值，加工结束"));
                return;
            }
            sendLine(QString::asprintf("G06D%f", jumpSpeed));
            sendLayerLaserSettings(hole, lastLaserLayer);
            if (!jobGoesOn())
                return;
            // Hole centres go as machine mm: the platform carries the circle there.
            sendLine(QString::asprintf("G01X%fY%f", centre.x(), centre.y()));
            sendLine(QString::asprintf("G04D%d", layers->jumpDelay()));
            sendLine(QString::asprintf("M1D%f", openDelay));
            const int onTime = twice && second ? layers->s_pointLightTime().value(layer)
                                               : layers->pointLightTime().value(layer); // ms
            sendLine(QString::asprintf("G04D%d", onTime));
            sendLine(QString::asprintf("M2D%f", offDelay));
            if (!waitBufferDrained())
                return;
            if (!hole->testFlag(KEntity::AlreadyCut)) {
                hole->setCutDone(true);
                emit KActionDispatch::ins()->notifyReset();
            }
            if (!waitWhilePaused())
                return;
            if (twice) {
                sendLine(QStringLiteral("M15D0"));
                cutter->karCloseBuffer();
                cutter->karCloseGmBuffer();
                circle(second ? radius : secondRadius);
                if (!second)
                    --i; // the same hole again, with the second radius
                second = !second;
            }
            lastLaserLayer = layer;
        }
        sendLine(QStringLiteral("M15D0"));
        cutter->karCloseBuffer();
        cutter->karCloseGmBuffer();
    }

    cutter->karOpenGmBuffer();
    command(QStringLiteral("R"));
    sendLine(QStringLiteral("G01X0Y0"));
    sendLine(QStringLiteral("G04D100"));
    while (jobGoesOn()) {
        if (mm->getBufferCount() < 1) {
            guard.armed = false;
            cutter->karCloseGmBuffer();
            cutter->karOpenBuffer();
            command(QStringLiteral("R"));
            return;
        }
        QThread::msleep(bufferPollMs);
    }
}
