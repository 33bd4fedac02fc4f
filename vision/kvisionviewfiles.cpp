// The vision view's pictures: the virtual camera, the export of the shown
// frame and the editor windows that work on it.
#include "vision/kvisionview.h"
#include "vision/kcreatemodel.h"
#include "vision/visionframes.h"
#include "vision/hexsight/buildmodel.h"
#include "vision/hexsight/visiontoolkits.h"

#include "settings/koperatornotice.h"
#include "vision/hexsight/kadapterhs.h"
#include "vision/hexsight/klinefinderhs.h"

#include <QImage>
#include <QMessageBox>

#include <opencv2/imgproc.hpp>

// Turns the chosen picture into the grey imgWidth by imgHeight matrix testImage. Decoding and
// scaling run before imageMutex is taken, so other users of the frames wait only for the final
// assignment.
void KVisionView::openTestFile()
{
    const QString name = KOperatorNotice::current()->openFileName(
        tr("打开文件"), QStringLiteral("All files (*.jpg *.png *.bmp *.webp);;"));
    // The circle was fitted on the former picture, so it goes first, even when the dialog was
    // cancelled.
    if (genCirRadius() > 0)
        drawBackAll();
    // Cancelling empties testImage, which brings back the live camera; a file that cannot be read
    // further down keeps the picture already loaded.
    if (name.isEmpty()) {
        settingsstore::Lock lock(imageMutex);
        testImage = cv::Mat();
        return;
    }
    QImage picture(name);
    if (picture.isNull()) {
        KOperatorNotice::current()->questionBox(QString(), QStringLiteral("图片打开失败"), QMessageBox::Ok);
        return;
    }
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    // Wraps the pixels of picture without copying them, so picture must outlive bgra; the stride
    // is passed because rows may be padded.
    const cv::Mat bgra(picture.height(), picture.width(), CV_8UC4, picture.bits(), size_t(picture.bytesPerLine()));
    cv::Mat grey, scaled;
    cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
    // Both sides are forced to the frame size, so a picture of another shape is stretched.
    cv::resize(grey, scaled, cv::Size(imgWidth(), imgHeight()), 0, 0, cv::INTER_LINEAR);
    settingsstore::Lock lock(imageMutex);
    testImage = scaled;
}

void KVisionView::saveImage()
{
    const QString name = KOperatorNotice::current()->saveFileName(
        tr("保存图片"), QStringLiteral("All files (*.bmp *.jpg *.png *.webp);;"));
    const int index = cameraIndex();
    // Only 0 to 3 may index cameraImages below.
    if (name.isEmpty() || index < 0 || index > 3)
        return;
    settingsstore::Lock lock(imageMutex);
    cameraImages[size_t(index)].save(name);
}

namespace {

// One editor window of a kind: the previous one goes once the current event
// (perhaps a click on its own "重置") has been handled.
void replaceWindow(QPointer<QWidget> &slot, QWidget *window)
{
    if (slot)
        slot->deleteLater();
    // The QPointer turns null once its window is destroyed, so a window already gone is not
    // deleted twice.
    slot = window;
    window->show();
}

} // namespace

void KVisionView::createModel()
{
    if (byHexsight())
        replaceWindow(m_buildModelWindow, new BuildModel(cameraImage(cameraIndex())));
    else
        replaceWindow(m_createModelWindow, new KCreateModel(cameraImage(cameraIndex())));
}

void KVisionView::openVTK()
{
    replaceWindow(m_toolKitsWindow, new VisionToolKits(cameraImage(cameraIndex())));
}

void KVisionView::applyHsParas()
{
    // Only type 6 takes its parameters from the line finder; each other type uses the adapter.
    const bool applied = typeIndex() == 6 ? KLineFinderHS::ins()->applyParameters()
                                          : KAdapterHS::ins()->applyParameters();
    if (applied)
        KOperatorNotice::current()->informationBox(QString(), QStringLiteral("应用成功!"));
    else
        KOperatorNotice::current()->questionBox(QString(), QStringLiteral("参数不合法!"), QMessageBox::Ok);
}
