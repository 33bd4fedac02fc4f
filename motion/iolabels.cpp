/*
 * Keeps the texts shown for the 16 input and 16 output bits in constant tables and copies them out
 * as string lists in bit order. A request for the general words first turns customer and machine
 * type into one column, then walks that column down the rows; a request for the extended words
 * copies a flat table. Nothing is written after start-up, so the calls need no order and share no
 * changing state.
 */
#include "motion/iolabels.h"

namespace iolabels {
namespace {

// Columns of the general tables: the three machine-type columns, then the
// customer variants with labels of their own.
enum Column { Type0, Type1, OtherTypes, BexRa, BexRaGlassCutting, BexRaPunch, Dolvemar, Columns };

using Table = const char *const[Bits][Columns];

// "" is a bit without a label.
Table inputs = {
    {"电源", "电源", "电源", "脚踏开关", "主气压监视", "", "安全门1"},
    {"开始", "开始", "开始", "", "开始", "", "开始"},
    {"停止", "停止", "停止", "", "停止", "停止", "停止"},
    {"上料完成", "上料完成", "上料完成", "", "清洁完成", "平台1上料完成", ""},
    {"下料完成", "下料完成", "下料完成", "", "挡光气缸开", "平台2上料完成", ""},
    {"就绪", "", "", "", "挡光气缸关", "打标完成", ""},
    {"安全门", "安全门", "安全门", "安全门磁碰开关", "安全门", "打标卡异常", "安全门"},
    {"急停", "急停", "急停", "急停开关", "急停", "急停", "急停"},
    {"真空报警", "真空检测", "真空检测", "", "真空监视", "平台1真空检测", "真空"},
    {"光栅检测", "光栅检测", "光栅检测", "", "", "光栅检测", "光栅"},
    {"冷水机检测", "", "", "", "上料完成", "平台2真空检测", ""},
    {"激光器检测", "", "", "", "下料完成", "", ""},
    {"真空检测", "", "气缸1原点", "CO2激光报警", "PLC报警", "", "激光器报警"},
    {"平台2上料完成", "", "气缸1动点", "", "", "激光器漏水检测", ""},
    {"平台2下料完成", "", "气缸2原点", "", "", "冷水机报警", ""},
    {"", "", "气缸2动点", "", "", "抽尘启动检测", "漏水报警2"},
};

// The row index is the bit number, so an inserted or removed row shifts every label after it. Rows
// 2, 3 and 4 are the lamps that KIoChangeDell::lampChange switches.
Table outputs = {
    {"平台1启动", "加工中", "加工中", "", "破真空", "平台1启动", ""},
    {"平台2启动", "", "", "", "开真空", "平台2启动", ""},
    {"红灯", "红灯", "红灯", "LED-红", "红灯", "红灯", "红灯"},
    {"黄灯", "黄灯", "黄灯", "LED-黄", "黄灯", "黄灯", "黄灯"},
    {"绿灯", "绿灯", "绿灯", "LED-绿", "绿灯", "绿灯", "绿灯"},
    {"吹气", "吹气", "吹气", "飞秒IR挡气缸", "", "平台1治具吸", "真空1"},
    {"吸附", "吸附", "吸附", "皮秒挡光气缸", "", "平台2治具吸", ""},
    {"蜂鸣", "蜂鸣", "蜂鸣", "LED-蜂鸣器", "", "蜂鸣", "蜂鸣"},
    {"上料", "上料", "上料", "真空电磁阀", "", "", "吸附"},
    {"下料", "下料", "下料", "CO2挡光气缸", "", "", "真空2"},
    {"上料2", "", "", "日光灯", "请求上料", "", ""},
    {"下料2", "", "", "抽尘机", "请求下料", "", "真空3"},
    {"吹气2", "", "气缸1", "破真空电磁阀", "异常报警", "", "吹气"},
    {"吸附2", "", "气缸2", "除墨/裂片", "到达清洁位", "打标开始", ""},
    {"开/关光闸", "", "", "", "", "打标停止", ""},
    {"开/关红光", "开/关红光", "开/关红光", "", "挡光气缸", "", ""},
};

// The trailing empty texts stand for bits 14 and 15; elements left out would be null pointers
// instead of empty strings.
const char *const exInputs[Bits] = {
    "振镜电源",
    "伺服控制电源",
    "飞秒激光电源",
    "皮秒激光电源",
    "CO2激光电源",
    "负压表",
    "手持按钮",
    "EFU风扇报警",
    "等离子报警",
    "等离子电源",
    "飞秒冷水机报警",
    "皮秒冷水机报警",
    "CO2冷水机报警",
    "漏水开关报警",
    "",
    "",
};

const char *const exOutputs[Bits] = {
    "振镜上电",
    "伺服控制电源上电",
    "飞秒激光电源上电",
    "皮秒激光电源上电",
    "CO2激光电源上电",
    "切割头吹气1",
    "电磁阀1",
    "等离子吹气",
    "等离子电源上电",
    "飞秒冷水机上电",
    "皮秒冷水机上电",
    "飞秒UV挡光气缸",
    "CO2使能",
    "飞秒激光使能",
    "",
    "",
};

// A customer with its own column wins over the machine type: Dolvemar on machine type 0 still
// reads the Dolvemar column. For the rest, type 5, for example, ends in OtherTypes.
Column columnOf(int machineType, CustomerVariant customer)
{
    switch (customer) {
    case CustomerVariant::BexRa:
        return BexRa;
    case CustomerVariant::BexRaGlassCutting:
        return BexRaGlassCutting;
    case CustomerVariant::BexRaPunch:
        return BexRaPunch;
    case CustomerVariant::Dolvemar:
        return Dolvemar;
    // Variants without a column, such as Ordinary, go on to the machine type.
    default:
        break;
    }
    return machineType == 0 ? Type0 : machineType == 1 ? Type1 : OtherTypes;
}

// c must be a real column: Columns is only their number and would index past the row.
QStringList column(const Table &table, Column c)
{
    QStringList out;
    for (int bit = 0; bit < Bits; ++bit)
        out << QString::fromUtf8(table[bit][c]);
    return out;
}

// The reference to an array keeps its length of Bits, which the range loop needs; a plain pointer
// would lose it.
QStringList list(const char *const (&texts)[Bits])
{
    QStringList out;
    for (const char *text : texts)
        out << QString::fromUtf8(text);
    return out;
}

} // namespace

QStringList generalInputs(int machineType, CustomerVariant customer)
{
    return column(inputs, columnOf(machineType, customer));
}

QStringList generalOutputs(int machineType, CustomerVariant customer)
{
    return column(outputs, columnOf(machineType, customer));
}

QStringList extendedInputs()
{
    return list(exInputs);
}

QStringList extendedOutputs()
{
    return list(exOutputs);
}

} // namespace iolabels
