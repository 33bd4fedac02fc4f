/*
 * Holds one grey picture whose pixels are either its own matrix or a caller's borrowed memory;
 * while a borrowed pointer is set, it takes precedence. Sizing, a successful Render and SetFromMat
 * all go back to own pixels. The size must therefore be set before SetRawImagePointer, which also
 * checks the stride against the width. Shapes merely collect until Render draws them, while file
 * loading and pixel copies end in SetFromMat. ToMat hands out the current pixels without copying,
 * so its result depends on their lifetime.
 */
#include "platform/hexsight/hsimage.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

struct HSImage::Impl
{
    struct Shape
    {
        bool circle = false;
        double a = 0, b = 0, c = 0, e = 0; // circle: cx, cy, r; rectangle: x1, y1, x2, y2
    };

    std::string name;
    cv::Mat own; // CV_8UC1, the image's own pixels
    const unsigned char* borrowed = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    int background = 0;
    int shapeColour = 255;
    std::vector<Shape> shapes;

    // Drops any borrowed pointer and fills fresh pixels with the background colour, so earlier
    // contents are lost. While either side is still 0, as between SetWidth and SetHeight on a new
    // image, there are no pixels.
    void allocate()
    {
        borrowed = nullptr;
        if (width > 0 && height > 0) {
            own = cv::Mat(height, width, CV_8UC1, cv::Scalar(background));
            stride = static_cast<int>(own.step[0]);
        } else {
            own.release();
            stride = 0;
        }
    }
};

HSImage::HSImage(const std::string& name) : d(new Impl)
{
    d->name = name;
}

HSImage::~HSImage() = default;

// Copying Impl copies only the matrix header, which still shares pixels with the source.
// SetFromMat then clones them, so the copy owns its pixels even when the source borrowed them.
HSImage::HSImage(const HSImage& other) : d(new Impl(*other.d))
{
    if (d->borrowed || !other.d->own.empty())
        SetFromMat(other.ToMat());
}

HSImage& HSImage::operator=(const HSImage& other)
{
    if (this != &other) {
        // Assignment takes over pixels, shapes and colours but keeps the target's own name,
        // whereas the copy constructor takes the source's name too.
        std::string name = d->name;
        *d = *other.d;
        d->name = name;
        if (d->borrowed || !other.d->own.empty())
            SetFromMat(other.ToMat());
    }
    return *this;
}

const std::string& HSImage::GetName() const { return d->name; }

void HSImage::SetWidth(int width) { SetSize(width, d->height); }
void HSImage::SetHeight(int height) { SetSize(d->width, height); }

void HSImage::SetSize(int width, int height)
{
    d->width = std::max(0, width);
    d->height = std::max(0, height);
    d->allocate();
}

int HSImage::GetWidth() const { return d->width; }
int HSImage::GetHeight() const { return d->height; }

void HSImage::SetRawImagePointer(const void* pixels, int bytesPerLine)
{
    d->own.release();
    d->borrowed = static_cast<const unsigned char*>(pixels);
    d->stride = bytesPerLine > 0 ? bytesPerLine : d->width;
    // A null pointer, a negative stride or one shorter than a row leaves the image empty, though
    // its width and height stay. For example, width 640 with 600 bytes per line is refused.
    if (!pixels || bytesPerLine < 0 || d->stride < d->width) {
        d->borrowed = nullptr;
        d->stride = 0;
    }
}

const unsigned char* HSImage::GetRawImagePointer() const
{
    if (d->borrowed)
        return d->borrowed;
    return d->own.empty() ? nullptr : d->own.data;
}

int HSImage::GetBytesPerLine() const { return d->stride; }

bool HSImage::IsEmpty() const { return d->width <= 0 || d->height <= 0 || !GetRawImagePointer(); }

void HSImage::ResetShapes() { d->shapes.clear(); }
void HSImage::SetBackgroundColor(int grey) { d->background = std::clamp(grey, 0, 255); }
int HSImage::GetBackgroundColor() const { return d->background; }
void HSImage::SetShapeColor(int grey) { d->shapeColour = std::clamp(grey, 0, 255); }
int HSImage::GetShapeColor() const { return d->shapeColour; }

void HSImage::AddCircleShape(double centreX, double centreY, double radius)
{
    Impl::Shape s;
    s.circle = true;
    s.a = centreX;
    s.b = centreY;
    s.c = radius;
    d->shapes.push_back(s);
}

void HSImage::AddRectangleShape(double x1, double y1, double x2, double y2)
{
    Impl::Shape s;
    s.a = std::min(x1, x2);
    s.b = std::min(y1, y2);
    s.c = std::max(x1, x2);
    s.e = std::max(y1, y2);
    d->shapes.push_back(s);
}

int HSImage::GetShapeCount() const { return static_cast<int>(d->shapes.size()); }

bool HSImage::Render()
{
    if (d->width <= 0 || d->height <= 0)
        return false;
    // Starts again from a plain background, so repeated calls do not pile up. The shapes stay in
    // the list and are drawn in the order they were added, all in the colour set at this moment.
    d->allocate();
    // Sub-pixel edges: antialiased drawing with 4 fractional bits keeps the
    // rendered outline where the shape's numbers put it.
    constexpr int shift = 4;
    constexpr double unit = 1 << shift;
    const cv::Scalar colour(d->shapeColour);
    for (const Impl::Shape& s : d->shapes) {
        if (s.circle) {
            if (s.c <= 0)
                continue;
            // Centre and radius are passed in sixteenths of a pixel: 10.3 becomes 165, which is
            // 10.3125.
            cv::circle(d->own, cv::Point(cvRound(s.a * unit), cvRound(s.b * unit)), cvRound(s.c * unit), colour,
                       cv::FILLED, cv::LINE_AA, shift);
        } else {
            // Sides exactly on the given numbers: a pixel the side crosses
            // gets the shape's colour by the share of its area inside.
            const double x1 = s.a, x2 = s.c, y1 = s.b, y2 = s.e;
            // Pixel i covers i - 0.5 to i + 0.5. Sides at 2 and 5 touch pixels 2 to 5 with shares
            // 0.5, 1, 1 and 0.5, which add up to the width of 3. The limits also clip the
            // rectangle to the image.
            const int c0 = std::max(0, static_cast<int>(std::floor(x1 + 0.5)));
            const int c1 = std::min(d->width - 1, static_cast<int>(std::ceil(x2 - 0.5)));
            const int r0 = std::max(0, static_cast<int>(std::floor(y1 + 0.5)));
            const int r1 = std::min(d->height - 1, static_cast<int>(std::ceil(y2 - 0.5)));
            auto share = [](int i, double lo, double hi) {
                return std::clamp(std::min(i + 0.5, hi) - std::max(i - 0.5, lo), 0.0, 1.0);
            };
            for (int r = r0; r <= r1; ++r) {
                const double sy = share(r, y1, y2);
                uchar* row = d->own.ptr<uchar>(r);
                for (int c = c0; c <= c1; ++c) {
                    // The shares multiply, so a corner pixel half covered both ways gets 0.25 of
                    // the colour: 64 for 255 drawn on 0.
                    const double a = sy * share(c, x1, x2);
                    row[c] = cv::saturate_cast<uchar>(row[c] * (1 - a) + d->shapeColour * a);
                }
            }
        }
    }
    return true;
}

bool HSImage::Save(const std::string& path) const
{
    if (IsEmpty() || path.empty())
        return false;
    try {
        return cv::imwrite(path, ToMat());
    } catch (const cv::Exception&) {
        return false;
    }
}

bool HSImage::Load(const std::string& path)
{
    cv::Mat m;
    try {
        m = cv::imread(path, cv::IMREAD_GRAYSCALE);
    } catch (const cv::Exception&) {
        return false;
    }
    // An unreadable file gives an empty matrix; returning here keeps the present pixels and size.
    if (m.empty())
        return false;
    SetFromMat(m);
    return true;
}

cv::Mat HSImage::ToMat() const
{
    if (IsEmpty())
        return cv::Mat();
    // The const_cast only satisfies the matrix constructor. Writing through the returned matrix
    // would change the caller's memory.
    if (d->borrowed)
        return cv::Mat(d->height, d->width, CV_8UC1, const_cast<unsigned char*>(d->borrowed),
                       static_cast<size_t>(d->stride));
    return d->own;
}

void HSImage::SetFromMat(const cv::Mat& grey)
{
    cv::Mat g;
    if (grey.empty()) {
        SetSize(0, 0);
        return;
    }
    if (grey.channels() == 3)
        cv::cvtColor(grey, g, cv::COLOR_BGR2GRAY);
    else if (grey.channels() == 4)
        cv::cvtColor(grey, g, cv::COLOR_BGRA2GRAY);
    else
        g = grey;
    // Converts without scaling and saturates, so a 16-bit value of 300 becomes 255.
    if (g.depth() != CV_8U)
        g.convertTo(g, CV_8U);
    d->borrowed = nullptr;
    // Cloning also covers a matrix that came from this image's own ToMat, and it packs the rows,
    // so the stride is read anew below.
    d->own = g.clone();
    d->width = d->own.cols;
    d->height = d->own.rows;
    d->stride = static_cast<int>(d->own.step[0]);
}
