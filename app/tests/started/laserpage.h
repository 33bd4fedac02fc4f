#pragma once

// The laser dialog of the started program, open, and what card 1 got of
// the laser: the operator stores a laser type and control mode as he does,
// with the dialog's own "保存".
#include "startedwindow.h"

#include "devices/klaseralltyep.h"
#include "platform/mccdll/mccsim.h"

#include <QVector>

namespace started {

class LaserPage : public StartedWindow
{
protected:
    void SetUp() override
    {
        StartedWindow::SetUp();
        m_dialog = openFromRibbon("激光控制", "LaserDialog.qml");
        ASSERT_NE(m_dialog, nullptr);
    }

    // The operator's choice of laser and control mode, not yet saved.
    void choose(int laserType, int mode)
    {
        QMetaObject::invokeMethod(control(m_dialog, "laserTypeIndeT"), "activated", Q_ARG(int, laserType));
        QMetaObject::invokeMethod(control(m_dialog, "laserContryMT"), "activated", Q_ARG(int, mode));
        settle(10);
    }
    // The choice, the shot's hold time and the laser's serial port, "保存".
    void store(int laserType, int mode, const QString &port = QString(), const char *holdMs = "50")
    {
        choose(laserType, mode);
        type(control(m_dialog, "holdTimeT"), QString::fromLatin1(holdMs));
        if (!port.isEmpty()) {
            QObject *ports = control(m_dialog, "currentPortNameT");
            const int i = KLaserAllTyep::ins()->comList().indexOf(port);
            ASSERT_GE(i, 0) << qPrintable(port);
            QMetaObject::invokeMethod(ports, "activated", Q_ARG(int, i));
        }
        click(control(m_dialog, "saveButton"));
        ASSERT_EQ(KLaserAllTyep::ins()->laserTypeInde(), laserType);
        ASSERT_EQ(KLaserAllTyep::ins()->laserContryM(), mode);
    }

    struct Sent
    {
        QString text;
        long long wallUs; // when the card took it
    };
    // Card 1's laser commands from record index from on.
    static QVector<Sent> laserRecords(int from)
    {
        QVector<Sent> out;
        const int total = mccsim_record_count(1, MCCSIM_REC_CMD);
        for (int i = from; i < total; ++i) {
            mccsim_record r {};
            mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
            const QString text = QString::fromUtf8(r.text);
            if (text.startsWith(QLatin1String("#4D")) || text.startsWith(QLatin1String("SPWM")) ||
                text.startsWith(QLatin1String("FLC")))
                out.append({text, r.wall_us});
        }
        return out;
    }
    static QStringList laserCommands(int from)
    {
        QStringList out;
        for (const Sent &sent : laserRecords(from))
            out << sent.text;
        return out;
    }
    static int mark() { return mccsim_record_count(1, MCCSIM_REC_CMD); }
    // Waits until the card got command, in the records from from on.
    static bool cardGot(int from, const char *command)
    {
        return waitFor([from, command] { return laserCommands(from).contains(QLatin1String(command)); });
    }

    QQuickWindow *m_dialog = nullptr;
};

// An HCHD frame: the bytes of hex with their CRC.
inline QByteArray hchdFrame(const char *hex)
{
    const QByteArray frame = QByteArray::fromHex(hex);
    const quint16 crc = KLaserAllTyep::modBusCrc(frame);
    return frame + char(crc & 0xff) + char(crc >> 8);
}

// The HCHD source's own switch, on and off.
inline QByteArray hchdOn()
{
    return hchdFrame("010503EBFF00");
}
inline QByteArray hchdOff()
{
    return hchdFrame("010503EB0000");
}

} // namespace started
