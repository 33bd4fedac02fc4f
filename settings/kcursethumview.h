#pragma once

#include "settings/kcurseview.h"

// A small preview of the speed curves of the layer the curve store has
// selected: the power curve in green and the frequency curve in red, each
// while the layer's process parameters switch it on, each titled by its own
// kind. Shares the chart's properties and methods. Published to QML as
// "curseThumView".
class KCurseThumView : public KCurseView
{
public:
    static KCurseThumView *ins();
    bool init();

    void paint(QPainter *painter) override;

private:
    KCurseThumView() = default;
};
