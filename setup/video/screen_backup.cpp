/*
 * Copies the text buffer to the heap and later writes it back into a screen of perhaps another
 * size. save_screen must run before the mode changes; store_text_mode must run again afterwards,
 * so that restore_screen finds the new size and segment. Between the two, screen_backup holds the
 * old size, the cursor and the cells.
 */
#include "setup/video/screen_backup.h"

#include "setup/bios.h"
#include "setup/heap.h"
#include "setup/segments.h"
#include "setup/video/text_screen.h"
#include "setup/zero_page.h"

namespace quern {
namespace {

constexpr bios_function SET_CURSOR_POSITION = in_ah(BIOS_VIDEO, 0x02);

constexpr text_cell BLANK_CELL = {.character = ' ', .attribute = 0x07};

// The lists of modes matter more than the old text, so the backup must leave this much for them.
constexpr usize HEAP_MARGIN = 512;

struct {
    u32 columns, rows;
    u32 cursor_column, cursor_row;
    text_cell* cells;
} screen_backup;

// Also gives the offset of a cell in the buffer's segment, so the result must fit 16 bits: 80x50
// cells take 8000 bytes.
constexpr u16 size_of_cells(u32 count) { return static_cast<u16>(count * sizeof(text_cell)); }

void restore_row(u32 row, u32 columns) {
    const u32 start = row * columns;
    // Going from 80x25 to 80x50, rows 0 to 24 keep 80 cells each, while rows 25 to 49 keep none
    // and are blanked.
    const u32 kept = row < screen_backup.rows ? min(screen_backup.columns, columns) : 0;
    write_fs(text_buffer_segment);
    copy_to_seg(size_of_cells(start), screen_backup.cells + row * screen_backup.columns, size_of_cells(kept));
    for (u32 column = kept; column < columns; ++column) {
        poke({.offset = size_of_cells(start + column), .segment = text_buffer_segment}, BLANK_CELL);
    }
}

void restore_cursor(u32 columns, u32 rows) {
    bios_request request;
    request.dl = low_byte(min(screen_backup.cursor_column, columns - 1));
    request.dh = low_byte(min(screen_backup.cursor_row, rows - 1));
    request.tell(SET_CURSOR_POSITION);
    store_cursor_state();
}

}  // namespace

void save_screen() {
    const screen_info& screen = setup_zero_page.screen_info;
    // Leaves cells null, which tells restore_screen to do nothing if the heap has no room.
    screen_backup = {.columns = screen.orig_video_cols,
                     .rows = screen.orig_video_lines,
                     .cursor_column = screen.orig_x,
                     .cursor_row = screen.orig_y};

    const u32 count = screen_backup.columns * screen_backup.rows;
    if (!heap_has_room(count * sizeof(text_cell) + HEAP_MARGIN)) return;
    screen_backup.cells = heap_allocate<text_cell>(count);
    write_fs(text_buffer_segment);
    copy_from_seg(screen_backup.cells, 0, size_of_cells(count));
}

void restore_screen() {
    if (!screen_backup.cells) return;
    const screen_info& screen = setup_zero_page.screen_info;
    for (u32 row = 0; row < screen.orig_video_lines; ++row) restore_row(row, screen.orig_video_cols);
    restore_cursor(screen.orig_video_cols, screen.orig_video_lines);
}

}  // namespace quern
