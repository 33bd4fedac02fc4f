/*
 * Checks the document format from both sides: encodeDocument() packs entity records, process
 * parameters and extras into one CBOR map, and decodeDocument() builds the entities again.
 * everyKind() supplies the samples, and comparable() turns an entity back into a record so that
 * two of them can be compared as data. A separate Python reader looks at the raw bytes, so an
 * error made alike in writing and reading can still show. Other tests feed broken, deeply nested
 * or incomplete input and hand-made records. Files are written to the working folder, which has to
 * be writable.
 */
#include "document/entityrecord.h"
#include "document/karcentity.h"
#include "document/kbarcodeentity.h"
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
#include "document/microjoints.h"
#include "document/zkcfile.h"
#include "testsupport/logcapture.h"
#include "testsupport/waitfor.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QPainterPath>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>

namespace zkcfile_test {

namespace {

// The bits a record carries back; the rest belong to the running program.
constexpr quint32 StoredBits =
    KEntity::LayerMask | KEntity::Negative | KEntity::Marked | KEntity::FlyCutGroup | KEntity::FlyCutKindMask;

// Sets something in each part of a record that the kinds share: layer, flags, group, mark name,
// vision values and craft. The entity passed in is changed and handed back, not copied, so a list
// can be built in one expression.
KEntityPtr dressed(KEntityPtr e, int layer)
{
    e->setLayer(unsigned(layer));
    e->setFlag(KEntity::Negative, true);
    e->setFlag(KEntity::Marked, true);
    e->setGroupId(7);
    // Characters beyond ASCII make a lossy text encoding show.
    e->setMarkName(QStringLiteral("标记1"));
    e->setTole(3.5);
    e->setLocat(2);
    e->setEnable(true);
    e->setLW(9);
    e->setBry2(-1.25);
    e->setHsMaxscaleRatio(1.5);
    e->setCraftValue("oc", 0.5);
    e->setCraftValue("invLead", QVariantList {-1, 2});
    e->setCraftValue("li", QVariantMap {{"len", 2.0}, {"ang", 0.7}, {"type", 1.0}});
    // Joints are keyed by their position, here 0.25 and 0.75. Only hasAvoid changes between the
    // two insertions, so entries swapped on the way through the file would differ.
    ManualMicroJointMap joints;
    ManualMicroJoint j;
    j.mjLen = 0.4;
    j.leadLen = 1.5;
    j.leadAng = 0.3;
    j.setLeadType(2);
    j.setHasAvoid(true);
    joints.insert(0.25, j);
    j.setHasAvoid(false);
    joints.insert(0.75, j);
    registerManualMicroJointTypes();
    e->setCraftValue("mmj", toVariant(joints));
    return e;
}

// Compares through records because a record is what the file holds. Flag bits that the file does
// not restore are masked out first. Members of groups and outlines of hatches go through the same
// steps recursively, or their own running flags would spoil the comparison.
QJsonObject comparable(const KEntityPtr &e)
{
    QJsonObject r = entityToJson(e);
    // Going through quint32 gives the same number for a signed and an unsigned spelling of the
    // flags: -1 and 4294967295 both become 0xFFFFFFFF. The qint64 then keeps the result from
    // turning negative.
    r.insert("s", qint64(quint32(r.value("s").toVariant().toLongLong()) & StoredBits));
    QJsonArray d = r.value("d").toArray();
    for (int i = 0; i < d.size(); ++i) {
        // A plain number gives an empty object here, so coordinates match neither branch and stay
        // as they are.
        QJsonObject o = d.at(i).toObject();
        if (o.contains("t")) {
            d[i] = comparable(entityFromJson(o)); // members, already read back
        } else if (o.contains("bounds")) {
            QJsonArray bounds = o.value("bounds").toArray();
            for (int j = 0; j < bounds.size(); ++j)
                bounds[j] = comparable(entityFromJson(bounds.at(j).toObject()));
            o.insert("bounds", bounds);
            d[i] = o;
        }
    }
    r.insert("d", d);
    return r;
}

QString writePicture(const QString &name)
{
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    EXPECT_TRUE(picture.save(name));
    return name;
}

// The order is part of the fixture: EveryKindRoundTrips looks up the plain group at 8 and the
// image at 9, IndependentReaderSeesTheFormat expects the type numbers in this sequence, and
// BrokenBytesAreRefusedWhole takes the first four. A barcode is left out because its record does
// not read back as an entity.
KEntityList everyKind()
{
    QPainterPath curve;
    curve.moveTo(0, 0);
    curve.cubicTo(1, 2, 3, 2, 4, 0);
    curve.lineTo(5, -1);
    KImagePlacement placement;
    placement.path = writePicture("pic.png");
    placement.cx = 10;
    placement.cy = 20;
    placement.width = 8;
    placement.height = 4;
    placement.mirrorVertical = true;
    placement.angle = 0.3;
    auto image = QSharedPointer<KEntityImage>::create(placement);
    image->setExtra({{"k", 1.0}});
    KEntityPtr flyCut(new KEntityGroup(
        {KEntityPtr(new KEntityLine(0, 0, 1, 1)), KEntityPtr(new KEntityArc(0, 0, 2, 0.1, 1.2))}));
    flyCut->setFlag(KEntity::FlyCutGroup, true);
    // The kind of fly cut is a number kept inside the flag word, so it is shifted into place and
    // written under its own mask.
    flyCut->setMaskedFlags(KEntity::FlyCutKindMask, KEntity::FlyCutLine << KEntity::FlyCutKindShift);
    KEntityPtr plainGroup(new KEntityGroup({KEntityPtr(new KEntityPoint(3, 4))}));
    KHatchFillParams set;
    set.enable = true;
    set.penNo = 4;
    set.type = KHatchFillType::TwoWay;
    set.distance = 0.5;
    set.angle = 0.25;
    auto text = QSharedPointer<KEntityText>::create("Ab", "DejaVu Sans", 4, 10, 20, 12, 1.5, 0.5);
    text->setEnableContour(true);
    text->setFillParams(2, set);
    auto hatch = QSharedPointer<KEntityHatch>::create(
        KEntityList {KEntityPtr(new KEntityCircle(0, 0, 10, 0, false)),
                     KEntityPtr(new KEntityPolyline({{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, -2, 0}}))});
    hatch->setContourFirst(true);
    hatch->setFillParams(7, set);
    return {
        dressed(KEntityPtr(new KEntityPoint(1.5, -2)), 1),
        dressed(KEntityPtr(new KEntityLine(0, 0, 10, 5)), 2),
        dressed(KEntityPtr(new KEntityPolyline({{0, 0, 0}, {10, 0, 0.5}, {10, 10, -0.2}, {0, 0, 0}})), 3),
        dressed(KEntityPtr(new KEntitySpline(curve)), 4),
        dressed(KEntityPtr(new KEntityArc(1, 2, 3, 2.5, 0.5)), 5), // clockwise
        dressed(KEntityPtr(new KEntityCircle(1, 2, 10, 1, true)), 6),
        dressed(KEntityPtr(new KEntityEllipse(0, 0, 5, 1, 0.4, 0.2, 4)), 16),
        dressed(flyCut, 8),
        dressed(plainGroup, 9),
        dressed(image, 10),
        dressed(text, 11),
        dressed(hatch, 12),
    };
}

QByteArray encoded(const KEntityList &entities)
{
    return encodeDocument(entities, QJsonObject {{"speed", QJsonArray {1, 2.5}}},
                          QJsonObject {{"isCutCube", true}});
}

} // namespace

// Every kind comes back with its geometry, layer, flags, group, mark name,
// vision values and craft, and numbered in file order.
TEST(DocumentFile, EveryKindRoundTrips)
{
    const KEntityList entities = everyKind();
    KDocumentFileContent content;
    // The folder is the base for relative image paths, and pic.png was written to the working
    // folder.
    ASSERT_EQ(decodeDocument(encoded(entities), QDir::currentPath(), content), KDocumentFileStatus::Ok);
    ASSERT_EQ(content.entities.size(), entities.size());
    for (int i = 0; i < entities.size(); ++i) {
        const KEntityPtr &back = content.entities[i];
        EXPECT_EQ(comparable(back), comparable(entities[i])) << "kind " << entities[i]->type();
        EXPECT_EQ(back->cutOrder.load(), i + 1);
        EXPECT_EQ(back->layer(), entities[i]->layer());
    }
    // The plain group takes its own keys back too, not only the fly-cut one.
    EXPECT_EQ(content.entities[8]->groupId(), 7);
    EXPECT_EQ(content.entities[8]->craftValue("oc").toDouble(), 0.5);
    const auto image = content.entities[9].staticCast<KEntityImage>();
    // The image comes back through its path, so pic.png must still be there when the document is
    // decoded.
    EXPECT_FALSE(image->image().isNull());
    EXPECT_EQ(image->extra().value("k").toDouble(), 1.0);
    EXPECT_TRUE(content.hasProcessParameter);
    EXPECT_EQ(content.processParameter.value("speed").toArray().at(1).toDouble(), 2.5);
    EXPECT_TRUE(content.extends.value("isCutCube").toBool());
}

// An independent CBOR reader sees one map with the three top keys, keys in
// ascending order, and entity records with the documented key set.
TEST(DocumentFile, IndependentReaderSeesTheFormat)
{
    QFile file("every.zkc");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encoded(everyKind()));
    // Closed before the other process starts, or some bytes could still sit in the buffer.
    file.close();
    // The script follows the records down through groups and hatch outlines. Python dictionaries
    // keep the order of the file, which is how ascending keys can be checked. The shared keys must
    // all be there, while the craft keys and isFlyCut may be absent; top-level entities must also
    // carry mmj, as r['mmj'] fails without it. A failed assert ends Python with a nonzero exit
    // code, and only a complete run prints the types line.
    const char *script = R"(
import cbor2, sys
doc = cbor2.load(open(sys.argv[1], 'rb'))
assert isinstance(doc, dict), type(doc)
assert sorted(doc) == ['ents', 'extends', 'processParameter'], sorted(doc)
common = {'s','g','m','tole','expo','gamm','crd','diam','cros','line','right','locat','polarity','recognize',
          'hsMin','hsMax','enable','userScaleFactor','hsMinscaleRatio','hsMaxscaleRatio','lA','lW','lH','bz',
          'bsx','bsy','bsx2','bsy2','bh','brx','bry','brx2','bry2'}
craft = {'oc', 'invLead', 'li', 'mmj'}
def check(r):
    assert list(r) == sorted(r), list(r)
    keys = set(r) - {'t', 'd'} - craft - {'isFlyCut'}
    assert keys == common, keys ^ common
    assert isinstance(r['t'], int)
    if r['t'] == 7:
        for m in r['d']:
            check(m)
    if r['t'] == 9:
        assert set(r['d'][0]) == {'text','fontName','alignment','x','y','charHeight','charWidthScale','charSpace'}
        assert set(r['d'][1]) == {'hatchEnableContour','hatchContourFirst','hatchSetParams'}
        fill = r['d'][1]['hatchSetParams']
        assert len(fill) == 8 and all(set(f) == {'enable','penNo','type','distance','angle'} for f in fill)
    if r['t'] == 11:
        assert len(r['d']) == 1 and set(r['d'][0]) == {'bounds','enableContour','contourFirst','setParams'}
        for b in r['d'][0]['bounds']:
            check(b)
for r in doc['ents']:
    check(r)
    for j in r['mmj']:
        assert set(j) == {'pos','hasAvoid','leadLen','leadAng','leadType','mjLen'}, j
print('types', [r['t'] for r in doc['ents']], 'flycut', [r.get('isFlyCut') for r in doc['ents']])
)";
    QProcess python;
    // Needs Python at this path with the cbor2 module; if the module is missing, the exit code
    // check below fails and prints the error.
    python.start("/usr/bin/python3", {"-c", script, "every.zkc"});
    ASSERT_TRUE(python.waitForFinished(hangGuardMs));
    const QString out = QString::fromUtf8(python.readAllStandardOutput());
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    // 7 stands twice, for the fly-cut group and the plain one, and 10, the barcode, is absent. The
    // isFlyCut key is in the fly-cut record alone: the others give None, so a false value is not
    // written out.
    EXPECT_TRUE(out.contains("types [0, 1, 2, 3, 4, 5, 6, 7, 7, 8, 9, 11]")) << out.toStdString();
    EXPECT_TRUE(
        out.contains("flycut [None, None, None, None, None, None, None, True, None, None, None, None]"))
        << out.toStdString();
}

// Every prefix of a valid file, trailing bytes, and content that is not one
// map are refused: nothing is built from them.
TEST(DocumentFile, BrokenBytesAreRefusedWhole)
{
    // Four entities keep the file short, as the loop below decodes it once for every byte.
    const QByteArray good = encoded(everyKind().mid(0, 4));
    KDocumentFileContent content;
    for (int n = 0; n < good.size(); ++n)
        ASSERT_EQ(decodeDocument(good.left(n), ".", content), KDocumentFileStatus::NotADocument) << n;
    // A zero byte is itself a valid CBOR item, the number 0, so the decoder has to insist that the
    // first item ends the input.
    EXPECT_EQ(decodeDocument(good + char(0), ".", content), KDocumentFileStatus::NotADocument);
    EXPECT_EQ(decodeDocument(QCborValue(QCborArray {1, 2}).toCbor(), ".", content),
              KDocumentFileStatus::NotADocument);
    EXPECT_EQ(decodeDocument(QCborValue(12).toCbor(), ".", content), KDocumentFileStatus::NotADocument);
    // JSON text starts with '{', which is 0x7B and in CBOR announces a text string with an
    // eight-byte length, here far longer than the input.
    EXPECT_EQ(decodeDocument("{\"ents\": []}", ".", content), KDocumentFileStatus::NotADocument);
    EXPECT_TRUE(content.entities.isEmpty());
    // An empty map is an empty job.
    EXPECT_EQ(decodeDocument(QCborValue(QCborMap()).toCbor(), ".", content), KDocumentFileStatus::Ok);
}

// Deep nesting is refused without overflowing the stack: raw containers
// before decoding, group records while building entities.
TEST(DocumentFile, DeepNestingIsRefused)
{
    KDocumentFileContent content;
    // 0xA1 opens a map of one pair and 0x64 a text of four bytes. The literal is split because the
    // e of ents, directly after \x64, would be read as one more hex digit. 6 is the length in
    // bytes.
    QByteArray deep("\xa1\x64"
                    "ents",
                    6);
    // Each 0x81 is an array of one item and the final zero is the innermost value, so the bytes
    // are well formed and it is the depth of a million levels that gets them refused.
    deep += QByteArray(1000000, '\x81') + '\x00';
    EXPECT_EQ(decodeDocument(deep, ".", content), KDocumentFileStatus::NotADocument);

    // Wraps a single point in the given number of groups, each holding just the next. MaxDepth
    // itself is accepted and one more is not, which pins the limit from both sides. The status is
    // TooDeep here, not NotADocument as for the raw containers above.
    auto nestedGroups = [](int depth) {
        QJsonObject r {{"t", 0}, {"d", QJsonArray {1, 2}}};
        for (int i = 0; i < depth; ++i)
            r = QJsonObject {{"t", 7}, {"d", QJsonArray {r}}};
        return QCborValue::fromJsonValue(QJsonObject {{"ents", QJsonArray {r}}}).toCbor();
    };
    EXPECT_EQ(decodeDocument(nestedGroups(KEntityRecordReader::MaxDepth + 1), ".", content),
              KDocumentFileStatus::TooDeep);
    ASSERT_EQ(decodeDocument(nestedGroups(KEntityRecordReader::MaxDepth), ".", content),
              KDocumentFileStatus::Ok);
    EXPECT_EQ(content.entities.size(), 1);
}

TEST(DocumentFile, RecordsWithMissingOrOddKeys)
{
    // Must exist before the records are read, since the checks below look for messages from them.
    LogCapture log;
    // No "t": a point.
    KEntityPtr e = entityFromJson({{"d", QJsonArray {4, 5}}});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->params(), (QList<double> {4, 5}));
    // Missing vision keys take the defaults of a new entity, not 0.
    const KVisionMark fresh;
    EXPECT_EQ(e->visionMark().tole, fresh.tole);
    EXPECT_EQ(e->visionMark().lW, fresh.lW);
    EXPECT_EQ(e->visionMark().userScaleFactor, fresh.userScaleFactor);
    // Circle clockwise when start > end.
    e = entityFromJson({{"t", 5}, {"d", QJsonArray {0, 0, 10, 1, 1 - 2 * M_PI}}});
    EXPECT_TRUE(e->testFlag(KEntity::Clockwise));
    // A polyline of 7 numbers: the third vertex (d6, 0, 0).
    e = entityFromJson({{"t", 2}, {"d", QJsonArray {0, 0, 0, 1, 1, 0, 9}}, {"s", 0x185}});
    EXPECT_EQ(e.staticCast<KEntityPolyline>()->vertices().size(), 3);
    EXPECT_EQ(e.staticCast<KEntityPolyline>()->vertices()[2].x, 9);
    // 0x185 is 0x180 plus layer 5. Marked is taken over from the stored bits, while Selected
    // belongs to the running program and stays off.
    EXPECT_EQ(e->layer(), 5);
    EXPECT_TRUE(e->testFlag(KEntity::Marked));
    EXPECT_FALSE(e->testFlag(KEntity::Selected));
    // Layer 20 is not accepted and becomes 1.
    EXPECT_EQ(entityFromJson({{"t", 1}, {"s", 20}})->layer(), 1);
    // A barcode record gives nothing silently; an unknown type with a message.
    EXPECT_FALSE(entityFromJson({{"t", 10}}));
    // Has to be checked before the record of type 42 is read, because the log keeps gathering and
    // that one does write the message.
    EXPECT_FALSE(log.contains("no entity type"));
    EXPECT_FALSE(entityFromJson({{"t", 42}}));
    EXPECT_TRUE(log.contains("no entity type 42"));
    EXPECT_FALSE(entityFromJson({{"t", 3}, {"d", QJsonArray {}}}));
    // A hatch needs exactly one object in "d".
    EXPECT_FALSE(entityFromJson({{"t", 11}, {"d", QJsonArray {}}}));
    EXPECT_FALSE(entityFromJson({{"t", 11}, {"d", QJsonArray {QJsonObject(), QJsonObject()}}}));
    // A barcode is written but reads as nothing.
    QPainterPath bars;
    bars.addRect(0, 0, 1, 5);
    KEntityPtr barcode(new KEntityBarcode(bars));
    EXPECT_EQ(entityToJson(barcode).value("t").toInt(), KEntity::BarcodeType);
    EXPECT_FALSE(entityFromJson(entityToJson(barcode)));
}

// Containers read from their records: a plain group and a hatch take their
// own layer without handing it to members, outlines or fill sets; a fly-cut
// group's layer and id are its members'.
TEST(DocumentFile, ContainersKeepTheLayersOfTheirMembers)
{
    // The layer doubles as the y of the line, and it is all that s holds, so no flags are set.
    const auto lineRecord = [](int layer, int group) {
        return QJsonObject {{"t", 1}, {"d", QJsonArray {0, layer, 10, layer}}, {"s", layer}, {"g", group}};
    };
    const QJsonArray members {lineRecord(3, 2), lineRecord(5, 2)};
    struct Case
    {
        const char *what;
        QJsonObject record;
        QList<int> memberLayers, memberGroups;
    };
    // The first plain group shares its members' id and the second does not, yet the members stay
    // at 2 in both. The fly-cut group has layer 8 and id 4 against members with layers 3 and 5 and
    // id 2, and its own values win.
    const Case groups[] = {
        {"plain group", {{"t", 7}, {"d", members}, {"s", 1}, {"g", 2}, {"oc", 0.5}}, {3, 5}, {2, 2}},
        {"plain group of another id", {{"t", 7}, {"d", members}, {"s", 1}, {"g", 9}}, {3, 5}, {2, 2}},
        {"fly-cut group",
         {{"t", 7}, {"d", members}, {"s", int(8 | KEntity::FlyCutGroup)}, {"g", 4}, {"isFlyCut", true}},
         {8, 8},
         {4, 4}},
    };
    for (const Case &c : groups) {
        SCOPED_TRACE(c.what);
        const KEntityPtr group = entityFromJson(c.record);
        ASSERT_TRUE(group);
        // For the fly-cut group s also has a flag bit, so it is masked down to the layer.
        EXPECT_EQ(group->layer(), c.record.value("s").toInt() & int(KEntity::LayerMask));
        EXPECT_EQ(group->groupId(), c.record.value("g").toInt());
        QList<int> layers, ids;
        for (const KEntityPtr &m : group.staticCast<KEntityGroup>()->members()) {
            layers << m->layer();
            ids << m->groupId();
            EXPECT_FALSE(m->hasCraft("oc")) << "the group's craft is its own";
        }
        EXPECT_EQ(layers, c.memberLayers);
        EXPECT_EQ(ids, c.memberGroups);
    }
    EXPECT_EQ(entityFromJson(groups[0].record)->craftValue("oc").toDouble(), 0.5);

    // A hatch on layer 1 as "填充" leaves it: outlines on 7, sets on 4 and 6,
    // and a set without "penNo" on the hatch's layer.
    const QJsonObject hatchData {{"bounds", QJsonArray {lineRecord(7, 0)}},
                                 {"enableContour", true},
                                 {"contourFirst", false},
                                 {"setParams", QJsonArray {QJsonObject {{"enable", true}, {"penNo", 4}},
                                                           QJsonObject {{"enable", true}, {"penNo", 6}},
                                                           QJsonObject {{"enable", true}}}}};
    // Several layers meet here: hatch 1, outline 7, fill sets 4 and 6. A reader that called
    // setLayer() after filling in the rest would lose them, because that call passes the hatch's
    // layer on, as the end of this test shows.
    const KEntityPtr read = entityFromJson({{"t", 11}, {"d", QJsonArray {hatchData}}, {"s", 1}});
    ASSERT_TRUE(read);
    const auto hatch = read.staticCast<KEntityHatch>();
    EXPECT_EQ(hatch->layer(), 1);
    EXPECT_EQ(hatch->bounds().value(0)->layer(), 7);
    QList<int> pens;
    for (int i = 0; i < 3; ++i)
        pens << hatch->fillParams().value(i).penNo;
    EXPECT_EQ(pens, (QList<int> {4, 6, 1}));
    // Moving the hatch to a layer still moves everything.
    hatch->setLayer(9);
    EXPECT_EQ(hatch->bounds().value(0)->layer(), 9);
    EXPECT_EQ(hatch->fillParams().value(0).penNo, 9);
}

namespace {

// A BMP header that claims width x height pixels; no pixel data follows.
QString writeBmpHeader(const QString &name, qint32 width, qint32 height)
{
    QFile f(name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    QDataStream s(&f);
    // BMP is little-endian, while QDataStream is big-endian by default. The two letters go out
    // with writeRawData(), as the stream operator would put a length before them.
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData("BM", 2);
    // File size and start of the pixels are both 54: 14 bytes of file header and 40 of image
    // header. The file ends where the pixels would begin.
    s << quint32(54) << quint32(0) << quint32(54);
    s << quint32(40) << width << height << quint16(1) << quint16(24) << quint32(0) << quint32(0)
      << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    return name;
}

// Goes straight to KEntityRecordReader, which takes the folder that relative paths start from. The
// path is the first item of d.
QSharedPointer<KEntityImage> readImageRecord(const QString &path, const QString &folder)
{
    QJsonObject r {{"t", 8},
                   {"d", QJsonArray {path, 5, 5, 10, 10, false, false, false, false, 0, QJsonObject()}}};
    return KEntityRecordReader(folder).read(r).staticCast<KEntityImage>();
}

} // namespace

// The path of an image record is data: relative to the document's folder,
// only existing regular files of a sane pixel size are decoded; the entity
// keeps the path either way.
TEST(DocumentFile, ImagePathsAreData)
{
    QDir().mkpath("docs");
    writePicture("docs/near.png");
    // 200000 by 200000 pixels at 3 bytes each come to 120 GB, claimed by a file of 54 bytes, so
    // the size has to be judged from the header before memory is set aside.
    writeBmpHeader("docs/huge.bmp", 200000, 200000);
    const QString docs = QDir("docs").absolutePath();
    struct Case
    {
        QString path;
        bool loaded;
    };
    // /dev/zero exists but is not a regular file, and reading it would never reach an end.
    const Case cases[] = {
        {"near.png", true}, // beside the document, not the working folder
        {docs + "/near.png", true},
        {"huge.bmp", false},
        {"missing.png", false},
        {"/dev/zero", false},
        {"docs", false},
        {"//server/share/a.png", false},
        {"", false},
    };
    for (const Case &c : cases) {
        const auto image = readImageRecord(c.path, docs);
        // A picture that cannot be loaded still gives an entity, only without pixels.
        ASSERT_TRUE(image) << c.path.toStdString();
        EXPECT_EQ(!image->image().isNull(), c.loaded) << c.path.toStdString();
        // The path stays as it was written in the record; it is not replaced by the absolute one
        // used for loading.
        EXPECT_EQ(image->placement().path, c.path);
    }
}

} // namespace zkcfile_test
