#pragma once

#include <QHash>
#include <QString>

// Frames whose size differs from the caller's buffer are never copied; the
// first of a run of them is logged per camera, and a frame of the right size
// ends the run.
class KFrameSizeGuard
{
public:
    explicit KFrameSizeGuard(QString family) : m_family(std::move(family)) {}
    // True when the frame (frameWidth x frameHeight) fits the buffer exactly.
    bool fits(int index, long long frameWidth, long long frameHeight, int bufferWidth, int bufferHeight);

private:
    QString m_family;
    QHash<int, bool> m_logged;
};
