#pragma once

// What the canvas overlays frame, in mm, worked out from the drawing and
// the settings: the united box of every entity group, and the frames of the
// galvo blocks the cut entities will be split into. A keeper holds them
// between repaints and works them out again only when what they are made of
// has changed, so that a repaint of a large drawing only strokes them.

#include <QRectF>
#include <QStaticText>
#include <QVector>

#include <array>
#include <vector>

struct KGroupFrames
{
    QVector<int> ids; // 1 .. 199, ascending
    QVector<QRectF> boxes; // mm, the united box of each group's entities
    bool operator==(const KGroupFrames &o) const { return ids == o.ids && boxes == o.boxes; }
};

struct KBlockFrames
{
    // mm: each block's united box grown by 0.01 mm, in partition order.
    QVector<QRectF> cutting;
    QVector<QRectF> splitting;
    bool operator==(const KBlockFrames &o) const { return cutting == o.cutting && splitting == o.splitting; }
};

// Afresh from the document.
KGroupFrames groupFramesNow();
// Afresh from the document, the layer parameters and the user settings;
// none while neither block display is switched on.
KBlockFrames blockFramesNow();

class KOverlayKeeper
{
public:
    // Each reads the drawing (one walk, no copy) and works the frames out
    // again only when it changed; the blocks asked right after the groups
    // read what the groups read.
    const KGroupFrames &groups();
    const KBlockFrames &blocks();
    // Count up each time the frames are worked out again.
    quint64 groupsGeneration() const { return m_groupsGeneration; }
    quint64 blocksGeneration() const { return m_blocksGeneration; }
    // The group label "n" for n from 1, kept with its layout.
    const QStaticText &groupLabel(int n);

    // What the frames are made of, for every entity in tree order: its box,
    // layer and selection, group and cut order. Values, not the entities:
    // equal values give equal frames.
    struct EntityState
    {
        double xmin, ymin, xmax, ymax; // mm
        quint32 flags; // layer and selection
        qint32 groupId;
        qint32 cutOrder;
        qint32 unused;
    };
    struct BlockInputs
    {
        double cutWidth, cutHeight, splitWidth, splitHeight; // mm
        QList<int> cutTypes, splitTypes;
        bool onlySelected;
        bool stopped;
        std::array<bool, 20> frozen;
        bool operator==(const BlockInputs &o) const;
    };

private:
    static void capture(std::vector<EntityState> &out);

    std::vector<EntityState> m_now; // the last read, kept to spare its memory
    bool m_nowFresh = false;
    std::vector<EntityState> m_groupState, m_blockState;
    bool m_groupsKept = false, m_blocksKept = false;
    quint64 m_groupsGeneration = 0, m_blocksGeneration = 0;
    BlockInputs m_blockInputs {};
    KGroupFrames m_groups;
    KBlockFrames m_blocks;
    QVector<QStaticText> m_groupLabels;
};
