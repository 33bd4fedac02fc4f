#pragma once

// What the locator tests share: the vision view at its start values with the
// working folder nested one level inside the test's temporary folder (so that
// the vision folder "../vision" stays in it), pictures drawn with OpenCV, and
// model databases written straight through the vision library.
#include "visionfixture.h"

#include "platform/hexsight/hexsight.h"
#include "vision/hexsight/kadapterhs.h"
#include "vision/hexsight/klinefinderhs.h"
#include "vision/modelfiles.h"

#include <QFile>

#include <opencv2/imgproc.hpp>

#include <functional>
#include <vector>

class LocatorTest : public VisionTest
{
protected:
    void SetUp() override
    {
        VisionTest::SetUp();
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir::current().mkpath(QStringLiteral("data")));
        ASSERT_TRUE(QDir::setCurrent(QStringLiteral("data")));
        ASSERT_TRUE(QDir().mkpath(modelfiles::visionFolder()));
        KAdapterHS::ins()->applyParameters(); // the view's start values
        KAdapterHS::ins()->loadModel(QStringLiteral("none")); // no model left from another test
        KLineFinderHS::ins()->applyParameters();
        log.clear();
    }
    void TearDown() override
    {
        KLineFinderHS::ins()->setTool(0, 0, 0, 0, 0);
        view->restoreDefaults();
        KAdapterHS::ins()->checkParameters(); // the start values, and the score back at 0
        KLineFinderHS::ins()->applyParameters();
        QDir::setCurrent(m_previous);
        VisionTest::TearDown();
    }

    // A black w x h grey picture with draw's shapes on it.
    static cv::Mat canvas(int w, int h, const std::function<void(cv::Mat &)> &draw)
    {
        cv::Mat m = cv::Mat::zeros(h, w, CV_8UC1);
        draw(m);
        return m;
    }
    // The picture as a grey QImage (its own copy).
    static QImage toImage(const cv::Mat &m)
    {
        return QImage(m.data, m.cols, m.rows, int(m.step), QImage::Format_Grayscale8).copy();
    }
    // m turned counter-clockwise on screen by degrees about (cx, cy).
    static cv::Mat turned(const cv::Mat &m, double degrees, double cx, double cy)
    {
        cv::Mat out;
        cv::warpAffine(m, out, cv::getRotationMatrix2D(cv::Point2f(float(cx), float(cy)), degrees, 1), m.size());
        return out;
    }
    static bool modelFileExists(const char *name)
    {
        return QFile::exists(modelfiles::modelFile(QString::fromLatin1(name)));
    }

    // The user model of the tests: an arrow with a notch (nothing about it is
    // symmetric), filled white; its origin is the arrow's tip.
    static void drawArrow(cv::Mat &m, cv::Point at)
    {
        const std::vector<cv::Point> arrow = {{0, 0}, {60, -40}, {60, -15}, {140, -15}, {140, 30},
                                              {110, 30}, {110, 15}, {60, 15}, {60, 40}};
        std::vector<cv::Point> shifted;
        for (const cv::Point &p : arrow)
            shifted.push_back(p + at);
        cv::fillPoly(m, std::vector<std::vector<cv::Point>> {shifted}, cv::Scalar(255));
    }
    // Saves the arrow drawn with its tip at (30, 60) of a 200 x 120 picture
    // as model database name, with the given reference points (offsets from
    // the tip, px).
    static void saveArrowModel(const char *name, const std::vector<cv::Point2d> &references = {})
    {
        HSDatabase database;
        HSImage *picture = database.AddView("Acquisition")->AddImage("GreyImage");
        picture->SetFromMat(canvas(200, 120, [](cv::Mat &m) { drawArrow(m, {30, 60}); }));
        HSLocator locator;
        locator.SetDatabase(database.GetHandle(), 0);
        locator.SetInputGreyScaleImage("GreyImage");
        locator.SetInputGreyScaleImageView("Acquisition");
        HSModel *model = locator.GetModel(locator.AddModel(name));
        model->SetBoundingAreaTop(5);
        model->SetBoundingAreaLeft(5);
        model->SetBoundingAreaRight(195);
        model->SetBoundingAreaBottom(115);
        model->SetOriginPositionX(30);
        model->SetOriginPositionY(60);
        for (const cv::Point2d &r : references)
            model->AddReferencePoint(r.x, r.y);
        ASSERT_TRUE(model->Build()) << model->GetLastError();
        ASSERT_TRUE(locator.SaveModelDatabase(modelfiles::modelFile(QString::fromLatin1(name)).toStdString(), true))
            << locator.GetLastError();
    }

    LogCapture log;

private:
    QString m_previous;
};
