#pragma once

// What the camera tests share: the simulated card on the step clock, the
// simulated cameras with a scene of their own, the call log and frames.

#include "logcapture.h"
#include "platform/cameras/camsim.h"
#include "platform/mccdll/mccsim.h"
#include "vision/cameras/kadapterhik.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <opencv2/imgproc.hpp>

#include <vector>

class CameraTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
        mccsim_reset();
        camsim_reset();
        KAdapterHik::setLibraryFile(QString());
    }
    void TearDown() override
    {
        camsim_reset();
        KAdapterHik::setLibraryFile(QString());
    }

    static void loadScene(const char *json)
    {
        char error[512];
        ASSERT_EQ(camsim_load_scene(json, error, sizeof error), 0) << error;
    }
    // Moves the card's X and Y (machine mm).
    static void moveTo(double x, double y)
    {
        mccsim_motor_state m {};
        ASSERT_EQ(mccsim_get_motor(1, 1, &m), 0);
        ASSERT_EQ(mccsim_set_position(1, 1, x * m.scale_true), 0);
        ASSERT_EQ(mccsim_get_motor(1, 2, &m), 0);
        ASSERT_EQ(mccsim_set_position(1, 2, y * m.scale_true), 0);
    }
    static QStringList calls()
    {
        QStringList out;
        char line[512];
        for (int i = 0; i < camsim_call_count(); ++i) {
            if (camsim_call_get(i, line, sizeof line) == 0)
                out << QString::fromUtf8(line);
        }
        return out;
    }
    // The calls whose text starts with one of the prefixes, in order.
    static QStringList callsOf(const QStringList &prefixes)
    {
        QStringList out;
        for (const QString &c : calls()) {
            for (const QString &p : prefixes) {
                if (c.startsWith(p)) {
                    out << c;
                    break;
                }
            }
        }
        return out;
    }
    static camsim_camera_state state(int make, int index)
    {
        camsim_camera_state s {};
        EXPECT_EQ(camsim_get_camera(make, index, &s), 0);
        return s;
    }
    // A buffer filled with a sentinel byte, to see whether a grab wrote it.
    static std::vector<unsigned char> sentinel(int w, int h) { return std::vector<unsigned char>(size_t(w) * h, 7); }
    static bool untouched(const std::vector<unsigned char> &b)
    {
        for (unsigned char v : b) {
            if (v != 7)
                return false;
        }
        return true;
    }
    // Centroid of the grey above threshold.
    static cv::Point2d centroid(const std::vector<unsigned char> &b, int w, int h, double threshold)
    {
        cv::Mat img(h, w, CV_8UC1, const_cast<unsigned char *>(b.data())), f;
        img.convertTo(f, CV_64F);
        f -= threshold;
        cv::max(f, 0, f);
        const cv::Moments m = cv::moments(f);
        return {m.m10 / m.m00, m.m01 / m.m00};
    }
    static void expectCentroidAtTruth(int make, const std::vector<unsigned char> &b, int w, int h, double x, double y)
    {
        double u, v;
        ASSERT_EQ(camsim_pixel_of(make, 0, w, h, x, y, 0, &u, &v), 0);
        const cv::Point2d got = centroid(b, w, h, 40);
        EXPECT_NEAR(got.x, u, 0.1);
        EXPECT_NEAR(got.y, v, 0.1);
    }
};
