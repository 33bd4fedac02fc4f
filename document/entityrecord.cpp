/*
 * Turns drawing entities into JSON records and builds them again from such records. Writing puts
 * in the type code and the kind's data, then lets the entity add its other keys; reading picks a
 * constructor by the type code, feeds it the data array and applies the remaining keys. The arrays
 * are positional, so the writing and reading of a kind must change together. Groups and hatches
 * recurse through readList one level deeper, and a record nested too deep sets a flag in the
 * reader that makes the enclosing levels give up.
 */
#include "document/entityrecord.h"

#include "document/karcentity.h"
#include "document/kcircleentity.h"
#include "document/kellipseentity.h"
#include "document/kgroupentity.h"
#include "document/khatchentity.h"
#include "document/kimageentity.h"
#include "document/klineentity.h"
#include "document/kpointentity.h"
#include "document/kpolylineentity.h"
#include "document/ksplineentity.h"
#include "document/ktextentity.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QPainterPath>

#include <sys/stat.h>

namespace {

QJsonArray numbers(const QList<double> &values)
{
    QJsonArray out;
    for (double v : values)
        out.append(v);
    return out;
}

// An array position past the end reads as 0.
double at(const QJsonArray &d, int i)
{
    return i < d.size() ? d.at(i).toDouble() : 0.0;
}

QJsonArray imageData(const KEntityImage &image)
{
    // The order here is the format: readImage takes the path from position 0, the flags from 5 to
    // 8 and the extra map from 10.
    const KImagePlacement p = image.placement();
    return {p.path,
            p.cx,
            p.cy,
            p.width,
            p.height,
            p.invert,
            p.grayscale,
            p.mirrorHorizontal,
            p.mirrorVertical,
            p.angle,
            QJsonObject::fromVariantMap(image.extra())};
}

// One fill set: its five stored keys, the other fields at their defaults.
QJsonObject fillSetToJson(const KHatchFillParams &set)
{
    return {{"enable", set.enable},
            {"penNo", set.penNo},
            {"type", set.type},
            {"distance", set.distance},
            {"angle", set.angle}};
}

// A set without "penNo" fills on defaultPen.
KHatchFillParams fillSetFromJson(const QJsonObject &o, int defaultPen)
{
    KHatchFillParams set;
    set.enable = o.value("enable").toBool();
    set.penNo = o.value("penNo").toInt(defaultPen);
    set.type = o.value("type").toInt();
    set.distance = o.value("distance").toDouble();
    set.angle = o.value("angle").toDouble();
    return set;
}

QJsonArray fillSetsToJson(const QList<KHatchFillParams> &sets)
{
    QJsonArray out;
    for (const KHatchFillParams &set : sets)
        out.append(fillSetToJson(set));
    return out;
}

// Sets past the eighth change nothing.
template<class Filled> void readFillSets(Filled &entity, const QJsonArray &sets, int defaultPen)
{
    for (int i = 0; i < sets.size(); ++i)
        entity.setFillParams(i, fillSetFromJson(sets.at(i).toObject(), defaultPen));
}

// The record's own keys onto e alone. A container's setLayer and setGroupId
// hand theirs to every member, which would overwrite the layers and group
// ids the members' own records brought.
void readOwnKeys(const KEntityPtr &e, const QJsonObject &record)
{
    // A throwaway point parses the keys and copyAttributesTo carries them over, so e's own
    // fromJson is not called.
    KEntityPoint bare(0, 0);
    bare.fromJson(record);
    bare.copyAttributesTo(e);
}

QJsonArray textData(const KEntityText &text)
{
    const QJsonObject fill {{"hatchEnableContour", text.enableContour()},
                            {"hatchContourFirst", text.contourFirst()},
                            {"hatchSetParams", fillSetsToJson(text.fillParams())}};
    return {text.extraJson(), fill};
}

KEntityPtr textFromData(const QJsonArray &d)
{
    const QJsonObject a = d.at(0).toObject();
    auto text = QSharedPointer<KEntityText>::create(
        a.value("text").toString(), a.value("fontName").toString(), a.value("alignment").toInt(),
        a.value("x").toDouble(), a.value("y").toDouble(), a.value("charHeight").toDouble(),
        a.value("charWidthScale").toDouble(), a.value("charSpace").toDouble());
    const QJsonObject fill = d.at(1).toObject();
    text->setEnableContour(fill.value("hatchEnableContour").toBool());
    text->setContourFirst(fill.value("hatchContourFirst").toBool());
    readFillSets(*text, fill.value("hatchSetParams").toArray(), 0);
    return text;
}

// Each path element is three numbers: its QPainterPath element type, x and y. A curve takes three
// such triples, for its two control points and its end. With a move at 0 and a curve at 3, the
// points are read from 4, 7 and 10; i goes to 9 and the loop's step makes it 12, past the curve. A
// data element met without its curve adds nothing.
QPainterPath splinePath(const QJsonArray &d)
{
    QPainterPath path;
    for (int i = 0; i < d.size(); i += 3) {
        switch (int(at(d, i))) {
        case QPainterPath::MoveToElement:
            path.moveTo(at(d, i + 1), at(d, i + 2));
            break;
        case QPainterPath::LineToElement:
            path.lineTo(at(d, i + 1), at(d, i + 2));
            break;
        case QPainterPath::CurveToElement:
            path.cubicTo(at(d, i + 1), at(d, i + 2), at(d, i + 4), at(d, i + 5), at(d, i + 7), at(d, i + 8));
            i += 6; // the two data elements
            break;
        default:
            break;
        }
    }
    return path;
}

// The vision keys with their default values, taken from a fresh entity: a
// record that lacks one gets the default, not 0.
const QJsonObject &visionDefaults()
{
    // Built once, on first use. With the craft keys left in, a record lacking them would be given
    // a fresh point's values instead of staying without them.
    static const QJsonObject defaults = [] {
        QJsonObject record;
        KEntityPoint(0, 0).toJson(record);
        for (const char *key : {"s", "g", "m"})
            record.remove(QLatin1String(key));
        for (const QString &key : KEntity::craftKeyList())
            record.remove(key);
        return record;
    }();
    return defaults;
}

QJsonObject withVisionDefaults(QJsonObject record)
{
    const QJsonObject &defaults = visionDefaults();
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        if (!record.contains(it.key()))
            record.insert(it.key(), it.value());
    }
    return record;
}

bool isRegularFile(const QString &path)
{
    // stat follows symbolic links, so a link to a regular file passes. Folders, pipes and devices
    // fail here, before an open that could block on them.
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

QImage loadImageFileSafely(const QString &path, const QString &folder, qint64 maxPixels)
{
    // Two slashes or backslashes at the start can name a network share. A NUL character would end
    // the C string given to stat early, so the file tested would not be the one the whole path
    // names.
    if (path.isEmpty() || path.startsWith("//") || path.startsWith("\\\\") || path.contains(QChar(0)))
        return {};
    const QString file = QFileInfo(path).isRelative() ? QDir(folder).filePath(path) : path;
    if (!isRegularFile(file))
        return {};
    QImageReader reader(file);
    // The size is asked for before decoding, so the limit applies before the pixels take memory. A
    // format that cannot tell its size is turned down. The product needs 64 bits: 50000 x 50000 is
    // 2.5e9, too much for a 32-bit int.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > maxPixels)
        return {};
    return reader.read();
}

QJsonObject entityToJson(const KEntityPtr &e)
{
    QJsonObject r;
    r.insert("t", e->type());
    switch (e->type()) {
    case KEntity::GroupType: {
        QJsonArray members;
        for (const KEntityPtr &m : e.staticCast<KEntityGroup>()->members())
            members.append(entityToJson(m));
        r.insert("d", members);
        if (e->testFlag(KEntity::FlyCutGroup))
            r.insert("isFlyCut", true);
        break;
    }
    case KEntity::ImageType:
        r.insert("d", imageData(*e.staticCast<KEntityImage>()));
        break;
    case KEntity::TextType:
        r.insert("d", textData(*e.staticCast<KEntityText>()));
        break;
    case KEntity::BarcodeType:
        r.insert("d", QJsonArray());
        break;
    case KEntity::HatchType: {
        const auto hatch = e.staticCast<KEntityHatch>();
        QJsonArray bounds;
        for (const KEntityPtr &b : hatch->bounds())
            bounds.append(entityToJson(b));
        // The object sits alone in an array because read takes a hatch only when "d" has exactly
        // one element.
        r.insert("d",
                 QJsonArray {QJsonObject {{"bounds", bounds},
                                          {"enableContour", hatch->enableContour()},
                                          {"contourFirst", hatch->contourFirst()},
                                          {"setParams", fillSetsToJson(hatch->fillParams())}}});
        break;
    }
    default:
        // These kinds store params() as it is, so its order has to match the positions that read
        // hands to the constructors.
        r.insert("d", numbers(e->params()));
        break;
    }
    e->toJson(r);
    return r;
}

KEntityRecordReader::KEntityRecordReader(const QString &folder)
    : m_folder(folder)
{ }

// Records that give no entity are dropped, so the result can be shorter than the input. After a
// refusal the entities read so far are thrown away too.
KEntityList KEntityRecordReader::readList(const QJsonArray &records, int depth)
{
    KEntityList out;
    for (const QJsonValue &v : records) {
        if (KEntityPtr e = read(v.toObject(), depth))
            out.append(e);
        if (m_refused)
            return {};
    }
    return out;
}

KEntityPtr KEntityRecordReader::readImage(const QJsonArray &d) const
{
    KImagePlacement p;
    p.path = d.at(0).toString();
    p.cx = at(d, 1);
    p.cy = at(d, 2);
    p.width = at(d, 3);
    p.height = at(d, 4);
    p.invert = d.at(5).toBool();
    p.grayscale = d.at(6).toBool();
    p.mirrorHorizontal = d.at(7).toBool();
    p.mirrorVertical = d.at(8).toBool();
    p.angle = at(d, 9);
    // The path is data from the file: it keeps its text, and only a
    // picture that checks out is decoded.
    auto image =
        QSharedPointer<KEntityImage>::create(p, loadImageFileSafely(p.path, m_folder, MaxImagePixels));
    // The entity is made even when no picture could be loaded, with a null image, so its path and
    // placement are kept.
    image->setExtra(d.at(10).toObject().toVariantMap());
    return image;
}

KEntityPtr KEntityRecordReader::read(const QJsonObject &r, int depth)
{
    // The outermost record has depth 0, so depth 64 is still read and 65 refuses. Nothing here
    // clears m_refused, so a reader that has refused stays refused.
    if (depth > MaxDepth) {
        m_refused = true;
        return {};
    }
    const int type = r.value("t").toInt();
    const QJsonArray d = r.value("d").toArray();
    KEntityPtr e;
    switch (type) {
    case KEntity::PointType:
        e.reset(new KEntityPoint(at(d, 0), at(d, 1)));
        break;
    case KEntity::LineType:
        e.reset(new KEntityLine(at(d, 0), at(d, 1), at(d, 2), at(d, 3)));
        break;
    case KEntity::PolylineType: {
        QList<KPolylineVertex> vertices;
        // An incomplete last triple still makes a vertex: 7 numbers give three, the last with two
        // zeros.
        for (int i = 0; 3 * i < d.size(); ++i)
            vertices.append({at(d, 3 * i), at(d, 3 * i + 1), at(d, 3 * i + 2)});
        e.reset(new KEntityPolyline(vertices));
        break;
    }
    case KEntity::SplineType:
        if (d.isEmpty())
            return {};
        e.reset(new KEntitySpline(splinePath(d)));
        break;
    case KEntity::ArcType:
        e.reset(new KEntityArc(at(d, 0), at(d, 1), at(d, 2), at(d, 3), at(d, 4)));
        break;
    case KEntity::CircleType:
        // The last argument is a flag worked out from the values at 3 and 4: 360 and 0 give true,
        // 0 and 360 false. A missing fifth number reads as 0, so a positive fourth then gives
        // true.
        e.reset(new KEntityCircle(at(d, 0), at(d, 1), at(d, 2), at(d, 3), at(d, 3) > at(d, 4)));
        break;
    case KEntity::EllipseType:
        e.reset(new KEntityEllipse(at(d, 0), at(d, 1), at(d, 2), at(d, 3), at(d, 4), at(d, 5), at(d, 6)));
        break;
    case KEntity::GroupType: {
        const KEntityList members = readList(d, depth + 1);
        if (m_refused)
            return {};
        e.reset(new KEntityGroup(members));
        // A fly-cut group's layer and id are its members'. A plain group's
        // members keep their own: the job's group pass and the mark-group
        // selection read them.
        if (r.value("isFlyCut").toBool())
            break;
        readOwnKeys(e, withVisionDefaults(r));
        return e;
    }
    case KEntity::ImageType:
        e = readImage(d);
        break;
    case KEntity::TextType:
        e = textFromData(d);
        break;
    case KEntity::BarcodeType:
        return {};
    case KEntity::HatchType: {
        if (d.size() != 1)
            return {};
        const QJsonObject h = d.at(0).toObject();
        const KEntityList bounds = readList(h.value("bounds").toArray(), depth + 1);
        if (m_refused)
            return {};
        auto hatch = QSharedPointer<KEntityHatch>::create(bounds);
        // Each outline keeps its record's layer and each set its pen.
        readOwnKeys(hatch, withVisionDefaults(r));
        hatch->setEnableContour(h.value("enableContour").toBool());
        hatch->setContourFirst(h.value("contourFirst").toBool());
        // The hatch's layer is the pen for sets that store none, so readOwnKeys has to run before
        // this line.
        readFillSets(*hatch, h.value("setParams").toArray(), hatch->layer());
        return hatch;
    }
    default:
        // An unknown type costs only this record: it is logged and skipped, and the file is not
        // refused for it.
        qInfo("no entity type %d", type);
        return {};
    }
    e->fromJson(withVisionDefaults(r));
    return e;
}

KEntityPtr entityFromJson(const QJsonObject &record)
{
    // The reader lives only for this call, so a record nested too deep cannot be told from one
    // that gives no entity: both come back null.
    return KEntityRecordReader(QDir::currentPath()).read(record);
}
