/*
 * Turns, gamma-corrects and converts camera frames with OpenCV; orient() and applyGamma() change
 * the caller's matrix, greyImage() makes a copy.
 */
#include "vision/framepipeline.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace framepipeline {

void orient(cv::Mat &frame, const Orientation &orientation)
{
    if (orientation.mirrorX && orientation.mirrorY)
        cv::flip(frame, frame, -1);
    else if (orientation.mirrorX)
        cv::flip(frame, frame, 1);
    else if (orientation.mirrorY)
        cv::flip(frame, frame, 0);
    if (std::abs(orientation.angle) > leastAngle) {
        const cv::Mat turn =
            cv::getRotationMatrix2D(cv::Point2f(frame.cols * 0.5f, frame.rows * 0.5f), orientation.angle, 1.0);
        cv::Mat turned;
        // warpAffine cannot work in place, so frame is given a new buffer, and other matrices
        // sharing the old one do not see the rotation.
        cv::warpAffine(frame, turned, turn, frame.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
        frame = turned;
    }
}

std::array<uchar, 256> gammaTable(double gamma)
{
    std::array<uchar, 256> table {};
    for (int i = 0; i < 256; ++i) {
        // Gamma 0.5 takes 64 to 128; a negative gamma gives infinity for i = 0, which is stored as
        // 0.
        const double v = std::round(255.0 * std::pow(i / 255.0, gamma));
        table[i] = static_cast<uchar>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 255.0));
    }
    return table;
}

void applyGamma(cv::Mat &frame, double gamma)
{
    const std::array<uchar, 256> table = gammaTable(gamma);
    const cv::Mat lut(1, 256, CV_8UC1, const_cast<uchar *>(table.data()));
    cv::LUT(frame, lut, frame);
}

QImage greyImage(const cv::Mat &frame)
{
    if (frame.empty())
        return QImage();
    QImage image(frame.cols, frame.rows, QImage::Format_Grayscale8);
    // Row by row, because QImage pads its lines to 4 bytes: 5 pixels take 8.
    for (int row = 0; row < frame.rows; ++row)
        std::memcpy(image.scanLine(row), frame.ptr<uchar>(row), size_t(frame.cols));
    return image;
}

} // namespace framepipeline
