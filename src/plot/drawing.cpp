/*
 * Records graphics-kit calls in memory and builds the Drawing picture from them. Each
 * RecordingGraphics method first appends its call through Record, then updates the state it keeps.
 * Pen, font colour, brush and current position are stored and copied into shapes drawn later, so
 * Pen or GfxFont must come before the shapes they style. DrawFrom sets where DrawTo, text and
 * ellipses start. Only calls that change the picture or the window mode raise the revision.
 * ToString writes a recorded call back out as text.
 */
#include "plot/drawing.h"

#include <utility>

namespace zarnel {

std::string ToString(const GfxCall& call) {
  std::string out = call.op + "(";
  bool first = true;
  auto separate = [&] {
    if (!first) out += ", ";
    first = false;
  };
  // The text argument comes first for these two operations, in double quotes as given.
  if (call.op == "DrawTextRow" || call.op == "GfxFont") {
    separate();
    out += '"' + call.text + '"';
  }
  // Colours widen to int64 and so print as positive decimals.
  for (std::int64_t arg : call.args) {
    separate();
    out += std::to_string(arg);
  }
  if (call.op == "GfxFont") {
    separate();
    // The float argument is 0.0 in every call the program makes; print it
    // shortest-form all the same so any other value shows.
    std::string real = std::to_string(call.real);
    while (real.size() > 1 && real.back() == '0') real.pop_back();
    if (real.back() == '.') real.pop_back();
    out += real;
  }
  out += ")";
  return out;
}

std::vector<std::string> RecordingGraphics::CallTexts() const {
  std::vector<std::string> texts;
  texts.reserve(calls_.size());
  for (const GfxCall& call : calls_) texts.push_back(ToString(call));
  return texts;
}

void RecordingGraphics::Record(std::string op, std::vector<std::int64_t> args, std::string text,
                               double real) {
  calls_.push_back(GfxCall{std::move(op), std::move(args), std::move(text), real});
}

void RecordingGraphics::GfxWindow(int mode) {
  Record("GfxWindow", {mode});
  window_mode_ = mode;
  // The picture itself is unchanged, but the mode change still counts as a revision.
  ++revision_;
}

void RecordingGraphics::BrushColor(std::uint32_t colour) {
  Record("BrushColor", {colour});
  // The brush takes effect only at the next GfxCLS.
  brush_ = colour;
}

void RecordingGraphics::GfxCLS() {
  Record("GfxCLS", {});
  // Every shape and text goes; the background takes the brush colour of this moment.
  picture_ = Drawing{};
  picture_.background = brush_;
  ++revision_;
}

void RecordingGraphics::Pen(std::uint32_t colour, int style, int width) {
  Record("Pen", {colour, style, width});
  pen_colour_ = colour;
  pen_style_ = style;
  pen_width_ = width;
}

void RecordingGraphics::GfxFont(std::string_view name, int option1, int option2, int option3,
                                std::uint32_t colour, int option4, double option5) {
  Record("GfxFont", {option1, option2, option3, colour, option4}, std::string(name), option5);
  // Only the colour is kept; the font name and options live on in the call list alone.
  font_colour_ = colour;
}

void RecordingGraphics::DrawRect(int width, int height) {
  Record("DrawRect", {width, height});
  // Every pen style but the solid one draws a broken line.
  picture_.rects.push_back(
      DrawnRect{width, height, pen_style_ != kPenSolid, pen_colour_, pen_width_});
  ++revision_;
}

void RecordingGraphics::DrawFrom(int x, int y) {
  Record("DrawFrom", {x, y});
  // Moving the position draws nothing, so the revision stays.
  x_ = x;
  y_ = y;
}

void RecordingGraphics::DrawTo(int x, int y) {
  Record("DrawTo", {x, y});
  picture_.lines.push_back(
      DrawnLine{x_, y_, x, y, pen_style_ != kPenSolid, pen_colour_, pen_width_});
  // The position moves to the end, so successive DrawTo calls join into one polyline.
  x_ = x;
  y_ = y;
  ++revision_;
}

void RecordingGraphics::DrawLine(int x1, int y1, int x2, int y2) {
  // DrawLine leaves the current position unchanged.
  Record("DrawLine", {x1, y1, x2, y2});
  picture_.lines.push_back(
      DrawnLine{x1, y1, x2, y2, pen_style_ != kPenSolid, pen_colour_, pen_width_});
  ++revision_;
}

void RecordingGraphics::DrawTextRow(std::string_view text, int flag) {
  Record("DrawTextRow", {flag}, std::string(text));
  // The text stands at the current position, which it does not advance; the flag is only recorded.
  picture_.texts.push_back(DrawnText{x_, y_, std::string(text), font_colour_});
  ++revision_;
}

void RecordingGraphics::DrawEllipse(int width, int height) {
  Record("DrawEllipse", {width, height});
  // The ellipse takes the pen colour; the pen width is not used.
  picture_.ellipses.push_back(DrawnEllipse{x_, y_, width, height, pen_colour_});
  ++revision_;
}

}  // namespace zarnel
