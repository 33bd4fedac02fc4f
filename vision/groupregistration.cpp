// Registration of the current mark group from its drawing and measured marks.

#include "vision/kmodifyfunction.h"

#include "editor/kmarknumbers.h"
#include "settings/cuttersettings.h"
#include "settings/facadesettings.h"
#include "settings/listentry.h"
#include "vision/cprojection.h"
#include "vision/koutcprojection.h"
#include "vision/kvisionview.h"
#include "vision/marklists.h"

#include <QLineF>
#include <QPolygonF>

#include <cfloat>
#include <cmath>

namespace {

constexpr double fitTolerance = 0.1;
constexpr int fitPrecisionBits = 2000;

// The crossing of the infinite lines a0-a1 and b0-b1; false when parallel.
bool crossing(const QPointF &a0, const QPointF &a1, const QPointF &b0, const QPointF &b1, QPointF &at)
{
    const QPointF da = a1 - a0, db = b1 - b0;
    const double den = da.x() * db.y() - da.y() * db.x();
    const double scale = std::hypot(da.x(), da.y()) * std::hypot(db.x(), db.y());
    // Relative to both lengths, so the limit bounds the sine of the angle between the lines; the
    // negated form also refuses NaN and a line of zero length.
    if (!(std::fabs(den) > 1e-12 * scale))
        return false;
    const QPointF d = b0 - a0;
    // For the lines (0, 0)-(1, 0) and (5, -1)-(5, 1), den is 2 and t is 5, giving (5, 0): the
    // crossing may lie well beyond the marks.
    const double t = (d.x() * db.y() - d.y() * db.x()) / den;
    at = a0 + t * da;
    return true;
}

// Each run of four marks holds two on one edge and two on the next and becomes one corner, so 8
// marks give 2. The marks must come in this order; one parallel pair voids the whole list.
QVector<QPointF> corners(const QVector<QPointF> &marks, bool &ok)
{
    QVector<QPointF> out;
    ok = true;
    for (int i = 0; i + 3 < marks.size(); i += 4) {
        QPointF at;
        if (!crossing(marks.at(i), marks.at(i + 1), marks.at(i + 2), marks.at(i + 3), at)) {
            ok = false;
            return {};
        }
        out.append(at);
    }
    return out;
}

} // namespace

// Picks out the group's marks, reduces them to corners or completes them where needed, fits them
// and checks the stretch. The projection is stored only after the last check, so a false return
// stores none.
bool KModifyFunction::currentGroupcalTransForm()
{
    const KAddNewFunctionBase &facade = facadeSettings();
    const int group = facade.currentCutGP();
    if (group < 0 || group >= MarkGroupCount) {
        qInfo("%d组号超出范围", group);
        return false;
    }

    const MarkLists marks = MarkStore::ins().markSnapshot();
    const QList<int> &groups = marks.groupN;
    const QList<int> &counts = marks.markGroupN;
    const QList<QPointF> &theory = marks.theoryNew;
    const QList<QPointF> &actual = marks.actualNew;
    QVector<QPointF> tempTheory, tempActual;
    // The marks of the groups lie one after another: with counts 4, 2, 3 the third entry starts at
    // 6 and takes marks 6 to 8. Only the first entry with this group number is used.
    int start = 0;
    for (int i = 0; i < counts.size(); ++i) {
        if (entryOf(groups, i, -1) == group) {
            for (int k = start; k < start + counts.at(i) && k < theory.size() && k < actual.size(); ++k) {
                tempTheory.append(theory.at(k));
                tempActual.append(actual.at(k));
            }
            break;
        }
        start += counts.at(i);
    }
    const int c = tempTheory.size();

    if (c == 1) {
        const bool byModel = entryOf(facade.specialIdentifyMethod(), group) == UserModelType;
        if (byModel)
            qInfo("1个Mark点定位，必须使用模型并且模型不能为点或者圆");
        else
            qInfo("1个Mark点定位计算失败，使用了非模型类型，或者使用的模型为圆或者点");
        // One mark is not fitted: no projection is stored, only whether the model type lets it
        // place the group.
        MarkStore::ins().setGroupPlacedByOneMark(group, byModel);
        return byModel;
    }

    if (cutterSettings().useEdgeIndentify()) {
        // Only whole blocks of four marks make corners.
        if (c < 4 || c % 4 != 0) {
            qInfo("%d组mark点个数不能为奇数且必须大于等于4", group);
            return false;
        }
        if (!findEdgeAlgorithm(tempTheory, tempActual))
            return false;
    }

    // Counted anew, since edge marks have been replaced by corners: 16 marks leave 4, while 8
    // leave 2 and so a rigid fit.
    int n = tempTheory.size();
    if (KVisionView::ins()->useStackShrinkage()) {
        if (n < 2) {
            qInfo("%d 组 mark%s", group, qUtf8Printable(CProjection::statusText(CProjection::TooFew)));
            return false;
        }
        // Only the first two marks are used, which makes the fit rigid and needs no test against
        // maxMarks.
        n = 2;
    } else if (n > CProjection::maxMarks) {
        qInfo("%d 组 mark点个数超范围", group);
        return false;
    }

    QPointF theoryT[CProjection::maxMarks + 1];
    QPointF actualT[CProjection::maxMarks + 1];
    for (int i = 0; i < n; ++i) {
        theoryT[i] = tempTheory.at(i);
        actualT[i] = tempActual.at(i);
    }
    // calculate() refuses three marks, so a fourth is added at index 3, and n becomes 4 by
    // reference.
    if (n == 3)
        markFourthVerexPoint(n, theoryT, actualT, theoryT[3], actualT[3]);

    QSharedPointer<CProjection> projection = QSharedPointer<CProjection>::create();
    const int status = projection->calculate(n, theoryT, actualT, fitTolerance, fitPrecisionBits);
    if (status != CProjection::Ok) {
        qInfo("%d 组 mark%s", group, qUtf8Printable(CProjection::statusText(status)));
        return false;
    }

    const QPointF square[4] = {QPointF(0, 0), QPointF(0, 1), QPointF(1, 1), QPointF(1, 0)};
    QPointF image[4];
    projection->mapPoints(4, square, image);
    // The images of the unit steps along x and y give the two scales; 1.002 means 0.2 %, and the
    // larger deviation counts.
    const double sx = QLineF(image[0], image[3]).length();
    const double sy = QLineF(image[0], image[1]).length();
    double e = std::max(std::fabs(sx - 1) * 100, std::fabs(sy - 1) * 100);
    qInfo("理论值==%f,%f %f,%f", tempTheory.at(1).x(), tempTheory.at(1).y(), tempTheory.at(0).x(),
          tempTheory.at(0).y());
    qInfo("实际值==%f,%f %f,%f", tempActual.at(1).x(), tempActual.at(1).y(), tempActual.at(0).x(),
          tempActual.at(0).y());
    if (tempTheory.size() == 2) {
        // Two marks: the scale error is the change of their distance.
        const float dT = std::hypot(float(tempTheory.at(1).x() - tempTheory.at(0).x()),
                                    float(tempTheory.at(1).y() - tempTheory.at(0).y()));
        const float dA = std::hypot(float(tempActual.at(1).x() - tempActual.at(0).x()),
                                    float(tempActual.at(1).y() - tempActual.at(0).y()));
        // A rigid map keeps lengths, so the unit square would show no error here. DBL_MIN only
        // keeps the divisor from being 0; 100 against 100.05 gives about 0.05 %.
        e = std::fabs(double(dT) - double(dA)) * 100 / (double(dT) + DBL_MIN);
    }
    qInfo("涨缩 = %f%%", e);
    if (e > KVisionView::ins()->thresholdValue())
        return false;
    qInfo("%s", qUtf8Printable(CProjection::statusText(CProjection::Ok)));
    KOutCProjection::ins()->setJection(group, projection);
    return true;
}

bool KModifyFunction::findEdgeAlgorithm(QVector<QPointF> &tempTheory, QVector<QPointF> &tempActual)
{
    bool theoryOk = false, actualOk = false;
    const QVector<QPointF> theoryCorners = corners(tempTheory, theoryOk);
    const QVector<QPointF> actualCorners = theoryOk ? corners(tempActual, actualOk) : QVector<QPointF>();
    if (!theoryOk || !actualOk) {
        qInfo("除了第一条和最后一条直线外，相邻直线上的mard点必须顺序相连");
        return false;
    }
    // Replaced only after both lists succeeded, so a failure leaves the caller's marks as they
    // were.
    tempTheory = theoryCorners;
    tempActual = actualCorners;
    return true;
}

void KModifyFunction::markFourthVerexPoint(int &nDPN, const QPointF *theoryT, const QPointF *actualT,
                                           QPointF &fourtP_theory, QPointF &fourtP_act)
{
    if (nDPN != 3)
        return;
    // k is the vertex opposite the longest drawing side, and the new point completes the
    // parallelogram across that side: (0, 0), (10, 0), (0, 5) give k = 0 and the point (10, 5).
    // The measured marks use the same k, so that both fourth points stand for the same corner.
    int k = 0;
    double longest = -1;
    for (int i = 0; i < 3; ++i) {
        const double side = QLineF(theoryT[i], theoryT[(i + 1) % 3]).length();
        if (side > longest) {
            longest = side;
            k = (i + 2) % 3;
        }
    }
    fourtP_theory = theoryT[(k + 1) % 3] + theoryT[(k + 2) % 3] - theoryT[k];
    fourtP_act = actualT[(k + 1) % 3] + actualT[(k + 2) % 3] - actualT[k];
    nDPN = 4;
}

bool KModifyFunction::checkOutLine(int nDPN, const QPointF *theoryT, const QPointF *actualT, int gN)
{
    Q_UNUSED(gN);
    if (nDPN < 2)
        return true;
    const QRectF t = QPolygonF(QVector<QPointF>(theoryT, theoryT + nDPN)).boundingRect();
    const QRectF a = QPolygonF(QVector<QPointF>(actualT, actualT + nDPN)).boundingRect();
    const double limit = KVisionView::ins()->thresholdValue();
    // An axis on which the drawing marks have no extent is skipped, as there is nothing to divide
    // by; 200 against 201 is 0.5 %.
    if (t.width() != 0 && std::fabs(t.width() - a.width()) * 100 / t.width() > limit) {
        qInfo("涨缩过大X===theoryEdgeX==%f actualEdgeX==%f", t.width(), a.width());
        return false;
    }
    if (t.height() != 0 && std::fabs(t.height() - a.height()) * 100 / t.height() > limit) {
        qInfo("涨缩过大Y===theoryEdgeY==%f actualEdgeY==%f", t.height(), a.height());
        return false;
    }
    return true;
}
