// The galvo correction table: a calibration file of grid points becomes
// "CorTable.txt" in the program's folder, which card 1 loads and keeps.

#include "cutting/kcutter.h"

#include "motion/kmotionmanager.h"
#include "platform/win/modulepath.h"
#include "settings/jsonfile.h"
#include "settings/koperatornotice.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cmath>

namespace {

constexpr int headerFields = 4;
constexpr int pointFields = 5;
constexpr int fewestLines = 9;

const char *const badFormat = "导入文件数据格式不对，请检查";

// The nearest integer, halves away from zero.
int nearest(double v)
{
    return int(v > 0 ? v + 0.5 : v - 0.5);
}

// Field i of line as a finite number.
bool fieldOf(const QStringList &line, int i, double *value)
{
    if (i >= line.size())
        return false;
    bool ok = false;
    *value = line.at(i).trimmed().toDouble(&ok);
    return ok && std::isfinite(*value);
}

struct Grid
{
    double span = 0; // mm
    double scale = 0; // counts per mm
    int rows = 0;
    int columns = 0;
    QList<double> dx; // mm, row by row
    QList<double> dy;
};

// False for a file that cannot make a table: a header or grid line short of
// its fields or numbers, fewer than one row or column, missing grid lines.
bool readGrid(const QList<QStringList> &lines, Grid *grid)
{
    if (lines.isEmpty() || lines.first().size() < headerFields)
        return false;
    double rows = 0, columns = 0;
    if (!fieldOf(lines.first(), 0, &grid->span) || !fieldOf(lines.first(), 1, &grid->scale) ||
        !fieldOf(lines.first(), 2, &rows) || !fieldOf(lines.first(), 3, &columns))
        return false;
    if (rows < 1 || columns < 1 || rows * columns >= lines.size())
        return false;
    grid->rows = int(rows);
    grid->columns = int(columns);
    for (int i = 1; i <= grid->rows * grid->columns; ++i) {
        double v[pointFields] = {};
        for (int f = 1; f < pointFields; ++f)
            if (!fieldOf(lines.at(i), f, &v[f]))
                return false;
        grid->dx.append(v[1] - v[3]);
        grid->dy.append(v[2] - v[4]);
    }
    return true;
}

QByteArray section(const char *name, const Grid &grid, const QList<double> &values)
{
    QByteArray out = QByteArray(name) + "\r\n";
    for (int r = 0; r < grid.rows; ++r) {
        QByteArrayList row;
        for (int c = 0; c < grid.columns; ++c)
            row << QByteArray::number(nearest(values.at(r * grid.columns + c) * grid.scale));
        out += row.join(',') + "\r\n";
    }
    return out;
}

} // namespace

void KCutter::downLoadMirrorPa()
{
    if (userPermission() <= 0) {
        qWarning("导入校准数据表被拒绝（需要权限）");
        return;
    }
    // The table is sent to the card: not while the machine is busy.
    if (operatorActionRefused("导入校准数据表"))
        return;
    const QString name = KOperatorNotice::current()->openFileName(QString(), QStringLiteral("*.txt"), QString());
    QFile file(name);
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qInfo("文件打开失败");
        return;
    }
    QList<QStringList> lines;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(QLatin1Char(','));
        if (fields.size() < headerFields) {
            qInfo("%s", badFormat);
            return;
        }
        lines.append(fields);
    }
    if (lines.size() < fewestLines) {
        qInfo("校准数据太少");
        return;
    }
    // Something may have started while the file was chosen.
    if (operatorActionRefused("导入校准数据表"))
        return;
    parsingTextInfo(lines);
}

void KCutter::parsingTextInfo(const QList<QStringList> &textInfo)
{
    Grid grid;
    if (!readGrid(textInfo, &grid)) {
        qInfo("%s", badFormat);
        return;
    }
    const int start = int(-0.5 * grid.span * grid.scale);
    const int extent = int(grid.span * grid.scale);
    QByteArray table = QString::asprintf("T:D2,%d,%d,%d,%d,%d,%d,%d\r\n", 1, grid.columns, grid.rows, start,
                                         start, extent, extent)
                           .toLatin1();
    table += section("[X]", grid, grid.dx);
    table += section("[Y]", grid, grid.dy);
    const QString path = QDir(pranixwin::executableFolder()).filePath(QStringLiteral("CorTable.txt"));
    if (!jsonfile::writeBytes(path, table)) {
        qInfo("打开校准文件失败");
        return;
    }
    KMotionManager::ins()->fileDownload(path);
    KMotionManager::ins()->getResponse(QStringLiteral("save"));
}
