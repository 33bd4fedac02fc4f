/*
 * Builds fly-cut groups and cuts chains of entities into pieces wherever a caller's test or a gap
 * limit says so. The spacing splits are layered: the one for many chains calls the one for a
 * single chain, which supplies the gap test to splitChainWhere. Entity pointers are passed on in
 * their order and none is dropped.
 */
#include "editor/flycut.h"

#include "document/kgroupentity.h"
#include "editor/kdrawingview.h"

#include <QLineF>

KEntityPtr makeFlyCutGroup(const KEntityList &members, KEntity::FlyCutKind kind)
{
    KEntityPtr group(new KEntityGroup(members));
    group->setMaskedFlags(KEntity::FlyCutGroup | KEntity::FlyCutKindMask,
                          KEntity::FlyCutGroup | (quint32(kind) << KEntity::FlyCutKindShift));
    return group;
}

// breakAfter is asked once for each j from 0 to size - 2, in rising order. For A B C D with a
// break after 1 the pieces are A B and C D. An empty chain gives no piece, and a single entry
// gives one piece without a question.
KEntityChains splitChainWhere(const KEntityList &chain, const std::function<bool(int)> &breakAfter)
{
    KEntityChains pieces;
    if (chain.isEmpty())
        return pieces;
    KEntityList current {chain.first()};
    for (int j = 0; j + 1 < chain.size(); ++j) {
        if (!current.isEmpty() && breakAfter(j)) {
            pieces.append(current);
            current.clear();
        }
        current.append(chain.at(j + 1));
    }
    if (!current.isEmpty())
        pieces.append(current);
    return pieces;
}

KEntityChains splitChainBySpacing(const KEntityList &chain, double limit)
{
    // A gap equal to limit does not break: with limit 5, a gap of 5 stays joined and 5.1 splits.
    return splitChainWhere(chain, [&](int j) {
        return QLineF(chain.at(j)->endPoint(), chain.at(j + 1)->startPoint()).length() > limit;
    });
}

KEntityChains splitChainsBySpacing(const KEntityChains &chains, double limit)
{
    KEntityChains pieces;
    for (const KEntityList &chain : chains)
        pieces.append(splitChainBySpacing(chain, limit));
    return pieces;
}

void showFlyCutRefusal(const QString &text)
{
    emit KDrawingView::ins()->notifyDrawInfo(text);
}
