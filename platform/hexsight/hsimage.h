#pragma once

// A grey image of the vision library: 8 bits a pixel, either its own pixels
// (rendered shapes, loaded files, images kept in a model database) or a
// caller's memory given by a raw pointer and its row stride, never copied.
// The caller keeps borrowed memory alive and unchanged while a tool runs.
//
// Coordinates are pixels, x to the right, y downwards, (0, 0) the centre of
// the top-left pixel (as in OpenCV; a Qt scene's pixel corner (0, 0) is
// (-0.5, -0.5) here). Every tool of the library reads and reports positions
// in these coordinates.

#include <memory>
#include <string>

namespace cv {
class Mat;
}

class HSImage
{
public:
    explicit HSImage(const std::string& name = std::string());
    ~HSImage();
    HSImage(const HSImage& other); // deep copy of the pixels
    HSImage& operator=(const HSImage& other);

    const std::string& GetName() const;

    // Size changes drop borrowed memory and give the image its own pixels of
    // the background colour.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetSize(int width, int height);
    int GetWidth() const;
    int GetHeight() const;

    // Borrows the caller's pixels: bytesPerLine 0 means rows are packed
    // (bytesPerLine = width); padded rows (a QImage's) pass their stride.
    void SetRawImagePointer(const void* pixels, int bytesPerLine = 0);
    const unsigned char* GetRawImagePointer() const; // null while the image is empty
    int GetBytesPerLine() const;
    bool IsEmpty() const;

    // Shape rendering: shapes collect until Render draws them, in the shape
    // colour on the background colour, into the image's own pixels.
    void ResetShapes();
    void SetBackgroundColor(int grey); // 0..255
    int GetBackgroundColor() const;
    void SetShapeColor(int grey); // 0..255, 255 at start
    int GetShapeColor() const;
    void AddCircleShape(double centreX, double centreY, double radius);
    // Corners in any order; the sides lie exactly on the given coordinates,
    // so pixels they cross are covered in part (as circles' rims are).
    void AddRectangleShape(double x1, double y1, double x2, double y2);
    int GetShapeCount() const;
    bool Render();

    // Files by extension (png, bmp, tif, jpg); colour files load as grey.
    bool Save(const std::string& path) const;
    bool Load(const std::string& path);

    // The pixels as an OpenCV header over the same memory (no copy), and a
    // copy taken into the image's own pixels.
    cv::Mat ToMat() const;
    void SetFromMat(const cv::Mat& grey);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
