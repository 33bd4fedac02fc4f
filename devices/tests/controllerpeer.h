#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <vector>

// A marking controller on loopback for one test. Each chunk it reads is one
// command; it answers by script: its echo (the default), a fixed text, late,
// in two segments, only when the test releases it, never, or by closing the
// link. Echoing "E[]" raises card-1 input 5, as the controller reports its
// marking done (the test or an I/O rule lowers it). It runs on the test's
// thread, which the tests' waits keep serving.
class ControllerPeer : public QObject
{
public:
    enum class Answer { Echo, Text, Late, Split, Held, Silence, Close };
    struct Script
    {
        Answer answer = Answer::Echo;
        QByteArray text; // Text: the reply; Late, Held: sent before the echo (may be empty)
        int delayMs = 0; // Late
    };

    ControllerPeer();

    quint16 port() const { return m_server.serverPort(); }
    void stopListening() { m_server.close(); }

    // Commands that start with prefix are answered by script, times times
    // (-1: always); the first matching script with times left answers.
    void script(const QString &prefix, const Script &script, int times = -1);
    void clearScripts() { m_rules.clear(); }
    // Sends the echo of the held command.
    void release();
    // Closes the link from the controller's side.
    void closeLink();
    bool connected() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

    // Commands in arrival order.
    QStringList received() const { return m_received; }
    // "<command" on receipt and ">reply" when sent, in order.
    QStringList events() const { return m_events; }
    // The card-1 record count (motor and I/O records) when each command arrived.
    std::vector<int> cardIndexAtReceipt() const { return m_cardIndex; }
    bool raisesMarkingDone = true;

private:
    struct Rule
    {
        QString prefix;
        Script script;
        int times;
    };
    void serve(QTcpSocket *socket);
    void reply(const QString &command);
    void write(const QByteArray &bytes);

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    std::vector<Rule> m_rules;
    QStringList m_received;
    QStringList m_events;
    std::vector<int> m_cardIndex;
    QByteArray m_held;
};
