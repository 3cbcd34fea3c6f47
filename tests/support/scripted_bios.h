// A PC BIOS whose every answer a test can choose. It takes its numbers from the standards, not from the setup's
// headers.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "image/zero_page.h"
#include "setup/bios.h"
#include "tools/bytes.h"

namespace quern {

class scripted_bios {
public:
    using registers = bios_register_record;

    explicit scripted_bios(bytes& memory) : memory_(memory) { set_mode(3); }

    // Turns a call's registers into its answer. A function that it lacks leaves them alone.
    void serve(u8 interrupt, registers& r);

    // Memory and the A20 gate.

    std::vector<e820_record> memory_map = {{0, 0x9fc00, AddressRangeMemory}, {MiB, 63 * MiB, AddressRangeMemory}};
    bool map_ends_with_failure = false;  // and not with a continuation value of 0
    u32 signed_map_records = UINT32_MAX;
    struct e801_answer {
        u16 ax, bx, cx, dx;
    };
    std::optional<e801_answer> e801 = e801_answer{0x3c00, 0x300, 0x3c00, 0x300};
    bool can_open_a20 = false;
    bool a20_open = true;

    static constexpr u16 EXTENDED_KIB = 0xfc00;
    static constexpr ist_info SPEEDSTEP = {0x47534943, 0x8200b2, 0x5c, 0x3};

    // The keyboard and the clock.

    std::string typed_ahead;
    std::string keys;  // each is pressed once the caller waits for one
    int seconds_passed = 0;

    static constexpr u8 SHIFT_FLAGS = 0x20;

    // The screen.

    enum { cga, ega, vga } adapter = vga;
    struct plain_mode {
        u16 columns, rows;
        // What the adapter's registers read as.
        u8 attribute_control, graphics_miscellaneous, cursor_low;
    };
    std::map<u8, plain_mode> plain_modes = {{1, {40, 25}}, {3, {80, 25}}, {7, {80, 25}}};
    std::optional<u8> fallback_mode;  // what it sets in place of a mode that it lacks
    u8 mode = 0;
    bool reports_kept_screen = false;  // in the top bit of the mode's number
    struct {
        u8 column, row;
        u16 shape;
    } cursor = {};
    std::string teletype;

    // Setting a mode fills the screen with this.
    static constexpr u16 FRESH_CELL = 0x1f2e;
    void set_mode(u8 number);
    u32 text_memory() const { return mode == 7 ? 0xb0000 : 0xb8000; }

    // The VESA BIOS Extension; without modes there is none.

    struct vesa_mode {
        u16 number, attributes, width, height;
        u8 depth;
        u8 memory_model = 6;
        u8 planes = 1;
        bool settable = true;
    };
    static constexpr u16 TEXT = 0x0f;
    static constexpr u16 FRAME_BUFFER = 0x9b;
    std::vector<vesa_mode> vesa_modes;
    u32 vesa_signature = signature("VESA");
    u16 vesa_version = 0x0300;
    bool dac_is_switchable = false;
    std::optional<u8> dac_width;  // after a switch; without one the switch fails
    bool has_protected_mode_interface = true;

private:
    void serve_system(registers& r);
    void serve_memory_map(registers& r);
    void serve_keyboard(registers& r);
    void serve_clock(registers& r);
    void serve_video(registers& r);
    bool serve_vesa(registers& r);

    void press_next_key();
    void set_text_size(u16 columns, u16 rows, u16 character_height);
    const vesa_mode* find_vesa_mode(u16 number) const;
    void describe_controller(u32 block);
    void describe_mode(u32 block, const vesa_mode& described);

    template <typename T>
    void write(u32 address, T value) {
        put(memory_, address, bytes_of(value));
    }

    bytes& memory_;
    int clock_reads_ = 0;
};

}  // namespace quern
