#pragma once

#include <QObject>
#include <QStringList>

// What the motion status windows and the card console show beside the words
// the motion managers poll: the bit labels for this machine type and customer,
// which sections this customer has, and whether the console may send. Nothing
// is stored: every value is read from the job controller, the machine settings
// and the exchange table when asked, and its signal follows theirs.
class KMotionDialogs : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList inputLabels READ inputLabels NOTIFY labelsChanged)
    Q_PROPERTY(QStringList outputLabels READ outputLabels NOTIFY labelsChanged)
    Q_PROPERTY(QStringList exInputLabels READ exInputLabels CONSTANT)
    Q_PROPERTY(QStringList exOutputLabels READ exOutputLabels CONSTANT)
    Q_PROPERTY(bool secondCard READ secondCard NOTIFY customerChanged)
    Q_PROPERTY(bool extendedIo READ extendedIo NOTIFY customerChanged)
    Q_PROPERTY(bool consoleAllowed READ consoleAllowed NOTIFY consoleAllowedChanged)

public:
    static KMotionDialogs *ins();

    // Card 1's general input and output bits 0 .. 15.
    QStringList inputLabels() const;
    QStringList outputLabels() const;
    // Card 1's low extended bits 0 .. 15.
    QStringList exInputLabels() const;
    QStringList exOutputLabels() const;
    // The customer with two cards: the I/O window and the console show card 2 too.
    bool secondCard() const;
    // The customer whose ribbon offers the extended I/O window.
    bool extendedIo() const;
    // The console's controls are enabled (see consolerule.h).
    bool consoleAllowed() const;

signals:
    void labelsChanged();
    void customerChanged();
    void consoleAllowedChanged();

private:
    KMotionDialogs();
};
