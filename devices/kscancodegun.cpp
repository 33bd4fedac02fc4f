/*
 * Received bytes collect in m_pending through readData, and takeCode publishes them as one code
 * once the line has been quiet for segmentGapMs. A connection starts in connectSeverce, and the
 * attempt's callback, finishAttempt, sets the connected flag and the state text. m_pending and
 * m_truncated describe the code being collected and are reset together. The settings are loaded by
 * the constructor and saved in deInit before the link is dropped.
 */
#include "kscancodegun.h"

#include "devices/tcpconnectattempt.h"
#include "settings/applicationthread.h"
#include "settings/jsonfile.h"

#include <QDebug>
#include <QTcpSocket>

#include <algorithm>

namespace {

const QString scannerSettingsFile = QStringLiteral("KScanCodeGun.json");
const QString scannerConnectedText = QStringLiteral("扫码枪连接成功");
const QString scannerFailedText = QStringLiteral("扫码枪未连接成功");

} // namespace

KScanCodeGun::KScanCodeGun(QObject *parent)
    : KScanCodeGunBase(parent)
    , m_socket(new QTcpSocket(this))
    , m_attempt(new TcpConnectAttempt(m_socket, connectTimeoutMs, [this](bool connected) { finishAttempt(connected); }))
{
    connect(m_socket, &QTcpSocket::readyRead, this, &KScanCodeGun::readData);
    connect(m_socket, &QTcpSocket::disconnected, this, &KScanCodeGun::disConnectSeverce);
    m_segmentTimer.setSingleShot(true);
    connect(&m_segmentTimer, &QTimer::timeout, this, &KScanCodeGun::takeCode);
    loadSetup();
}

KScanCodeGun::~KScanCodeGun()
{
    // abort() makes a connected socket emit disconnected, so the connections are cut first;
    // otherwise disConnectSeverce would run on an object already being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

KScanCodeGun *KScanCodeGun::ins()
{
    static KScanCodeGun *instance = onApplicationThread(new KScanCodeGun);
    return instance;
}

void KScanCodeGun::deInit()
{
    saveSetup();
    m_attempt->cancel();
    // The constructor's connections are not made again, so this object takes no more codes after
    // deInit.
    m_socket->disconnect(this);
    m_socket->abort();
}

void KScanCodeGun::connectSeverce()
{
    set_scanCodeGun_connectState(QStringLiteral("扫码枪正在链接"));
    qInfo().noquote() << scanCodeGun_connectState();
    m_attempt->start(scanCodeGun_destIp(), scanCodeGun_destPort());
}

void KScanCodeGun::finishAttempt(bool connected)
{
    set_scanCodeGunConnSecusse(connected);
    set_scanCodeGun_connectState(connected ? scannerConnectedText : scannerFailedText);
    qInfo().noquote() << scanCodeGun_connectState();
}

// Also runs on the socket's own disconnected signal. By then the socket is unconnected and
// disconnectFromHost does nothing, so the two do not chase each other.
void KScanCodeGun::disConnectSeverce()
{
    if (m_attempt->cancel()) {
        // The operator gave up on an attempt still running.
        set_scanCodeGun_connectState(scannerFailedText);
    } else {
        m_socket->disconnectFromHost();
    }
    set_scanCodeGunConnSecusse(false);
    qInfo().noquote() << QStringLiteral("扫码枪断开链接");
}

void KScanCodeGun::readData()
{
    const QByteArray bytes = m_socket->readAll();
    // With 4000 bytes held and 200 arriving, room is 96: 96 bytes are kept, 104 dropped and
    // m_truncated is set.
    const int room = maxCodeBytes - m_pending.size();
    if (bytes.size() > room)
        m_truncated = true;
    m_pending += bytes.left(std::max(room, 0));
    // Starting a running timer restarts it: segments at 0 and 300 ms give one code, published at
    // 800 ms.
    m_segmentTimer.start(segmentGapMs);
}

void KScanCodeGun::takeCode()
{
    // Decoding waits for the whole code because a segment may end inside a multi-byte UTF-8
    // character.
    const QString code = QString::fromUtf8(m_pending);
    const bool truncated = m_truncated;
    m_pending.clear();
    m_truncated = false;
    set_scanCodeGun_receveBuf(code);
    qInfo().noquote() << QStringLiteral("接收扫码枪数据:") + escapedForLog(code);
    if (truncated)
        qInfo().noquote() << QStringLiteral("扫码枪数据超过 %1 字节，多余部分已丢弃").arg(maxCodeBytes);
}

QString KScanCodeGun::escapedForLog(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (category != QChar::Other_Control && category != QChar::Separator_Line
            && category != QChar::Separator_Paragraph) {
            out += c;
        } else if (c == QLatin1Char('\r')) {
            out += QLatin1String("\\r");
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
        } else if (c == QLatin1Char('\t')) {
            out += QLatin1String("\\t");
        } else if (c.unicode() < 0x100) {
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

bool KScanCodeGun::loadSetup()
{
    const jsonfile::ReadResult read = jsonfile::readObject(scannerSettingsFile);
    if (read.status != jsonfile::ReadStatus::Ok)
        return false;
    readStoredJson(read.object);
    // The defaults replace only empty values after a successful read; a failed read leaves the
    // properties as they were.
    if (scanCodeGun_destIp().isEmpty())
        set_scanCodeGun_destIp(QStringLiteral("192.168.0.9"));
    if (scanCodeGun_destPort().isEmpty())
        set_scanCodeGun_destPort(QStringLiteral("2453"));
    return true;
}

bool KScanCodeGun::saveSetup()
{
    QJsonObject object;
    writeStoredJson(object);
    return jsonfile::writeObject(scannerSettingsFile, object);
}
