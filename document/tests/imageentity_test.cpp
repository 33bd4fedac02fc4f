/*
 * Checks how an image entity finds its size and what it keeps when it is copied, transformed,
 * reloaded or left without its file. The tests place a picture through one shared helper and read
 * back the placement, the bounds or painted pixels. Those that need a real picture write it anew,
 * because one test deletes the file.
 */
#include "document/kimageentity.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace imageentity_test {

namespace {

// 1000 x 500 pixels at 100 dpi, written to the test's working folder.
QString writePicture()
{
    QImage picture(1000, 500, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    // 1000 pixels at 3937 per metre are 254.0005 mm, so the 254 expected below to 1e-9 needs the
    // resolution taken as exactly 100 dpi.
    picture.setDotsPerMeterX(3937); // 100 dpi
    picture.setDotsPerMeterY(3937);
    const QString path = QStringLiteral("picture.png");
    EXPECT_TRUE(picture.save(path));
    return path;
}

// The centre is fixed at (100, 50), from which the expected boxes follow: 40 x 20 covers x 80 to
// 120 and y 40 to 60. The angle is in radians, and a size of 0 leaves that side to the entity.
KImagePlacement at(const QString &path, double width, double height, double angle = 0)
{
    KImagePlacement p;
    p.path = path;
    p.cx = 100;
    p.cy = 50;
    p.width = width;
    p.height = height;
    p.angle = angle;
    return p;
}

} // namespace

TEST(ImageEntity, NaturalSizePerAxis)
{
    const QString path = writePicture();
    const KEntityImage natural(at(path, 0, 0));
    EXPECT_NEAR(natural.placement().width, 254, 1e-9);
    EXPECT_NEAR(natural.placement().height, 127, 1e-9);
    EXPECT_NEAR(natural.xmin, 100 - 127, 1e-9);
    // Each side is filled in on its own: the height stays 127, not the 50 that keeping the
    // proportions would give.
    const KEntityImage mixed(at(path, 100, 0));
    EXPECT_NEAR(mixed.placement().width, 100, 1e-9);
    EXPECT_NEAR(mixed.placement().height, 127, 1e-9);
    EXPECT_EQ(natural.type(), KEntity::ImageType);
    EXPECT_TRUE(natural.buildPath(0.05).segments.empty());
}

TEST(ImageEntity, MissingFileKeepsItsPlacement)
{
    // A height of -4 counts as not given: the placement reads 0 and the box takes 10, from 45 to
    // 55. The given width of 30 stays.
    const KEntityImage missing(at("nothere.png", 30, -4));
    EXPECT_EQ(missing.boundingRect(), QRectF(85, 45, 30, 10)); // the missing height takes the placeholder's
    EXPECT_EQ(missing.placement().width, 30);
    EXPECT_EQ(missing.placement().height, 0);
}

// Regression: copies loaded the file again, so an image whose file had gone
// turned empty on copy, move or undo.
TEST(ImageEntity, CopiesShareTheLoadedPicture)
{
    const QString path = writePicture();
    const KEntityPtr image(new KEntityImage(at(path, 0, 0)));
    image->setFlag(KEntity::Selected, true);
    // The file has to go before the copies are made, otherwise a copy that loads it again would
    // pass too.
    ASSERT_TRUE(QFile::remove(path));
    for (const KEntityPtr &copy :
         {image->clone(), image->translated(5, 0), image->rotated(QPointF(), 30),
          image->scaled(QPointF(), 2, 2), image->reversed(), image->sheared(QPointF(), 1, 0)}) {
        const auto copied = copy.dynamicCast<KEntityImage>();
        ASSERT_TRUE(copied);
        EXPECT_FALSE(copied->image().isNull());
        EXPECT_GT(copied->boundingRect().width(), 200);
        EXPECT_TRUE(copied->testFlag(KEntity::Selected));
    }
}

TEST(ImageEntity, ScalingByAngle)
{
    const QString path = writePicture();
    struct Case
    {
        double angle; // rad
        double sx, sy;
        double width, height; // mm
    };
    // The factors act along the page axes, so the picture's angle decides how they share out. At 0
    // the width takes sx; at a quarter turn it takes sy and the height takes sx, 50 * 2 = 100. At
    // 45 degrees both sides take the mean, 1.5.
    const Case cases[] = {
        {M_PI / 4, 2, 1, 150, 75},
        {0, 2, 1, 200, 50},
        {M_PI / 2, 2, 1, 100, 100},
    };
    for (const Case &c : cases) {
        const KEntityImage image(at(path, 100, 50, c.angle));
        const auto scaled = image.scaled(QPointF(0, 0), c.sx, c.sy).dynamicCast<KEntityImage>();
        EXPECT_NEAR(scaled->placement().width, c.width, 1e-9) << c.angle;
        EXPECT_NEAR(scaled->placement().height, c.height, 1e-9) << c.angle;
        EXPECT_NEAR(scaled->placement().cx, 200, 1e-9);
    }
    const KEntityImage turned(at(path, 100, 50, 0.3));
    // Mirroring about the picture's own centre is stored as a flipped flag plus the negated angle,
    // brought into 0 to 2 pi.
    const auto mirrored = turned.scaled(QPointF(100, 50), -1, 1).dynamicCast<KEntityImage>();
    EXPECT_TRUE(mirrored->placement().mirrorHorizontal);
    EXPECT_NEAR(mirrored->placement().angle, 2 * M_PI - 0.3, 1e-12);
}

TEST(ImageEntity, ExtraMapTravelsWithCopies)
{
    const QString path = writePicture();
    KEntityImage image(at(path, 10, 10));
    image.setExtra({{"dpi", 300}});
    const auto copy = image.translated(1, 1).dynamicCast<KEntityImage>();
    EXPECT_EQ(copy->extra().value("dpi").toInt(), 300);
    EXPECT_EQ(image.toPoints(0).size(), 5u);
    // The centre lies inside the picture, not on its outline, and still comes back unchanged.
    EXPECT_EQ(image.nearestPoint(QPointF(100, 50)), QPointF(100, 50));
}

TEST(ImageEntity, ReloadKeepsTheAttributes)
{
    const QString path = writePicture();
    KEntityImage image(at("nothere.png", 10, 10));
    image.setLayer(6);
    image.cutOrder = 3;
    // Reloading replaces path and size, so the old 10 x 10 gives way to the natural 254 mm, while
    // layer and cut order stay.
    image.reload(at(path, 0, 0));
    EXPECT_FALSE(image.image().isNull());
    EXPECT_NEAR(image.boundingRect().width(), 254, 1e-9);
    EXPECT_EQ(image.layer(), 6);
    EXPECT_EQ(image.cutOrder.load(), 3);
}

// A picture whose file is gone keeps its place and size and paints a crossed
// frame there, not an empty box at the origin.
TEST(ImageEntity, MissingPictureIsAPlaceholderWhereItWasPlaced)
{
    struct Case
    {
        double width, height;
        QRectF box;
    };
    const Case cases[] = {
        {40, 20, QRectF(80, 40, 40, 20)},
        {0, 0, QRectF(95, 45, 10, 10)}, // no stored size: a fixed placeholder
    };
    for (const Case &c : cases) {
        KEntityImage image(at(QStringLiteral("gone.png"), c.width, c.height));
        EXPECT_TRUE(image.image().isNull());
        EXPECT_EQ(image.placement().path, QStringLiteral("gone.png"));
        EXPECT_EQ(image.boundingRect(), c.box);

        QImage canvas(200, 100, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter painter(&canvas);
            image.draw(&painter);
        }
        const QPointF centre = c.box.center();
        EXPECT_NE(canvas.pixelColor(int(centre.x()), int(centre.y())), QColor(Qt::black))
            << "the diagonals cross at the centre";
        EXPECT_EQ(canvas.pixelColor(5, 5), QColor(Qt::black)) << "nothing at the origin";
    }
}

} // namespace imageentity_test
