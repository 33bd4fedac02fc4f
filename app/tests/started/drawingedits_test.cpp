// Who may edit the drawing, and when, on the started program: the window's
// keys Delete, undo and redo, the canvas menu's editing entries, a drag and a
// node edit change the drawing only above level 0, and wait while a job runs,
// the exchange table's automation runs or the vision dialog's identification
// measures the marks. Esc and select all stay free.
#include "editstates.h"
#include "startedjob.h"

#include "devices/kdualplatform.h"
#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "document/klineentity.h"
#include "document/kpolylineentity.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "facade/kaddnewfunction.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "vision/kvisionview.h"

#include <QKeySequence>
#include <QMessageBox>
#include <QTest>

#include <functional>
#include <vector>

using namespace started;

namespace {

int selectedCount()
{
    return KDocument::ins()->selectedEntities().size();
}

// The lines selected, the marks not.
void selectLines()
{
    for (const KEntityPtr &e : KDocument::ins()->entities())
        e->setFlag(KEntity::Selected, !e->testFlag(KEntity::Marked));
}

// A machine state of the table's rows: how it is entered, and the refusal an
// edit meets there ("" where it may run), %1 the edit's word.
struct State
{
    const char *what;
    int level;
    std::function<void()> enter;
    const char *refusal;
    bool menuOpens;
    // The drawing carries a mark (the identification looks for it), a shape
    // of mark group 2 and a plain shape of the marks' layer.
    bool marks = false;
};

class DrawingEdits : public EditStates
{
protected:
    void SetUp() override
    {
        EditStates::SetUp();
        m_vision = KMachineSetting::ins()->existVision();
        m_groups = KLayerParameter::ins()->useOrientationGroup();
        KMachineSetting::ins()->set_existVision(true);
        KLayerParameter::ins()->set_useOrientationGroup(true);
        m_preview = m_window->findChild<QQuickItem *>(QStringLiteral("previewLayer"));
        m_canvas = m_window->findChild<QQuickItem *>(QStringLiteral("canvasMouse"));
        ASSERT_NE(m_preview, nullptr);
        ASSERT_NE(m_canvas, nullptr);
    }
    void TearDown() override
    {
        KCutter::ins()->set_allowDragging(false);
        EditStates::TearDown();
        KMachineSetting::ins()->set_existVision(m_vision);
        KLayerParameter::ins()->set_useOrientationGroup(m_groups);
    }

    // The drawing of a row: lines count (of length mm) after the marks,
    // selected, moved twice and the second move undone, so that both undo
    // and redo have a step to take.
    void prepare(const State &s, int count, double length)
    {
        KDocument *doc = KDocument::ins();
        doc->clear();
        if (s.marks) {
            findCircleMarksOf3mm();
            placeMarks({QPointF(0, 0)});
        }
        for (int i = 0; i < count; ++i) {
            KEntityPtr line(new KEntityLine(10, 10 + 2.0 * i, 10 + length, 10 + 2.0 * i));
            line->setLayer(1);
            line->setFlag(KEntity::Selected, true);
            doc->addEntity(line);
        }
        if (s.marks) {
            // Starting at its far corner from where the menu opens.
            m_grouped = KEntityPtr(
                new KEntityPolyline({{60, 50, 0}, {40, 50, 0}, {40, 40, 0}, {60, 40, 0}, {60, 50, 0}}));
            m_grouped->setLayer(1);
            m_grouped->setGroupId(2);
            doc->addEntity(m_grouped);
            m_plain = KEntityPtr(new KEntityCircle(100, 200, 1.5, 0, false));
            m_plain->setLayer(0);
            doc->addEntity(m_plain);
        }
        // The clipboard holds the lines.
        KAddNewFunction::ins()->setCopyEnt();
        KActionDispatch *stack = KActionDispatch::ins();
        stack->clear();
        stack->tanslateSelected(1, 0);
        stack->tanslateSelected(1, 0);
        stack->undo();
        ASSERT_EQ(stack->index(), 1);
        ASSERT_EQ(stack->count(), 2);
    }

    std::vector<State> states()
    {
        const char *running = "%1：系统正在运行过程中，不允许修改图纸";
        return {
            {"level 0, idle", 0, [] {}, "%1：当前操作员权限不能修改图纸", true, true},
            {"level 1, a job cutting", 1, [this] { startCutting(20000); }, running, false},
            {"level 1, the exchange table's automation", 1, [this] { startAutomation(); }, running, false},
            {"level 1, the vision dialog's identification", 1, [this] { identifyByHand(); },
             "自动识别中，%1被拒绝", true, true},
            {"level 1, idle", 1, [] {}, "", true, true},
        };
    }

    // Enters the row's state on its drawing (the job's long enough to last).
    void enter(const State &s)
    {
        const bool job = QByteArray(s.what).contains("job");
        prepare(s, job ? 200 : 12, job ? 20 : 10);
        KCutter::ins()->set_userPermission(s.level);
        s.enter();
        // The dialog of the identification took the focus; the operator
        // clicks into the main window before he presses its keys.
        backToTheCanvas();
    }

    // Runs check in each row's state, told whether the rule refuses there.
    void eachState(const std::function<void(const State &, bool refuses)> &check)
    {
        for (const State &s : states()) {
            SCOPED_TRACE(s.what);
            enter(s);
            if (HasFatalFailure())
                return;
            check(s, *s.refusal != '\0');
            leaveStates();
            if (HasFatalFailure())
                return;
        }
    }

    QString refusal(const State &s, const char *word) const
    {
        return QString::fromUtf8(s.refusal).arg(QString::fromUtf8(word));
    }

    // The canvas's pixel of a drawing point (mm).
    QPointF at(const QPointF &world) const
    {
        return m_canvas->mapFromScene(m_preview->mapToScene(KDrawingView::ins()->worldToScreen(world)));
    }
    // The mouse on the canvas at a pixel of it, as the window hands it on: a
    // dialog may lie over the canvas, beside which the operator still works.
    void mouse(QEvent::Type type, const QPointF &at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, at, m_canvas->mapToScene(at), m_canvas->mapToGlobal(at), button, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(m_canvas, &event);
        settle(10);
    }
    void clickCanvas(const QPointF &at, Qt::MouseButton button)
    {
        mouse(QEvent::MouseButtonPress, at, button, button);
        mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    // Pressed at from, moved to to and released there.
    void drag(const QPointF &from, const QPointF &to)
    {
        mouse(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    QObject *menuEntry(const char *text) const
    {
        return m_window->findChild<QObject *>(QStringLiteral("menu:") + QString::fromUtf8(text));
    }
    QObject *canvasMenu() const { return m_window->findChild<QObject *>(QStringLiteral("canvasMenu")); }

    QQuickItem *m_preview = nullptr;
    QQuickItem *m_canvas = nullptr;
    KEntityPtr m_grouped, m_plain;
    bool m_vision = false, m_groups = false;
};

// The window's keys; the edits' words in their refusals.
struct Key
{
    const char *word;
    QKeySequence keys;
};

} // namespace

// Fault: Delete removed every selected line at level 0 and while a job cut,
// and undo during an identification rebuilt the mark lists it measured: the
// window's keys called the editor straight.
TEST_F(DrawingEdits, TheWindowsEditKeysChangeTheDrawingOnlyWhereItMayBeEdited)
{
    const std::vector<Key> keys = {
        {"撤销", QKeySequence::keyBindings(QKeySequence::Undo).value(0)},
        {"重做", QKeySequence::keyBindings(QKeySequence::Redo).value(0)},
        {"删除", QKeySequence(Qt::Key_Delete)},
    };
    eachState([&](const State &s, bool refuses) {
        // Esc and select all are no edits: they act in every state.
        QTest::keyClick(m_window, Qt::Key_Escape);
        settle(20);
        EXPECT_EQ(selectedCount(), 0) << "Esc ends the selection";
        QTest::keySequence(m_window, QKeySequence::keyBindings(QKeySequence::SelectAll).value(0));
        settle(20);
        EXPECT_EQ(selectedCount(), KDocument::ins()->count()) << "select all";

        for (const Key &k : keys) {
            SCOPED_TRACE(k.word);
            const std::string before = drawingState();
            const int undoAt = KActionDispatch::ins()->index();
            const QString refused = refuses ? refusal(s, k.word) : QString();
            const int said = refuses ? m_log.count(refused) : 0;
            QTest::keySequence(m_window, k.keys);
            settle(20);
            if (refuses) {
                EXPECT_EQ(changes(before, drawingState()), "");
                EXPECT_EQ(m_log.count(refused), said + 1) << qPrintable(refused);
            } else {
                EXPECT_NE(drawingState(), before);
                // Undo steps back, redo forth, Delete adds its own step.
                EXPECT_EQ(KActionDispatch::ins()->index(), undoAt + (QByteArray(k.word) == "撤销" ? -1 : 1));
            }
        }
        if (!refuses) {
            EXPECT_EQ(KDocument::ins()->selectedEntities().size(), 0) << "Delete took the selection";
        }
    });
}

// Fault: the canvas menu's "删除", "剪切", "粘贴", the mark and group entries
// acted at level 0 and during an identification, a drag moved the drawing
// there, and node editing moved a node even while a job cut; "复制", which
// changes nothing, was refused at level 0 and during an identification.
TEST_F(DrawingEdits, TheCanvasMenuADragAndANodeEditWaitAsTheKeysDo)
{
    const auto only = [](const KEntityPtr &e) {
        for (const KEntityPtr &any : KDocument::ins()->entities())
            any->setFlag(KEntity::Selected, any == e);
    };
    // The editing entries, each with the selection it acts on.
    const std::vector<std::pair<const char *, std::function<void()>>> editing = {
        {"删除", selectLines},
        {"剪切", selectLines},
        {"复制", selectLines},
        {"粘贴", selectLines},
        {"添加定位点", [&] { only(m_plain); }},
        {"删除定位点", [&] { only(KDocument::ins()->markedEntities().value(0)); }},
        {"附近为起点", [&] { only(m_grouped); }},
        {"删除选中分组", [&] { only(m_grouped); }},
        {"删除所有分组", selectLines},
    };
    eachState([&](const State &s, bool refuses) {
        KActionDispatch *dispatch = KActionDispatch::ins();
        // The first line's right end, at y 10 mm.
        const double right = QByteArray(s.what).contains("job") ? 31 : 21;
        const QPointF end(right, 10);

        // The menu, opened on empty canvas as the operator opens it, the lines selected.
        selectLines();
        clickCanvas(at(QPointF(-15, -15)), Qt::RightButton);
        QObject *menu = canvasMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->property("visible").toBool(), s.menuOpens);
        if (menu->property("visible").toBool()) {
            for (const auto &e : editing) {
                QObject *entry = menuEntry(e.first);
                ASSERT_NE(entry, nullptr) << e.first;
                EXPECT_TRUE(entry->property("visible").toBool()) << e.first;
                EXPECT_EQ(entry->property("enabled").toBool(), !refuses || QByteArray(e.first) == "复制")
                    << e.first;
            }
            // Each triggered, greyed or not: its entry asks the rule too.
            for (const auto &e : editing) {
                e.second();
                const std::string before = drawingState();
                QMetaObject::invokeMethod(menuEntry(e.first), "triggered");
                settle(20);
                // The paste lands where the operator clicks next.
                if (QByteArray(e.first) == "粘贴")
                    clickCanvas(at(QPointF(150, 150)), Qt::LeftButton);
                if (refuses || QByteArray(e.first) == "复制") {
                    EXPECT_EQ(changes(before, drawingState()), "") << e.first;
                    continue;
                }
                EXPECT_NE(drawingState(), before) << e.first;
                dispatch->QUndoStack::undo();
                settle(20);
            }
            QMetaObject::invokeMethod(menu, "close");
            ASSERT_TRUE(waitFor([menu] { return !menu->property("visible").toBool(); }));
            selectLines();
        }

        // A drag of the selection from the first line's end, dragging allowed.
        // Where it may not start, the press opens a window of the selection,
        // which is no edit.
        KCutter::ins()->set_allowDragging(true);
        std::string before = drawingState();
        drag(at(end) + QPointF(2, 1), at(end + QPointF(3, 4)));
        EXPECT_EQ(dispatch->currentOperation(), QStringLiteral("select"));
        if (refuses)
            EXPECT_EQ(changes(before, drawingState()), "") << "the drag";
        else
            EXPECT_NE(drawingState(), before) << "the drag";
        KCutter::ins()->set_allowDragging(false);

        // A node edit of the first line's left end, the first line alone selected.
        if (!refuses)
            dispatch->QUndoStack::undo();
        KEntityPtr first;
        for (const KEntityPtr &e : KDocument::ins()->entities())
            if (!e->testFlag(KEntity::Marked) && (!first || e->startPoint().y() < first->startPoint().y()))
                first = e;
        ASSERT_TRUE(first);
        only(first);
        const QPointF node = first->startPoint();
        dispatch->set_currentOperation(QStringLiteral("nodeEdit"));
        settle(20);
        before = drawingState();
        drag(at(node) + QPointF(1, 1), at(node + QPointF(2, 4)));
        if (refuses)
            EXPECT_EQ(changes(before, drawingState()), "") << "the node edit";
        else
            EXPECT_NE(drawingState(), before) << "the node edit";
        dispatch->set_currentOperation(QStringLiteral("select"));
    });
}
