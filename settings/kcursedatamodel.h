#pragma once

#include "settings/cursefunc.h"

#include <QAbstractListModel>
#include <QPolygonF>
#include <QString>

// The editable copy of the one speed curve the curve editor shows: the rows of
// its point table (roles "x" and "y"), the validated edits of the table and the
// chart, the texts in machine units or percent, and the moves between itself
// and the curve store. Points are normalised (0..1); a normalised x stands for
// x * maxXValue mm/s, a y for y * maxYValue Hz or W. Only the GUI thread uses
// it. Published to QML as "curseModel".
class KCurseDataModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE set_currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(double maxXValue READ maxXValue WRITE set_maxXValue NOTIFY maxXValueChanged)
    Q_PROPERTY(double maxYValue READ maxYValue WRITE set_maxYValue NOTIFY maxYValueChanged)
    Q_PROPERTY(bool isAbsShow READ isAbsShow WRITE set_isAbsShow NOTIFY isAbsShowChanged)
    Q_PROPERTY(int showType READ showType WRITE set_showType NOTIFY showTypeChanged)
    Q_PROPERTY(QString xUnitString READ xUnitString WRITE set_xUnitString NOTIFY xUnitStringChanged)
    Q_PROPERTY(QString yUnitString READ yUnitString WRITE set_yUnitString NOTIFY yUnitStringChanged)
    Q_PROPERTY(int maxPointCount READ maxPointCount WRITE set_maxPointCount NOTIFY maxPointCountChanged)
    Q_PROPERTY(int curseType READ curseType WRITE set_curseType NOTIFY curseTypeChanged)
    Q_PROPERTY(int currentCount READ currentCount WRITE set_currentCount NOTIFY currentCountChanged)

public:
    enum Role { XRole = Qt::UserRole + 1, YRole };

    // The operator's texts; the trailing blanks belong to them.
    static const QString tooManyPointsText;
    static const QString gapTooSmallText;
    static const QString noDataText;

    static KCurseDataModel *ins();

    int currentIndex() const { return m_currentIndex; }
    void set_currentIndex(int value);
    double maxXValue() const { return m_maxXValue; } // mm/s
    void set_maxXValue(double value);
    double maxYValue() const { return m_maxYValue; } // Hz or W
    void set_maxYValue(double value);
    bool isAbsShow() const { return m_isAbsShow; }
    void set_isAbsShow(bool value);
    int showType() const { return m_showType; }
    void set_showType(int value);
    QString xUnitString() const { return m_xUnitString; }
    void set_xUnitString(const QString &value);
    QString yUnitString() const { return m_yUnitString; }
    void set_yUnitString(const QString &value);
    int maxPointCount() const { return m_maxPointCount; }
    void set_maxPointCount(int value);
    int curseType() const { return m_curseType; }
    void set_curseType(int value);
    int currentCount() const { return m_currentCount; }
    void set_currentCount(int value);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Plain edits, without ordering checks.
    Q_INVOKABLE void append(double x, double y);
    Q_INVOKABLE void setAt(int index, double x, double y);
    Q_INVOKABLE void remove(int index);
    Q_INVOKABLE void insert(int index, double x, double y);
    Q_INVOKABLE void clear();

    Q_INVOKABLE double getCurseY(double x);

    // Between the model and the store's curves.
    Q_INVOKABLE void upload();
    Q_INVOKABLE void download();
    Q_INVOKABLE void upload(int layer, bool freq);
    Q_INVOKABLE void download(int layer, bool freq);

    // Validated edits of the editor.
    Q_INVOKABLE bool actSetAt(int index, double x, double y);
    Q_INVOKABLE void actBtnAdd();
    Q_INVOKABLE void actTouchAdd(double x);
    Q_INVOKABLE void actDelete();
    Q_INVOKABLE void actClear();

    Q_INVOKABLE QString getXValueString(double x, bool showUnit = true) const;
    Q_INVOKABLE QString getYValueString(double y, bool showUnit = true) const;
    Q_INVOKABLE double setXValueString(const QString &text) const;
    Q_INVOKABLE double setYValueString(const QString &text) const;

    // Index of the control point within tol of pt (normalised), if any.
    Q_INVOKABLE bool isPtInControlPts(QPointF pt, double tol, int &index) const;

    const KCursePoints &curseModel() const { return m_points; }
    // The chart's polyline, 2000 samples for a smooth curve.
    QPolygonF curvePolygon();
    // Every text of the table refreshes.
    void notifyAll();

    bool init();
    void deInit() { upload(); }

signals:
    void currentIndexChanged();
    void maxXValueChanged();
    void maxYValueChanged();
    void isAbsShowChanged();
    void showTypeChanged();
    void xUnitStringChanged();
    void yUnitStringChanged();
    void maxPointCountChanged();
    void curseTypeChanged();
    void currentCountChanged();

private:
    KCurseDataModel();

    void countPoints() { set_currentCount(int(m_points.size())); }
    void refit() { m_func->setPoints(m_points); }
    void insertPoint(int index, const QPointF &point);
    void removeAllRows();
    void repaint();
    void updateXUnit();
    void updateYUnit();
    void updateRanges();

    int m_currentIndex = 1;
    double m_maxXValue = 20;
    double m_maxYValue = 20;
    bool m_isAbsShow = true;
    int m_showType = 2;
    QString m_xUnitString = QStringLiteral("Speed(mm/s)");
    QString m_yUnitString = QStringLiteral("Power(W)");
    int m_maxPointCount = 256;
    int m_curseType = 0;
    int m_currentCount = 0;

    KCursePoints m_points; // normalised, increasing x
    KCurseFuncPtr m_func; // refitted only where an edit says so
    bool m_initialised = false;
};
