#pragma once

#include <QImage>

class HSImage;

// How a camera image reaches the locator tools: as 8-bit grey, lent by
// pointer with its padded row stride, never copied into the tool's image.
namespace hsimageinput {

// image as 8-bit grey; the same pixels when it already is.
QImage grey(const QImage &image);
// Points target at grey's pixels (resizing it first when the size differs);
// grey stays alive and unchanged while a tool reads target.
void borrow(HSImage &target, const QImage &grey);

} // namespace hsimageinput
