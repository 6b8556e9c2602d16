#include "plot/image/chart_image.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

#include "plot/clip.h"
#include "plot/retention_chart.h"

namespace zarnel {

namespace {

constexpr double kTitleSize = 20;    // pixels
constexpr double kCaptionSize = 18;  // pixels
constexpr double kLabelSize = 16;    // pixels
constexpr double kLabelInset = 3;    // pixels between a label's position and its first glyph
constexpr double kOverhang = 6;     // pixels drawn beyond the area's edge
constexpr double kMarkerLine = 2;   // pixels
constexpr double kGridDash[] = {2.0, 3.0};  // on, off (pixels)

enum class ImageFormat { Png, Svg };

std::optional<ImageFormat> FormatOf(const std::string& path) {
  auto ends_with = [&](std::string_view ext) {
    if (path.size() <= ext.size()) return false;
    for (std::size_t i = 0; i < ext.size(); ++i) {
      const char c = path[path.size() - ext.size() + i];
      if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != ext[i]) return false;
    }
    return true;
  };
  if (ends_with(".png")) return ImageFormat::Png;
  if (ends_with(".svg")) return ImageFormat::Svg;
  return std::nullopt;
}

// Code-page-437 bytes as UTF-8, which cairo expects; bytes that cannot be
// converted show as "?".
std::string Utf8FromCp437(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(text);
  std::string out;
  iconv_t cd = iconv_open("UTF-8", "CP437");
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x80 || cd == reinterpret_cast<iconv_t>(-1)) {
      out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
      continue;
    }
    char in_byte = c;
    char utf8[8];
    char* in = &in_byte;
    char* outp = utf8;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof utf8;
    if (iconv(cd, &in, &in_left, &outp, &out_left) == static_cast<std::size_t>(-1)) {
      out += '?';
    } else {
      out.append(utf8, static_cast<std::size_t>(outp - utf8));
    }
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return out;
}

void SetColour(cairo_t* cr, std::uint32_t colour) {
  // 0x00BBGGRR
  cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                       ((colour >> 16) & 0xFF) / 255.0);
}

void ShowCentred(cairo_t* cr, std::string_view text, double size, double baseline) {
  const std::string utf8 = Utf8FromCp437(text);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, utf8.c_str(), &extents);
  cairo_move_to(cr, std::round((kImageWidth - extents.x_advance) / 2), baseline);
  cairo_show_text(cr, utf8.c_str());
}

// Paints the whole image: background, title, caption and, clipped to the
// graphics area, the picture at one pixel per logical unit.
void Paint(cairo_t* cr, const Drawing& picture, std::string_view title) {
  SetColour(cr, picture.background);
  cairo_paint(cr);

  cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  SetColour(cr, kWhite);
  ShowCentred(cr, title, kTitleSize, kImageMarginTop - 12);
  ShowCentred(cr, kTimeCaption, kCaptionSize,
              kImageMarginTop + kDrawingHeight + 1 + kImageMarginBottom - 12);

  // Drawing is cut a few pixels outside the area, so a marker on the frame
  // shows whole while nothing reaches the title or the caption.
  cairo_save(cr);
  cairo_rectangle(cr, kImageMarginX - kOverhang, kImageMarginTop - kOverhang,
                  kDrawingWidth + 1 + 2 * kOverhang, kDrawingHeight + 1 + 2 * kOverhang);
  cairo_clip(cr);
  // Pixel centres, so one-pixel lines at whole units come out sharp.
  cairo_translate(cr, kImageMarginX + 0.5, kImageMarginTop + 0.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_width(cr, 1);

  // Lines are cut to a little more than the area before cairo sees them.
  const ClipBox box{-8, -8, kDrawingWidth + 8.0, kDrawingHeight + 8.0};
  auto stroke_line = [&](double x1, double y1, double x2, double y2, bool dotted,
                         std::uint32_t colour) {
    if (!ClipLine(box, x1, y1, x2, y2)) return;
    SetColour(cr, colour);
    cairo_set_dash(cr, kGridDash, dotted ? 2 : 0, 0);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
  };
  for (const DrawnRect& rect : picture.rects) {
    const double w = rect.width;
    const double h = rect.height;
    stroke_line(0, 0, w, 0, rect.dotted, rect.colour);
    stroke_line(w, 0, w, h, rect.dotted, rect.colour);
    stroke_line(w, h, 0, h, rect.dotted, rect.colour);
    stroke_line(0, h, 0, 0, rect.dotted, rect.colour);
  }
  for (const DrawnLine& line : picture.lines) {
    stroke_line(line.x1, line.y1, line.x2, line.y2, line.dotted, line.colour);
  }
  cairo_set_dash(cr, nullptr, 0, 0);

  for (const DrawnEllipse& e : picture.ellipses) {
    if (e.width <= 0 || e.height <= 0) continue;
    if (e.x < box.left - e.width || e.x > box.right + e.width || e.y < box.top - e.height ||
        e.y > box.bottom + e.height) {
      continue;
    }
    SetColour(cr, e.colour);
    cairo_save(cr);
    cairo_translate(cr, e.x, e.y);
    cairo_scale(cr, e.width / 2.0, e.height / 2.0);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_set_line_width(cr, kMarkerLine);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1);
  }

  cairo_set_font_size(cr, kLabelSize);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  for (const DrawnText& text : picture.texts) {
    if (text.x < box.left || text.x > box.right || text.y < box.top || text.y > box.bottom) {
      continue;
    }
    const std::string utf8 = Utf8FromCp437(text.text);
    SetColour(cr, text.colour);
    // The position is the text's top-left corner.
    cairo_move_to(cr, text.x + kLabelInset, std::round(text.y + font.ascent) + 1);
    cairo_show_text(cr, utf8.c_str());
  }
  cairo_restore(cr);
}

// A new file next to the destination, removed again unless Commit gives it
// the destination's name.
class TempFile {
 public:
  explicit TempFile(const std::string& path) {
    std::random_device random;
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(random()));
      name_ = path + suffix;
      fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
      error_ = errno;
      name_.clear();
    }
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool opened() const { return fd_ >= 0; }
  int error() const { return error_; }

  // Cairo's write callback: every byte goes to the file, or the write fails.
  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<TempFile*>(closure);
    while (length > 0) {
      const ssize_t written = ::write(self->fd_, data, length);
      if (written < 0) {
        if (errno == EINTR) continue;
        self->error_ = errno;
        return CAIRO_STATUS_WRITE_ERROR;
      }
      data += written;
      length -= static_cast<unsigned int>(written);
    }
    return CAIRO_STATUS_SUCCESS;
  }

  // Closes the file and gives it the name `path`.
  bool Commit(const std::string& path) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(name_.c_str(), path.c_str()) != 0) {
      error_ = errno;
      return false;
    }
    name_.clear();
    return true;
  }

 private:
  std::string name_;  // "" once renamed (or never created)
  int fd_ = -1;
  int error_ = 0;
};

bool Fail(std::string* error, const std::string& path, const std::string& what) {
  if (error) *error = path + ": " + what;
  return false;
}

}  // namespace

bool SaveChartImage(const Drawing& picture, std::string_view title, const std::string& path,
                    std::string* error) {
  const std::optional<ImageFormat> format = FormatOf(path);
  if (!format) return Fail(error, path, "the chart file name must end in .png or .svg");

  TempFile file(path);
  if (!file.opened()) return Fail(error, path, std::strerror(file.error()));

  cairo_surface_t* surface =
      *format == ImageFormat::Png
          ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, kImageWidth, kImageHeight)
          : cairo_svg_surface_create_for_stream(&TempFile::Write, &file, kImageWidth,
                                                kImageHeight);
  cairo_t* cr = cairo_create(surface);
  Paint(cr, picture, title);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS) {
    if (*format == ImageFormat::Png) {
      status = cairo_surface_write_to_png_stream(surface, &TempFile::Write, &file);
    } else {
      cairo_surface_finish(surface);  // writes the rest of the SVG
      status = cairo_surface_status(surface);
    }
  }
  cairo_surface_destroy(surface);

  if (status != CAIRO_STATUS_SUCCESS) {
    const std::string what = status == CAIRO_STATUS_WRITE_ERROR && file.error() != 0
                                 ? std::string(std::strerror(file.error()))
                                 : std::string(cairo_status_to_string(status));
    return Fail(error, path, what);
  }
  if (!file.Commit(path)) return Fail(error, path, std::strerror(file.error()));
  return true;
}

}  // namespace zarnel
