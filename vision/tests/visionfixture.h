#pragma once

// What the vision view tests share: the view back at its start values, the
// operator's file dialogs and boxes answered by the test, and pictures
// written into the test's working folder.
#include "camerafixture.h"

#include "settings/koperatornotice.h"
#include "vision/kvisionview.h"

#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class AnsweredDialogs : public KOperatorNotice
{
public:
    void informationBox(const QString &, const QString &text) override { boxes << text; }
    void warning(const QString &text, int) override { boxes << text; }
    int questionBox(const QString &, const QString &text, int) override
    {
        boxes << text;
        return QMessageBox::Ok;
    }
    QString openFileName(const QString &caption, const QString &, const QString &) override
    {
        captions << caption;
        return fileName;
    }
    QString saveFileName(const QString &caption, const QString &, const QString &) override
    {
        captions << caption;
        return fileName;
    }
    QString fileName; // the answer of the next file dialog; empty cancels
    QStringList boxes;
    QStringList captions;
};

class VisionTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        KOperatorNotice::install(&dialogs);
        resetView();
    }
    void TearDown() override
    {
        if (view->previewRunning())
            view->deInit();
        view->destroyCamera();
        dialogs.fileName.clear();
        view->openTestFile(); // back to the live camera
        resetView();
        KOperatorNotice::install(nullptr);
        CameraTest::TearDown();
    }
    void resetView()
    {
        view->restoreDefaults();
        view->clearLastResult();
        view->setRecognitionResult({});
        view->drawBackAll();
        view->drawPath({});
        view->setDrawingTransform(QTransform());
        // Every image slot null: a camera object without cameras grabs nothing into each.
        view->reconnect();
        for (int i = 0; i < 4; ++i)
            view->grabFrame(i);
        view->destroyCamera();
    }
    // A picture of w x h whose grey at (x, y) is f(x, y), saved as name in the working folder.
    template<typename F> static QString writePicture(const char *name, int w, int h, F f)
    {
        QImage image(w, h, QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.scanLine(y)[x] = uchar(f(x, y));
        const QString path = QDir::current().filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Loads the picture path as the virtual camera.
    void showPicture(const QString &path)
    {
        dialogs.fileName = path;
        view->openTestFile();
    }

    KVisionView *view = KVisionView::ins();
    AnsweredDialogs dialogs;
};
