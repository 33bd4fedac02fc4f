// The regular array: copies of the selection in a grid of cells, visited in
// a serpentine and numbered for cutting in that order, as one undo step.
#include "document/kdocument.h"
#include "editor/editcommand.h"
#include "editor/editrule.h"
#include "editor/kactiondispatch.h"
#include "editor/arraysplitlines.h"
#include "settings/cuttersettings.h"
#include "settings/kusersetting.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace {

const QString ArrayText = QStringLiteral("矩形阵列");
constexpr qint64 MaxCopies = 1000000;
constexpr int MaxGroupId = 199; // the canvas and the vision marks number groups up to here

void refuse()
{
    qInfo("阵列参数有误");
}

// The group id of every cell in visiting order, skipping the ids others use.
// -1 when the last would pass the largest id.
int lastCellGroup(int g0, const QSet<int> &taken, qint64 cells)
{
    qint64 g = g0;
    for (qint64 c = 0; c < cells; ++c) {
        while (taken.contains(int(g)))
            ++g;
        if (g > MaxGroupId)
            return -1;
        ++g;
    }
    return int(g - 1);
}

QSet<int> otherGroups(const KEntityList &entities, int g0)
{
    QSet<int> ids;
    for (const KEntityPtr &e : entities)
        if (e->groupId() != g0)
            ids.insert(e->groupId());
    return ids;
}

// The running numbers outgrow an int on very large grids; the cells after the
// first then take their ranks above the document instead, in the same order.
void assignCutOrders(const KEntityList &copies, const std::vector<qint64> &numbers, int firstCell, int count)
{
    const qint64 largest = numbers.empty() ? 0 : *std::max_element(numbers.begin(), numbers.end());
    if (largest <= std::numeric_limits<int>::max()) {
        for (int i = 0; i < copies.size(); ++i)
            copies.at(i)->cutOrder = int(numbers[size_t(i)]);
        return;
    }
    std::vector<int> later;
    for (int i = firstCell; i < copies.size(); ++i)
        later.push_back(i);
    std::stable_sort(later.begin(), later.end(), [&](int a, int b) { return numbers[size_t(a)] < numbers[size_t(b)]; });
    for (int i = 0; i < firstCell; ++i)
        copies.at(i)->cutOrder = int(numbers[size_t(i)]);
    for (size_t r = 0; r < later.size(); ++r)
        copies.at(later[r])->cutOrder = count + 1 + int(r);
}

} // namespace

void KActionDispatch::regularArray(int cols, int rows, double colSpan, double rowSpan, int spanType, int colDir,
                                   int rowDir)
{
    if (!editrule::allows("阵列"))
        return;
    if (cols < 1 || rows < 1) {
        refuse();
        return;
    }
    KDocument *doc = KDocument::ins();
    KEntityList sources = doc->selectedEntities();
    if (sources.isEmpty())
        return;
    const KUserSetting *user = KUserSetting::ins();
    const bool autoGroup = user->arrayAutoGroup();
    const bool removeOthers = user->arrayAutoRemoveOthers();
    const bool crackLines = cutterSettings().autoCreateSeamaLine();

    // Everything is checked before the drawing changes.
    const qint64 cells = qint64(cols) * rows;
    if (cells * sources.size() > MaxCopies) {
        refuse();
        return;
    }
    const int g0 = sources.first()->groupId();
    if (autoGroup) {
        for (const KEntityPtr &s : sources) {
            if (s->groupId() != g0) {
                qInfo("勾选自动分组时，只能选单个组进行阵列");
                return;
            }
        }
        const KEntityList kept = removeOthers ? sources : doc->entities();
        if (lastCellGroup(g0, otherGroups(kept, g0), cells) < 0) {
            refuse();
            return;
        }
    }

    // The crack lines, the removal and the array undo as one step.
    editcommand::Macro step(ArrayText);
    QList<QPointF> ends;
    if (crackLines && !ArraySplitLines::ins().autoCreatelead(ends))
        return;
    if (removeOthers)
        editcommand::push(doc->entities(), doc->selectedEntities(), ArrayText);

    sources = doc->selectedEntities();
    if (sources.isEmpty())
        return;
    const int n = sources.size();
    const int count = doc->count();
    const QSet<int> taken = otherGroups(doc->entities(), g0);

    const QRectF box = entitiesBoundingRect(sources);
    double dx = spanType != 0 ? colSpan : box.width() + colSpan;
    double dy = spanType != 0 ? rowSpan : box.height() + rowSpan;
    if (colDir == 0)
        dx = -dx;
    if (rowDir == 1)
        dy = -dy;

    // Running cut numbers apart from the sources, which keep their own.
    std::vector<qint64> numbers;
    numbers.reserve(size_t(n));
    for (const KEntityPtr &s : sources)
        numbers.push_back(s->cutOrder.load());
    qint64 k = 0;
    int g = g0;
    KEntityList copies;
    copies.reserve(int(cells * n));
    std::vector<qint64> copyNumbers;
    copyNumbers.reserve(size_t(cells * n));
    for (int row = 0; row < rows; ++row) {
        const bool even = row % 2 == 0;
        for (int i = 0; i < cols; ++i) {
            const int col = even ? i : cols - 1 - i;
            const bool first = row == 0 && col == 0;
            if (!first)
                for (qint64 &v : numbers)
                    v += count + k * n;
            if (autoGroup)
                while (taken.contains(g))
                    ++g;
            for (int s = 0; s < n; ++s) {
                KEntityPtr c = sources.at(s)->translated(col * dx, row * dy);
                copyNumbers.push_back(numbers[size_t(s)]);
                if (autoGroup)
                    c->setGroupId(g);
                copies.append(c);
            }
            ++g;
            if (even && !first)
                ++k;
        }
    }
    assignCutOrders(copies, copyNumbers, n, count);
    editcommand::push(sources, copies, ArrayText);

    if (crackLines && ends.size() >= 3)
        ArraySplitLines::ins().autoCreateleadReg(cols, rows, colSpan, rowSpan, std::abs(ends[0].x() - ends[1].x()),
                                            std::abs(ends[0].y() - ends[2].y()));
}
