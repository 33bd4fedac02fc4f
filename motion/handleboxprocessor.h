#pragma once

#include "phb02interface.h"

#include <QString>

#include <atomic>
#include <functional>

// The pendant's keys as machine actions: job start, pause, stop, homing, dry
// and border runs, laser spot shot, output and air toggles, height following,
// X/Y jogging (continuous, or one step with key 25 or the step mode) and Z
// steps. Runs on the pendant poller's thread. A refused key is silent.
class HandleBoxProcessor : public PHB02Interface
{
public:
    // Where the information lines go (the canvas's message pane).
    using MessageSink = std::function<void(const QString &)>;
    // Asks the pendant whether a key is down at this moment.
    using KeyProbe = std::function<bool(int code)>;

    static constexpr int StepModifierKey = 25;
    static constexpr double ContinuousJogLength = 1000.0; // mm
    // Key 4's shot, held in the job controller's interlock from press to
    // release: its own name, so that no other shot's end can end it.
    static const QString shotHold;
    // The jogs' hold: a continuous jog's from press to release, and the
    // travel of every jog and Z step until the card reports it at rest.
    static const QString jogHold;

    explicit HandleBoxProcessor(MessageSink message, KeyProbe keyDown = {});

    void key3Pressed() override;
    void key4Pressed() override;
    void key4Released() override;
    void key7Pressed() override;
    void key9Pressed() override;
    void key10Pressed() override;
    void key11Pressed() override;
    void key12Pressed() override;
    void key13Pressed() override;
    void key15Pressed() override;
    void key15Released() override;
    void key16Pressed() override;
    void key17Pressed() override;
    void key17Released() override;
    void key18Pressed() override;
    void key19Pressed() override;
    void key19Released() override;
    void key21Pressed() override;
    void key21Released() override;
    void key22Pressed() override;
    void key24Pressed() override;

private:
    enum class Jog { Up, Down, Left, Right };

    // The jog's axis: 1 for X; 2 for Y, or 4 on the second platform.
    static int jogAxis(Jog jog);
    void jogPressed(Jog jog, std::atomic<bool> &flag, const char *arrow);
    void jogReleased(std::atomic<bool> &flag, std::atomic<int> &axis);
    void endJogHoldUnlessJogging();
    // A stop since the keys last looked ended what they held (the jogs' and
    // the shot's holds, their axes stopped, the laser off): their releases
    // send nothing.
    void forgetWhatAStopEnded();
    void zStep(bool up);
    bool homing() const;
    bool jobRunning() const;
    void show(const QString &text) const;

    MessageSink m_message;
    KeyProbe m_keyDown;
    std::atomic<bool> m_followFlag {false};
    std::atomic<bool> m_shotFlag {false}; // key 4 opened a spot shot
    std::atomic<bool> m_upJogFlag {false};
    std::atomic<bool> m_downJogFlag {false};
    std::atomic<bool> m_leftJogFlag {false};
    std::atomic<bool> m_rightJogFlag {false};
    // The axis each Y key's press jogged, so that its release stops that one
    // even when the platform changed meanwhile.
    std::atomic<int> m_upJogAxis {2};
    std::atomic<int> m_downJogAxis {2};
    std::atomic<int> m_xJogAxis {1};
    std::atomic<quint64> m_stopsSeen {0}; // the job controller's stopCount when the keys last looked
};
