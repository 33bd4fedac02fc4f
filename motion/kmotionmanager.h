#pragma once

// The text command channel to the main motion card (card 1). Only the
// command-with-reply road exists so far; the polling thread, the machine
// state and the shutdown sequence come with the motion managers.

#include "motion/kmcclibrary.h"

#include <QObject>
#include <QString>

#include <atomic>

class KMotionManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int Card = 1;

    static KMotionManager *ins();

    // Links card 1 at the address; false when the card does not answer.
    bool openCard(const QString &ip, int timeoutMs);
    void closeCard();
    bool linked() const { return m_card.linked(); }

    // Sends one command to card 1: its reply, "" when the card does not answer.
    QString getResponse(const QString &command);
    // Queues one program line on card 1; lines get no reply.
    void sendLine(const QString &line);

    // Least forms until the polling manager lands: the program lines still
    // queued in card 1's motion buffer (-1 when the card does not answer),
    // and the machine position in mm that the poll will keep.
    int getBufferCount();
    double currentX() const { return m_currentX; }
    double currentY() const { return m_currentY; }
    void set_currentPosition(double x, double y);

private:
    KMotionManager() = default;

    KMccLibrary m_card;
    std::atomic<double> m_currentX {0};
    std::atomic<double> m_currentY {0};
};
