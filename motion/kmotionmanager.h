#pragma once

// The text command channel to the main motion card (card 1). Only the
// command-with-reply road exists so far; the polling thread, the machine
// state and the shutdown sequence come with the motion managers.

#include "motion/kmcclibrary.h"

#include <QObject>
#include <QString>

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

private:
    KMotionManager() = default;

    KMccLibrary m_card;
};
