/*
 * Answers BIOS interrupts by changing the register record it is handed and by writing results into
 * the memory shared with the test. The interrupt number picks a service, and AH, AX or EAX picks
 * the function within it. An unknown interrupt or video function fails the test, while an unknown
 * system function leaves the registers as they came. The mode, the cursor, waiting keys and the
 * count of clock reads last from call to call, so an answer can depend on earlier ones.
 */
#include "tests/support/scripted_bios.h"

#include <gtest/gtest.h>

#include "lib/pc.h"

namespace quern {
namespace {

constexpr u32 SMAP = 0x534d4150;
// A continuation value is the BIOS's own business, and need not count records.
constexpr u32 CONTINUATION_STEP = 0x10001;

constexpr u16 TEXT_SCAN_LINES = 400;
constexpr int CLOCK_READS_A_SECOND = 3;
constexpr u16 ROM_SEGMENT = 0xc000;

void set_flag(bios_register_record& r, u32 flag, bool on) { r.eflags = on ? r.eflags | flag : r.eflags & ~flag; }
void succeed(bios_register_record& r) { set_flag(r, EFLAGS_CF, false); }
u32 es_di(const bios_register_record& r) { return r.es * PARAGRAPH_SIZE + r.di; }

}  // namespace

void scripted_bios::serve(u8 interrupt, registers& r) {
    switch (interrupt) {
    case 0x10: return serve_video(r);
    case 0x15: return serve_system(r);
    case 0x16: return serve_keyboard(r);
    case 0x1a: return serve_clock(r);
    default: ADD_FAILURE() << "interrupt " << int{interrupt};
    }
}

void scripted_bios::serve_system(registers& r) {
    if (r.eax == 0xe820) {
        serve_memory_map(r);
    } else if (r.ax == 0xe801 && e801) {
        std::tie(r.ax, r.bx, r.cx, r.dx) = std::tuple(e801->ax, e801->bx, e801->cx, e801->dx);
        // The sizes are 16 bits wide. A caller that takes all of EBX would read 0xdead0300 instead
        // of 0x300.
        r.ebx |= 0xdead0000;
        r.edx |= 0xdead0000;
        succeed(r);
    } else if (r.ah == 0x88) {
        r.ax = EXTENDED_KIB;
    } else if (r.ax == 0xe980) {
        r.eax = SPEEDSTEP.signature;
        r.ebx = SPEEDSTEP.command;
        r.ecx = SPEEDSTEP.event;
        r.edx = SPEEDSTEP.perf_level;
    } else if (r.ax == 0x2401) {
        // It claims success either way.
        a20_open |= can_open_a20;
        succeed(r);
    }
}

void scripted_bios::serve_memory_map(registers& r) {
    // EBX is 0 for the first record; the answer then holds 0x10001, which divides to index 1. A
    // request refused below leaves the carry flag as the caller set it, so a caller sees the
    // failure only if it set the flag beforehand.
    const u32 index = r.ebx / CONTINUATION_STEP;
    if (r.edx != SMAP || r.ecx < sizeof(e820_record) || index >= memory_map.size()) return;
    write(es_di(r), memory_map[index]);
    r.eax = index < signed_map_records ? SMAP : 0;
    // When the map ends with failure, even the last record comes with a further value, and the
    // call that uses it is refused because its index equals the map's size.
    r.ebx = index + 1 < memory_map.size() || map_ends_with_failure ? r.ebx + CONTINUATION_STEP : 0;
    // A caller has to load these again before each call: with EDX at 0 the next signature check
    // fails. The buffer's address is used above, before EDI is lost.
    r.ecx = r.edx = r.edi = 0;
    succeed(r);
}

void scripted_bios::press_next_key() {
    // One key waits at a time, so the next leaves `keys` only after the last has been read.
    if (!typed_ahead.empty() || keys.empty()) return;
    typed_ahead = keys.front();
    keys.erase(0, 1);
}

void scripted_bios::serve_keyboard(registers& r) {
    if (r.ah == 0x00) {
        press_next_key();
        if (typed_ahead.empty()) {
            ADD_FAILURE() << "nobody is going to press a key";
            // Enter stands in for the missing key, since front() needs a string that is not empty.
            typed_ahead = "\r";
        }
        r.al = static_cast<u8>(typed_ahead.front());
        r.ah = 0x3b;  // some scan code
        typed_ahead.erase(0, 1);
    } else if (r.ah == 0x01) {
        // ZF set means that no key waits. Asking does not press one; only a blocking read or a
        // look at the clock does.
        set_flag(r, EFLAGS_ZF, typed_ahead.empty());
    } else if (r.ah == 0x02) {
        r.al = SHIFT_FLAGS;
    }
}

void scripted_bios::serve_clock(registers& r) {
    if (r.ah != 0x02) return;
    press_next_key();
    // Reads 0 to 2 fall in second 45 and read 3 in second 46; after 59 comes 0. DH is in BCD, so
    // 45 is returned as 0x45.
    seconds_passed = clock_reads_++ / CLOCK_READS_A_SECOND;
    const int second = (45 + seconds_passed) % 60;
    r.dh = static_cast<u8>(second / 10 << 4 | second % 10);
}

void scripted_bios::set_text_size(u16 columns, u16 rows, u16 character_height) {
    write(0x44a, columns);
    // This byte holds the number of the last row, 24 for 25 rows. A CGA leaves it at 0.
    write(0x484, static_cast<u8>(adapter == cga ? 0 : rows - 1));
    write(0x485, character_height);
}

void scripted_bios::set_mode(u8 number) {
    if (!plain_modes.contains(number) && !fallback_mode) return;
    // The fallback has to be one of plain_modes, whose size is looked up next. The mode must
    // change before the fill, because text_memory() depends on it: mode 7 starts at 0xb0000, the
    // others at 0xb8000.
    mode = plain_modes.contains(number) ? number : *fallback_mode;
    set_text_size(plain_modes[mode].columns, plain_modes[mode].rows, 16);
    for (u32 offset = 0; offset < TEXT_MEMORY_SIZE; offset += sizeof FRESH_CELL) {
        write(text_memory() + offset, FRESH_CELL);
    }
    cursor = {.shape = 0x0d0e};
}

void scripted_bios::serve_video(registers& r) {
    const auto load_font = [this](u16 height) {
        // The 400 scan lines give 50 rows of an 8-line font, or 28 of a 14-line one.
        set_text_size(plain_modes[mode].columns, TEXT_SCAN_LINES / height, height);
    };
    switch (r.ah) {
    case 0x00: set_mode(r.al); break;
    case 0x01: cursor.shape = r.cx; break;
    case 0x02: cursor = {r.dl, r.dh, cursor.shape}; break;
    case 0x03: std::tie(r.dl, r.dh, r.cx) = std::tuple(cursor.column, cursor.row, cursor.shape); break;
    case 0x0e: teletype += static_cast<char>(r.al); break;
    case 0x0f: r.al = reports_kept_screen ? mode | 0x80 : mode; break;
    case 0x11: load_font(r.al == 0x12 ? 8 : 14); break;
    case 0x12:
        // BL no longer being 0x10 tells the caller that this is an EGA or better.
        if (r.bl == 0x10 && adapter != cga) r.bx = 0x0003;
        break;
    case 0x1a:
        if (adapter == vga) r.al = 0x1a;
        break;
    case 0x4f:
        if (!vesa_modes.empty()) r.ax = serve_vesa(r) ? 0x004f : 0x014f;
        break;
    default: ADD_FAILURE() << "video function " << int{r.ah};
    }
}

const scripted_bios::vesa_mode* scripted_bios::find_vesa_mode(u16 number) const {
    const auto found = std::ranges::find(vesa_modes, number, &vesa_mode::number);
    // A mode with attributes of 0 is still in the list that describe_controller() writes, but
    // asking about it or setting it fails.
    return found != vesa_modes.end() && found->attributes != 0 ? &*found : nullptr;
}

void scripted_bios::describe_controller(u32 block) {
    constexpr u16 list_offset = 0x100;
    write(block + 0x00, vesa_signature);
    write(block + 0x04, vesa_version);
    write(block + 0x0a, u32{dac_is_switchable});
    write(block + 0x0e, list_offset);
    write(block + 0x10, ROM_SEGMENT);
    write(block + 0x12, u16{256});

    // The far pointer above, 0xc000:0x0100, leads to 0xc0100. The numbers start there, two bytes
    // each, and 0xffff ends them.
    u32 next = ROM_SEGMENT * PARAGRAPH_SIZE + list_offset;
    for (const vesa_mode& each : vesa_modes) write(std::exchange(next, next + 2), each.number);
    write(next, u16{0xffff});
}

void scripted_bios::describe_mode(u32 block, const vesa_mode& described) {
    EXPECT_EQ(std::count(&memory_[block], &memory_[block + 256], 0), 256) << "the block is not clear";
    write(block + 0x00, described.attributes);
    write(block + 0x10, static_cast<u16>(described.width * described.depth / 8));
    write(block + 0x12, described.width);
    write(block + 0x14, described.height);
    write(block + 0x18, described.planes);
    write(block + 0x19, described.depth);
    write(block + 0x1b, described.memory_model);
    write(block + 0x1d, u8{3});
    put(memory_, block + 0x1f, bytes{5, 11, 6, 5, 4, 1, 2, 16});
    write(block + 0x28, u32{0xfd000000});
}

bool scripted_bios::serve_vesa(registers& r) {
    switch (r.al) {
    case 0x00: describe_controller(es_di(r)); return true;
    case 0x01:
        if (const vesa_mode* found = find_vesa_mode(r.cx)) describe_mode(es_di(r), *found);
        return find_vesa_mode(r.cx) != nullptr;
    case 0x02: {
        // The top two bits of BX are flags and not part of the mode's number.
        const vesa_mode* found = find_vesa_mode(r.bx & 0x3fff);
        if (!found || !found->settable) return false;
        set_mode(3);
        // A text mode's width and height count characters, so they serve as columns and rows.
        // `mode` itself stays what set_mode(3) made it.
        if (found->attributes == TEXT) set_text_size(found->width, found->height, 8);
        return true;
    }
    case 0x08: r.bh = dac_width.value_or(0); return dac_width.has_value();
    case 0x0a:
        r.es = ROM_SEGMENT;
        r.di = 0x4321;
        return has_protected_mode_interface;
    default: return false;
    }
}

}  // namespace quern
