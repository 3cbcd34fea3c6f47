// The routines of video_driver_table.
#pragma once

#include "setup/heap.h"
#include "setup/video/modes.h"

namespace quern {

// The text modes that every adapter of its kind has.
int vga_detect();
int vga_apply_mode(const video_mode_entry& mode);

// The text and frame-buffer modes of the VESA BIOS Extension.
int vesa_detect();
int vesa_apply_mode(const video_mode_entry& mode);

// An adapter's own modes, which are found only by trying each number.
int bios_detect();
int bios_apply_mode(const video_mode_entry& mode);

// A driver's list as it grows on the heap. Nothing else may allocate meanwhile.
class mode_list_builder {
public:
    explicit mode_list_builder(video_driver& driver) { driver.mode_list = heap_allocate<video_mode_entry>(0); }

    bool has_room() const { return heap_has_room(sizeof(video_mode_entry)); }
    int count() const { return count_; }

    void add(const video_mode_entry& mode) {
        *heap_allocate<video_mode_entry>(1) = mode;
        ++count_;
    }

private:
    int count_ = 0;
};

}  // namespace quern
