/*
 * Draws the parts of classic Windows controls, captions and message icons on a cairo context, and
 * their text through Pango. The box-shaped parts are layered from one-pixel fills: Fill carries
 * the lines, the lines make Ring, and nested rings make the edges, so a face is filled before its
 * rings go on top. Coordinates are in user space, where one unit is one pixel of the classic look,
 * whatever the scale. TextPainter keeps a single Pango layout that each measuring or drawing call
 * refills through Layout. Text set by Prepare must therefore be shown or measured before another
 * text goes through the same painter.
 */
#include "classic_look.h"

#include <algorithm>
#include <cmath>

namespace refit::platform::window {

void SetRgb(cairo_t* cr, std::uint32_t rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                       (rgb & 0xFF) / 255.0);
}

void Fill(cairo_t* cr, double x, double y, double w, double h, std::uint32_t rgb) {
  // Cairo would draw a rectangle of negative size towards the other side. Dropping it here lets
  // the lines and nested rings shrink to nothing in a box that is too small.
  if (w <= 0 || h <= 0) return;
  SetRgb(cr, rgb);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

void HLine(cairo_t* cr, double x0, double x1, double y, std::uint32_t rgb) {
  // The end is exclusive: from 2 to 7 the pixels 2 to 6 are drawn. VLine counts the same way.
  Fill(cr, x0, y, x1 - x0, 1, rgb);
}

void VLine(cairo_t* cr, double x, double y0, double y1, std::uint32_t rgb) {
  Fill(cr, x, y0, 1, y1 - y0, rgb);
}

void Ring(cairo_t* cr, double x, double y, double w, double h, std::uint32_t tl, std::uint32_t br) {
  // The top and left lines stop one pixel short, so the top right and bottom left corners take the
  // second colour. In a 4 x 4 ring the top covers x 0 to 2 and the bottom x 0 to 3.
  HLine(cr, x, x + w - 1, y, tl);
  VLine(cr, x, y, y + h - 1, tl);
  HLine(cr, x, x + w, y + h - 1, br);
  VLine(cr, x + w - 1, y, y + h, br);
}

void FocusRect(cairo_t* cr, double x, double y, double w, double h) {
  // Sets every second pixel in black, starting at the top left: a width of 5 gives dots at 0, 2
  // and 4. Opposite sides use the same positions.
  for (int i = 0; i < static_cast<int>(w); i += 2) {
    Fill(cr, x + i, y, 1, 1, 0);
    Fill(cr, x + i, y + h - 1, 1, 1, 0);
  }
  for (int i = 0; i < static_cast<int>(h); i += 2) {
    Fill(cr, x, y + i, 1, 1, 0);
    Fill(cr, x + w - 1, y + i, 1, 1, 0);
  }
}

void DrawRaisedEdge(cairo_t* cr, double x, double y, double w, double h) {
  // Two nested rings give an edge two pixels thick on each side; the inside is left as it was, so
  // the caller fills it.
  Ring(cr, x, y, w, h, syscolor::kFace, syscolor::kDarkShadow);
  Ring(cr, x + 1, y + 1, w - 2, h - 2, syscolor::kHighlight, syscolor::kShadow);
}

void DrawSunkenEdge(cairo_t* cr, double x, double y, double w, double h) {
  Ring(cr, x, y, w, h, syscolor::kShadow, syscolor::kHighlight);
  Ring(cr, x + 1, y + 1, w - 2, h - 2, syscolor::kDarkShadow, syscolor::kFace);
}

void DrawEtchedEdge(cairo_t* cr, double x, double y, double w, double h) {
  // The inner ring swaps the colours of the outer one, which makes the edge look like a groove
  // rather than a step.
  Ring(cr, x, y, w, h, syscolor::kShadow, syscolor::kHighlight);
  Ring(cr, x + 1, y + 1, w - 2, h - 2, syscolor::kHighlight, syscolor::kShadow);
}

void DrawPushButton(cairo_t* cr, double x, double y, double w, double h, bool is_default,
                    bool pressed, double inner[4]) {
  Fill(cr, x, y, w, h, syscolor::kFace);
  // The frame of the default button takes one pixel on each side and all that follows moves inside
  // it: a 75 x 23 button at (0, 0) goes on as 73 x 21 at (1, 1).
  if (is_default) {
    Ring(cr, x, y, w, h, syscolor::kWindowFrame, syscolor::kWindowFrame);
    x += 1;
    y += 1;
    w -= 2;
    h -= 2;
  }
  if (pressed) {
    // A pressed button gets one flat ring in place of the two shaded ones.
    Ring(cr, x, y, w, h, syscolor::kShadow, syscolor::kShadow);
  } else {
    Ring(cr, x, y, w, h, syscolor::kHighlight, syscolor::kDarkShadow);
    Ring(cr, x + 1, y + 1, w - 2, h - 2, syscolor::kFace, syscolor::kShadow);
  }
  // The caller may pass null. Otherwise it receives x, y, width and height of the button within
  // the default frame, with the shaded edge still included.
  if (inner) {
    inner[0] = x;
    inner[1] = y;
    inner[2] = w;
    inner[3] = h;
  }
}

void DrawArrowButton(cairo_t* cr, double x, double y, double w, double h, Arrow arrow, bool pressed,
                     bool inactive) {
  Fill(cr, x, y, w, h, syscolor::kFace);
  if (pressed) {
    Ring(cr, x, y, w, h, syscolor::kShadow, syscolor::kShadow);
  } else {
    Ring(cr, x, y, w, h, syscolor::kFace, syscolor::kDarkShadow);
    Ring(cr, x + 1, y + 1, w - 2, h - 2, syscolor::kHighlight, syscolor::kShadow);
  }
  // A small solid triangle, as the scroll arrows of DrawFrameControl; one pixel down and to
  // the right while pressed; greyed with a white shadow when inactive.
  const double cx = std::floor(x + w / 2) + (pressed ? 1 : 0);
  const double cy = std::floor(y + h / 2) + (pressed ? 1 : 0);
  // half is the number of rows from tip to base. A 16 x 16 button gives 4 rows, 1, 3, 5 and 7
  // pixels wide; the lower bound of 1 keeps a mark in a tiny button.
  const int half = std::max(1, static_cast<int>(std::min(w, h) / 4));
  const auto triangle = [&](double dx, double dy, std::uint32_t rgb) {
    for (int i = 0; i < half; ++i) {
      switch (arrow) {
        case Arrow::kUp:
          // Row 0 is the tip, and each further row grows by one pixel on both sides. The integer
          // half / 2 centres the rows: with half 4 they run from cy - 2 to cy + 1.
          HLine(cr, dx + cx - i, dx + cx + i + 1, dy + cy - half / 2 + i, rgb);
          break;
        case Arrow::kDown:
          HLine(cr, dx + cx - i, dx + cx + i + 1, dy + cy + half / 2 - i, rgb);
          break;
        case Arrow::kLeft:
          VLine(cr, dx + cx - half / 2 + i, dy + cy - i, dy + cy + i + 1, rgb);
          break;
        case Arrow::kRight:
          VLine(cr, dx + cx + half / 2 - i, dy + cy - i, dy + cy + i + 1, rgb);
          break;
      }
    }
  };
  if (inactive) {
    // The light copy goes first, one pixel down and right, so the grey one covers all but its rim.
    triangle(1, 1, syscolor::kHighlight);
    triangle(0, 0, syscolor::kGrayText);
  } else {
    triangle(0, 0, syscolor::kWindowText);
  }
}

void DrawScrollTrack(cairo_t* cr, double x, double y, double w, double h, bool pressed) {
  if (w <= 0 || h <= 0) return;
  // The 50 % pattern: light where x + y is even, on the user-space pixel grid.
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2, 2);
  cairo_t* t = cairo_create(tile);
  const std::uint32_t light = pressed ? syscolor::kDarkShadow : syscolor::kHighlight;
  Fill(t, 0, 0, 2, 2, syscolor::kFace);
  Fill(t, 0, 0, 1, 1, light);
  Fill(t, 1, 1, 1, 1, light);
  cairo_destroy(t);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  // Nearest keeps the tile's pixels hard when the context is scaled; a smoothing filter would
  // blend the two colours into one.
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  // The saved state brings back the caller's source, so the pattern does not stay set on the
  // context.
  cairo_save(cr);
  // The pattern is anchored at the user-space origin and not at x, y, so track pieces on either
  // side of a thumb continue the same grid.
  cairo_set_source(cr, pattern);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_restore(cr);
  // Cairo counts references, so the pattern and its tile can be released once the fill is done and
  // the source restored.
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(tile);
}

void DrawScrollThumb(cairo_t* cr, double x, double y, double w, double h) {
  Fill(cr, x, y, w, h, syscolor::kFace);
  Ring(cr, x, y, w, h, syscolor::kFace, syscolor::kDarkShadow);
  Ring(cr, x + 1, y + 1, w - 2, h - 2, syscolor::kHighlight, syscolor::kShadow);
}

void DrawCheckGlyph(cairo_t* cr, double x, double y, bool checked, bool mixed, bool disabled) {
  const std::uint32_t inside = disabled ? syscolor::kFace : syscolor::kWindow;
  const std::uint32_t mark = disabled || mixed ? syscolor::kGrayText : syscolor::kWindowText;
  // The two rings take 2 pixels on each side of the 13, which leaves 9 x 9 for the pattern. A box
  // both mixed and disabled gets the plain face colour instead.
  if (mixed && !disabled) {
    DrawScrollTrack(cr, x + 2, y + 2, 9, 9);
  } else {
    Fill(cr, x, y, 13, 13, inside);
  }
  Ring(cr, x, y, 13, 13, syscolor::kShadow, syscolor::kHighlight);
  Ring(cr, x + 1, y + 1, 11, 11, syscolor::kDarkShadow, syscolor::kFace);
  if (checked || mixed) {
    // The check mark: a short stroke down and a long one up, three pixels thick.
    for (int i = 0; i < 7; ++i) {
      // Over the seven columns the top of the stroke lies at 5, 6, 7, 6, 5, 4 and 3, so the mark
      // turns in the third column.
      const double py = y + (i < 3 ? 5 + i : 9 - i);
      Fill(cr, x + 3 + i, py, 1, 3, mark);
    }
  }
}

void DrawRadioGlyph(cairo_t* cr, double x, double y, bool checked, bool disabled) {
  const std::uint32_t inside = disabled ? syscolor::kFace : syscolor::kWindow;
  const std::uint32_t mark = disabled ? syscolor::kGrayText : syscolor::kWindowText;
  // The middle of a 13 x 13 glyph lies between whole pixels, hence the half.
  const double cx = x + 6.5;
  const double cy = y + 6.5;
  cairo_save(cr);
  SetRgb(cr, inside);
  cairo_arc(cr, cx, cy, 6, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1);
  // Cairo's angles turn clockwise on the screen, as y grows downwards. The first arc runs from
  // lower left over the top to upper right, the second closes the circle below. Radii 6 and 5 with
  // a line one unit wide give two rings that touch.
  const auto half = [&](double radius, std::uint32_t rgb, bool upper) {
    SetRgb(cr, rgb);
    // Cairo would join a point left on the path to the start of the arc with a straight line.
    cairo_new_path(cr);
    if (upper) {
      cairo_arc(cr, cx, cy, radius, 0.75 * M_PI, 1.75 * M_PI);
    } else {
      cairo_arc(cr, cx, cy, radius, -0.25 * M_PI, 0.75 * M_PI);
    }
    cairo_stroke(cr);
  };
  half(6, syscolor::kShadow, true);
  half(6, syscolor::kHighlight, false);
  half(5, syscolor::kDarkShadow, true);
  half(5, syscolor::kFace, false);
  if (checked) {
    SetRgb(cr, mark);
    cairo_arc(cr, cx, cy, 2, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

void DrawPlusMinus(cairo_t* cr, double x, double y, bool plus) {
  Fill(cr, x, y, 9, 9, syscolor::kWindow);
  Ring(cr, x, y, 9, 9, syscolor::kShadow, syscolor::kShadow);
  // The bar covers pixels 2 to 6 of 9, centred on 4. It is drawn for both signs, and plus just
  // adds the upright.
  HLine(cr, x + 2, x + 7, y + 4, syscolor::kWindowText);
  if (plus) VLine(cr, x + 4, y + 2, y + 7, syscolor::kWindowText);
}

void DrawCloseBox(cairo_t* cr, double x, double y, double w, double h, bool inactive) {
  Fill(cr, x, y, w, h, syscolor::kFace);
  Ring(cr, x, y, w, h, syscolor::kHighlight, syscolor::kDarkShadow);
  Ring(cr, x + 1, y + 1, w - 2, h - 2, syscolor::kFace, syscolor::kShadow);
  // The cross of DFCS_CAPTIONCLOSE: two strokes two pixels wide, centred in the box.
  const double ox = x + std::floor((w - 16) / 2);
  // The cross sits in a 16 x 14 cell; rounding down keeps it on whole pixels when the space left
  // over is odd.
  const double oy = y + std::floor((h - 14) / 2);
  const auto cross = [&](double cx, double cy, std::uint32_t rgb) {
    for (int i = 0; i < 6; ++i) {
      // One stroke starts at column 4 and moves right while the other starts at 9 and moves left,
      // so after six rows they have changed places.
      Fill(cr, cx + 4 + i, cy + 3 + i, 2, 1, rgb);
      Fill(cr, cx + 4 + 5 - i, cy + 3 + i, 2, 1, rgb);
    }
  };
  if (inactive) {
    cross(ox + 1, oy + 1, syscolor::kHighlight);
    cross(ox, oy, syscolor::kGrayText);
  } else {
    cross(ox, oy, syscolor::kWindowText);
  }
}

void DrawCaptionBar(cairo_t* cr, double x, double y, double w, double h, bool active) {
  const std::uint32_t from = active ? syscolor::kCaption : syscolor::kInactive;
  const std::uint32_t to = active ? syscolor::kCaptionEnd : syscolor::kInactiveEnd;
  // The gradient spans the bar's own x range, so both end colours show at any width; the equal y
  // values make it purely horizontal.
  cairo_pattern_t* gradient = cairo_pattern_create_linear(x, 0, x + w, 0);
  const auto stop = [&](double at, std::uint32_t rgb) {
    cairo_pattern_add_color_stop_rgb(gradient, at, ((rgb >> 16) & 0xFF) / 255.0,
                                     ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
  };
  stop(0, from);
  stop(1, to);
  // No state is saved here, so the gradient stays the context's source and the caller must set a
  // colour before drawing on.
  cairo_set_source(cr, gradient);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);
}

void DrawWindowPicture(cairo_t* cr, double x, double y) {
  // The picture fills a 16 x 16 cell from its top left corner: a framed 14 x 12 window with a
  // caption strip of 3 rows inside the frame.
  Fill(cr, x + 1, y + 2, 14, 12, syscolor::kWindow);
  Ring(cr, x + 1, y + 2, 14, 12, syscolor::kWindowText, syscolor::kWindowText);
  Fill(cr, x + 2, y + 3, 12, 3, syscolor::kCaption);
}

void DrawSystemIcon(cairo_t* cr, double cx, double cy, double size, SystemIcon icon) {
  const double u = size / 32;  // one pixel of the 32 x 32 picture
  cairo_save(cr);
  // From here the origin is the centre of the icon and one unit is 1/32 of its size, so at size 48
  // each unit is 1.5. The shapes below use coordinates from about -15 to 15.
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, u, u);
  cairo_set_line_width(cr, 1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // A shape callback just builds a path. The fill here uses that path up, so each icon calls its
  // shape again for the body, and the saved state keeps the shift and the colour from reaching it.
  const auto shadow = [&](auto&& shape) {
    cairo_save(cr);
    cairo_translate(cr, 1.5, 1.5);
    shape();
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill(cr);
    cairo_restore(cr);
  };
  switch (icon) {
    case SystemIcon::kWarning: {
      const auto shape = [&] {
        cairo_new_path(cr);
        cairo_move_to(cr, 0, -14.5);
        cairo_line_to(cr, 13.5, 13);
        cairo_line_to(cr, -13.5, 13);
        cairo_close_path(cr);
      };
      shadow(shape);
      shape();
      SetRgb(cr, 0xFFFF00);
      // Preserving the path lets the stroke below outline the same shape; a plain fill would clear
      // it.
      cairo_fill_preserve(cr);
      SetRgb(cr, 0x000000);
      cairo_stroke(cr);
      // The exclamation mark: a tapering bar and a dot.
      cairo_new_path(cr);
      cairo_move_to(cr, -2.5, -7);
      cairo_line_to(cr, 2.5, -7);
      cairo_line_to(cr, 1, 5);
      cairo_line_to(cr, -1, 5);
      cairo_close_path(cr);
      cairo_fill(cr);
      cairo_arc(cr, 0, 9.5, 2, 0, 2 * M_PI);
      cairo_fill(cr);
      break;
    }
    case SystemIcon::kError: {
      const auto shape = [&] {
        cairo_new_path(cr);
        cairo_arc(cr, -0.5, -0.5, 13.5, 0, 2 * M_PI);
      };
      shadow(shape);
      shape();
      SetRgb(cr, 0xFF0000);
      cairo_fill_preserve(cr);
      SetRgb(cr, 0x800000);
      cairo_stroke(cr);
      // The wider line and the square caps stay set until the restore at the end of the function.
      cairo_set_line_width(cr, 3);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
      SetRgb(cr, 0xFFFFFF);
      cairo_move_to(cr, -6, -6);
      cairo_line_to(cr, 6, 6);
      cairo_move_to(cr, 6, -6);
      cairo_line_to(cr, -6, 6);
      cairo_stroke(cr);
      break;
    }
    case SystemIcon::kInformation:
    case SystemIcon::kQuestion: {
      // A white speech bubble with a blue mark.
      const auto shape = [&] {
        cairo_new_path(cr);
        // The arc goes clockwise almost all the way round and leaves a gap at the bottom, from
        // 0.38 to 0.62 pi. The line to (5, 13.5) and the closing of the path turn that gap into
        // the bubble's tail.
        cairo_arc(cr, -0.5, -2, 13, 0.62 * M_PI, 0.38 * M_PI + 2 * M_PI);
        cairo_line_to(cr, 5, 13.5);
        cairo_close_path(cr);
      };
      shadow(shape);
      shape();
      SetRgb(cr, 0xFFFFFF);
      cairo_fill_preserve(cr);
      SetRgb(cr, 0x000000);
      cairo_stroke(cr);
      SetRgb(cr, 0x0000FF);
      if (icon == SystemIcon::kInformation) {
        cairo_arc(cr, 0, -9, 2.5, 0, 2 * M_PI);
        cairo_fill(cr);
        // Stem, upper left serif and foot overlap in one path. They run in the same direction, so
        // cairo's default winding rule fills them as one shape.
        cairo_rectangle(cr, -2.5, -4, 5, 12);
        cairo_rectangle(cr, -4.5, -4, 4, 2);
        cairo_rectangle(cr, -4.5, 6, 9, 2);
        cairo_fill(cr);
      } else {
        cairo_set_line_width(cr, 3.5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_new_path(cr);
        // The hook starts at the left, passes over the top and ends at the lower right; the lines
        // then bring it back to the middle and down to the gap above the dot.
        cairo_arc(cr, 0, -6, 5, M_PI, 2.25 * M_PI);
        cairo_line_to(cr, 0, 1);
        cairo_line_to(cr, 0, 4);
        cairo_stroke(cr);
        cairo_arc(cr, 0, 8.5, 2.2, 0, 2 * M_PI);
        cairo_fill(cr);
      }
      break;
    }
    case SystemIcon::kApplication:
      // DrawWindowPicture counts from a top left corner on a 16 unit grid, so the centred
      // transform is undone first. At size 32 the new scale is 2, and 16 units fill the 32. The
      // new save pairs with the restore shared by all the cases.
      cairo_restore(cr);
      cairo_save(cr);
      cairo_translate(cr, cx - size / 2, cy - size / 2);
      cairo_scale(cr, u * 2, u * 2);
      DrawWindowPicture(cr, 0, 0);
      break;
  }
  cairo_restore(cr);
}

TextPainter::TextPainter(double pixel_size) {
  // "宋体" is the face the dialogs name; fontconfig resolves it, else the Song faces listed
  // after it, else any face for Simplified Chinese, character by character.
  font_ = pango_font_description_from_string(
      "宋体,SimSun,AR PL SungtiL GB,AR PL UMing CN,Noto Serif CJK SC,serif");
  // An absolute size is in device units times PANGO_SCALE and so does not depend on a dpi setting,
  // as a size in points would.
  pango_font_description_set_absolute_size(font_, pixel_size * PANGO_SCALE);
  // Copied after the size is set, so the bold font differs in weight alone.
  bold_ = pango_font_description_copy(font_);
  pango_font_description_set_weight(bold_, PANGO_WEIGHT_BOLD);
  language_ = pango_language_from_string("zh-cn");
  context_ = pango_font_map_create_context(pango_cairo_font_map_get_default());
  pango_context_set_language(context_, language_);
  pixel_size_ = pixel_size;
  // Needs the context to exist already, as it stores its font options there.
  SetSharp(false);
  layout_ = pango_layout_new(context_);
}

void TextPainter::SetSharp(bool sharp) {
  // Layout calls this for each text, so the options are rebuilt just when the mode changes.
  if (sharp_ == static_cast<int>(sharp)) return;
  sharp_ = sharp;
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, sharp ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  // Hinted metrics round the advances to whole device pixels, so measured widths match what is
  // drawn on the grid.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(context_, options);
  cairo_font_options_destroy(options);
}

TextPainter::~TextPainter() {
  // The layout and the context are reference counted, the two descriptions are freed directly. The
  // language and the default font map belong to Pango and are left alone.
  g_object_unref(layout_);
  g_object_unref(context_);
  pango_font_description_free(font_);
  pango_font_description_free(bold_);
}

PangoLayout* TextPainter::Layout(cairo_t* cr, std::string_view utf8, bool bold) {
  // Small text at 96 dpi (the 9-point dialog font at a scale of 1) is drawn sharp, as Windows
  // draws its small Song text from the face's bitmaps or hinted: smoothed at that size, "s"
  // reads as "c" and "l" as "1". Larger text (a scale of 2) is smoothed.
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  // Takes the larger of the two scale factors: a 12 pixel font is 12 at scale 1 and drawn sharp,
  // but 24 at scale 2 and smoothed.
  const double device_size = pixel_size_ * std::max(std::abs(matrix.xx), std::abs(matrix.yy));
  SetSharp(device_size < 18);
  pango_cairo_update_context(cr, context_);
  // The layout must be told that its context changed, or it would keep line data worked out for
  // the former scale or options.
  pango_layout_context_changed(layout_);
  pango_layout_set_attributes(layout_, nullptr);
  pango_layout_set_font_description(layout_, bold ? bold_ : font_);
  // The length is passed along, so the text needs no terminator. The returned layout is the shared
  // one: it belongs to the painter and holds this text until the next call.
  pango_layout_set_text(layout_, utf8.data(), static_cast<int>(utf8.size()));
  return layout_;
}

namespace {

std::size_t Utf8Length(unsigned char b) {
  // Reads the length from the first byte, so it must be given the start of a character: 0x41 gives
  // 1 and 0xE5, the first byte of 宋, gives 3.
  return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

}  // namespace

void TextPainter::DrawAt(cairo_t* cr, double x, double y, std::string_view utf8,
                         std::uint32_t rgb) {
  PangoLayout* layout = Layout(cr, utf8, false);
  SetRgb(cr, rgb);
  // Show draws at the current point, so the move must come first; y is the top of the text, not
  // its baseline.
  cairo_move_to(cr, x, y);
  Show(cr, layout, false);
}

bool TextPainter::NeedsOverstrike() {
  // A negative value means not yet asked. The font is looked up once, at the first bold text, and
  // the answer is kept.
  if (overstrike_ < 0) {
    // The face fontconfig gives for the bold font: a real bold, or an emboldened regular
    // (weight bold in its pattern), needs nothing more.
    PangoFont* font = pango_context_load_font(context_, bold_);
    // If no font can be loaded, the normal weight stands and bold text is drawn twice.
    int weight = PANGO_WEIGHT_NORMAL;
    if (font) {
      PangoFontDescription* described = pango_font_describe(font);
      weight = pango_font_description_get_weight(described);
      pango_font_description_free(described);
      g_object_unref(font);
    }
    overstrike_ = weight < PANGO_WEIGHT_SEMIBOLD;
  }
  return overstrike_ != 0;
}

void TextPainter::Show(cairo_t* cr, PangoLayout* layout, bool bold) {
  double x = 0;
  double y = 0;
  // The starting point is read before the first pass so that the second can be placed relative to
  // it.
  cairo_get_current_point(cr, &x, &y);
  pango_cairo_show_layout(cr, layout);
  if (!bold || !NeedsOverstrike()) return;
  // One device pixel to the right, whatever the scale.
  double dx = 1;
  double dy = 0;
  // Turns one device pixel into user units: at a scale of 2 the shift is 0.5.
  cairo_device_to_user_distance(cr, &dx, &dy);
  cairo_move_to(cr, x + dx, y);
  pango_cairo_show_layout(cr, layout);
}

// Returns the width in the regular weight, in Pango units rather than pixels, and optionally the
// right edge of each character in the same units.
int TextPainter::Ends(cairo_t* cr, std::string_view utf8, std::vector<int>* ends) {
  PangoLayout* layout = Layout(cr, utf8, false);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  if (ends) {
    ends->clear();
    int end = 0;
    for (std::size_t at = 0; at < utf8.size();) {
      PangoRectangle pos;
      pango_layout_index_to_pos(layout, static_cast<int>(at), &pos);
      // Pango gives a negative width for right-to-left text, so the larger side is taken. The
      // running maximum keeps the edges from going backwards.
      end = std::max(end, std::max(pos.x, pos.x + pos.width));
      ends->push_back(end);
      // Steps by character, so a text of one letter and one Chinese character is read at bytes 0
      // and 1 and yields two entries.
      at += Utf8Length(static_cast<unsigned char>(utf8[at]));
    }
  }
  return logical.width;
}

int TextPainter::Prepare(cairo_t* cr, std::string_view utf8, bool bold) {
  // A copy is kept because PreparedSpan walks the bytes later, when the caller's text may be gone.
  // The layout itself is shared: DrawAt, Ends or LineMetrics would replace the prepared text in
  // it.
  prepared_.assign(utf8);
  prepared_bold_ = bold;
  PangoLayout* layout = Layout(cr, prepared_, bold);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return logical.width;
}

void TextPainter::ShowPrepared(cairo_t* cr, double x, double top, double height,
                               std::uint32_t rgb) {
  PangoRectangle logical;
  // Uses the layout as Prepare left it, so the context should have the same scale as it had then.
  pango_layout_get_pixel_extents(layout_, nullptr, &logical);
  SetRgb(cr, rgb);
  // Centres the line in the given height and rounds down to a whole unit: 15 in a height of 20
  // from top 10 starts at 12.
  cairo_move_to(cr, x, std::floor(top + (height - logical.height) / 2));
  Show(cr, layout_, prepared_bold_);
}

void TextPainter::PreparedSpan(int index, int* from, int* to) {
  std::size_t at = 0;
  // index counts characters, not bytes, and the walk stops at the end of the text.
  for (int i = 0; i < index && at < prepared_.size(); ++i) {
    at += Utf8Length(static_cast<unsigned char>(prepared_[at]));
  }
  PangoRectangle pos{};
  // Past the last character the position stays all zero, so both results are 0. Otherwise they are
  // in Pango units, ordered below because a right-to-left width is negative.
  if (at < prepared_.size()) pango_layout_index_to_pos(layout_, static_cast<int>(at), &pos);
  *from = std::min(pos.x, pos.x + pos.width);
  *to = std::max(pos.x, pos.x + pos.width);
}

void TextPainter::LineMetrics(cairo_t* cr, int* height, int* ascent) {
  // The sample mixes Latin, with a descender, and Chinese, so the height covers the faces used for
  // both scripts. It also replaces any prepared text.
  PangoLayout* layout = Layout(cr, "Ag宋体", false);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  // Rounds up to whole pixels so that nothing is cut off: 15.2 pixels become 16. Either pointer
  // may be null if its value is not wanted.
  if (height) *height = (logical.height + PANGO_SCALE - 1) / PANGO_SCALE;
  if (ascent) {
    *ascent = (pango_layout_get_baseline(layout) + PANGO_SCALE - 1) / PANGO_SCALE;
  }
}

}  // namespace refit::platform::window
