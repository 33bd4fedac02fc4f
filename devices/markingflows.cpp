// The marking edition's flow with both tables: each table is loaded, located
// under the camera and marked by the marking controller, in turn with the
// other table for the camera and for the controller.
#include "devices/exchangeflow.h"
#include "devices/kdualplatform.h"
#include "devices/kdualplatformfunction.h"
#include "motion/kwarning.h"
#include "settings/facadesettings.h"
#include "settings/flowticket.h"

#include <QThread>

void KDualPlatform::punchPlatform2Cycle()
{
    if (facadeSettings().theoryNew().isEmpty()) {
        KWarning::ins()->showWarningDelay(QStringLiteral("没有mark点"), true);
        set_isRunning(false);
        return;
    }
    bothTables([this] { punchPlatform1Cycle(); }, [this] { punchTableCycle(2); });
}

void KDualPlatform::punchPlatform1Cycle()
{
    punchTableCycle(1);
}

void KDualPlatform::punchTableCycle(int table)
{
    const flowticket::Carry ownFlow(runTicket(), flowticket::Flow::ExchangeFlow);
    KDualPlatFormFunction *steps = KDualPlatFormFunction::ins();
    int state = 0; // 0 start again, 1 loading, 2 loaded, 3 located
    while (ExchangeFlow::running()) {
        switch (state) {
        case 0:
            releaseCamera(table);
            releaseMarker(table);
            state = 1;
            break;
        case 1:
            steps->loadWithAdsorption(table, state);
            break;
        case 2:
            if (claimCamera(table)) {
                platFormChange(table == 2);
                steps->positionAndSendOffsets(table, state);
                releaseCamera(table);
            }
            break;
        case 3:
            if (claimMarker(table)) {
                steps->startEngraving(table, state);
                releaseMarker(table);
            }
            break;
        default:
            break;
        }
        QThread::msleep(cyclePeriodMs);
    }
}
