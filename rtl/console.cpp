/*
 * Output works on a local copy of the BIOS cursor for the active page and stores it back when
 * done, so the position survives between calls without a second copy here. Characters and
 * attributes go into text memory as byte pairs at offsets that CellOffset works out. The colour
 * calls change only the attribute in CurrentState(), which later writes, clears and scrolls use.
 * Startup takes that attribute from the screen, so it has to run before output that should match
 * it.
 */
#include "rtl/console.h"

#include <cstring>

#include "rtl/state.h"
#include "vpc/bios.h"
#include "vpc/clock.h"
#include "vpc/pc.h"
#include "vpc/runtime_support.h"

namespace rtl::console {
namespace {

namespace bios = vpc::bios;

uint8_t* TextCells() { return vpc::TextMemory(); }

struct Cursor {
  int column;  // from 0
  int row;
};

Cursor CurrentCursor() {
  const bios::CursorInfo c = bios::GetCursor(bios::DataByte(bios::kDataActivePage));
  return {c.column, c.row};
}

void PlaceCursor(Cursor c) {
  bios::SetCursorPosition(bios::DataByte(bios::kDataActivePage),
                          static_cast<uint8_t>(c.column), static_cast<uint8_t>(c.row));
}

// Text memory is addressed in cells, as the CRTC does: a cell never
// straddles the end of text memory, whatever page start the BIOS holds.
uint32_t CellOffset(int column, int row) {
  // The BIOS holds the page start in bytes, hence the halving. With a start of 4096 and 80
  // columns, column 5 of row 2 is cell 2048 + 165 = 2213, byte 4426 before any wrap.
  const uint32_t first_cell = bios::DataWord(bios::kDataPageStart) / 2u;
  const uint32_t cell = first_cell + static_cast<uint32_t>(row * ScreenColumns() + column);
  return cell % (vpc::kTextMemoryBytes / 2) * 2;
}

void ScrollUp() {
  const int cols = ScreenColumns();
  const int rows = ScreenRows();
  uint8_t* cells = TextCells();
  const uint32_t first = CellOffset(0, 0);
  const uint32_t row_bytes = static_cast<uint32_t>(cols) * 2;
  // One memmove cannot wrap round as CellOffset does, so it runs only when the whole screen lies
  // in one piece inside text memory.
  if (first + static_cast<uint32_t>(rows) * row_bytes <= vpc::kTextMemoryBytes) {
    // Source and destination overlap by all but one row, which memcpy does not allow. At 80x25
    // this moves 24 rows, 3840 bytes.
    std::memmove(cells + first, cells + first + row_bytes,
                 static_cast<size_t>(rows - 1) * row_bytes);
  }
  const uint8_t attr = CurrentState().text_attr;
  for (int c = 0; c < cols; ++c) {
    const uint32_t at = CellOffset(c, rows - 1);
    cells[at] = ' ';
    cells[at + 1] = attr;
  }
  vpc::ChargeVideoBytes(static_cast<uint32_t>(rows) * row_bytes);
}

}  // namespace

int ScreenColumns() {
  const int cols = bios::DataWord(bios::kDataColumns);
  // A zero column count becomes 80, which also keeps ClrScr from dividing by zero.
  return cols > 0 ? cols : 80;
}

int ScreenRows() { return bios::DataByte(bios::kDataRowsMinusOne) + 1; }

void Startup() {
  const uint8_t mode = bios::GetVideoMode().mode;
  // Modes 0 to 3 and 7 stay. The switch comes before the cursor is read, so the attribute is taken
  // from the screen now showing.
  if (mode != 7 && mode > 3) bios::SetVideoMode(3);
  const Cursor c = CurrentCursor();
  CurrentState().text_attr =
      static_cast<uint8_t>(TextCells()[CellOffset(c.column, c.row) + 1] & 0x7F);
}

void Write(std::string_view text) {
  Cursor c = CurrentCursor();
  const int cols = ScreenColumns();
  const int rows = ScreenRows();
  const uint8_t attr = CurrentState().text_attr;
  uint8_t* cells = TextCells();
  for (const char ch : text) {
    switch (ch) {
      case '\r':
        c.column = 0;
        break;
      case '\n':
        // A line feed keeps the column; WriteLine therefore sends a carriage return as well.
        ++c.row;
        break;
      case '\a':
        break;
      case '\b':
        // Backspace only moves the cursor: it erases nothing and stops at column 0.
        if (c.column > 0) --c.column;
        break;
      default: {
        const uint32_t at = CellOffset(c.column, c.row);
        cells[at] = static_cast<uint8_t>(ch);
        cells[at + 1] = attr;
        vpc::ChargeVideoBytes(2);
        // The wrap comes at once, not with the next character, so filling the bottom right cell
        // already scrolls the screen.
        if (++c.column >= cols) {
          c.column = 0;
          ++c.row;
        }
      }
    }
    // Checked after each character, because the next one may be stored at this row. A character
    // adds at most one row, so one scroll is enough.
    if (c.row >= rows) {
      ScrollUp();
      c.row = rows - 1;
    }
  }
  PlaceCursor(c);
}

void WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void GotoXY(int column, int row) {
  if (column < 1 || row < 1 || column > ScreenColumns() || row > ScreenRows()) return;
  PlaceCursor({column - 1, row - 1});
}

int WhereX() { return CurrentCursor().column + 1; }
int WhereY() { return CurrentCursor().row + 1; }

void ClrScr() {
  const int cells_count = ScreenColumns() * ScreenRows();
  uint8_t* cells = TextCells();
  const uint8_t attr = CurrentState().text_attr;
  for (int i = 0; i < cells_count; ++i) {
    const uint32_t at = CellOffset(i % ScreenColumns(), i / ScreenColumns());
    cells[at] = ' ';
    cells[at + 1] = attr;
  }
  vpc::ChargeVideoBytes(static_cast<uint32_t>(cells_count) * 2);
  PlaceCursor({0, 0});
}

void TextColor(int colour) {
  uint8_t& attr = CurrentState().text_attr;
  // Colour 20 gives 4 with bit 7 set, 84h; on an attribute of 17h the result is 94h.
  const uint8_t fg = static_cast<uint8_t>(colour >= 16 ? (colour % 16) | 0x80 : colour);
  attr = static_cast<uint8_t>((attr & 0x70) | fg);
}

void TextBackground(int colour) {
  uint8_t& attr = CurrentState().text_attr;
  // Only three bits are kept for the background, so 9 acts as 1 and turns 07h into 17h.
  attr = static_cast<uint8_t>((attr & 0x8F) | ((colour & 0x07) << 4));
}

uint8_t TextAttr() { return CurrentState().text_attr; }
void SetTextAttr(uint8_t attr) { CurrentState().text_attr = attr; }

void Delay(uint32_t milliseconds) { vpc::SpendTime(milliseconds * vpc::kNsPerMs); }

bool KeyPressed() {
  // An owed scan code counts as a key, so a caller that polls before each ReadKey also gets the
  // second half.
  return CurrentState().pending_console_scan >= 0 || bios::KeyAvailable();
}

char ReadKey() {
  State& rt = CurrentState();
  if (rt.pending_console_scan >= 0) {
    const char scan = static_cast<char>(rt.pending_console_scan);
    rt.pending_console_scan = -1;
    return scan;
  }
  const bios::KeyStroke key = bios::ReadKey();
  // The scan code is kept for the next call: the up arrow returns 0 now and 72 then.
  if (key.ascii == 0) rt.pending_console_scan = key.scan;
  return static_cast<char>(key.ascii);
}

}  // namespace rtl::console
