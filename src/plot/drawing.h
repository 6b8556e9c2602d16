// The record of what a chart draws: every graphics-kit call with its
// arguments, and the picture those calls leave in the logical 1024 x 512
// space. The terminal and the image files are both rendered from this one
// picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plot/graphics_kit.h"

namespace zarnel {

// A straight line between two points of the logical space.
struct DrawnLine {
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
  bool dotted = false;            // drawn with the grid pen
  std::uint32_t colour = kWhite;  // 0x00BBGGRR
  int width = 1;                  // pen width (units)
  bool operator==(const DrawnLine&) const = default;
};

// A rectangle from (0, 0) to (width, height): the chart frame.
struct DrawnRect {
  int width = 0;
  int height = 0;
  bool dotted = false;
  std::uint32_t colour = kWhite;
  int pen_width = 1;
  bool operator==(const DrawnRect&) const = default;
};

// An ellipse of `width` x `height` units centred on (x, y): a point marker.
struct DrawnEllipse {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::uint32_t colour = kWhite;
  bool operator==(const DrawnEllipse&) const = default;
};

// A row of text whose top-left corner stands at (x, y).
struct DrawnText {
  int x = 0;
  int y = 0;
  std::string text;  // code-page-437 bytes
  std::uint32_t colour = kWhite;
  bool operator==(const DrawnText&) const = default;
};

// The picture in the graphics area since the last clear.
struct Drawing {
  std::uint32_t background = 0;  // 0x00BBGGRR
  std::vector<DrawnRect> rects;
  std::vector<DrawnLine> lines;
  std::vector<DrawnEllipse> ellipses;
  std::vector<DrawnText> texts;
  bool operator==(const Drawing&) const = default;
};

// One graphics-kit call as it was made: the operation's name, its integer
// arguments in order, and its text and floating-point arguments if any.
struct GfxCall {
  std::string op;
  std::vector<std::int64_t> args;
  std::string text;  // DrawTextRow's text, GfxFont's font name
  double real = 0;   // GfxFont's last argument
  bool operator==(const GfxCall&) const = default;
};

// The call written out: DrawLine(145, 512, 145, 0), DrawTextRow("10^-1", 16777216),
// GfxFont("Courier New", 0, 0, 0, 16777215, 0, 0).
std::string ToString(const GfxCall& call);

// A graphics kit that draws into memory: it keeps the list of calls and the
// picture they leave. Pen, font colour and current position start as white,
// solid and (0, 0).
class RecordingGraphics : public GraphicsKit {
 public:
  void GfxWindow(int mode) override;
  void BrushColor(std::uint32_t colour) override;
  void GfxCLS() override;
  void Pen(std::uint32_t colour, int style, int width) override;
  void GfxFont(std::string_view name, int option1, int option2, int option3, std::uint32_t colour,
               int option4, double option5) override;
  void DrawRect(int width, int height) override;
  void DrawFrom(int x, int y) override;
  void DrawTo(int x, int y) override;
  void DrawLine(int x1, int y1, int x2, int y2) override;
  void DrawTextRow(std::string_view text, int flag) override;
  void DrawEllipse(int width, int height) override;

  // What the area shows now.
  const Drawing& Picture() const { return picture_; }
  // Every call since construction or the last ClearCalls, in order.
  const std::vector<GfxCall>& Calls() const { return calls_; }
  // The calls written out by ToString, one per entry.
  std::vector<std::string> CallTexts() const;
  void ClearCalls() { calls_.clear(); }
  // Goes up by one with every call that changes the picture, so a painter
  // can tell whether it has to repaint.
  std::uint64_t Revision() const { return revision_; }
  // The last GfxWindow mode (0 before any).
  int WindowMode() const { return window_mode_; }

 private:
  void Record(std::string op, std::vector<std::int64_t> args, std::string text = {},
              double real = 0);

  std::vector<GfxCall> calls_;
  Drawing picture_;
  std::uint32_t brush_ = 0;
  std::uint32_t pen_colour_ = kWhite;
  int pen_style_ = kPenSolid;
  int pen_width_ = 1;
  std::uint32_t font_colour_ = kWhite;
  int x_ = 0;
  int y_ = 0;
  int window_mode_ = 0;
  std::uint64_t revision_ = 0;
};

}  // namespace zarnel
