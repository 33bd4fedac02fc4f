// The model builder's contours: building from the tool area, the rows and
// outlines that show them, removing them, loading a model database and saving.
#include "vision/hexsight/buildmodel.h"

#include "vision/hexsight/freerectangle.h"
#include "vision/hexsight/klinefinderhs.h"
#include "vision/hexsight/marker.h"
#include "vision/hexsight/modeldatastore.h"
#include "vision/kcontourview.h"
#include "vision/hexsight/toolmodelfile.h"

#include <QCheckBox>
#include <QGraphicsPolygonItem>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>

namespace {

// The edge paths of a scene as polygons of their edgels' world coordinates.
QPolygonF edgePath(const HSScene &scene, int path, bool truncate)
{
    QPolygonF polygon;
    // The last edgel index is inclusive: a path from 40 to 42 has three points.
    for (int e = scene.GetEdgePathFirstEdgelIndex(path); e <= scene.GetEdgePathLastEdgelIndex(path); ++e) {
        const double x = scene.GetEdgelWorldX(e), y = scene.GetEdgelWorldY(e);
        // Truncation cuts the fraction towards zero, so 12.9 becomes 12. Loaded models use it,
        // fresh builds keep the exact coordinates.
        polygon << (truncate ? QPointF(int(x), int(y)) : QPointF(x, y));
    }
    return polygon;
}

QPointF centreOf(const QPolygonF &polygon)
{
    // The middle of the bounding box, not the centroid of the points, so densely sampled stretches
    // do not pull it to one side.
    return polygon.boundingRect().center();
}

} // namespace

QGraphicsPolygonItem *BuildModel::outline(int row) const
{
    // The list runs opposite to m_outlines: with five contours, row 0 is entry 4, the one with the
    // most points. A row out of range gives null, which callers have to check.
    const int n = int(m_outlines.size());
    return row >= 0 && row < n ? m_outlines[size_t(n - 1 - row)] : nullptr;
}

void BuildModel::feedPicture(const QImage &picture)
{
    if (m_mainImage->GetWidth() != picture.width() || m_mainImage->GetHeight() != picture.height())
        m_mainImage->SetSize(picture.width(), picture.height());
    // The image keeps only the pointer, so the picture passed in must outlive its use and must not
    // be reassigned in between. Pass a member image, never a temporary; startBuild feeds the
    // picture again before each build.
    m_mainImage->SetRawImagePointer(picture.constBits(), picture.bytesPerLine());
}

void BuildModel::startBuild()
{
    if (m_cameraPicture.isNull() || m_enableFindLine)
        return;
    const QRectF area = m_tool->boundingRect();
    // The corners go through the tool's own transform, so its place in the scene is included and
    // the numbers are picture pixels.
    const QPointF topLeft = m_tool->mapToScene(area.topLeft());
    const QPointF bottomRight = m_tool->mapToScene(area.bottomRight());
    if (topLeft.x() < 0 || topLeft.y() < 0 || bottomRight.x() < 0 || bottomRight.y() < 0
        || topLeft.x() > m_cameraPicture.width() || topLeft.y() > m_cameraPicture.height()) {
        warn(QStringLiteral("Invalid Area!"));
        return;
    }
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    // A selection always stops the build. If its lowest row is ticked the operator is warned; if
    // that row was unticked by hand it is deselected, and the button has to be pressed again.
    if (!selected.isEmpty()) {
        int first = m_list->count();
        for (QListWidgetItem *item : selected)
            first = std::min(first, m_list->row(item));
        if (m_tickedRows.contains(first))
            warn(QStringLiteral("Can't Build!"));
        else
            m_list->item(first)->setSelected(false);
        return;
    }

    // The old contours are dropped only after the checks above, so a refused build leaves the
    // present ones as they were.
    enterStage(0);
    HSLocator &locator = activeLocator();
    feedPicture(m_fromOutside ? m_loadedPicture : m_cameraPicture);
    if (!m_fromOutside)
        m_mainLocator.AddModel("model");
    HSModel *model = locator.GetModel(0);
    if (!model)
        return;
    model->SetBoundingAreaTop(int(topLeft.y()));
    model->SetBoundingAreaLeft(int(topLeft.x()));
    model->SetBoundingAreaRight(int(bottomRight.x()));
    model->SetBoundingAreaBottom(int(bottomRight.y()));
    // This origin is provisional. Once the contours are known, setOrigin at the end replaces it
    // with the centre of the contour that has the most points.
    const QPointF centre = m_tool->mapToScene(m_tool->centre());
    model->SetOriginPositionX(centre.x());
    model->SetOriginPositionY(centre.y());
    model->SetOriginRotation(0);
    model->SetAutomaticLevels(true);
    model->SetFeatureSelection(4);
    model->SetContrastThresholdMode(1);
    // A loaded locator has no input image of its own: it builds on the picture fed above.
    if (m_fromOutside)
        model->Build(*m_mainImage);
    else
        model->Build();

    const HSScene *scene = model->GetSceneOutline();
    // A model without an outline scene counts as having no paths. The return below then leaves the
    // window in stage 0 with an empty list.
    const int n = scene ? scene->GetEdgePathCount() : 0;
    if (n < 1) {
        set_hasContours(false);
        warn(QStringLiteral("没有轮廓!"));
        return;
    }
    set_hasContours(true);
    int taken = std::min(n, 10);
    if (!m_fromOutside) {
        taken = std::min(n, std::max(m_retainContourNum, 0));
        // Removal goes from the highest index down because removing a path renumbers those above
        // it. With 12 paths and a limit of 5, paths 11 to 5 go, and 0 to 4 keep their numbers,
        // which the loop below stores in Contour::path.
        for (int path = n - 1; path >= taken; --path)
            locator.RemoveModelEdgePath(0, path);
    }
    struct Taken {
        Contour contour;
        double perimeter;
    };
    std::vector<Taken> paths;
    for (int path = 0; path < taken; ++path)
        paths.push_back({{edgePath(*scene, path, false), path}, scene->GetEdgePathPerimeter(path)});
    // The longest perimeters come first, so the limit below keeps the longest. This matters for a
    // loaded model, whose paths are not trimmed above: of 12 paths the first 10 are compared, and
    // with a limit of 5 the five longest are listed.
    std::stable_sort(paths.begin(), paths.end(), [](const Taken &a, const Taken &b) { return a.perimeter > b.perimeter; });
    for (size_t i = 0; i < paths.size() && int(i) < m_retainContourNum; ++i)
        m_contours.push_back(paths[i].contour);

    enterStage(3);
    // The order changes here from perimeter to point count, ascending, as outline() and removeRow
    // expect. It must be final before rebuildRows, which creates the outlines parallel to it.
    std::stable_sort(m_contours.begin(), m_contours.end(),
                     [](const Contour &a, const Contour &b) { return a.points.size() < b.points.size(); });
    rebuildRows();
    setListHeight(int(m_contours.size()));
    setOrigin(centreOf(m_contours.back().points));
}

void BuildModel::rebuildRows()
{
    // Setting flags and check states emits itemChanged, which would run rowChanged for rows still
    // being set up.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (QGraphicsPolygonItem *outline : m_outlines)
        delete outline;
    m_outlines.clear();
    m_tickedRows.clear();
    for (size_t i = 0; i < m_contours.size(); ++i) {
        // Constructing the item with the list as parent appends it. Its text is the row number at
        // this moment; later removals do not renumber it, so after row 1 of five is removed the
        // texts read 0, 2, 3, 4.
        auto *row = new QListWidgetItem(QString::number(i), m_list);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
        // Each row is exactly m_bh high, the unit setListHeight multiplies by.
        row->setSizeHint(QSize(m_bw, m_bh));
        m_outlines.push_back(m_scene->addPolygon(m_contours[i].points, QPen(Qt::red, 2)));
    }
}

void BuildModel::setListHeight(int contours)
{
    // An empty list still keeps the height of one row. With the default row height, three contours
    // give 75 px.
    const int rows = contours > 6 ? 5 : std::max(contours, 1);
    m_list->setGeometry(6 * m_base, m_top, m_bw, rows * m_bh);
}

void BuildModel::rowChanged(QListWidgetItem *item)
{
    const int row = m_list->row(item);
    if (item->checkState() == Qt::Checked) {
        // itemChanged also reports changes other than the check state, so a row that is already
        // ticked must not be added twice.
        if (!m_tickedRows.contains(row))
            m_tickedRows.append(row);
    } else {
        m_tickedRows.removeAll(row);
    }
}

void BuildModel::detectSelectStat()
{
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        const bool selected = item->isSelected();
        if (QGraphicsPolygonItem *line = outline(row))
            line->setPen(QPen(selected ? Qt::blue : Qt::red, m_tool->penWidth));
        // The ticks follow the selection: a tick set by hand on an unselected row is lost at the
        // next selection change. m_tickedRows is updated through rowChanged, not here.
        item->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
    }
}

void BuildModel::deleteOneItem(const QListWidgetItem *lwi)
{
    if (m_list->count() == 1) {
        warn(QStringLiteral("至少保留一条轮廓!"));
        return;
    }
    // An item that is not in the list has row -1, which removeRow ignores.
    removeRow(m_list->row(lwi));
}

void BuildModel::removeRow(int row)
{
    const int n = int(m_contours.size());
    if (row < 0 || row >= n)
        return;
    // Rows and entries run in opposite directions: with five contours, row 1 is entry 3. List,
    // outlines and contours must lose the same contour, or later rows point at the wrong one.
    const size_t entry = size_t(n - 1 - row);
    {
        // Taking the item out can change the selection, and detectSelectStat would then run with
        // one row fewer than there are outlines.
        const QSignalBlocker quiet(m_list);
        delete m_list->takeItem(row);
    }
    delete m_outlines[entry];
    m_outlines.erase(m_outlines.begin() + long(entry));
    // Copied before the erase, because its point count and path number are still needed below.
    const Contour removed = m_contours[entry];
    m_contours.erase(m_contours.begin() + long(entry));
    m_removedCounts.append(removed.points.size());
    setListHeight(int(m_contours.size()));
    // The model's edge path of this contour, not the one at the row's number:
    // rows follow the point counts, paths the order the build found them.
    if (removed.path >= 0) {
        activeLocator().RemoveModelEdgePath(0, removed.path);
        // The model closes the gap left by the removed path, so the stored numbers above it move
        // down by one. After path 2 is removed, 0, 1, 3, 4 become 0, 1, 2, 3.
        for (Contour &c : m_contours)
            if (c.path > removed.path)
                --c.path;
    }
    // With signals blocked, rowChanged did not see the removal, so the ticks are corrected by
    // hand. Ticks on rows 1 and 3 become a single tick on row 2 when row 1 goes.
    m_tickedRows.removeAll(row);
    for (int &ticked : m_tickedRows)
        if (ticked > row)
            --ticked;
    if (!m_contours.empty())
        setOrigin(centreOf(m_contours.front().points));
}

void BuildModel::loadModelFile(const QString &fileName)
{
    // The old contours go first, so each early return below leaves the window without rows.
    enterStage(0);
    set_fromOutside(true);
    m_nameField->setEnabled(false);
    const QString path = toolmodelfile::pathOrRefuse(fileName);
    if (path.isEmpty())
        return;
    const std::string file = path.toLocal8Bit().toStdString();
    // The file is read twice: the database supplies the picture and the scene to show, the locator
    // holds the model that is edited and saved.
    m_loadedDatabase.Load(file);
    if (!m_loadedLocator.LoadModelDatabase(file)) {
        qInfo("Load Model Database File Failed!");
        return;
    }
    // Only a database named "Model" with exactly one view is accepted; the code below relies on
    // view 0 being the right one.
    if (m_loadedDatabase.GetName() != "Model" || m_loadedDatabase.GetViewCount() > 1 || m_loadedDatabase.GetViewCount() < 1)
        return;
    HSView *view = m_loadedDatabase.GetView(0);
    m_loadedLocator.SetDatabase(m_loadedDatabase.GetHandle(), 0);
    HSModel *model = m_loadedLocator.GetModel(m_loadedLocator.GetModelIndex(view->GetName()));
    const HSImage *image = view->GetImage(0);
    if (!model || !image || image->IsEmpty())
        return;
    QImage borrowed(image->GetRawImagePointer(), image->GetWidth(), image->GetHeight(), image->GetBytesPerLine(),
                    QImage::Format_Grayscale8);
    // The first image merely wraps the database's pixels. The deep copy stays valid when
    // m_loadedDatabase later loads another file, and startBuild feeds it to the main image.
    m_loadedPicture = borrowed.copy();
    showPicture(m_loadedPicture);

    // The area as the model keeps it; our pictures count y downwards, so its
    // top is the smaller of the two.
    const int left = model->GetBoundingAreaLeft(), right = model->GetBoundingAreaRight();
    const int top = model->GetBoundingAreaTop(), bottom = model->GetBoundingAreaBottom();
    // The rectangle starts at 0 in its own coordinates and setPos places it. Edges at 400 and 250
    // give a width of 150 at x 250, whichever of them the model calls left.
    m_tool->left = 0;
    m_tool->top = 0;
    m_tool->width = std::abs(right - left);
    m_tool->height = std::abs(top - bottom);
    m_tool->refresh();
    m_tool->setPos(std::min(left, right), std::min(top, bottom));
    // These values come from the model itself, so setOrigin, which would write them back, is not
    // needed.
    m_origin = QPointF(model->GetOriginPositionX(), model->GetOriginPositionY());
    m_originMarker->setPos(m_origin);
    m_originMarker->show();

    const HSScene *scene = view->GetScene(0);
    if (!scene || scene->GetEdgePathCount() < 1)
        return;
    // Unlike a build, loading takes every path without a limit. The path number is kept because
    // sorting breaks the match between entry and path that removeRow needs.
    for (int path = 0; path < scene->GetEdgePathCount(); ++path)
        m_contours.push_back({edgePath(*scene, path, true), path});
    std::stable_sort(m_contours.begin(), m_contours.end(),
                     [](const Contour &a, const Contour &b) { return a.points.size() < b.points.size(); });
    QString name = fileName;
    if (name.endsWith(QLatin1String(".hdb")))
        name.chop(4);
    // Setting the field's text from code does not emit editingFinished, so the property has to be
    // set separately.
    set_modelName(name);
    m_nameField->setText(name);
    modeldatastore::readCounts(name, m_keptCounts, m_droppedCounts);
    set_hasContours(true);
    rebuildRows();
    setListHeight(m_keptCounts.size());
    // Stage 1 refits the view to the picture just loaded and lets the keys move the origin.
    enterStage(1);
}

void BuildModel::saveModel()
{
    if (m_contours.empty()) {
        warn(QStringLiteral("No Contours!"));
        return;
    }
    QPolygon outline;
    QList<int> kept;
    // The contours are joined into one polygon, and the list of counts tells where each one ends.
    // Contours of 40 and 75 points give 115 points, followed by the origin as number 116.
    for (const Contour &contour : m_contours) {
        for (QPointF p : contour.points)
            outline << m_picture->mapFromScene(p).toPoint();
        kept.append(contour.points.size());
    }
    outline << m_origin.toPoint();
    // Taken after the origin is appended, so the box includes it and no coordinate is negative
    // after the shift below. With the box at (100, 60), an origin at (150, 90) is stored as (50,
    // 30).
    const QRect bounds = outline.boundingRect();

    if (m_enableFindLine) {
        const QPointF c = m_tool->mapToScene(m_tool->centre());
        const HSModel *model = m_mainLocator.GetModel(0);
        const QPointF o = model ? QPointF(model->GetOriginPositionX(), model->GetOriginPositionY()) : m_origin;
        // The tool is kept relative to the model's origin, with y turned to point upwards. A tool
        // centre at (300, 200) and an origin at (250, 260) give (50, 60).
        KLineFinderHS::ins()->setTool(double(float(c.x() - o.x())), double(float(o.y() - c.y())), float(m_tool->width),
                                      float(m_tool->height), float(m_tool->angle));
    }

    outline.translate(-bounds.topLeft());
    // If the store refuses the model, no file is written and the window stays open for another
    // try.
    if (!KContourView::ins()->storeModel(outline, m_modelName))
        return;
    // From here on the store's name counts, not m_modelName, so that the database and the counts
    // are filed under the same name as the contour.
    const QString name = KContourView::ins()->currentName();
    const QString path = toolmodelfile::pathOrRefuse(name);
    if (path.isEmpty()) {
        // The store takes names no file may carry; such a model is taken back out.
        KContourView::ins()->removeModel(name);
        return;
    }
    activeLocator().SaveModelDatabase(path.toLocal8Bit().toStdString(), true);
    modeldatastore::writeCounts(name, kept, m_removedCounts);
    close();
}
