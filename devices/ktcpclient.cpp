#include "devices/ktcpclient.h"

#include "devices/tcpconnectattempt.h"
#include "settings/applicationthread.h"
#include "settings/cuttersettings.h"
#include "settings/jobcontrol.h"
#include "settings/jsonfile.h"
#include "settings/threadcall.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>

namespace {

const QString tcpConnectedText = QStringLiteral("连接成功");
const QString tcpFailedText = QStringLiteral("未连接成功");
constexpr int callerSliceMs = 50; // a waiting thread looks at keepWaiting this often

QString tcpSettingsFile()
{
    return QString::fromLatin1(KTcpClient::fileName);
}

} // namespace

KTcpClient::KTcpClient(QObject *parent)
    : KTcpClientBase(parent)
    , m_socket(new QTcpSocket(this))
    , m_attempt(new TcpConnectAttempt(m_socket, connectTimeoutMs, [this](bool connected) { finishAttempt(connected); }))
{
    connect(m_socket, &QTcpSocket::readyRead, this, &KTcpClient::takeIncoming);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (!m_closing)
            linkClosed(false);
    });
    // The automation asks from its thread; the attempt starts on this one.
    connect(this, &KTcpClient::notifyReConnectSev, this, [this] {
        if (!severConnSecusse() && !m_attempt->running())
            connectSeverce();
    });
    loadSetup();
    set_tcp_connectState(QStringLiteral("等待连接"));
}

KTcpClient::~KTcpClient()
{
    m_socket->disconnect(this);
    m_socket->abort();
}

KTcpClient *KTcpClient::ins()
{
    // The first to ask may be the automation: the socket still belongs to the GUI thread.
    static KTcpClient *instance = onApplicationThread(new KTcpClient);
    return instance;
}

void KTcpClient::deInit()
{
    saveSetup();
    m_attempt->cancel();
    m_socket->disconnect(this);
    m_socket->abort();
}

void KTcpClient::connectSeverce()
{
    set_tcp_connectState(QStringLiteral("正在链接"));
    qInfo().noquote() << tcp_connectState();
    set_severConnSecusse(false);
    // A port that is no number would be port 0: the attempt fails at once.
    m_closing = true;
    m_attempt->start(tcp_destIp(), tcp_destPort());
    m_closing = false;
}

void KTcpClient::finishAttempt(bool connected)
{
    set_severConnSecusse(connected);
    set_tcp_connectState(connected ? tcpConnectedText : tcpFailedText);
    qInfo().noquote() << tcp_connectState();
}

void KTcpClient::disConnectSeverce()
{
    if (m_attempt->cancel()) {
        // The operator gave up on an attempt still running.
        set_tcp_connectState(tcpFailedText);
    } else {
        m_closing = true;
        m_socket->disconnectFromHost();
        m_closing = false;
    }
    linkClosed(true);
}

void KTcpClient::linkClosed(bool always)
{
    // The close the operator asked for is logged even on a link already down;
    // the socket's own report only when it ends a connection.
    const bool wasConnected = severConnSecusse();
    set_severConnSecusse(false);
    if (always || wasConnected)
        qInfo().noquote() << QStringLiteral("tcp_severce断开链接");
}

void KTcpClient::takeIncoming()
{
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    const int room = std::max(maxReplyBytes - m_received.size(), 0);
    m_received += bytes.left(room);
    // Decoded whole, so that a character split between segments stays one.
    set_tcp_receveBuf(QString::fromUtf8(m_received));
}

void KTcpClient::readData()
{
    takeIncoming();
    qInfo().noquote() << QStringLiteral("接收:") + tcp_receveBuf();
}

bool KTcpClient::sendData()
{
    return sendData(tcp_sendCmd());
}

bool KTcpClient::sendData(const QString &text)
{
    // Any text can start an engraving or take the place of the echo a
    // flow waits for: only an operator with the right, while the machine is his.
    if (cutterSettings().userPermission() <= 0) {
        qWarning().noquote() << QStringLiteral("TCP发送被拒绝（需要权限）");
        return false;
    }
    if (JobControl::ins().operatorActionRefused("TCP发送"))
        return false;
    std::unique_lock<settingsstore::Mutex> link(m_linkMutex, std::try_to_lock);
    if (!link.owns_lock()) {
        qWarning().noquote() << QStringLiteral("标刻控制器通信中，TCP发送被拒绝");
        return false;
    }
    return writeText(text);
}

bool KTcpClient::writeText(const QString &text)
{
    m_received.clear();
    set_tcp_receveBuf(QString());
    // Whatever came before this command is no answer to it.
    m_socket->readAll();
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        qInfo().noquote() << QStringLiteral("未连接,发送失败:") + text;
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    if (m_socket->write(bytes) != bytes.size()) {
        qInfo().noquote() << QStringLiteral("写入失败");
        return false;
    }
    m_socket->flush();
    qInfo().noquote() << QStringLiteral("发送数据==") + text;
    return true;
}

bool KTcpClient::sendFromThread(const QString &text, const std::function<bool()> &keepWaiting, bool acts)
{
    const auto write = [this, text, acts] {
        bool sent = false;
        JobControl::ins().door({text, JobControl::kindOf(acts), 0, [&] { sent = writeText(text); }});
        return sent;
    };
    if (QThread::currentThread() == thread())
        return write();
    // Shared with the queued call, which may run after the caller gave up;
    // broken when the client is deleted before the call ran.
    auto result = std::make_shared<std::promise<bool>>();
    std::future<bool> sent = result->get_future();
    // The post hands the caller's ticket to the write.
    settingsstore::postToThreadOf(this, [write, result] { result->set_value(write()); });
    while (sent.wait_for(std::chrono::milliseconds(callerSliceMs)) != std::future_status::ready) {
        if (keepWaiting && !keepWaiting())
            return false;
    }
    try {
        return sent.get();
    } catch (const std::future_error &) {
        return false;
    }
}

bool KTcpClient::loadSetup()
{
    const jsonfile::ReadResult read = jsonfile::readObject(tcpSettingsFile());
    if (read.status == jsonfile::ReadStatus::Missing || read.status == jsonfile::ReadStatus::Unreadable)
        return false;
    // A damaged file reads as an empty object: the defaults fill in, and the
    // next save moves it aside.
    readStoredJson(read.object);
    if (tcp_destIp().isEmpty())
        set_tcp_destIp(QStringLiteral("192.168.0.1"));
    if (tcp_destPort().isEmpty())
        set_tcp_destPort(QStringLiteral("1234"));
    return true;
}

bool KTcpClient::saveSetup()
{
    QJsonObject object;
    writeStoredJson(object);
    return jsonfile::writeObject(tcpSettingsFile(), object);
}
