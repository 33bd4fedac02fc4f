#pragma once

#include "kdualplatformbase.h"

#include <QPointF>
#include <QRectF>

#include <atomic>
#include <functional>

class ExchangeFlow;

// The machine type (currentMachineType) with the roll feed.
constexpr int FilmCuttingMachine = 1;

// The dual exchange table: which table is current (with its cutting range and
// relative zero), the positions, inputs and outputs of both tables, the roll
// feed and the automated load, cut and unload flows. Its properties come from
// settings/tables/kdualplatform.table; the stored ones live in
// "DualPlatform.json" in the working folder. The thread runs one automation
// per start; the flows loop while isRunning is set.
class KDualPlatform : public KDualPlatformBase
{
    Q_OBJECT

public:
    static const char *const fileName; // "DualPlatform.json"
    static constexpr int cyclePeriodMs = 50; // between two passes of a flow
    static constexpr int changeSettleMs = 100; // platFormChange holds its caller this long
    static constexpr int guiWaitStepMs = 2; // ms, between two looks at a call on the window's thread

    static KDualPlatform *ins();

    // What a table change and the roll dialog ask of the editor, the canvas
    // and the facade. The shell installs them; they run on the GUI thread.
    struct ViewHooks
    {
        std::function<void(const QPointF &)> setRelativeZero; // mm, machine coordinates
        std::function<void()> fitCutRange;
        std::function<void()> resetMarkDisplay;
        std::function<QRectF()> selectedBox; // mm
        std::function<void(const QPointF &, double)> rotateSelected; // centre, degrees
    };
    void setViewHooks(const ViewHooks &hooks);

    // Starts the automation's thread. A stop meanwhile (endAutomation) ends
    // it before its flows begin, also while its start checks wait for the
    // operator's answer. ticket: the run's acceptance (JobControl::ticketWhereFree); 0 takes one now.
    void startAutomation(quint64 ticket = 0);
    // The stop's and the alarms' end of the automation: isRunning cleared, and
    // a start still in its checks does not begin.
    void endAutomation();
    // The program's end: the automation ends, and its thread waits no more
    // for the window's thread, which serves no events from now on.
    void endForExit();

    // Starts a cut of the current table; false when the job controller
    // refused it. The job controller's start unless a test puts its own (an
    // empty starter puts the job controller's back).
    void setCutStarter(std::function<bool()> starter);
    bool startCut();
    // The ticket (JobControl::taskTicket) of the run: taken when it started.
    quint64 runTicket();
    // The selection's bounding box (mm) and its rotation about the box centre, on the GUI thread.
    QRectF selectedBox();
    void rotateSelection(double degrees);

    // Applies the keys "DualPlatform.json" holds; a damaged file is moved
    // aside and the defaults stay.
    void loadSetup();
    // Writes every stored key atomically under "DualPlatform.lock"; false,
    // logged, when nothing was written.
    bool saveSetup();

    // Copies table 2's (second) or table 1's cut range to the device's. A range
    // without width or height was never set: the device keeps its own (logged).
    void applyCutRange(bool second);

    // mm, the unload position of table 1 or 2.
    QPointF unloadPosition(int table) const;
    void setUnloadPosition(int table, const QPointF &position);

    // The head is one: a table cuts only after it took the head, the test of
    // the other table and the claim being one compare-and-swap.
    bool claimHead(int table);
    void releaseHead(int table);
    int headOwner() const { return m_headOwner.load(); }
    // The marking edition's camera and marking controller, one table at a
    // time each, claimed the same way; plat1_cameraWork and plat1_punchWork
    // (and those of table 2) show who holds them.
    bool claimCamera(int table);
    void releaseCamera(int table);
    bool claimMarker(int table);
    void releaseMarker(int table);

public slots:
    // Makes table 2 (true) or table 1 (false) current. From a worker thread
    // the editor's part runs on the GUI thread and the caller waits for it.
    void platFormChange(bool state);
    // The operator's "选中平台2": refused (logged) while the job controller
    // runs a job or its thread still closes, since the job reads the table for
    // its Y axis, its focus height, its zero and its air and vacuum outputs.
    // The exchange table's own flows call platFormChange.
    bool choosePlatform2(bool state);
    // materialArea from the selection width on the film-cutting machine with
    // the roll feed; elsewhere nothing changes.
    void checkMaterialArea();

protected:
    void run() override;

private:
    KDualPlatform();

    ViewHooks viewHooks() const;
    // Runs f on the GUI thread and waits for it (directly when already there);
    // false, f still queued, when the program's end came first: f owns what it uses.
    bool onGuiThread(std::function<void()> f);

    void singlePlatformCycle();
    void platform2Cycle();
    void platform1Cycle();
    void tableCycle(int table);
    // Runs tableTwo here and tableOne on the global thread pool at the same
    // time; returns once both ended (table 1 awaited a bounded time).
    void bothTables(const std::function<void()> &tableOne, const std::function<void()> &tableTwo);
    // The marking edition with both tables: load, locate, mark.
    void punchPlatform2Cycle();
    void punchPlatform1Cycle();
    void punchTableCycle(int table);
    void generalCycle(ExchangeFlow &flow);
    void glassCuttingCycle(ExchangeFlow &flow);
    void bexRaCycle(ExchangeFlow &flow);

    mutable settingsstore::Mutex m_hooksMutex;
    ViewHooks m_hooks;
    std::function<bool()> m_cutStarter;
    // Counts endAutomation; a run begins only when none came since its start
    // (startAutomation's, or the thread's own for a plain start()).
    std::atomic<bool> m_programEnds {false}; // endForExit: the window's thread serves no more events
    settingsstore::Mutex m_endsMutex;
    quint64 m_ends = 0;
    quint64 m_endsAtStart = 0;
    bool m_startRecorded = false;
    // The stop count the run was started under: a stop since then ends the
    // run, and no cut of it starts after that stop.
    quint64 m_runTicket = 0;
    std::atomic<int> m_headOwner {0}; // 0 free, else the table that cuts
    std::atomic<int> m_cameraOwner {0}; // 0 free, else the table being located
    std::atomic<int> m_markerOwner {0}; // 0 free, else the table being marked
};
