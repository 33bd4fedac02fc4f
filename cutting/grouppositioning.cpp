// Positioning of a mark group with the camera before it is cut.

#include "cutting/kcuttingprocess.h"

#include "cutting/kcutter.h"
#include "motion/kwarning.h"
#include "settings/klayerparameter.h"
#include "settings/kusersetting.h"
#include "vision/kmodifyfunction.h"
#include "vision/kvisionview.h"

// Answers "break" without using the camera unless automatic locating is on, the job mode is "cut"
// and cutByGroups is set. Otherwise the answer of the mark search is passed on unchanged.
QString KCuttingProcess::positionCurrentGroup(bool cutByGroups)
{
    QString result = QStringLiteral("break");
    if (KUserSetting::ins()->autoLocate() && jobMode() == QLatin1String("cut") && cutByGroups) {
        qInfo("进入定位");
        // The flag is up only for the duration of the search and is cleared whatever the search
        // answers.
        KVisionView::ins()->set_isAutoMarkLoc(true);
        result = KModifyFunction::ins()->autoexecAutoMarkLoc();
        KVisionView::ins()->set_isAutoMarkLoc(false);
    }
    return result;
}

// Repeats the search until the group's transform can be calculated or the group is given up.
// "return" ends the job, "continue" moves on to the next group, and "break" leaves the group to be
// worked.
QString KCuttingProcess::positionGroups(int groupIndex)
{
    Q_UNUSED(groupIndex); // the group worked is the job's current group
    KCutter *cutter = KCutter::ins();
    const QString mode = jobMode();
    if (mode == QLatin1String("cutTestModel") || mode == QLatin1String("handleCalculatePixelsPerMMTT") ||
        !cutter->markGroupJob())
        return QStringLiteral("break");
    const KLayerParameter *layers = KLayerParameter::ins();
    KWarning *warning = KWarning::ins();
    const int group = jobGroup();
    QString answer = QStringLiteral("break");
    for (;;) {
        // The program ends or a stop came: nothing more may be cut, so the job ends too.
        if (cutter->mainThreadStop() || stopRequest)
            return QStringLiteral("return");
        answer = positionCurrentGroup(true);
        // These two answers already settle the group, so no transform is calculated for them.
        if (answer.contains(QLatin1String("return")) || answer.contains(QLatin1String("continue")))
            return answer;
        if (KModifyFunction::ins()->currentGroupcalTransForm())
            return answer;
        // With prompting turned off, calculationReturn decides in place of the operator: end the
        // job or go to the next group. There is no second search in this case.
        if (layers->calculationNotPrompting()) {
            if (layers->calculationReturn()) {
                qInfo("%d组计算失败退出", group);
                return QStringLiteral("return");
            }
            qInfo("%d移到下一组", group);
            return QStringLiteral("continue");
        }
        warning->contryBuzzerDelay_SecondTime();
        const int pressed = warning->waitSelectCustomBox(QStringLiteral("计算失败，是否重新识别"), QStringLiteral("yes"),
                                                         QStringLiteral("no"), QStringLiteral("next"));
        // A stop while the box was open: the answer is not acted on.
        if (stopRequest)
            return QStringLiteral("return");
        // Yes starts the loop again, including its check for a stop, before the camera searches
        // anew.
        if (pressed == KWarning::okButton)
            continue;
        if (pressed == KWarning::cancelButton) {
            qInfo("%d组不再重新识别计算，直接退出", group);
            return QStringLiteral("return");
        }
        if (pressed == KWarning::helpButton) {
            qInfo("%d移到下一组", group);
            return QStringLiteral("continue");
        }
        return answer;
    }
}
