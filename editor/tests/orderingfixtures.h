#pragma once

// Small drawings for the cut-ordering tests: closed rectangles that start at
// their lower-left corner, circles, lines and parts with a hole, and a way to
// name the sequence an ordering produced.

#include "document/kcircleentity.h"
#include "document/kentity.h"
#include "document/klineentity.h"
#include "document/kpolylineentity.h"

#include <QHash>
#include <QStringList>

namespace orderingfixtures {

inline KEntityPtr layered(KEntity *e, int layer)
{
    KEntityPtr p(e);
    p->setLayer(unsigned(layer));
    return p;
}

// Counter-clockwise from (x, y), closed; mm.
inline KEntityPtr rect(double x, double y, double w, double h, int layer = 1)
{
    return layered(new KEntityPolyline({{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}, {x, y, 0}}),
                   layer);
}

inline KEntityPtr circle(double cx, double cy, double r, int layer = 1)
{
    return layered(new KEntityCircle(cx, cy, r, 0, false), layer);
}

inline KEntityPtr line(double x1, double y1, double x2, double y2, int layer = 1)
{
    return layered(new KEntityLine(x1, y1, x2, y2), layer);
}

// Names entities so that a sequence reads as a list of names; a reversed
// copy reads as its original's name followed by "~".
class Names
{
public:
    KEntityPtr operator()(const QString &name, const KEntityPtr &e)
    {
        m_names.insert(e.data(), name);
        m_bounds.insert(name, e->boundingRect());
        return e;
    }
    QStringList of(const KEntityList &list) const
    {
        QStringList out;
        for (const KEntityPtr &e : list) {
            if (m_names.contains(e.data())) {
                out << m_names.value(e.data());
                continue;
            }
            QString found = QStringLiteral("?");
            for (auto it = m_bounds.cbegin(); it != m_bounds.cend(); ++it)
                if (it.value() == e->boundingRect())
                    found = it.key() + QLatin1Char('~');
            out << found;
        }
        return out;
    }

private:
    QHash<const KEntity *, QString> m_names;
    QHash<QString, QRectF> m_bounds;
};

} // namespace orderingfixtures
