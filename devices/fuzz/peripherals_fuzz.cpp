// Any register values through the range finder's reply handlers, and any
// bytes as a scanned code: distances stay finite and within what 32 bits of
// 0.1 µm can say, the codes keep to their tables, the status keeps its four
// words, and a code's log line holds no control character.
#include "devices/kmodbusserialport.h"
#include "devices/kscancodegun.h"
#include "fuzz/fuzzsupport.h"

#include <QModbusDataUnit>
#include <QVector>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzQuietLog();
    QVector<quint16> words;
    for (size_t i = 0; i + 1 < size; i += 2)
        words.append(quint16((data[i] << 8) | data[i + 1]));

    static KModBusSerialPort finder;
    for (int start : {10, 19, 100, 102, 112, 113}) {
        const QString text = KModBusSerialPort::replyText(QModbusDataUnit(QModbusDataUnit::InputRegisters, start, words));
        finder.warnFlageFunction(text);
        finder.checkValueFunction(text);
        finder.measureCycleFunction(text);
        finder.averageCountFunction(text);
    }
    constexpr double largest = 2147483648.0 / 10000.0 + 1; // mm
    for (double value : {finder.measureValue(), finder.highValue(), finder.lowValue()})
        fuzzCheck(std::isfinite(value) && std::fabs(value) <= largest);
    fuzzCheck(finder.warnFlage().size() == 4);
    const int cycle = finder.measureCheckCycle();
    fuzzCheck(cycle == 0 || cycle == 1 || cycle == 3);
    const int count = finder.CheckCycleCount();
    fuzzCheck(count >= 1 && count <= 1024 && (count & (count - 1)) == 0);

    const QString line = KScanCodeGun::escapedForLog(
        QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)));
    for (const QChar c : line)
        fuzzCheck(c.category() != QChar::Other_Control && c.category() != QChar::Separator_Line
                  && c.category() != QChar::Separator_Paragraph);
    return 0;
}
