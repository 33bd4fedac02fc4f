#pragma once

// Recording stand-ins for the ribbon's and the machine panel's services
// beside those of standins.h.

#include "settings/koperatornotice.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

class RecordingHeightController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double jumpSpeed MEMBER jumpSpeed NOTIFY changed)

public:
    double jumpSpeed = 300; // mm/s
    QStringList calls;

public slots:
    void moveStep(double pos, double speed) { calls << QStringLiteral("moveStep(%1,%2)").arg(pos).arg(speed); }

signals:
    void changed();
};

// Answers the operator's questions with a set button and lists them.
class AnsweringNotice : public KOperatorNotice
{
public:
    int answer = 0x4000; // Yes
    QStringList asked;
    QString fileToOpen;
    QString fileToSave;

    void informationBox(const QString &, const QString &) override { }
    void warning(const QString &, int) override { }
    int questionBox(const QString &, const QString &text, int) override
    {
        asked << text;
        return answer;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return fileToOpen; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return fileToSave; }
};

// The dispatcher's four layouts, recorded.
class RecordingLayouts : public QObject
{
    Q_OBJECT

public:
    QStringList calls;

public slots:
    void lineFlyCut() { calls << QStringLiteral("lineFlyCut"); }
    void circleFlyCut2() { calls << QStringLiteral("circleFlyCut2"); }
    void runwayFlyCut() { calls << QStringLiteral("runwayFlyCut"); }
    void autoFlyCut() { calls << QStringLiteral("autoFlyCut"); }
};
