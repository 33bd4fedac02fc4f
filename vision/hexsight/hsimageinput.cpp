/*
 * Converts pictures to 8-bit grey and lends their pixels to a tool image, passing QImage's row
 * stride because rows are padded: 5 grey pixels take 8 bytes.
 */
#include "vision/hexsight/hsimageinput.h"

#include "platform/hexsight/hsimage.h"

namespace hsimageinput {

QImage grey(const QImage &image)
{
    if (image.isNull() || image.format() == QImage::Format_Grayscale8)
        return image;
    return image.convertToFormat(QImage::Format_Grayscale8);
}

void borrow(HSImage &target, const QImage &grey)
{
    if (target.GetWidth() != grey.width() || target.GetHeight() != grey.height())
        target.SetSize(grey.width(), grey.height());
    target.SetRawImagePointer(grey.constBits(), grey.bytesPerLine());
}

} // namespace hsimageinput
