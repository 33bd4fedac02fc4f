// The common keys of an entity record: flags, group, mark name, the vision
// block and the craft map.

#include "document/craftmap.h"
#include "document/kentity.h"
#include "document/microjoints.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

// The vision keys in the order the reader applies them.
struct DoubleKey
{
    const char *key;
    double KVisionMark::*field;
    void (KEntity::*set)(double);
};
struct IntKey
{
    const char *key;
    int KVisionMark::*field;
    void (KEntity::*set)(int);
};
// Stored as numbers, read as int, set through the double setters that truncate.
struct TruncatedKey
{
    const char *key;
    int KVisionMark::*field;
    void (KEntity::*set)(double);
};

// The tables are split where keys of another type come in between, and toJson and fromJson walk
// them in the same sequence. One row serves both directions: the field for writing, the setter for
// reading.
const DoubleKey leadingDoubles[] = {
    {"tole", &KVisionMark::tole, &KEntity::setTole}, {"expo", &KVisionMark::expo, &KEntity::setExpo},
    {"gamm", &KVisionMark::gamm, &KEntity::setGamm}, {"crd", &KVisionMark::crd, &KEntity::setCrd},
    {"diam", &KVisionMark::diam, &KEntity::setDiam}, {"cros", &KVisionMark::cros, &KEntity::setCros},
    {"line", &KVisionMark::line, &KEntity::setLine}, {"right", &KVisionMark::right, &KEntity::setRight},
};
const IntKey ints[] = {
    {"locat", &KVisionMark::locat, &KEntity::setLocat},
    {"polarity", &KVisionMark::polarity, &KEntity::setPolarity},
    {"recognize", &KVisionMark::recognize, &KEntity::setRecognize},
};
const DoubleKey middleDoubles[] = {
    {"hsMin", &KVisionMark::hsMin, &KEntity::setHsMin},
    {"hsMax", &KVisionMark::hsMax, &KEntity::setHsMax},
};
const DoubleKey scaleDoubles[] = {
    {"userScaleFactor", &KVisionMark::userScaleFactor, &KEntity::setUserScaleFactor},
    {"hsMinscaleRatio", &KVisionMark::hsMinscaleRatio, &KEntity::setHsMinscaleRatio},
    {"hsMaxscaleRatio", &KVisionMark::hsMaxscaleRatio, &KEntity::setHsMaxscaleRatio},
};
const TruncatedKey truncated[] = {
    {"lA", &KVisionMark::lA, &KEntity::setLA},
    {"lW", &KVisionMark::lW, &KEntity::setLW},
    {"lH", &KVisionMark::lH, &KEntity::setLH},
    {"bz", &KVisionMark::bz, &KEntity::setBz},
};
const DoubleKey boxDoubles[] = {
    {"bsx", &KVisionMark::bsx, &KEntity::setBsx},    {"bsy", &KVisionMark::bsy, &KEntity::setBsy},
    {"bsx2", &KVisionMark::bsx2, &KEntity::setBsx2}, {"bsy2", &KVisionMark::bsy2, &KEntity::setBsy2},
    {"bh", &KVisionMark::bh, &KEntity::setBh},       {"brx", &KVisionMark::brx, &KEntity::setBrx},
    {"bry", &KVisionMark::bry, &KEntity::setBry},    {"brx2", &KVisionMark::brx2, &KEntity::setBrx2},
    {"bry2", &KVisionMark::bry2, &KEntity::setBry2},
};

// The table is taken as an array reference, so the loop knows its length, and one template serves
// all three key structs because they share the names key and field.
template<class Table> void writeKeys(const Table &table, const KVisionMark &mark, QJsonObject &record)
{
    for (const auto &k : table)
        record.insert(QLatin1String(k.key), mark.*k.field);
}

// A key that is absent or not a number reads as 0 and the setter is still called, so an incomplete
// record overwrites what the entity held.
void readDoubles(const DoubleKey *begin, const DoubleKey *end, const QJsonObject &record, KEntity &e)
{
    for (const DoubleKey *k = begin; k != end; ++k)
        (e.*k->set)(record.value(QLatin1String(k->key)).toDouble());
}

// The map's key, the joint's position, becomes the pos entry, so jointsFromJson can rebuild the
// map from the array alone.
QJsonArray jointsToJson(const ManualMicroJointMap &joints)
{
    QJsonArray out;
    for (auto it = joints.cbegin(); it != joints.cend(); ++it) {
        const ManualMicroJoint &j = it.value();
        out.append(QJsonObject {{"pos", it.key()},
                                {"hasAvoid", j.hasAvoid() ? 1 : 0},
                                {"leadLen", j.leadLen},
                                {"leadAng", j.leadAng},
                                {"leadType", j.leadType()},
                                {"mjLen", j.mjLen}});
    }
    return out;
}

ManualMicroJointMap jointsFromJson(const QJsonArray &array)
{
    ManualMicroJointMap joints;
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        ManualMicroJoint j;
        j.mjLen = o.value("mjLen").toDouble();
        j.leadLen = o.value("leadLen").toDouble();
        j.leadAng = o.value("leadAng").toDouble();
        j.setLeadType(o.value("leadType").toInt());
        // hasAvoid is written as the number 1 or 0, and QJsonValue::toBool would answer false for
        // a number; the variant converts both numbers and booleans.
        j.setHasAvoid(o.value("hasAvoid").toVariant().toBool());
        joints.insert(o.value("pos").toDouble(), j);
    }
    return joints;
}

} // namespace

// Adds to the record it is handed and leaves unrelated keys in it alone. The craft values go in
// last, so a craft key equal to one of the fixed names would replace that entry.
void KEntity::toJson(QJsonObject &record) const
{
    // The manual-ordering mark lives only while the mode is on.
    record.insert("s", qint64(flags() & ~quint32(AwaitingOrder)));
    record.insert("g", m_groupId);
    record.insert("m", markName());
    const KVisionMark &vision = visionMark();
    writeKeys(leadingDoubles, vision, record);
    writeKeys(ints, vision, record);
    writeKeys(middleDoubles, vision, record);
    record.insert("enable", vision.enable);
    writeKeys(scaleDoubles, vision, record);
    writeKeys(truncated, vision, record);
    writeKeys(boxDoubles, vision, record);
    const QVariantMap craft = craftAttributes();
    for (auto it = craft.cbegin(); it != craft.cend(); ++it) {
        // The joint map is a custom type that QJsonValue::fromVariant cannot turn into JSON, so it
        // gets its own array form.
        if (it.key() == CraftKey::ManualMicroJoints)
            record.insert(it.key(), jointsToJson(manualMicroJointsFrom(it.value())));
        else
            record.insert(it.key(), QJsonValue::fromVariant(it.value()));
    }
}

void KEntity::fromJson(const QJsonObject &record)
{
    // The flags are unsigned 32-bit, and toInt would give 0 for a number above 2147483647, so the
    // value goes through 64 bits first.
    const quint32 s = quint32(record.value("s").toVariant().toLongLong());
    const unsigned storedLayer = s & LayerMask;
    // A layer past the last one becomes 1, not the nearest valid one: a stored LayerCount gives 1,
    // while LayerCount - 1 is kept.
    setLayer(storedLayer > LayerCount - 1 ? 1 : storedLayer);
    // Besides the layer, only these bits are taken over; other flags that toJson wrote into s are
    // ignored here.
    setMaskedFlags(Negative | Marked | FlyCutGroup | FlyCutKindMask, s);
    setGroupId(record.value("g").toInt());
    setMarkName(record.value("m").toString());

    readDoubles(std::begin(leadingDoubles), std::end(leadingDoubles), record, *this);
    for (const IntKey &k : ints)
        (this->*k.set)(record.value(QLatin1String(k.key)).toInt());
    readDoubles(std::begin(middleDoubles), std::end(middleDoubles), record, *this);
    setEnable(record.value("enable").toBool());
    readDoubles(std::begin(scaleDoubles), std::end(scaleDoubles), record, *this);
    // toInt accepts whole numbers only: 12 is read as 12, but 12.5 or a missing key gives 0.
    for (const TruncatedKey &k : truncated)
        (this->*k.set)(record.value(QLatin1String(k.key)).toInt());
    readDoubles(std::begin(boxDoubles), std::end(boxDoubles), record, *this);

    // Craft keys outside the list are ignored. A listed key that the record lacks is skipped, so
    // the entity keeps its value, unlike the numeric vision keys above, which are then set from 0.
    for (const QString &key : craftKeyList()) {
        if (!record.contains(key))
            continue;
        if (key == CraftKey::ManualMicroJoints) {
            registerManualMicroJointTypes();
            setCraftValue(key, toVariant(jointsFromJson(record.value(key).toArray())));
        } else {
            setCraftValue(key, record.value(key).toVariant());
        }
    }
}
