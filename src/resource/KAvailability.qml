import QtQuick 2.15

// Which controls of the ribbon and the panels may act, in one place: the
// services this build publishes, the operations they offer, the dialogs the
// main window has loaded, and the enabling rules the documents share. A
// control whose service, operation or dialog is missing stays disabled; it
// comes alive once the service is published, without a change here.
QtObject {
    id: avail

    // The window whose loaders hold the dialogs (set by the document).
    property var window: null

    // The services by role; null where this build does not publish one.
    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property var editor: typeof actionDispatch !== "undefined" ? actionDispatch : null
    readonly property var canvas: typeof drawingView !== "undefined" ? drawingView : null
    readonly property var user: typeof userSetting !== "undefined" ? userSetting : null
    readonly property var motion: typeof motionManager !== "undefined" ? motionManager : null
    readonly property var feature: typeof addNewFunction !== "undefined" ? addNewFunction : null
    readonly property var notice: typeof warning !== "undefined" ? warning : null
    readonly property var machine: typeof machineSetting !== "undefined" ? machineSetting : null
    readonly property var layers: typeof layerParameter !== "undefined" ? layerParameter : null
    readonly property var heightControl: typeof heightController !== "undefined" ? heightController : null
    readonly property var laser: typeof laserAllTyep !== "undefined" ? laserAllTyep : null
    readonly property var table: typeof dualPlatform !== "undefined" ? dualPlatform : null
    readonly property var vision: typeof visionView !== "undefined" ? visionView : null
    readonly property var files: typeof modifyFunciton !== "undefined" ? modifyFunciton : null

    // Enabling rules.
    readonly property bool idle: !(job && job.isRunning === true) && !(table && table.isRunning === true)
    readonly property bool visionIdle: idle && !(vision && vision.isAutoMarkLoc === true)
    // The drawing may be edited: the editor's one rule (above level 0, no job
    // running or closing, no automation, no identification measuring the marks).
    readonly property bool editable: !!editor && editor.drawingEditable === true
    // The tools beside the drawing (measuring, the craft dialogs' settings):
    // above level 0, no job running or closing, no automation.
    readonly property bool toolsUsable: !!editor && editor.toolsUsable === true
    readonly property int selectedCount: canvas && typeof canvas.selectedCount === "number" ? canvas.selectedCount : 0
    readonly property bool selection: selectedCount > 0
    // What holds the machine as the job controller's interlock says: "" when
    // free, "<held action>中" while only a held action holds it.
    readonly property string machineBusy: job && typeof job.machineBusy === "string" ? job.machineBusy : ""
    // A machine action may start: the operator's interlock finds the machine free.
    readonly property bool machineFree: visionIdle && machineBusy === ""
    // A job runs or its thread still closes: the settings it reads again
    // (the facade's readByJob) wait, their entries refuse.
    readonly property bool jobReading: !!job && (job.isRunning === true || ["加工中", "加工停止中"].indexOf(machineBusy) >= 0)
    // A job, an identification, a travel or the automation runs: what an
    // identification reads (the zero, the drawing's place, the marks, the
    // camera's offsets) waits as the choice of table does.
    readonly property bool identificationReading: !!job && typeof job.tableSwitchBusy === "string"
                                                  && job.tableSwitchBusy !== ""
    function settingFree(name) {
        return !!feature && !(jobReading && feature.readByJob(name))
               && !(identificationReading && feature.readByIdentification(name))
    }
    readonly property string customer: job && typeof job.customerName === "string" ? job.customerName : ""
    // The process page's copies of the input switches (safety door, light
    // curtain, vacuum check) differ from the machine's: saving them changes
    // how the inputs act, which waits until the machine is free.
    readonly property bool inputSwitchesEdited: !!feature && !!layers
        && ["saftyGate", "rasterCheck", "useVacuumCheckWarn", "vacuumCheckTime"].some(function (name) {
            return feature[name + "T"] !== layers[name]
        })

    // A rule by its name in the command tables; "" always holds.
    function holds(rule) {
        switch (rule === undefined ? "" : rule) {
        case "": return true
        case "idle": return idle
        case "editable": return editable
        case "selection": return selection
        case "single": return selectedCount === 1
        case "visionIdle": return visionIdle
        case "machineFree": return machineFree
        case "canUndo": return !!editor && editor.canUndo === true
        case "canRedo": return !!editor && editor.canRedo === true
        case "entities": return !!canvas && canvas.entitiesCount > 0
        }
        console.warn("unknown enabling rule: " + rule)
        return false
    }

    // The control of a held action: free, or holding it itself, so that its
    // own hold never disables it (which would end the hold). Read from the one
    // busy text, so that no moment between two updates disables it.
    function freeFor(hold) {
        return visionIdle && (machineBusy === "" || machineBusy === hold + "中")
    }
    // An identification waits for the operator to centre a mark by hand.
    readonly property bool handAlignment: !!job && job.handAlignment === true
    // A hand move (a jog, a Z step) of the control holding hold: free for it,
    // or, outside a job, while only the identification waiting for the hand
    // (or the control itself) holds the machine.
    function handMoveFreeFor(hold) {
        return freeFor(hold)
               || (handAlignment && idle && (machineBusy === "自动识别中" || machineBusy === hold + "中"))
    }

    // A service given by role name or as the object itself.
    function service(s) {
        if (typeof s === "string")
            return avail[s] !== undefined ? avail[s] : null
        return s ? s : null
    }
    // The service is published and offers the operation.
    function can(s, operation) {
        var target = service(s)
        return !!target && typeof target[operation] === "function"
    }
    // The service is published and has the property.
    function has(s, property) {
        var target = service(s)
        return !!target && target[property] !== undefined
    }
    function call(s, operation, args) {
        var target = service(s)
        if (!target || typeof target[operation] !== "function")
            return undefined
        return target[operation].apply(target, args === undefined ? [] : args)
    }
    function hasDialog(document) {
        return !!window && typeof window.hasDialog === "function" && window.hasDialog(document)
    }
    function openDialog(document) {
        return !!window && typeof window.openDialog === "function" && window.openDialog(document)
    }

    // A command table entry: { text, service, operation, args, dialog, rule,
    // then: [[service, operation, args], ...], handler }; it opens its dialog
    // or calls its operation (or its handler, a sequence of the document's
    // own), then the follow-up calls the services offer.
    function available(entry) {
        return entry.dialog ? hasDialog(entry.dialog) : can(entry.service, entry.operation)
    }
    // An entry naming a setting (entry.setting) waits while that setting is read.
    function enabled(entry) {
        return holds(entry.rule) && available(entry) && (entry.setting === undefined || settingFree(entry.setting))
    }
    function run(entry) {
        if (typeof entry.handler === "function")
            entry.handler()
        else if (entry.dialog)
            openDialog(entry.dialog)
        else
            call(entry.service, entry.operation, entry.args)
        var then = entry.then === undefined ? [] : entry.then
        for (var i = 0; i < then.length; ++i)
            call(then[i][0], then[i][1], then[i][2])
    }
}
