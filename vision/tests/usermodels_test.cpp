// The user models of the contour store in recognition: the standard models
// drawn from the mark's sizes, the model recognizer's templates following the
// current model, and the vision view's model and edge types.
#include "contourfixture.h"
#include "renderedmarks.h"

#include "vision/kvisionview.h"
#include "vision/recognition/modelrecognizer.h"

#include <QImage>
#include <QRegularExpression>

#include <cmath>

namespace usermodels_test {

using namespace renderedmarks;

namespace {

// The answers of the contour tests, and a picture for the vision view's test file.
class PictureAnswers : public ContourAnswers
{
public:
    QString openFileName(const QString &, const QString &, const QString &) override { return fileName; }
    QString fileName;
};

class UserModels : public ContourStoreTest
{
protected:
    void SetUp() override
    {
        ContourStoreTest::SetUp();
        view->restoreDefaults();
        view->set_pixelsPerMM(ppm);
        view->set_byHexsight(false);
    }
    void TearDown() override
    {
        showPicture(QString()); // back to the live camera
        view->restoreDefaults();
        view->clearLastResult();
        ContourStoreTest::TearDown();
    }
    // The picture as the vision view's test file; its frames then come from it.
    void showPicture(const cv::Mat &picture)
    {
        QImage image(picture.cols, picture.rows, QImage::Format_Grayscale8);
        for (int y = 0; y < picture.rows; ++y)
            std::copy_n(picture.ptr<uchar>(y), picture.cols, image.scanLine(y));
        const QString path = QDir::current().filePath(QStringLiteral("frame.png"));
        ASSERT_TRUE(image.save(path));
        view->set_imgWidth(picture.cols);
        view->set_imgHeight(picture.rows);
        showPicture(path);
    }
    void showPicture(const QString &path)
    {
        PictureAnswers pictures;
        pictures.fileName = path;
        KOperatorNotice::install(&pictures);
        view->openTestFile();
        KOperatorNotice::install(&answers);
    }
    KRecognitionSettings settings() const
    {
        KRecognitionSettings s;
        s.pixelsPerMM = ppm;
        return s;
    }

    KVisionView *view = KVisionView::ins();
};

// The number of a proposed name "<kind><number>", or -1.
int numberOf(const QString &name, const QString &kind)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^%1(\\d+)$").arg(kind)).match(name);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

TEST_F(UserModels, StandardModelsAreDrawnFromTheMarksSizes)
{
    view->set_pixelsPerMM(100);
    const struct
    {
        const char *name;
        int type;
        double diameter, inner, crossSize, lineWidth; // mm
        const char *kind; // of the proposed name; none: nothing happens
        std::vector<double> radii; // px, of the outline points about the identify point
    } cases[] = {
        {"circle", 0, 1, 0, 1, 0.1, "circle", {50}},
        {"ring", 0, 1, 0.5, 1, 0.1, "circle", {50, 25}},
        {"cross", 1, 1, 0, 1, 0.1, "cross", {}},
        {"circle under 10 px", 0, 0.09, 0, 1, 0.1, nullptr, {}},
        {"cross bars of 1 px", 1, 1, 0, 1, 0.019, nullptr, {}},
        {"cross bars as wide as the cross", 1, 1, 0, 1, 1, nullptr, {}},
        {"cross beyond any frame", 1, 1, 0, 1e9, 0.1, nullptr, {}},
        {"image centre", 3, 1, 0, 1, 0.1, nullptr, {}},
    };
    int lastCircle = -1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        view->set_typeIndex(c.type);
        view->set_diameter(c.diameter);
        view->set_innerDiameter(c.inner);
        view->set_crossSize(c.crossSize);
        view->set_lineWidth(c.lineWidth);
        answers.proposed.clear();
        view->genNormal();
        if (!c.kind) {
            EXPECT_TRUE(answers.proposed.isEmpty()) << qPrintable(answers.proposed.join(' '));
            continue;
        }
        ASSERT_EQ(answers.proposed.size(), 1);
        const QString name = answers.proposed.front();
        const int number = numberOf(name, QString::fromLatin1(c.kind));
        ASSERT_GT(number, 0) << qPrintable(name);
        // Every circle proposes the next number: circle1, then circle2.
        if (c.type == 0) {
            EXPECT_TRUE(lastCircle < 0 || number == lastCircle + 1) << number << " after " << lastCircle;
            lastCircle = number;
        }
        EXPECT_EQ(store->currentName(), name);
        const QPolygon model = store->loadContour(name);
        ASSERT_GT(model.size(), 100);
        const QPoint identify = model.back();
        if (c.type == 0) {
            // The centre of a 102 x 102 picture, every other point on a ring about it.
            EXPECT_EQ(identify, QPoint(51, 51));
            for (int i = 0; i + 1 < model.size(); ++i) {
                const double r = std::hypot(model[i].x() - identify.x(), model[i].y() - identify.y());
                double nearest = 1e9;
                for (double ring : c.radii)
                    nearest = std::min(nearest, std::abs(r - ring));
                ASSERT_LT(nearest, 1.0) << "point " << i << " at radius " << r;
            }
        } else {
            // The cross's outline without the bar ends on the picture's edge.
            EXPECT_EQ(identify, QPoint(50, 50));
            for (int i = 0; i + 1 < model.size(); ++i) {
                ASSERT_TRUE(model[i].x() > 1 && model[i].x() < 98 && model[i].y() > 1 && model[i].y() < 98)
                    << i;
                const int dx = std::abs(model[i].x() - 50), dy = std::abs(model[i].y() - 50);
                ASSERT_LE(std::min(dx, dy), 6) << "point " << i << " on a bar's side";
            }
        }
    }
}

TEST_F(UserModels, TheTemplatesFollowTheCurrentModel)
{
    const Rendered f = render({flag(0.42, -0.31, 4)}, {0.42, -0.31}, 640, 480);
    const QPolygon flagModel = polygonOf(modelOfFlag());
    ASSERT_TRUE(storeAs(QStringLiteral("flag"), flagModel));
    KRecognitionResult r;
    recognizeCurrentModel(f.image, settings(), r);
    ASSERT_GT(r.size, 0);
    EXPECT_NEAR(r.point.x, f.u, 1.0);
    EXPECT_NEAR(r.point.y, f.v, 1.0);
    EXPECT_NEAR(r.angle, 4, 0.5);

    // A model of its identify point alone is not found, whatever the frame.
    ASSERT_TRUE(storeAs(QStringLiteral("lone"), QPolygon(QVector<QPoint> {QPoint(4, 4)})));
    r.size = 9;
    recognizeCurrentModel(f.image, settings(), r);
    EXPECT_EQ(r.size, 0);
    // Back to the flag by name: its templates are built again.
    store->set_currentName(QStringLiteral("flag"));
    recognizeCurrentModel(f.image, settings(), r);
    EXPECT_GT(r.size, 0);

    // A paint of the preview flags the model; a run builds again and clears the flag.
    store->set_modelUpdated(true);
    recognizeCurrentModel(f.image, settings(), r);
    EXPECT_FALSE(store->modelUpdated());
    EXPECT_GT(r.size, 0);

    // Regression: the flag replaced under its name by an outline twice its
    // size, with no preview painted, was still matched as the old flag.
    QPolygon doubled;
    for (const QPoint &p : flagModel)
        doubled << p * 2;
    ASSERT_TRUE(storeAs(QStringLiteral("flag"), doubled));
    recognizeCurrentModel(f.image, settings(), r);
    EXPECT_EQ(r.size, 0);
}

TEST_F(UserModels, TheViewRecognisesModelsAndEdgesOfItsFrames)
{
    ASSERT_TRUE(storeAs(QStringLiteral("flag"), polygonOf(modelOfFlag())));
    const struct
    {
        const char *name;
        int type;
        Rendered frame;
        int size; // px; 0: look only for a find
    } cases[] = {
        {"model", 2, render({flag(-1.3, 0.7, -3)}, {-1.3, 0.7}, 640, 480), 0},
        {"edge", 6, render({plate(0, 0, 10)}, {0, 0}, 1200, 1000), 500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        view->set_typeIndex(c.type);
        showPicture(c.frame.image);
        view->grabFrame(view->cameraIndex());
        view->recognize();
        const KVisionView::RecognitionResult r = view->recognitionResult();
        ASSERT_GT(r.size, 0);
        if (c.type == 2) {
            EXPECT_NEAR(r.point.x(), c.frame.u, 1.0);
            EXPECT_NEAR(r.point.y(), c.frame.v, 1.0);
            EXPECT_NEAR(r.angle, -3, 0.5);
        } else {
            EXPECT_NEAR(r.size, c.size, 12);
            EXPECT_NEAR(std::remainder(r.angle - 10, 180.0), 0, 1.0);
        }
    }
}

} // namespace usermodels_test
