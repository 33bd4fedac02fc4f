#pragma once

// The base of every drawing entity. Entities are value-like: an edit of
// geometry or craft builds a new entity (a transformed copy, a clone with
// changed attributes) and the document swaps old for new. What changes in
// place is the selection and status bits, the cut order, the cached cut path
// and the craft keys the lead-wire repair and the manual micro-joint command
// rewrite. An entity is always held through a QSharedPointer.
//
// Coordinates are mm, y up; angles inside entities are radians counter-clockwise
// from +x; the angle argument of rotated is degrees.

#include "geometry/kcutpath.h"
#include "settings/propertystore.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QPointF>
#include <QRectF>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <atomic>
#include <memory>
#include <vector>

class KEntity;
struct KEntityPaintRecord;
class QPainter;
using KEntityPtr = QSharedPointer<KEntity>;
// One block of pointers: a drawing holds up to millions of entities.
using KEntityList = QVector<KEntityPtr>;

// The recognition parameters of a vision-mark entity; their meaning belongs
// to the vision positioning. Stored, copied and saved here.
struct KVisionMark
{
    double tole = 10.0;
    double expo = 0.5;
    double gamm = 2.2;
    double diam = 1.0;
    double cros = 1.5;
    double line = 0.1;
    double right = 0.0;
    double crd = 1.0;
    int locat = 5;
    int polarity = 0;
    int recognize = 5;
    double hsMin = -10.0;
    double hsMax = 10.0;
    bool enable = false;
    double userScaleFactor = 1.0;
    double hsMinscaleRatio = 0.8;
    double hsMaxscaleRatio = 1.2;
    double bsx = 0.0;
    double bsy = 0.0;
    double bsx2 = 0.0;
    double bsy2 = 0.0;
    double bh = 0.0;
    double brx = 0.0;
    double bry = 0.0;
    double brx2 = 0.0;
    double bry2 = 0.0;
    int bz = 0;
    int lA = 0;
    int lW = 2;
    int lH = 2;
};

class KEntity
{
public:
    enum Type {
        PointType = 0,
        LineType = 1,
        PolylineType = 2,
        SplineType = 3,
        ArcType = 4,
        CircleType = 5,
        EllipseType = 6,
        GroupType = 7,
        ImageType = 8,
        TextType = 9,
        BarcodeType = 10,
        HatchType = 11,
    };

    // The flags word. The layer sits in the low bits.
    enum Flag : quint32 {
        LayerMask = 0x3f,
        Negative = 0x40, // passed to the cut path as negative
        Marked = 0x80, // a vision mark
        Selected = 0x100,
        AlreadyCut = 0x200,
        Closed = 0x400, // passed to the cut path as closed
        Clockwise = 0x800, // passed to the cut path as clockwise
        PathDirty = 0x1000, // the cached cut path must be rebuilt
        CheckMark = 0x2000,
        AwaitingOrder = 0x4000, // manual ordering: not yet numbered; never saved
        Auxiliary = 0x8000, // temporary geometry of measuring and cutting jobs
        LayerColour = 0x10000, // painted in the layer's colour
        FlyCutGroup = 0x20000, // groups only
        FlyCutKindMask = 0x1c0000,
    };
    static constexpr int FlyCutKindShift = 18;
    // Fly-cut kinds of bits 18-20: 1 circle rows, 2 line columns, 3 runway rows, 4 circles by quick
    // interpolation, 5 the automatic group.
    enum FlyCutKind {
        FlyCutSmooth = 1,
        FlyCutLine = 2,
        FlyCutRunway = 3,
        FlyCutQuickCircle = 4,
        FlyCutChained = 5
    };

    static constexpr int LayerCount = 17; // layers 0 .. 16
    static constexpr int LayerTableSize = 20;
    static constexpr quint32 DefaultFlags = 1 | PathDirty | LayerColour;

    // Box of the geometry, mm; set by the kind's constructor.
    double xmin = 0;
    double ymin = 0;
    double xmax = 0;
    double ymax = 0;
    // Position in the cutting sequence; renumbered by the cut-order lists the
    // cutting thread asks for while the editor reads it.
    std::atomic<int> cutOrder {0};

    KEntity();
    virtual ~KEntity();
    KEntity(const KEntity &) = delete;
    KEntity &operator=(const KEntity &) = delete;

    virtual int type() const = 0;
    virtual KEntityPtr translated(double dx, double dy) const = 0;
    virtual KEntityPtr clone() const = 0;
    virtual KEntityPtr reversed() const = 0;
    virtual KEntityPtr scaled(const QPointF &base, double sx, double sy) const = 0;
    virtual KEntityPtr rotated(const QPointF &base, double angleDeg) const = 0;
    virtual KEntityPtr sheared(const QPointF &base, double shx, double shy) const = 0;
    virtual std::vector<QPointF> toPoints(double tolerance) const = 0; // tolerance: mm
    virtual QPointF nearestPoint(const QPointF &q) const = 0;
    // The geometry as the document file's "d" list.
    virtual QList<double> params() const = 0;
    virtual QList<QPointF> innerVertices() const;
    virtual void draw(QPainter *painter);
    virtual QJsonObject extraJson() const;
    // The drawable pieces of a composite kind (text, barcode outline, hatch),
    // which explosion walks; the other kinds have none.
    virtual KEntityList primitives() const;

    // Layers above 16 are clamped: no layer table is read past its end.
    virtual void setLayer(unsigned layer);
    virtual void setGroupId(int id);
    virtual void setMarkName(const QString &name);

    virtual void setTole(double v);
    virtual void setExpo(double v);
    virtual void setGamm(double v);
    virtual void setRight(double v);
    virtual void setCrd(double v);
    virtual void setBsx(double v);
    virtual void setBsy(double v);
    virtual void setBsx2(double v);
    virtual void setBsy2(double v);
    virtual void setBh(double v);
    virtual void setBrx(double v);
    virtual void setBry(double v);
    virtual void setBrx2(double v);
    virtual void setBry2(double v);
    virtual void setBz(double v); // truncated toward zero
    virtual void setDiam(double v);
    virtual void setCros(double v);
    virtual void setLine(double v);
    virtual void setLocat(int v);
    virtual void setPolarity(int v);
    virtual void setRecognize(int v);
    virtual void setHsMin(double v);
    virtual void setHsMax(double v);
    virtual void setEnable(bool v);
    virtual void setUserScaleFactor(double v);
    virtual void setHsMinscaleRatio(double v);
    virtual void setHsMaxscaleRatio(double v);
    virtual void setLA(double v); // truncated toward zero
    virtual void setLW(double v); // truncated toward zero
    virtual void setLH(double v); // truncated toward zero

    // Ends of the cut path; the origin when it has no segment.
    virtual QPointF startPoint();
    virtual QPointF endPoint();

    // The flags word is read by the cutting thread while the editor sets
    // selection and status bits, so it is atomic.
    quint32 flags() const { return m_flags.load(); }
    void setFlags(quint32 value) { m_flags.store(value); }
    bool testFlag(quint32 bits) const { return (m_flags.load() & bits) == bits; }
    void setFlag(quint32 bits, bool on);
    // Bits of mask take their value from value; the others stay.
    void setMaskedFlags(quint32 mask, quint32 value);
    // The cut-done bit (AlreadyCut) of the current job; the other bits stay.
    void setCutDone(bool done) { setFlag(AlreadyCut, done); }
    int layer() const { return int(m_flags.load() & LayerMask); }
    bool isClosed() const { return testFlag(Closed); }
    int flyCutKind() const { return int((m_flags.load() & FlyCutKindMask) >> FlyCutKindShift); }

    int groupId() const { return m_groupId; }
    QString markName() const;
    // The defaults until a setter gives a value of its own.
    const KVisionMark &visionMark() const;

    bool isSelected() const;
    bool isVisible() const;
    QRectF boundingRect() const { return QRectF(xmin, ymin, xmax - xmin, ymax - ymin); }

    void copyAttributesTo(const KEntityPtr &target) const;

    // The keys all kinds share in the document file's entity record
    // (entityjson.cpp). Reading applies them through the virtual setters; a
    // stored layer above 16 becomes layer 1, and a missing key reads as 0.
    void toJson(QJsonObject &record) const;
    void fromJson(const QJsonObject &record);

    // The craft map and the cut-path cache are shared with whichever thread
    // reads the cut path, so both are reached under the entity's lock.
    QVariantMap craftMap() const;
    // Only the keys of craftKeyList; the map handed to the cut path.
    QVariantMap craftAttributes() const;
    bool hasCraft(const QString &key) const;
    QVariant craftValue(const QString &key) const;
    // Writes or removes one key and marks the cut path dirty.
    void setCraftValue(const QString &key, const QVariant &value);
    void removeCraftValue(const QString &key);
    QVariantMap userExtension() const;
    void setUserExtension(const QVariantMap &extension);

    // Cut path (entitycutpath.cpp).
    // The bare geometric path at the chord tolerance (mm); no craft applied.
    KCutPath buildPath(double tolerance) const;
    // The cached path with the craft applied, rebuilt when dirty. A copy: the
    // cache may be rebuilt by another thread.
    KCutPath cutPath();
    // The same, and which build of the cache it is (counts up on every rebuild).
    KCutPath cutPath(quint64 *generation);
    KCutPath cutPathWithTolerance(double tolerance) const;
    // Kerf compensation of "cs" only, for closed entities.
    KCutPath compensatedPath() const;

    // The canvas's record of the entity (entitypainter.h), kept while the
    // cut path it was made from stays: null once the path is dirty or rebuilt.
    std::shared_ptr<const KEntityPaintRecord> cachedPaintRecord() const;
    // Kept only when made from the current build of the cut path.
    void storePaintRecord(const std::shared_ptr<const KEntityPaintRecord> &record);

    // Craft setters (entitycraft.cpp): write the craft map from the user settings.
    void setLead(bool on);
    void setMicroJoint(bool on);
    void addManualMicroJoint(double ratio, double length);
    void setCompensation(bool on);
    void setOverCut(bool isGap, bool on);
    void setRingCut(bool on);
    void setFixed(bool ignored, bool on);
    void setStartPoint(double ratio);
    // "li" takes the length (mm), angle (rad), type and no-laser flag; its other keys stay.
    void setLeadIn(double length, double angle, int type, bool noLaser);
    // After a reversal: positions counted from the other end.
    void mirrorCraftPositions();

    // Process-wide layer tables, indexed by layer. Frozen and visible are
    // written by the editor and read by the cutting thread, hence atomic.
    static const QList<QColor> &layerColors();
    static QColor layerColor(int layer); // white past the table
    static bool layerFrozen(int layer); // false past the table
    static void setLayerFrozen(int layer, bool frozen);
    static bool layerVisible(int layer); // true past the table
    static void setLayerVisible(int layer, bool visible);
    static const QStringList &craftKeyList();

protected:
    // Copies the attributes onto a copy this entity made, and hands it back.
    KEntityPtr withAttributes(const KEntityPtr &copy) const
    {
        copyAttributesTo(copy);
        return copy;
    }

private:
    template<class T> void setVision(T KVisionMark::*field, T value);

    std::atomic<quint32> m_flags {DefaultFlags};
    int m_groupId = 0;

    // The cut path with the craft applied, which build of it this is (counts
    // up on every rebuild) and the canvas's record made from it.
    struct CutPathCache
    {
        KCutPath path;
        quint64 generation = 0;
        std::shared_ptr<const KEntityPaintRecord> paintRecord;
    };
    // What an entity just read from a drawing has none of: a mark name,
    // vision parameters, craft, a cut path. One block, made by the first
    // write of any of it, so that a drawing of a million lines holds a
    // pointer per entity for them.
    struct Extras
    {
        QString markName;
        // Most entities are never vision marks: made by the first setter
        // that changes a value from its default.
        std::unique_ptr<KVisionMark> vision;
        QVariantMap craft;
        // Made by the first cut path asked for.
        std::unique_ptr<CutPathCache> cutPathCache;
    };
    // The block, made when missing; the lock is held.
    Extras &extras();

    mutable settingsstore::Mutex m_lock; // guards m_extras and all it holds
    std::unique_ptr<Extras> m_extras;
};

// The union of the entities' boxes; (0, 0, 400, 400) for an empty list.
QRectF entitiesBoundingRect(const KEntityList &entities);
