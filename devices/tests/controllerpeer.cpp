/*
 * Plays the controller's end of the link on a loopback port the system picks. Each read is logged
 * and handed to reply(), which chooses a rule and answers through write(), at once or from a
 * timer. A later connection replaces m_socket, so delayed and held answers go to the newest link.
 */
#include "controllerpeer.h"

#include "platform/mccdll/mccsim.h"

#include <QTimer>

ControllerPeer::ControllerPeer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

void ControllerPeer::script(const QString &prefix, const Script &script, int times)
{
    m_rules.push_back({prefix, script, times});
}

void ControllerPeer::serve(QTcpSocket *socket)
{
    m_socket = socket;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        const QString command = QString::fromUtf8(socket->readAll());
        m_received << command;
        m_events << QLatin1Char('<') + command;
        // Counted before the answer goes out, so the entry shows what the card had recorded when
        // the command came in.
        m_cardIndex.push_back(mccsim_record_count(1, MCCSIM_REC_MOTOR | MCCSIM_REC_IO));
        reply(command);
    });
    // Once the socket is deleted, the QPointer m_socket turns null, which write() and closeLink()
    // test for.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void ControllerPeer::write(const QByteArray &bytes)
{
    if (!m_socket)
        return;
    m_socket->write(bytes);
    m_socket->flush();
    m_events << QLatin1Char('>') + QString::fromUtf8(bytes);
    if (raisesMarkingDone && bytes.endsWith("E[]"))
        mccsim_set_input_bit(1, MCCSIM_WORD_GP, 5, 1);
}

void ControllerPeer::reply(const QString &command)
{
    Script s;
    for (Rule &rule : m_rules) {
        // A count of 0 is used up and a negative one never runs down. With "E" once followed by
        // "E" always, the first such command takes the first rule and later ones the second.
        if (rule.times != 0 && command.startsWith(rule.prefix)) {
            if (rule.times > 0)
                --rule.times;
            s = rule.script;
            break;
        }
    }
    const QByteArray echo = command.toUtf8();
    switch (s.answer) {
    case Answer::Echo:
        write(echo);
        break;
    case Answer::Text:
        write(s.text);
        break;
    case Answer::Late:
        if (!s.text.isEmpty())
            write(s.text);
        QTimer::singleShot(s.delayMs, this, [this, echo] { write(echo); });
        break;
    case Answer::Split:
        // A five-byte echo goes out as two bytes, then three.
        write(echo.left(echo.size() / 2));
        QTimer::singleShot(30, this, [this, echo] { write(echo.mid(echo.size() / 2)); });
        break;
    case Answer::Held:
        if (!s.text.isEmpty())
            write(s.text);
        m_held = echo;
        break;
    case Answer::Silence:
        break;
    case Answer::Close:
        closeLink();
        break;
    }
}

void ControllerPeer::release()
{
    write(m_held);
    m_held.clear();
}

void ControllerPeer::closeLink()
{
    if (m_socket)
        m_socket->disconnectFromHost();
}
