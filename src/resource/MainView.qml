import QtQuick 2.15
import QtQuick.Controls 2.15

// The drawing area: the canvas re-parented under a transparent preview layer,
// the two rulers, the mouse, the context menu and the interface's timers.
// Everything that follows the mouse is drawn on the preview layer; the canvas
// repaints only on notifyUpdate. Points named world are drawing millimetres
// (y up); all others are pixels of the drawing area.
Rectangle {
    id: mainView
    objectName: "mainViewRoot"
    color: "black"
    clip: true

    // Services: the ones not built yet are used only when present.
    readonly property var dispatch: typeof actionDispatch !== "undefined" ? actionDispatch : null
    readonly property var view: typeof drawingView !== "undefined" ? drawingView : null
    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property var feature: typeof addNewFunction !== "undefined" ? addNewFunction : null
    readonly property var motion: typeof motionManager !== "undefined" ? motionManager : null
    readonly property var vision: typeof visionView !== "undefined" ? visionView : null
    readonly property var table: typeof dualPlatform !== "undefined" ? dualPlatform : null
    readonly property string operation: dispatch ? dispatch.currentOperation : "select"

    // Rulers.
    property bool showRuler: true
    readonly property int rulerSize: 25
    property real step: 10 // px between minor ticks, 4 .. 40
    property int scaleStep: 10000 // world length of a minor step times 1000
    property real startX: 0
    property real startY: 0
    property int offsetX: 0
    property int offsetY: 0

    // Mouse.
    property point currentMousePos: Qt.point(0, 0)
    property var panAnchor: null
    property point oldForDrag: Qt.point(0, 0) // world
    property bool nodeMove: false
    property point menuPoint: Qt.point(0, 0) // world, where the menu was opened

    // The preview: see the drawing tools' point lists (entry 1 the direction
    // flag; a polyline's flags hold (bulge, 1 for an arc)). The last entry
    // is the rubber band.
    property var cachePoints: []
    property bool cw: false
    property bool arc: false
    property var snapPt: [] // world
    property var polarTrack: [] // rad
    property var cuttedPath: [] // world
    property var editPt: [] // world
    property string measureText: ""

    readonly property real trackTolerance: 0.034 // rad
    readonly property real snapPixels: 5

    function has(service, name) {
        return !!service && typeof service[name] === "function"
    }
    function call(service, name) {
        if (has(service, name))
            return service[name].apply(service, Array.prototype.slice.call(arguments, 2))
        return undefined
    }
    function read(service, name, fallback) {
        return service && service[name] !== undefined && service[name] !== null ? service[name] : fallback
    }
    function write(service, name, value) {
        if (service && service[name] !== undefined && service[name] !== value)
            service[name] = value
    }
    function round3(d) {
        return Math.round(d * 1000) / 1000
    }
    function toWorld(x, y) {
        return view ? view.screenToWorld(Qt.point(x, y)) : Qt.point(x, y)
    }
    function toScreen(p) {
        return view ? view.worldToScreen(p) : p
    }
    function factor() {
        return view ? view.factor : 1
    }
    function selectedCount() {
        return view ? view.selectedCount : 0
    }
    function repaint() {
        preview.requestPaint()
    }
    function info(text) {
        if (view)
            view.notifyDrawInfo(text)
    }
    function canvasUpdate() {
        if (view)
            view.notifyUpdate()
    }
    function samePoint(a, b) {
        return a.x === b.x && a.y === b.y
    }
    function sameList(a, b) {
        if (a.length !== b.length)
            return false
        for (var i = 0; i < a.length; ++i) {
            if (typeof a[i] === "number" ? a[i] !== b[i] : !samePoint(a[i], b[i]))
                return false
        }
        return true
    }
    function clearPoints() {
        cachePoints = []
        measureText = ""
        repaint()
    }

    // ----- rulers -----

    function computeRulers() {
        var f = factor()
        var s = f
        while (s > 40)
            s /= 10
        while (s < 4)
            s *= 10
        step = s
        scaleStep = Math.round(s * 1000 / f)
        var o = toScreen(Qt.point(0, 0))
        var t = 10 * s
        startX = (o.x % t) - t
        startY = (o.y % t) - t
        offsetX = Math.round((startX - o.x) / t)
        offsetY = Math.round((startY - o.y) / t)
        topRuler.requestPaint()
        leftRuler.requestPaint()
    }
    function topLabel(i) {
        return scaleStep * (i + offsetX) / 100
    }
    function leftLabel(i) {
        return scaleStep * (-i - offsetY) / 100
    }
    // Ticks along one ruler: along is the pixel position of division i's
    // major tick, label its text.
    function paintRuler(ctx, length, origin, labelOf, horizontal, mark) {
        ctx.reset()
        ctx.fillStyle = "#f0f0f0"
        ctx.fillRect(0, 0, horizontal ? length : rulerSize, horizontal ? rulerSize : length)
        ctx.strokeStyle = "black"
        ctx.fillStyle = "black"
        ctx.lineWidth = 1
        ctx.font = "10px sans-serif"
        var t = 10 * step
        var count = Math.floor(length / 40) + 1
        ctx.beginPath()
        for (var i = 0; i < count; ++i) {
            var at = origin + i * t
            for (var k = 0; k < 10; ++k) {
                var pos = Math.round(at + k * step) + 0.5
                var tick = k === 0 ? 20 : (k === 5 ? 10 : 5)
                if (horizontal) {
                    ctx.moveTo(pos, rulerSize)
                    ctx.lineTo(pos, rulerSize - tick)
                } else {
                    ctx.moveTo(rulerSize, pos)
                    ctx.lineTo(rulerSize - tick, pos)
                }
            }
        }
        ctx.stroke()
        for (i = 0; i < count; ++i) {
            at = origin + i * t
            var text = String(labelOf(i))
            if (horizontal) {
                ctx.fillText(text, at + 2, 10)
            } else {
                ctx.save()
                ctx.translate(10, at - 2)
                ctx.rotate(-Math.PI / 2)
                ctx.fillText(text, 0, 0)
                ctx.restore()
            }
        }
        ctx.strokeStyle = "blue"
        ctx.beginPath()
        if (horizontal) {
            ctx.moveTo(mark + 0.5, 0)
            ctx.lineTo(mark + 0.5, rulerSize)
        } else {
            ctx.moveTo(0, mark + 0.5)
            ctx.lineTo(rulerSize, mark + 0.5)
        }
        ctx.stroke()
    }

    Canvas {
        id: topRuler
        objectName: "topRuler"
        x: 0
        y: mainView.showRuler ? 0 : -mainView.rulerSize
        width: mainView.width
        height: mainView.rulerSize
        visible: y > -height
        Behavior on y { NumberAnimation { duration: 100 } }
        onWidthChanged: requestPaint()
        onPaint: mainView.paintRuler(getContext("2d"), width, mainView.startX + drawArea.x, mainView.topLabel, true,
                                     drawArea.x + mainView.currentMousePos.x)
    }
    Canvas {
        id: leftRuler
        objectName: "leftRuler"
        x: mainView.showRuler ? 0 : -mainView.rulerSize
        y: topRuler.y + topRuler.height
        width: mainView.rulerSize
        height: mainView.height - y
        visible: x > -width
        Behavior on x { NumberAnimation { duration: 100 } }
        onHeightChanged: requestPaint()
        onPaint: mainView.paintRuler(getContext("2d"), height, mainView.startY, mainView.leftLabel, false,
                                     mainView.currentMousePos.y)
    }
    CheckBox {
        id: rulerSwitch
        objectName: "rulerSwitch"
        x: 0
        y: 0
        width: mainView.rulerSize
        height: mainView.rulerSize
        padding: 0
        checked: mainView.showRuler
        onToggled: mainView.showRuler = checked
        z: 2
    }

    // ----- drawing area -----

    Item {
        id: drawArea
        objectName: "drawArea"
        x: leftRuler.x + leftRuler.width
        y: topRuler.y + topRuler.height
        width: mainView.width - x
        height: mainView.height - y
        clip: true

        Rectangle {
            anchors.fill: parent
            color: "black"
        }
        Item {
            id: canvasHost
            objectName: "canvasHost"
            anchors.fill: parent
        }

        Canvas {
            id: preview
            objectName: "previewLayer"
            anchors.fill: parent
            focus: true
            onPaint: mainView.paintPreview(getContext("2d"))

            MouseArea {
                id: mouseArea
                objectName: "canvasMouse"
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.LeftButton | Qt.RightButton | Qt.MiddleButton
                cursorShape: Qt.CrossCursor

                onPositionChanged: mainView.guard(function () { mainView.mouseMoved(mouse.x, mouse.y) })
                onPressed: mainView.guard(function () { mainView.mousePressed(mouse) })
                onReleased: mainView.guard(function () { mainView.mouseReleased(mouse) })
                onClicked: mainView.guard(function () { mainView.mouseClicked(mouse) })
                onWheel: mainView.guard(function () {
                    if (!mainView.view)
                        return
                    var at = Qt.point(wheel.x, wheel.y)
                    if (wheel.angleDelta.y < 0)
                        mainView.view.zoomOut(at)
                    else
                        mainView.view.zoomIn(at)
                })
            }
        }

        Label {
            id: measureLabel
            objectName: "measureLabel"
            x: mainView.currentMousePos.x + 10
            y: mainView.currentMousePos.y - 20
            color: "red"
            visible: mainView.operation === "measure"
            text: mainView.measureText
            onVisibleChanged: if (!visible) mainView.measureText = ""
        }
    }

    // A handler that throws ends only itself, with the message in the log;
    // the points it was collecting are dropped rather than left half-built.
    function guard(handler) {
        try {
            handler()
        } catch (e) {
            console.warn("画布操作失败: " + e)
            cachePoints = []
            measureText = ""
            repaint()
        }
    }

    // ----- mouse -----

    function mouseMoved(mx, my) {
        currentMousePos = Qt.point(mx, my)
        var mouse = Qt.point(mx, my)
        var w = toWorld(mx, my)
        var op = operation
        if (op === "paste") {
            call(feature, "updateCopyEntPostion", w)
            canvasUpdate()
        } else if (op === "drag") {
            var grip = dispatch.getSnapPoint(mouse)
            var p = toWorld(grip.x, grip.y)
            view.dragX = p.x - oldForDrag.x
            view.dragY = p.y - oldForDrag.y
            canvasUpdate()
        } else if (op === "nodeEdit") {
            if (nodeMove)
                call(feature, "runTimeupdateEnt", w, false)
            canvasUpdate()
        } else if (op === "stretch") {
            var stretchStep = read(job, "contryStretchStep", 0)
            if (stretchStep === 4) {
                write(job, "endStretch", w)
                call(feature, "shapeStretching")
            } else if (stretchStep === 1 && cachePoints.length > 1) {
                var window = cachePoints.slice()
                window[1] = w
                cachePoints = window
            }
        }
        if (dispatch)
            dispatch.worldMousePosition = w

        var oldSnap = snapPt, oldTrack = polarTrack, oldPoints = cachePoints
        var snap = [], track = []
        var pts = cachePoints.slice()
        var n = pts.length
        for (var i = op === "drawPolyline" ? 1 : 0; i < n - 2; i += 2) {
            var s = toScreen(pts[i])
            if (Math.abs(s.x - mx) <= snapPixels && Math.abs(s.y - my) <= snapPixels) {
                snap = [pts[i]]
                break
            }
        }
        if (snap.length === 0 && dispatch) {
            var sp = dispatch.getSnapPoint(mouse)
            if (sp.x !== mx || sp.y !== my)
                snap = [toWorld(sp.x, sp.y)]
        }
        var f = factor(), dx = 0, dy = 0, q = 0, from = null
        if (snap.length === 0 && n > 2) {
            // An arc's or ellipse's end direction is taken from the centre.
            from = n === 4 && (op === "drawArc" || op === "drawEllipse") ? pts[0] : pts[n - 3]
            dx = (w.x - from.x) * f
            dy = (w.y - from.y) * f
            var a
            if (Math.abs(dx) < 3)
                a = dy > 0 ? Math.PI / 2 : 3 * Math.PI / 2
            else if (Math.abs(dy) < 3)
                a = dx > 0 ? 0 : Math.PI
            else
                a = Math.atan2(dy, dx)
            q = Math.round(a / (Math.PI / 2))
            if (Math.abs(a - q * Math.PI / 2) < trackTolerance)
                track = [q * Math.PI / 2]
        }
        if (n > 1) {
            if (snap.length > 0)
                pts[n - 1] = snap[0]
            else if (track.length > 0) {
                // Exactly along the axis: q quarter turns.
                var len = Math.sqrt(dx * dx + dy * dy) / f
                var quarter = ((q % 4) + 4) % 4
                var ux = [1, 0, -1, 0][quarter], uy = [0, 1, 0, -1][quarter]
                pts[n - 1] = Qt.point(from.x + len * ux, from.y + len * uy)
            } else
                pts[n - 1] = w
        }
        if (op === "measure" && pts.length > 2) {
            var mdx = pts[0].x - pts[2].x, mdy = pts[0].y - pts[2].y
            measureText = Math.sqrt(mdx * mdx + mdy * mdy).toFixed(4)
        }
        mouseArea.cursorShape = op === "select" ? Qt.ArrowCursor : Qt.CrossCursor

        if (panAnchor !== null) {
            mouseArea.cursorShape = Qt.ClosedHandCursor
            if (view)
                view.move(Qt.point(mx - panAnchor.x, my - panAnchor.y))
            panAnchor = Qt.point(mx, my)
        }

        var changed = !sameList(snap, oldSnap) || !sameList(track, oldTrack) || !sameList(pts, oldPoints)
        snapPt = snap
        polarTrack = track
        if (!sameList(pts, oldPoints))
            cachePoints = pts
        if (changed)
            repaint()
        if (showRuler) {
            topRuler.requestPaint()
            leftRuler.requestPaint()
        }
    }

    // A press or release where no movement was seen counts as a move first.
    function catchUp(mouse) {
        if (mouse.x !== currentMousePos.x || mouse.y !== currentMousePos.y)
            mouseMoved(mouse.x, mouse.y)
    }

    function mousePressed(mouse) {
        if (mouse.button === Qt.MiddleButton) {
            panAnchor = Qt.point(mouse.x, mouse.y)
            return
        }
        if (mouse.button !== Qt.LeftButton)
            return
        catchUp(mouse)
        var w = toWorld(mouse.x, mouse.y)
        var op = operation
        if (read(job, "isHandleStretch", false))
            write(job, "startRectangle", w)
        if (op === "paste") {
            call(feature, "pasteCurrentEnt", w)
            dispatch.currentOperation = "select"
        } else if (op === "select") {
            var p = dispatch.getSnapPointSelected(Qt.point(mouse.x, mouse.y))
            if (read(job, "allowDragging", false) && editable && (p.x !== mouse.x || p.y !== mouse.y)) {
                oldForDrag = toWorld(p.x, p.y)
                dispatch.currentOperation = "drag"
            } else if (cachePoints.length === 0) {
                cachePoints = [w, w]
            }
        } else if (op === "nodeEdit") {
            if (editable && call(feature, "matchingNode", w) === true)
                nodeMove = true
        } else if (op === "stretch" && editable) {
            var stretchStep = read(job, "contryStretchStep", 0)
            if (stretchStep === 0) {
                write(job, "startRectangle", w)
                write(job, "contryStretchStep", 1)
                if (cachePoints.length === 0)
                    cachePoints = [w, w]
            } else if (stretchStep === 2) {
                call(feature, "getShapeStretcEnt")
                write(job, "startStretch", w)
                write(job, "contryStretchStep", 4)
            }
        }
    }

    function mouseReleased(mouse) {
        mouseArea.cursorShape = Qt.CrossCursor
        if (mouse.button === Qt.MiddleButton) {
            panAnchor = null
            return
        }
        if (mouse.button !== Qt.LeftButton)
            return
        catchUp(mouse)
        var w = toWorld(mouse.x, mouse.y)
        var op = operation
        var handleStretch = read(job, "isHandleStretch", false)
        if (handleStretch)
            write(job, "endRectangle", w)
        if (op === "drag") {
            // A job, the automation or an identification begun meanwhile reads
            // the drawing: it stays.
            var moved = Math.abs(view.dragX) > 0.001 || Math.abs(view.dragY) > 0.001
            if (moved && editable)
                dispatch.translateSelected()
            else if (!moved)
                dispatch.select(Qt.point(mouse.x, mouse.y), Qt.point(mouse.x, mouse.y))
            view.dragX = 0
            view.dragY = 0
            dispatch.currentOperation = "select"
            if (!moved || editable)
                write(job, "entitiesPosition", true)
        } else if (op === "select") {
            if (cachePoints.length > 1)
                dispatch.select(toScreen(cachePoints[0]), Qt.point(mouse.x, mouse.y))
            clearPoints()
        } else if (op === "nodeEdit") {
            if (nodeMove) {
                nodeMove = false
                call(feature, "runTimeupdateEnt", w, true)
            }
        } else if (op === "stretch") {
            var stretchStep = read(job, "contryStretchStep", 0)
            if (stretchStep === 1 || handleStretch) {
                write(job, "endRectangle", w)
                write(job, "contryStretchStep", 2)
                clearPoints()
            } else if (stretchStep === 4) {
                dispatch.currentOperation = "select"
                write(job, "contryStretchStep", 5)
            }
        }
    }

    function flagOf(clockwise) {
        return Qt.point(clockwise ? 1 : 0, 0)
    }

    // Hands the list to the dispatcher and starts afresh.
    function finishShape(pts) {
        if (operation === "drawPolyline")
            polylineSegments(pts)
        dispatch.drawEntity(pts)
        clearPoints()
    }

    function mouseClicked(mouse) {
        if (read(job, "isRunning", false))
            return
        preview.forceActiveFocus()
        // Between the automation's cuts its menu waits too.
        if (mouse.button === Qt.RightButton && menuOpens) {
            menuPoint = toWorld(mouse.x, mouse.y)
            call(view, "refreshCounters")
            contextMenu.popup(preview, mouse.x, mouse.y)
            return
        }
        if (mouse.button !== Qt.LeftButton || !dispatch)
            return
        catchUp(mouse)
        var w = snapPt.length > 0 ? snapPt[0] : toWorld(mouse.x, mouse.y)
        var op = operation
        // The drawing tools' points and the picks that edit wait as every edit does.
        if (!editable && op !== "measure")
            return
        var pts = cachePoints.slice()
        var n = pts.length
        var zero = Qt.point(0, 0)
        switch (op) {
        case "drawCircle":
        case "drawLine":
        case "drawRect":
        case "drawRunway":
            if (n === 0) {
                cachePoints = [w, zero, w]
                info(op === "drawCircle" ? "请指定圆上的一点" : (op === "drawLine" ? "请指定终点" : "请指定对角"))
            } else if (n >= 3) {
                if (op !== "drawLine")
                    pts[1] = flagOf(cw)
                finishShape(pts)
            }
            break
        case "drawPoint":
            finishShape([w])
            break
        case "drawArc":
        case "drawEllipse":
            if (n === 0) {
                cachePoints = [w, zero, w]
                info(op === "drawArc" ? "请指定起点" : "请指定X轴长")
            } else if (n === 3) {
                pts.push(w)
                cachePoints = pts
                info(op === "drawArc" ? "请指定终点" : "请指定Y轴长")
            } else if (n >= 4) {
                pts[1] = flagOf(cw)
                finishShape(pts)
            }
            break
        case "drawPolyline":
            if (n === 0) {
                cachePoints = [Qt.point(0, arc ? 1 : 0), w, zero, w]
            } else {
                pts[n - 2] = Qt.point(pts[n - 2].x, arc ? 1 : 0)
                pts.push(zero)
                pts.push(w)
                cachePoints = pts
            }
            info("请指定下一点")
            break
        case "measure":
            if (n === 0) {
                cachePoints = [w, zero, w]
                info("请指定终点")
            } else if (n >= 3) {
                var dx = Math.abs(pts[0].x - pts[2].x), dy = Math.abs(pts[0].y - pts[2].y)
                var len = Math.sqrt(dx * dx + dy * dy)
                info("测量长度:" + len.toFixed(4) + " 横距:" + dx.toFixed(4) + " 竖距:" + dy.toFixed(4))
                clearPoints()
            }
            break
        case "reverseAngle":
            dispatch.handleSetReverseAngle(w)
            break
        case "setEntityOrder":
            dispatch.manualSetEntityOrder(w)
            break
        case "manualMicojoint":
            dispatch.manualMicojoint(w)
            break
        }
        repaint()
    }

    // ----- polyline preview -----

    // The segments of a polyline list in pixels, storing each segment's bulge
    // (tangent arcs continue the segment before; the first leaves its vertex
    // heading down the screen) into the x of its flag.
    function polylineSegments(pts) {
        var out = []
        var a1 = 0
        for (var i = 3; i < pts.length; i += 2) {
            var q1 = toScreen(pts[i - 2]), q2 = toScreen(pts[i])
            var flag = pts[i - 3]
            if (flag.y === 0) {
                pts[i - 3] = Qt.point(0, 0)
                out.push({ "line": true, "to": q2 })
                a1 = Math.atan2(q1.y - q2.y, q1.x - q2.x) + Math.PI / 2
            } else {
                var a2 = Math.atan2(q2.y - q1.y, q2.x - q1.x)
                var bulge = Math.tan((Math.PI - 2 * (a2 - a1)) / 4)
                pts[i - 3] = Qt.point(bulge, flag.y)
                if (!isFinite(bulge) || Math.abs(bulge) < 1e-12) {
                    out.push({ "line": true, "to": q2 })
                    a1 = Math.atan2(q1.y - q2.y, q1.x - q2.x) + Math.PI / 2
                    continue
                }
                var b = (1 / bulge - bulge) / 2
                var cx = ((q1.x + q2.x) - (q1.y - q2.y) * b) / 2
                var cy = ((q1.y + q2.y) + (q1.x - q2.x) * b) / 2
                var r = Math.sqrt((q2.x - cx) * (q2.x - cx) + (q2.y - cy) * (q2.y - cy))
                var s = Math.atan2(q1.y - cy, q1.x - cx)
                var e = Math.atan2(q2.y - cy, q2.x - cx)
                out.push({ "line": false, "cx": cx, "cy": cy, "r": r, "s": s, "e": e, "ccw": bulge > 0, "to": q2 })
                a1 = bulge < 0 ? e : e + Math.PI
            }
        }
        return out
    }

    // ----- preview painting -----

    function strokeLine(ctx, a, b) {
        ctx.beginPath()
        ctx.moveTo(a.x, a.y)
        ctx.lineTo(b.x, b.y)
        ctx.stroke()
    }
    function strokePath(ctx, points) {
        if (points.length < 2)
            return
        ctx.beginPath()
        var p = toScreen(points[0])
        ctx.moveTo(p.x, p.y)
        for (var i = 1; i < points.length; ++i) {
            p = toScreen(points[i])
            ctx.lineTo(p.x, p.y)
        }
        ctx.stroke()
    }
    function machinePosition() {
        if (job && read(job, "cuttingMode", "") === "simulate")
            return Qt.point(read(job, "simulateX", 0), read(job, "simulateY", 0))
        if (motion && typeof motion.currentX === "number")
            return Qt.point(motion.currentX, motion.currentY)
        return null
    }

    function paintPreview(ctx) {
        ctx.reset()
        ctx.clearRect(0, 0, preview.width, preview.height)
        ctx.lineWidth = 1
        if (!view)
            return

        var tool = machinePosition()
        if (tool) {
            var t = toScreen(tool), d = 15 / Math.SQRT2
            ctx.strokeStyle = "yellow"
            strokeLine(ctx, Qt.point(t.x - d, t.y - d), Qt.point(t.x + d, t.y + d))
            strokeLine(ctx, Qt.point(t.x - d, t.y + d), Qt.point(t.x + d, t.y - d))
        }
        if (motion && vision && typeof vision.offsetX === "number") {
            var c = toScreen(Qt.point(read(motion, "currentX", 0) + vision.offsetX,
                                      read(motion, "currentY", 0) + vision.offsetY))
            ctx.strokeStyle = "magenta"
            strokeLine(ctx, Qt.point(c.x - 15, c.y), Qt.point(c.x + 15, c.y))
            strokeLine(ctx, Qt.point(c.x, c.y - 15), Qt.point(c.x, c.y + 15))
        }
        if (cuttedPath.length > 1) {
            ctx.strokeStyle = "yellow"
            strokePath(ctx, cuttedPath)
        }
        if (editPt.length > 1 && nodeMove && feature) {
            var colors = dispatch ? dispatch.layerColor : []
            ctx.strokeStyle = colors[read(feature, "entLayerIndex", 0)] || "white"
            var type = read(feature, "entType", 0)
            if (type === 1 || type === 2) {
                strokePath(ctx, editPt)
            } else if (type === 3) {
                ctx.beginPath()
                var p0 = toScreen(editPt[0])
                ctx.moveTo(p0.x, p0.y)
                for (var m = 1; m + 2 < editPt.length; m += 3) {
                    var c1 = toScreen(editPt[m]), c2 = toScreen(editPt[m + 1]), e = toScreen(editPt[m + 2])
                    ctx.bezierCurveTo(c1.x, c1.y, c2.x, c2.y, e.x, e.y)
                }
                ctx.stroke()
            }
            ctx.strokeStyle = "white"
            strokeLine(ctx, toScreen(read(feature, "endPoint", Qt.point(0, 0))), currentMousePos)
        }
        if (snapPt.length > 0) {
            var sp = toScreen(snapPt[0])
            ctx.strokeStyle = "red"
            ctx.strokeRect(sp.x - 5, sp.y - 5, 10, 10)
        }

        var pts = cachePoints
        if (pts.length < 2)
            return
        if (polarTrack.length > 0) {
            var last = toScreen(pts[pts.length - 1])
            var ux = Math.cos(polarTrack[0]), uy = -Math.sin(polarTrack[0])
            ctx.strokeStyle = "gray"
            strokeLine(ctx, Qt.point(last.x - 10000 * ux, last.y - 10000 * uy),
                       Qt.point(last.x + 10000 * ux, last.y + 10000 * uy))
        }
        ctx.strokeStyle = "white"
        var P = pts.map(toScreen)
        var op = operation
        if (op === "select" || op === "stretch") {
            ctx.globalAlpha = 0.3
            ctx.fillStyle = P[0].x > P[1].x ? "yellow" : "blue"
            ctx.fillRect(Math.min(P[0].x, P[1].x), Math.min(P[0].y, P[1].y), Math.abs(P[1].x - P[0].x),
                         Math.abs(P[1].y - P[0].y))
            ctx.globalAlpha = 1
        } else if (op === "drawCircle" && P.length > 2) {
            ctx.beginPath()
            ctx.arc(P[0].x, P[0].y, 3, 0, 2 * Math.PI)
            ctx.stroke()
            ctx.beginPath()
            ctx.arc(P[0].x, P[0].y, Math.sqrt(Math.pow(P[2].x - P[0].x, 2) + Math.pow(P[2].y - P[0].y, 2)), 0, 2 * Math.PI)
            ctx.stroke()
        } else if ((op === "drawLine") && P.length > 2) {
            strokeLine(ctx, P[0], P[2])
        } else if (op === "drawRect" && P.length > 2) {
            ctx.strokeRect(Math.min(P[0].x, P[2].x), Math.min(P[0].y, P[2].y), Math.abs(P[2].x - P[0].x),
                           Math.abs(P[2].y - P[0].y))
        } else if (op === "drawRunway" && P.length > 2) {
            var left = Math.min(P[0].x, P[2].x), right = Math.max(P[0].x, P[2].x)
            var top = Math.min(P[0].y, P[2].y), bottom = Math.max(P[0].y, P[2].y)
            var ra = (bottom - top) / 2
            ctx.beginPath()
            ctx.moveTo(left, top)
            ctx.lineTo(right, top)
            ctx.arc(right, top + ra, ra, -Math.PI / 2, Math.PI / 2, false)
            ctx.lineTo(left, bottom)
            ctx.arc(left, top + ra, ra, Math.PI / 2, -Math.PI / 2, false)
            ctx.stroke()
        } else if ((op === "drawArc" || op === "drawEllipse") && P.length > 2) {
            ctx.beginPath()
            ctx.arc(P[0].x, P[0].y, 3, 0, 2 * Math.PI)
            ctx.stroke()
            var r = Math.sqrt(Math.pow(P[2].x - P[0].x, 2) + Math.pow(P[2].y - P[0].y, 2))
            if (P.length === 3) {
                strokeLine(ctx, P[0], P[2])
                ctx.beginPath()
                ctx.arc(P[0].x, P[0].y, r, 0, 2 * Math.PI)
                ctx.stroke()
            } else if (op === "drawArc") {
                // Counter-clockwise in the drawing is clockwise on the screen.
                ctx.beginPath()
                ctx.arc(P[0].x, P[0].y, r, Math.atan2(P[2].y - P[0].y, P[2].x - P[0].x),
                        Math.atan2(P[3].y - P[0].y, P[3].x - P[0].x), !cw)
                ctx.stroke()
            } else {
                var ry = Math.sqrt(Math.pow(P[3].x - P[0].x, 2) + Math.pow(P[3].y - P[0].y, 2))
                ctx.beginPath()
                ctx.ellipse(P[0].x - r, P[0].y - ry, 2 * r, 2 * ry)
                ctx.stroke()
            }
        } else if (op === "drawPolyline" && P.length > 3) {
            var list = pts.slice()
            var segments = polylineSegments(list)
            cachePoints = list
            ctx.beginPath()
            ctx.moveTo(P[1].x, P[1].y)
            for (var i = 0; i < segments.length; ++i) {
                var seg = segments[i]
                if (seg.line)
                    ctx.lineTo(seg.to.x, seg.to.y)
                else
                    ctx.arc(seg.cx, seg.cy, seg.r, seg.s, seg.e, seg.ccw)
            }
            ctx.stroke()
        } else if (op === "measure" && P.length > 2) {
            ctx.strokeStyle = "blue"
            strokeLine(ctx, P[0], P[2])
        }
    }

    // ----- context menu -----

    readonly property bool hasSelection: view !== null && view.selectedCount > 0
    // The head may move: nothing holds the machine.
    readonly property bool machineFree: job !== null && job.machineBusy === ""
    // Neither a job nor the automation runs: the menu opens.
    readonly property bool menuOpens: !(job !== null && job.isRunning === true) && !(table !== null && table.isRunning === true)
    // The drawing may be edited (the editor's one rule): its editing entries,
    // drags, node editing and the drawing tools' clicks wait for it.
    readonly property bool editable: dispatch !== null && dispatch.drawingEditable === true
    // What an identification reads (the zero, the drawing's place) waits for
    // a job, an identification, a travel and the automation; the entries go
    // through the facade, which refuses them then too.
    readonly property bool zeroFree: feature !== null && typeof feature.runJobSetting === "function"
                                     && !(job !== null && typeof job.tableSwitchBusy === "string" && job.tableSwitchBusy !== "")
    readonly property bool useGroups: typeof layerParameter !== "undefined" && layerParameter.useOrientationGroup === true

    function selectedBox() {
        var box = dispatch.getSelectedBox()
        return { "x": box.x, "y": box.y, "w": box.width, "h": box.height }
    }
    // The docking entry what puts the drawing's point (x, y) on the zero.
    function dockAt(what, x, y) {
        if (feature.runJobSetting(what, [Qt.point(x, y)]))
            write(job, "entitiesPosition", true)
    }
    function relativeZero() {
        return typeof userSetting !== "undefined" && userSetting.currentRelativeZero !== undefined
                ? userSetting.currentRelativeZero : Qt.point(0, 0)
    }
    function setCw(value) {
        cw = value
    }
    function setArc(value) {
        arc = value
        var pts = cachePoints.slice()
        if (operation === "drawPolyline" && pts.length >= 4) {
            pts[pts.length - 4] = Qt.point(pts[pts.length - 4].x, value ? 1 : 0)
            cachePoints = pts
        }
        repaint()
    }

    // A menu entry that takes no room while hidden.
    component Entry: MenuItem {
        height: visible ? implicitHeight : 0
    }

    Menu {
        id: contextMenu
        objectName: "canvasMenu"

        Entry {
            objectName: "menu:显示尺寸"
            text: "显示尺寸"
            visible: mainView.hasSelection
            onTriggered: {
                var b = mainView.selectedBox()
                mainView.info("尺寸：" + mainView.round3(b.w) + " , " + mainView.round3(b.h) + "  中心："
                              + mainView.round3(b.x + b.w / 2) + " , " + mainView.round3(b.y + b.h / 2))
            }
        }
        Entry {
            objectName: "menu:添加定位点"
            text: "添加定位点"
            enabled: mainView.editable
            visible: mainView.hasSelection && machineSetting.existVision === true
            onTriggered: {
                if (mainView.call(typeof modifyFunciton !== "undefined" ? modifyFunciton : null, "setMarker", true) === true)
                    mainView.call(mainView.feature, "resetMarkDisplay")
            }
        }
        Entry {
            objectName: "menu:删除定位点"
            text: "删除定位点"
            enabled: mainView.editable
            visible: mainView.hasSelection && machineSetting.existVision === true
            onTriggered: {
                if (mainView.call(typeof modifyFunciton !== "undefined" ? modifyFunciton : null, "setMarker", false) === true)
                    mainView.call(mainView.feature, "resetMarkDisplay")
            }
        }
        Entry {
            objectName: "menu:生成模型"
            text: "生成模型"
            enabled: mainView.view !== null && mainView.view.selectedCount > 1
            onTriggered: mainView.call(mainView.vision, "genModel")
        }
        Entry {
            objectName: "menu:附近为起点"
            text: "附近为起点"
            enabled: mainView.editable
            visible: mainView.hasSelection
            onTriggered: {
                if (mainView.selectedCount() !== 1)
                    mainView.call(typeof warning !== "undefined" ? warning : null, "showNoticeMessage",
                                  "请选中一个图形，且只可选中一个图形")
                else
                    mainView.dispatch.startPointCloseTo(mainView.menuPoint)
            }
        }
        Entry {
            objectName: "menu:剪切"
            text: "剪切"
            enabled: mainView.editable
            visible: mainView.hasSelection && mainView.has(mainView.feature, "setCutEnt")
            onTriggered: mainView.call(mainView.feature, "setCutEnt")
        }
        Entry {
            objectName: "menu:复制"
            text: "复制"
            // Copying changes no drawing: the menu's opening and a selection suffice.
            enabled: mainView.hasSelection
            visible: mainView.hasSelection && mainView.has(mainView.feature, "setCopyEnt")
            onTriggered: mainView.call(mainView.feature, "setCopyEnt")
        }
        Entry {
            objectName: "menu:粘贴"
            text: "粘贴"
            enabled: mainView.editable
            visible: mainView.has(mainView.feature, "pasteCurrentEnt")
                     && (mainView.feature.mainCutEnts === true || mainView.feature.mainCopyEnts === true)
            onTriggered: {
                console.info("命令：粘贴\n请指定插入位置")
                mainView.dispatch.currentOperation = "paste"
            }
        }
        Entry {
            objectName: "menu:中心移到零点"
            text: "中心移到零点"
            visible: mainView.hasSelection && mainView.has(mainView.dispatch, "setAbsoluteDocked")
            enabled: mainView.zeroFree
            onTriggered: { var b = mainView.selectedBox(); mainView.dockAt("中心移到零点", b.x + b.w / 2, b.y + b.h / 2) }
        }
        Entry {
            objectName: "menu:左上移到零点"
            text: "左上移到零点"
            visible: mainView.hasSelection && mainView.has(mainView.dispatch, "setAbsoluteDocked")
            enabled: mainView.zeroFree
            onTriggered: { var b = mainView.selectedBox(); mainView.dockAt("左上移到零点", b.x, b.y + b.h) }
        }
        Entry {
            objectName: "menu:左下移到零点"
            text: "左下移到零点"
            visible: mainView.hasSelection && mainView.has(mainView.dispatch, "setAbsoluteDocked")
            enabled: mainView.zeroFree
            onTriggered: { var b = mainView.selectedBox(); mainView.dockAt("左下移到零点", b.x, b.y) }
        }
        Entry {
            objectName: "menu:右上移到零点"
            text: "右上移到零点"
            visible: mainView.hasSelection && mainView.has(mainView.dispatch, "setAbsoluteDocked")
            enabled: mainView.zeroFree
            onTriggered: { var b = mainView.selectedBox(); mainView.dockAt("右上移到零点", b.x + b.w, b.y + b.h) }
        }
        Entry {
            objectName: "menu:右下移到零点"
            text: "右下移到零点"
            visible: mainView.hasSelection && mainView.has(mainView.dispatch, "setAbsoluteDocked")
            enabled: mainView.zeroFree
            onTriggered: { var b = mainView.selectedBox(); mainView.dockAt("右下移到零点", b.x + b.w, b.y) }
        }
        Entry {
            objectName: "menu:移到平台中央"
            text: "移到平台中央"
            visible: mainView.hasSelection && mainView.has(mainView.dispatch, "setAbsoluteDocked")
                     && mainView.feature !== null && mainView.feature.cutRangeLeftT !== undefined
            enabled: mainView.zeroFree
            onTriggered: {
                var f = mainView.feature
                var mx = (f.cutRangeRightT + f.cutRangeLeftT) / 2, my = (f.cutRangeBottomT + f.cutRangeTopT) / 2
                var z = mainView.relativeZero()
                var b = mainView.selectedBox()
                mainView.dockAt("移到平台中央", b.x - mx + b.w / 2 + z.x, b.y - my + b.h / 2 + z.y)
            }
        }
        Entry {
            objectName: "menu:中心移到当前"
            text: "中心移到当前"
            visible: mainView.hasSelection && mainView.has(mainView.dispatch, "setAbsoluteDocked")
                     && mainView.motion !== null && typeof mainView.motion.currentX === "number"
            enabled: mainView.zeroFree
            onTriggered: {
                var z = mainView.relativeZero()
                var b = mainView.selectedBox()
                mainView.dockAt("中心移到当前", b.x + b.w / 2 - z.x - mainView.motion.currentX,
                                b.y + b.h / 2 - z.y - mainView.motion.currentY)
            }
        }
        Entry {
            objectName: "menu:移到直线起点"
            text: "移到直线起点"
            visible: mainView.hasSelection && mainView.has(mainView.feature, "moveToLineP")
            enabled: mainView.machineFree
            onTriggered: mainView.call(mainView.feature, "moveToLineP", true)
        }
        Entry {
            objectName: "menu:移到直线终点"
            text: "移到直线终点"
            visible: mainView.hasSelection && mainView.has(mainView.feature, "moveToLineP")
            enabled: mainView.machineFree
            onTriggered: mainView.call(mainView.feature, "moveToLineP", false)
        }
        Entry {
            objectName: "menu:这里为零点"
            text: "这里为零点"
            visible: mainView.operation === "select" && mainView.has(mainView.dispatch, "setRelativeZero")
            enabled: mainView.zeroFree
            onTriggered: {
                if (mainView.feature.runJobSetting("这里为零点", [mainView.menuPoint]))
                    mainView.write(mainView.job, "entitiesPosition", true)
            }
        }
        Entry {
            objectName: "menu:顺时针"
            text: "顺时针"
            checkable: true
            checked: mainView.cw
            visible: ["drawCircle", "drawArc", "drawEllipse"].indexOf(mainView.operation) >= 0
            onTriggered: mainView.setCw(true)
        }
        Entry {
            objectName: "menu:逆时针"
            text: "逆时针"
            checkable: true
            checked: !mainView.cw
            visible: ["drawCircle", "drawArc", "drawEllipse"].indexOf(mainView.operation) >= 0
            onTriggered: mainView.setCw(false)
        }
        Entry {
            objectName: "menu:直线"
            text: "直线"
            checkable: true
            checked: !mainView.arc
            visible: mainView.operation === "drawPolyline"
            onTriggered: mainView.setArc(false)
        }
        Entry {
            objectName: "menu:圆弧"
            text: "圆弧"
            checkable: true
            checked: mainView.arc
            visible: mainView.operation === "drawPolyline"
            onTriggered: mainView.setArc(true)
        }
        Entry {
            objectName: "menu:删除"
            text: "删除"
            enabled: mainView.editable
            visible: mainView.hasSelection
            onTriggered: mainView.dispatch.eraseSelected()
        }
        Entry {
            objectName: "menu:删除选中分组"
            text: "删除选中分组"
            enabled: mainView.editable
            visible: mainView.hasSelection && mainView.useGroups && mainView.has(mainView.feature, "undoGroup")
            onTriggered: mainView.call(mainView.feature, "undoGroup", 0)
        }
        Entry {
            objectName: "menu:删除所有分组"
            text: "删除所有分组"
            enabled: mainView.editable
            visible: mainView.operation === "select" && mainView.useGroups && mainView.has(mainView.feature, "undoGroup")
            onTriggered: mainView.call(mainView.feature, "undoGroup", 1)
        }
        Entry {
            objectName: "menu:确定"
            text: "确定"
            enabled: mainView.editable
            visible: mainView.operation === "drawPolyline"
            onTriggered: {
                if (mainView.cachePoints.length > 4)
                    mainView.finishShape(mainView.cachePoints.slice())
                else
                    mainView.dispatch.currentOperation = "select"
                mainView.clearPoints()
            }
        }
        Entry {
            objectName: "menu:取消"
            text: "取消"
            visible: mainView.operation !== "select"
            onTriggered: {
                mainView.dispatch.currentOperation = "select"
                mainView.clearPoints()
            }
        }
    }

    // ----- reactions -----

    Connections {
        target: mainView.view
        ignoreUnknownSignals: true
        function onNotifyUpdate() {
            mainView.computeRulers()
            mainView.repaint()
            mainView.view.update()
        }
    }
    Connections {
        target: mainView.dispatch
        ignoreUnknownSignals: true
        function onNotifyReset() {
            mainView.guard(function () {
                if (mainView.operation === "drawPolyline") {
                    if (mainView.cachePoints.length > 4)
                        mainView.finishShape(mainView.cachePoints.slice())
                    else
                        mainView.info("取消")
                }
                mainView.clearPoints()
                if (mainView.view)
                    mainView.view.update()
            })
        }
    }
    Connections {
        target: mainView.motion
        ignoreUnknownSignals: true
        function onNotifyCutterPosition(p) {
            if (mainView.read(mainView.job, "isFlying", false)) {
                var trail = mainView.cuttedPath.slice()
                trail.push(p)
                mainView.cuttedPath = trail
            }
            mainView.repaint()
        }
        function onCurrentXChanged() { mainView.repaint() }
        function onCurrentYChanged() { mainView.repaint() }
    }
    Connections {
        target: mainView.job
        ignoreUnknownSignals: true
        function onIsRunningChanged() {
            if (!mainView.job.isRunning)
                mainView.cuttedPath = []
            mainView.repaint()
        }
        function onIsFlyingChanged() {
            if (!mainView.job.isFlying)
                mainView.cuttedPath = []
            mainView.repaint()
        }
    }
    Connections {
        target: mainView.feature
        ignoreUnknownSignals: true
        function onNotifyDrawGroup() { mainView.repaint() }
        function onNotifyEditPointChange() { mainView.editPt = mainView.feature.editPointList }
    }
    onOperationChanged: {
        if (operation !== "measure")
            measureText = ""
    }

    // ----- timers -----

    // The first fit waits until the canvas has its size.
    Timer {
        id: fitTimer
        objectName: "fitTimer"
        interval: 1
        onTriggered: {
            if (mainView.view)
                mainView.view.fitCutRange()
        }
    }
    // The exchange table's material check, for the whole life of the program.
    // The machine inputs are polled by their own service's tick.
    Timer {
        interval: 20
        repeat: true
        running: typeof dualPlatform !== "undefined"
        onTriggered: mainView.call(typeof dualPlatform !== "undefined" ? dualPlatform : null, "checkMaterialArea")
    }

    Component.onCompleted: {
        if (view) {
            view.parent = canvasHost
            view.anchors.fill = canvasHost
            view.z = 0
        }
        computeRulers()
        fitTimer.start()
    }
}
