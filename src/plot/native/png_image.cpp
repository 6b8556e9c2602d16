/*
 * Paints an image through the Canvas interface with cairo onto an RGB24 surface and turns the
 * pixels into the bytes of a PNG file with libpng. NativePngImage gets pixel memory, wraps it in a
 * cairo surface and context, runs the caller's paint callback on a CairoCanvas, checks the
 * context's status, and then has EncodePng read the surface back. EncodePng hands the pixels to
 * WritePng, which converts them row by row and gathers libpng's output in a string through
 * AppendPng. CairoCanvas keeps nothing but the cairo context, so every drawing call sets its own
 * colour, width and dash. ClipTo opens a cairo save that only Unclip closes, so the two calls must
 * pair.
 */
#include <cairo.h>
#include <png.h>
#include <sys/mman.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plot/canvas.h"
#include "plot/native/native_functions.h"

namespace zarnel {

namespace {

using image::Anchor;
using image::Canvas;
using image::Dash;
using image::Point;
using image::Stroke;
using image::TextRun;

// The colour is packed as 0xRRGGBB: bits 16-23 are red, 8-15 green and 0-7 blue, each scaled to
// 0..1. For example, 0xFF8000 gives (1, 0.502, 0). The top byte is ignored.
void SetColour(cairo_t* cr, std::uint32_t colour) {
  cairo_set_source_rgb(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                       (colour & 0xFF) / 255.0);
}

// Cairo keeps colour, width and dash in the context between calls, so every stroke sets all three;
// otherwise a shape would inherit the dash of the shape drawn before it.
void SetStroke(cairo_t* cr, const Stroke& stroke) {
  SetColour(cr, stroke.colour);
  cairo_set_line_width(cr, stroke.width);
  // Cairo reads these as alternating on and off lengths in user units: dashed is 8 on and 5 off,
  // dotted is 2 on and 3 off.
  static constexpr double kDashed[] = {8, 5};
  static constexpr double kDotted[] = {2, 3};
  switch (stroke.dash) {
    case Dash::Solid:
      // A null array with a count of 0 turns dashing off again after an earlier dashed stroke.
      cairo_set_dash(cr, nullptr, 0, 0);
      break;
    case Dash::Dashed:
      cairo_set_dash(cr, kDashed, 2, 0);
      break;
    case Dash::Dotted:
      cairo_set_dash(cr, kDotted, 2, 0);
      break;
  }
}

class CairoCanvas : public Canvas {
 public:
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) {
    // The font face is chosen once for the whole canvas; Text only changes the size for each run.
    cairo_select_font_face(cr_, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  }
  void Background(std::uint32_t colour) override {
    SetColour(cr_, colour);
    cairo_paint(cr_);
  }
  void Polyline(const std::vector<Point>& points, const Stroke& stroke) override {
    // A line needs two points; with fewer, nothing is drawn and no cairo state is touched.
    if (points.size() < 2) return;
    SetStroke(cr_, stroke);
    // Lines wider than 1 get round ends so that thick segments join smoothly at their ends. Thin
    // lines keep butt ends, which stop exactly at the end points.
    cairo_set_line_cap(cr_, stroke.width > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    cairo_stroke(cr_);
  }
  void Ellipse(Point centre, double rx, double ry, const Stroke& stroke) override {
    SetStroke(cr_, stroke);
    // The unit circle is drawn under a scale of (rx, ry), which makes it an ellipse with those
    // radii. The restore comes before the stroke, so the line width is applied under the unscaled
    // matrix and stays even all round.
    cairo_save(cr_);
    cairo_translate(cr_, centre.x, centre.y);
    cairo_scale(cr_, rx, ry);
    // A new sub-path keeps the arc from being joined to any current point by a straight line.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr_);
    cairo_stroke(cr_);
  }
  // Fills a circle of radius r with no outline.
  void Disc(Point centre, double r, std::uint32_t colour) override {
    SetColour(cr_, colour);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, centre.x, centre.y, r, 0, 2 * M_PI);
    cairo_fill(cr_);
  }
  void Polygon(const std::vector<Point>& points, const Stroke& stroke) override {
    // An outline needs three points to enclose anything; with fewer, nothing is drawn.
    if (points.size() < 3) return;
    SetStroke(cr_, stroke);
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    cairo_close_path(cr_);
    cairo_stroke(cr_);
  }
  void Rectangle(double x, double y, double w, double h, std::uint32_t fill,
                 const Stroke& stroke) override {
    // The fill keeps the rectangle's path so that the same path can then be stroked. Filling first
    // leaves the outline lying over the edge of the fill.
    cairo_rectangle(cr_, x, y, w, h);
    SetColour(cr_, fill);
    cairo_fill_preserve(cr_);
    SetStroke(cr_, stroke);
    cairo_stroke(cr_);
  }
  // The filled overload draws no outline; it sets the colour only after the path is built, because
  // the path does not depend on the colour.
  void Polygon(const std::vector<Point>& points, std::uint32_t fill) override {
    if (points.size() < 3) return;
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    cairo_close_path(cr_);
    SetColour(cr_, fill);
    cairo_fill(cr_);
  }
  void Text(Point at, const std::vector<TextRun>& runs, std::uint32_t colour, Anchor anchor,
            bool vertical) override {
    // The first pass measures each run at its own size to get the total advance, which the anchor
    // needs. For example, runs advancing 30 and 12 with a Middle anchor start drawing at x = -21.
    double width = 0;
    std::vector<double> advances;
    for (const TextRun& run : runs) {
      cairo_set_font_size(cr_, run.size);
      cairo_text_extents_t extents;
      cairo_text_extents(cr_, run.text.c_str(), &extents);
      advances.push_back(extents.x_advance);
      width += extents.x_advance;
    }
    cairo_save(cr_);
    cairo_translate(cr_, at.x, at.y);
    // A vertical label is rotated a quarter turn anticlockwise, so it reads upwards and its anchor
    // works along the turned baseline.
    if (vertical) cairo_rotate(cr_, -M_PI / 2);
    double x = anchor == Anchor::Start ? 0 : anchor == Anchor::Middle ? -width / 2 : -width;
    SetColour(cr_, colour);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      cairo_set_font_size(cr_, runs[i].size);
      // Each run is raised by its rise. The minus is there because y grows downwards.
      cairo_move_to(cr_, x, -runs[i].rise);
      cairo_show_text(cr_, runs[i].text.c_str());
      x += advances[i];
    }
    cairo_restore(cr_);
  }
  // The clip sits inside a cairo save that Unclip's restore undoes, so every ClipTo must be
  // matched by an Unclip, nested in order.
  void ClipTo(double x, double y, double w, double h) override {
    cairo_save(cr_);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_clip(cr_);
  }
  void Unclip() override { cairo_restore(cr_); }

 private:
  cairo_t* cr_;
};

// Memory for the pixels of an image, mapped with its pages already present:
// touching millions of fresh bytes page by page costs more than drawing the
// chart does. Empty (Data() null) when the mapping failed.
class PixelMemory {
 public:
  // MAP_POPULATE asks the kernel to fault the pages in now. When mmap fails, data_ stays null and
  // the caller falls back to other memory.
  explicit PixelMemory(std::size_t size) : size_(size) {
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p != MAP_FAILED) data_ = static_cast<unsigned char*>(p);
  }
  PixelMemory(const PixelMemory&) = delete;
  PixelMemory& operator=(const PixelMemory&) = delete;
  // Only a successful mapping is unmapped.
  ~PixelMemory() {
    if (data_ != nullptr) munmap(data_, size_);
  }
  unsigned char* Data() const { return data_; }

 private:
  std::size_t size_;
  unsigned char* data_ = nullptr;
};

// libpng's output, appended to a string.
void AppendPng(png_structp png, png_bytep data, std::size_t length) {
  // The io pointer is the string that png_set_write_fn was given.
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}

// All output already goes straight into the string, so there is nothing to flush.
void FlushNothing(png_structp /*png*/) {}

// A drawn RGB24 surface as a PNG file into `bytes`; false when libpng failed.
// Rows are converted one at a time (cairo keeps a pixel as one native 32-bit
// word 0xXXRRGGBB; PNG wants R, G, B bytes). A chart is mostly flat colour:
// unfiltered rows at zlib's fastest level with run-length matching make a
// file about as small as the default settings do, which cost more than the
// rest of a run together.
bool WritePng(const unsigned char* pixels, int width, int height, int stride, std::string* bytes) {
  // One row buffer of 3 bytes per pixel is reused for every row.
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng reports an error by a jump back here; nothing made after this
  // point owns a resource.
  if (setjmp(png_jmpbuf(png))) {
    // On error, both libpng structures are freed; the row vector frees itself.
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, bytes, &AppendPng, &FlushNothing);
  // The PNG has 8 bits per channel and no alpha, to match RGB24, which has none.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // Cairo may pad rows, so each row is found through the stride rather than through width * 4.
    const unsigned char* in = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    unsigned char* out = row.data();
    for (int x = 0; x < width; ++x) {
      std::uint32_t word;
      // The memcpy reads the word in native byte order without any alignment requirement, and the
      // shifts then take out R, G and B on any byte order. For example, 0x00336699 gives 0x33,
      // 0x66 and 0x99.
      std::memcpy(&word, in + 4 * static_cast<std::ptrdiff_t>(x), sizeof word);
      *out++ = static_cast<unsigned char>(word >> 16);
      *out++ = static_cast<unsigned char>(word >> 8);
      *out++ = static_cast<unsigned char>(word);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The pixels of a drawn RGB24 surface as a PNG file.
Result<std::string> EncodePng(cairo_surface_t* surface) {
  // The same error is returned for every failure of the encoder.
  const Error failed = OutputProblem("", "cannot be drawn: the PNG encoder failed");
  // The flush makes any drawing that cairo still holds reach the pixel memory before it is read.
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  // Cairo gives no data for a surface in an error state, for example one it could not allocate.
  if (pixels == nullptr || width <= 0 || height <= 0) return failed;
  std::string bytes;
  // Reserving space up front saves the string from growing step by step while libpng appends.
  bytes.reserve(std::size_t{1} << 16);  // a chart's PNG is some tens of kilobytes
  if (!WritePng(pixels, width, height, cairo_image_surface_get_stride(surface), &bytes)) {
    return failed;
  }
  return bytes;
}

}  // namespace

Result<std::string> NativePngImage(int width, int height,
                                   const std::function<void(image::Canvas&)>& paint) {
  // Cairo computes the stride for this format and width, so the memory matches what
  // cairo_image_surface_create_for_data requires. For example, a width of 800 gives 3200 bytes.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
  // The memory is declared before the surface, so it is released only when the function returns,
  // after the surface has been destroyed.
  PixelMemory memory(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
  cairo_surface_t* surface = memory.Data() != nullptr
                                 ? cairo_image_surface_create_for_data(
                                       memory.Data(), CAIRO_FORMAT_RGB24, width, height, stride)
                                 : cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  {
    // The canvas lives in its own scope so that it is gone before the context is checked and
    // destroyed.
    CairoCanvas canvas(cr);
    paint(canvas);
  }
  // Cairo's error status stays set once any call has failed, so this single check covers the whole
  // paint callback.
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return OutputProblem("", std::string("cannot be drawn: ") + cairo_status_to_string(status));
  }
  Result<std::string> png = EncodePng(surface);
  // The surface is destroyed only after EncodePng has read its pixels.
  cairo_surface_destroy(surface);
  return png;
}

}  // namespace zarnel
