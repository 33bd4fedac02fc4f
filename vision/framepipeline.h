#pragma once

#include <QImage>

#include <opencv2/core.hpp>

#include <array>

// What every grabbed frame goes through before it is shown and recognised:
// the camera's mirrors and rotation, then the gamma table. Frames are 8-bit
// single-channel matrices.
namespace framepipeline {

// Angles of at most this many degrees count as none.
constexpr double leastAngle = 0.001;

struct Orientation
{
    bool mirrorX = false; // left-right
    bool mirrorY = false; // top-bottom
    double angle = 0; // degrees, counter-clockwise about the frame centre
};

// Mirrors, then rotates frame in place (same size, bilinear, uncovered pixels 0).
void orient(cv::Mat &frame, const Orientation &orientation);

// Entry i: 255 x (i / 255)^gamma, rounded and clamped to 0..255.
std::array<uchar, 256> gammaTable(double gamma);
// Maps every pixel of frame through the gamma table.
void applyGamma(cv::Mat &frame, double gamma);

// A grey image of frame's size with every row copied from it; null for an empty frame.
QImage greyImage(const cv::Mat &frame);

} // namespace framepipeline
