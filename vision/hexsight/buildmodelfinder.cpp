// The model builder's line-finding mode: the tool rectangle becomes a line
// finder's search tool placed relative to the model, tested with the T key.
#include "vision/hexsight/buildmodel.h"

#include "vision/hexsight/freerectangle.h"
#include "vision/hexsight/linefindingsetup.h"

#include <QGraphicsLineItem>
#include <QGraphicsTextItem>
#include <QPen>

// Settings are applied only on entering the mode. Leaving it just stops further turning: the angle
// already given to the rectangle stays in m_tool.
void BuildModel::startFinder(bool sf)
{
    set_enableFindLine(sf);
    if (sf)
        applyFinderSettings();
    m_tool->rotatable = sf;
}

// The locator is prepared along with the finder because runFinderTest needs both: the finder's
// tool is placed relative to the model that the locator finds first.
void BuildModel::applyFinderSettings()
{
    linefindingsetup::setUpLocator(m_mainLocator);
    linefindingsetup::setUpFinder(m_finder, m_mainDatabase, "EditView", 30, HSLineFinder::Either);
}

// Feeds the camera picture, locates the model, hands the rectangle to the finder as an offset from
// the model's origin, then shows the line or the failure. Without an instance there is nothing to
// place the tool against, so it returns before the finder is touched or run.
void BuildModel::runFinderTest()
{
    feedPicture(m_cameraPicture);
    m_mainLocator.Execute();
    if (m_mainLocator.GetInstanceCount() < 1) {
        warn(QStringLiteral("定位失败!"));
        return;
    }
    // centre() is in item coordinates; mapToScene adds the rectangle's position and rotation,
    // giving scene pixels that can be compared with the origin.
    const QPointF c = m_tool->mapToScene(m_tool->centre());
    const HSModel *model = m_mainLocator.GetModel(0);
    const QPointF o = model ? QPointF(model->GetOriginPositionX(), model->GetOriginPositionY()) : m_origin;
    m_finder.SetToolWidth(m_tool->width);
    m_finder.SetToolHeight(m_tool->height);
    // The offset runs from the origin to the rectangle's centre, with y negated because scene y
    // grows downwards. Origin (500, 400) and centre (620, 340) give X 120, Y 60.
    m_finder.SetToolPositionX(c.x() - o.x());
    m_finder.SetToolPositionY(o.y() - c.y());
    m_finder.SetToolGuidelineOffset(0);
    // The finder turns counter-clockwise, the rectangle clockwise on screen.
    m_finder.SetToolRotation(-m_tool->angle);
    m_finder.Execute();

    // f2 prints two fixed decimals (12.3456 as 12.35), g6 six significant digits without trailing
    // zeros.
    const auto f2 = [](double v) { return QString::number(v, 'f', 2); };
    const auto g6 = [](double v) { return QString::number(v, 'g', 6); };
    if (m_finder.GetFound()) {
        const HSLine line = m_finder.GetOutputLine();
        const HSPoint start = line.GetStartPoint(), end = line.GetEndPoint();
        // The finder's pixel centres lie half a pixel into the picture's
        // pixels, which the scene has at whole units from its top left.
        m_foundLine->setPen(QPen(Qt::red, 5));
        m_foundLine->setLine(start.GetImageX() + 0.5, start.GetImageY() + 0.5, end.GetImageX() + 0.5,
                             end.GetImageY() + 0.5);
        m_foundLine->show();
        m_resultText->setDefaultTextColor(QColor(0, 128, 0));
        // FinderPos is read back from the finder, relative to the model origin, while FRPos gives
        // the rectangle in scene pixels. The line's ends are the finder's own values, without the
        // half pixel added for drawing.
        m_resultText->setPlainText(
            QStringLiteral("Successful {AvgContrast:") + f2(m_finder.GetAverageContrast())
            + QStringLiteral(",LineAngle:") + g6(m_finder.GetOutputLineAngle()) + QStringLiteral(",MatchQuality:")
            + f2(m_finder.GetMatchQuality()) + QStringLiteral(",FitQuality:") + f2(m_finder.GetFitQuality())
            + QStringLiteral("}") + QStringLiteral(",FinderPos{W:") + f2(m_finder.GetToolWidth())
            + QStringLiteral(",H:") + f2(m_finder.GetToolHeight()) + QStringLiteral(",X:")
            + f2(m_finder.GetToolPositionX()) + QStringLiteral(",Y:") + f2(m_finder.GetToolPositionY())
            + QStringLiteral("A:") + g6(m_finder.GetToolRotation()) + QStringLiteral("}")
            + QStringLiteral(",LinePosition{Start[") + f2(start.GetImageX()) + QStringLiteral(",")
            + f2(start.GetImageY()) + QStringLiteral("],End[") + f2(end.GetImageX()) + QStringLiteral(",")
            + f2(end.GetImageY()) + QStringLiteral("]}") + QStringLiteral(",FRPos{W:") + f2(m_tool->width)
            + QStringLiteral(",H:") + f2(m_tool->height) + QStringLiteral(",X:") + f2(c.x()) + QStringLiteral(",Y:")
            + f2(c.y()) + QStringLiteral(",A:") + QString::number(m_tool->angle) + QStringLiteral("}"));
    } else {
        // A line drawn by an earlier successful test would otherwise stay on screen beside the
        // failure text.
        m_foundLine->hide();
        m_resultText->setDefaultTextColor(QColor(255, 0, 0));
        m_resultText->setPlainText(QStringLiteral("Failed:[") + QString::number(m_finder.GetMessageCount())
                                   + QStringLiteral("]")
                                   + QString::fromStdString(m_finder.GetMessageDescription(0))
                                   + QStringLiteral(",FinderPos:") + f2(m_finder.GetToolPositionX())
                                   + QStringLiteral(",") + g6(m_finder.GetToolPositionY()));
    }
}
