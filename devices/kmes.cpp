/*
 * Sends HTTP requests to a MES server and returns the reply as compact JSON, or an empty string on
 * failure. A POST splits its arguments into pairs, passes the thread check, takes the request
 * mutex and builds its URL from the settings; the GET uses the test address instead. Both end in
 * the same exchange, which records the waiting thread so that a call arriving on that thread
 * during the wait is turned away instead of blocking on itself. Settings are read from file at
 * construction.
 */
#include "kmes.h"

#include "devices/httpexchange.h"
#include "settings/applicationthread.h"
#include "settings/jsonfile.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

namespace {

const QString mesSettingsFile = QStringLiteral("Kmes.json");
const QString interfacePath = QStringLiteral("/api/eap/plating/GetParaInfo/");
// The GET test's endpoint; it does not follow the MES settings.
const QString defaultTestAddress = QStringLiteral("http://127.0.0.1:6523/api/eap/plating/GetParaInfo/heart");

bool isInterfaceName(const QString &name)
{
    // The \A and \z anchors cover the whole text, including a trailing newline that $ would let
    // through. Slashes, dots and question marks are excluded, so a name stays a single path
    // segment.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_-]+\\z"));
    return pattern.match(name).hasMatch();
}

// A numeric address or a host name of letters, digits, hyphens and dots.
bool isHost(const QString &host)
{
    if (QHostAddress(host).isNull() == false)
        return true;
    // Each label has 1 to 63 characters and begins and ends with a letter or digit: "mes-1.plant"
    // passes, "-mes" and "mes..plant" do not.
    static const QRegularExpression name(QStringLiteral(
        "\\A[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\z"));
    return name.match(host).hasMatch();
}

// Decimal digits only, 1 to 65535: what the URL's port field takes.
int portNumber(const QString &text)
{
    // Five digits at most keep toInt() from overflowing; the range check then drops 0 and values
    // such as 99999. Leading zeros are accepted, so "00080" is 80.
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]{1,5}\\z"));
    if (!digits.match(text).hasMatch())
        return -1;
    const int port = text.toInt();
    return port >= 1 && port <= 65535 ? port : -1;
}

} // namespace

KMes::KMes(QObject *parent)
    : KMesBase(parent)
    , m_testAddress(defaultTestAddress)
{
    loadSetup();
}

KMes::~KMes() = default;

KMes *KMes::ins()
{
    static KMes *instance = onApplicationThread(new KMes);
    return instance;
}

bool KMes::acceptOnThisThread() const
{
    // Reading without the mutex is enough: only this thread can have stored its own id, so any
    // other value means that another thread or none is waiting, and blocking on the mutex is then
    // allowed.
    if (m_waitingThread.load() != QThread::currentThreadId())
        return true;
    // Taking the mutex here would wait for ever on the request this thread runs.
    qInfo().noquote() << QStringLiteral("MES请求正在进行，本次请求被拒绝");
    return false;
}

QUrl KMes::requestUrl() const
{
    const QString host = mes_destIp();
    const int port = portNumber(mes_destPort());
    const QString name = testInterfaceName();
    // Host, port and name are checked in this order, and only the first that fails is logged.
    if (!isHost(host)) {
        qInfo().noquote() << QStringLiteral("MES服务器地址无效: ") + host;
        return QUrl();
    }
    if (port < 0) {
        qInfo().noquote() << QStringLiteral("MES服务器端口无效: ") + mes_destPort();
        return QUrl();
    }
    if (!isInterfaceName(name)) {
        qInfo().noquote() << QStringLiteral("MES接口名称无效: ") + name;
        return QUrl();
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(interfacePath + QString::fromLatin1(QUrl::toPercentEncoding(name)), QUrl::TolerantMode);
    return url;
}

QString KMes::postCmd(QString jsonKey, QString jsonValue)
{
    if (jsonKey.isEmpty() || jsonValue.isEmpty())
        return QString();
    // Empty parts are kept so that keys and values pair by position: keys "a,b" with values "1,"
    // give a = "1" and b = "". A value cannot contain a comma itself.
    const QStringList keys = jsonKey.split(QLatin1Char(','), Qt::KeepEmptyParts);
    const QStringList values = jsonValue.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (keys.isEmpty() || values.isEmpty() || keys.size() != values.size()) {
        qInfo().noquote() << QStringLiteral("请求命令参数格式错误,请求失败") << QStringLiteral("jsonKey=") + jsonKey
                          << QStringLiteral("jsonValue=") + jsonValue;
        return QString();
    }
    // Must precede the lock, since a nested call would otherwise wait for a mutex its own thread
    // holds.
    if (!acceptOnThisThread())
        return QString();
    settingsstore::Lock lock(m_requestMutex);
    const QUrl url = requestUrl();
    if (!url.isValid())
        return QString();
    QJsonObject object;
    // Every value goes out as a JSON string, numbers too. A repeated key keeps the last value.
    for (int i = 0; i < keys.size(); ++i)
        object.insert(keys[i], values[i]);
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return exchange(url, &body);
}

QString KMes::getCmd()
{
    if (!acceptOnThisThread())
        return QString();
    settingsstore::Lock lock(m_requestMutex);
    return exchange(m_testAddress, nullptr);
}

QString KMes::exchange(const QUrl &url, const QByteArray *body)
{
    // Callers hold m_requestMutex, so only one thread at a time writes this mark.
    m_waitingThread = QThread::currentThreadId();
    const httpexchange::Reply reply = httpexchange::exchange(url, "application/json", body, replyTimeoutMs);
    QString result;
    if (reply.status == httpexchange::Reply::Status::TimedOut) {
        qInfo().noquote() << QStringLiteral("Request timed out.");
    } else if (reply.status == httpexchange::Reply::Status::Failed) {
        qInfo().noquote() << QStringLiteral("Error:") << reply.error;
    } else {
        qInfo().noquote() << QStringLiteral("Received response data:") << reply.body;
        const QJsonDocument document = QJsonDocument::fromJson(reply.body);
        // A body that does not parse as JSON is logged but gives the caller an empty string, the
        // same as a timeout.
        if (!document.isNull())
            result = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
        qInfo().noquote() << QStringLiteral("Response from MES server:") << result;
    }
    // Without this reset the next request of this thread would be refused as nested.
    m_waitingThread = nullptr;
    return result;
}

bool KMes::loadSetup()
{
    const jsonfile::ReadResult read = jsonfile::readObject(mesSettingsFile);
    // A failed read returns before the fallback address and port below are filled in.
    if (read.status != jsonfile::ReadStatus::Ok)
        return false;
    readStoredJson(read.object);
    // Covers a file that was read but holds no address or an empty one.
    if (mes_destIp().isEmpty())
        set_mes_destIp(QStringLiteral("192.168.0.5"));
    if (mes_destPort().isEmpty())
        set_mes_destPort(QStringLiteral("6523"));
    return true;
}

bool KMes::saveSetup()
{
    QJsonObject object;
    writeStoredJson(object);
    return jsonfile::writeObject(mesSettingsFile, object);
}
