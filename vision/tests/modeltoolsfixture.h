#pragma once

// What the model builder and tool kits tests share: the contour store's
// fixture (a working folder whose vision folder lies inside the test's
// temporary folder, the operator's boxes and name input answered by the
// test), and synthetic pictures of white shapes on black.
#include "contourfixture.h"
#include "graphicsviewinput.h"

#include "vision/modelfiles.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <functional>

class ModelToolTest : public ContourStoreTest
{
protected:
    // An 800 x 600 black picture with what draw paints in white.
    static QImage picture(const std::function<void(QPainter &)> &draw)
    {
        QImage rgb(800, 600, QImage::Format_RGB32);
        rgb.fill(Qt::black);
        QPainter painter(&rgb);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        draw(painter);
        painter.end();
        return rgb.convertToFormat(QImage::Format_Grayscale8);
    }
    // count white squares of growing size in rows inside (100, 100)-(700, 500).
    static QImage squares(int count)
    {
        return picture([count](QPainter &p) {
            for (int i = 0; i < count; ++i)
                p.drawRect(130 + (i % 4) * 140, 130 + (i / 4) * 120, 20 + 6 * i, 20 + 5 * i);
        });
    }

    // The polygons as sorted point lists, to compare sets of outlines.
    static std::vector<std::vector<std::pair<double, double>>> outlineSet(const std::vector<QPolygonF> &polygons)
    {
        std::vector<std::vector<std::pair<double, double>>> set;
        for (const QPolygonF &polygon : polygons) {
            std::vector<std::pair<double, double>> points;
            for (QPointF p : polygon)
                points.emplace_back(p.x(), p.y());
            set.push_back(points);
        }
        std::sort(set.begin(), set.end());
        return set;
    }
};
