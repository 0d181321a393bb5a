#pragma once
// Small building blocks every editor panel uses: labels at a text size, anchored painter
// text, spacing, selectable labels, cards, equal columns and separators. All sizes are in
// points (see Ui::pt); items are placed at the current window's cursor, one after another as
// ImGui lays them out, with the style's item spacing after each.
#include <functional>
#include <string>
#include <string_view>

#include "common/ui/theme.h"
#include "imgui.h"

namespace common::ui {

// How an item responded this frame.
struct Response {
  bool clicked = false;
  bool hovered = false;
  bool focused = false;       // has keyboard focus
  bool active = false;        // held by the pointer (being dragged)
  bool wheeled = false;       // stepped by the mouse wheel this frame
  bool wants_typing = false;  // Ctrl+click: the value is to be typed
  bool hovered_or_focused() const noexcept { return hovered || focused; }
};

// Size of `text` in pixels at a text size.
ImVec2 text_size(const Ui& ui, std::string_view text, int points, Family family = Family::Regular);

// A label at the cursor.
void label(const Ui& ui, std::string_view text, int points, ImU32 colour, Family family = Family::Regular);
// A label centred horizontally in the next `width` points of the row.
void label_centred(const Ui& ui, std::string_view text, int points, ImU32 colour, float width,
                   Family family = Family::Regular);
// A paragraph wrapped at `width` points.
void paragraph(const Ui& ui, std::string_view text, int points, ImU32 colour, float width);
// The same with every line centred in the `width` points (lines noted as "<id> line <n>").
void paragraph_centred(const Ui& ui, const char* id, std::string_view text, int points, ImU32 colour, float width);

// Painter text placed by an anchor point of its box.
enum class Anchor { TopLeft, TopRight, TopCentre, BottomCentre, Centre };
void paint_text(const Ui& ui, ImDrawList& dl, ImVec2 at, Anchor anchor, std::string_view text, int points, ImU32 colour,
                Family family = Family::Regular);

// Extra space after the last item, beyond the item spacing: down in a column, right in a row
// (after SameLine).
void space(const Ui& ui, float points);
void space_x(const Ui& ui, float points);

// A label that shows a selected state and reports clicks (and Space or Enter while it has
// keyboard focus). A non-zero `cell` (points) gives it exactly that size, text centred.
Response selectable_label(const Ui& ui, const char* id, std::string_view text, bool selected, int points,
                          ImVec2 cell = {});
// Pixel size of a selectable label or a button with that text (padding included).
ImVec2 framed_text_size(const Ui& ui, std::string_view text, int points);

// Lays items out from a right edge leftwards, each centred on a row's middle: `place` moves the
// cursor to where the next item of that pixel size goes.
class RightToLeftRow {
 public:
  RightToLeftRow(float right, float centre_y) : x_(right), centre_y_(centre_y) {}
  void place(ImVec2 size);
  float left() const noexcept { return x_; }

 private:
  float x_;
  float centre_y_;
};
// A framed button whose text may have its own colour; a disabled one never reports clicks.
Response button(const Ui& ui, const char* id, std::string_view text, int points, ImU32 text_colour = kText,
                bool enabled = true);

// A framed area: 14 points of inner margin, a vertical gradient fill, a border and a highlight
// line along its top, painted behind the contents once their size is known. `content_width`
// and `min_content_height` in points; the contents are drawn by `contents` at the cursor.
void card(const Ui& ui, const char* id, float content_width, float min_content_height,
          const std::function<void()>& contents);

// `count` equal columns filling `width` points (item spacing between them); each column is
// drawn top-down by `column(index, column_width)` from the same top; the cursor then moves
// below the tallest.
void columns(const Ui& ui, int count, float width, const std::function<void(int, float)>& column);

// A horizontal line across `width` points with `spacing` points shared above and below.
void separator_h(const Ui& ui, float width, float spacing = 6);
// A vertical line in a row, `height` points tall, in a slot `spacing` points wide.
void separator_v(const Ui& ui, float height, float spacing = 6);

// A filled disc whose colour runs linearly from `top` at its top edge to `bottom` at its bottom
// edge: a fan of 48 triangles, each vertex coloured for its height.
void gradient_disc(ImDrawList& dl, ImVec2 centre, float radius, ImU32 top, ImU32 bottom);
// A rectangle filled with a vertical gradient (four vertices, two triangles).
void gradient_rect(ImDrawList& dl, ImVec2 min, ImVec2 max, ImU32 top, ImU32 bottom);

// One number formatted printf-style ("%.1f dB", "%+.0f"): numbers use the ASCII minus sign.
std::string format_number(const char* format, double value);

// Whether an item id holds the keyboard focus in the current window.
bool has_focus(ImGuiID id);

}  // namespace common::ui
