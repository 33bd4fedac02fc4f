#include "platform/hexsight/hexsight.h"

#include <gtest/gtest.h>

TEST(HexSightImage, RendersShapesIntoItsOwnPixels)
{
    HSImage image("Circle");
    image.SetSize(100, 80);
    image.SetBackgroundColor(0);
    image.ResetShapes();
    image.AddRectangleShape(60, 50, 20, 10);
    ASSERT_TRUE(image.Render());
    const unsigned char* p = image.GetRawImagePointer();
    const int stride = image.GetBytesPerLine();
    EXPECT_EQ(p[30 * stride + 40], 255);
    EXPECT_EQ(p[5 * stride + 40], 0);
    EXPECT_EQ(p[30 * stride + 60], 0); // the right edge is not covered
}
