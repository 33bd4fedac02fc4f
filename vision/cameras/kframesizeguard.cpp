/*
 * Accepts a frame only when both sides equal the buffer's, and limits the mismatch message to one
 * per run and camera index. Zero or negative buffer sizes never fit.
 */
#include "vision/cameras/kframesizeguard.h"

#include <QDebug>

bool KFrameSizeGuard::fits(int index, long long frameWidth, long long frameHeight, int bufferWidth, int bufferHeight)
{
    if (frameWidth == bufferWidth && frameHeight == bufferHeight && bufferWidth > 0 && bufferHeight > 0) {
        m_logged.remove(index);
        return true;
    }
    // An index not yet in the hash reads as false, so its first mismatch is logged.
    if (!m_logged.value(index)) {
        m_logged.insert(index, true);
        qInfo().noquote() << QStringLiteral("%1 %2号相机图像为 %3x%4，与缓冲区 %5x%6 不符，未取图（请重新连接相机）")
                                 .arg(m_family)
                                 .arg(index + 1)
                                 .arg(frameWidth)
                                 .arg(frameHeight)
                                 .arg(bufferWidth)
                                 .arg(bufferHeight);
    }
    return false;
}
