// The way to the BIOS. Nothing else in the setup issues an interrupt.
#pragma once

#include "lib/types.h"
#include "lib/x86.h"
#include "setup/bios_record.h"

namespace quern {

// The general registers stand in the order of PUSHAD. ESP is not loaded, and means nothing afterwards.
struct bios_register_record {
    // clang-format off
    union { u32 edi; u16 di; };
    u32 esi;
    u32 ebp;
    u32 esp;
    union { u32 ebx; u16 bx; struct { u8 bl, bh; }; };
    union { u32 edx; u16 dx; struct { u8 dl, dh; }; };
    union { u32 ecx; u16 cx; struct { u8 cl, ch; }; };
    union { u32 eax; u16 ax; struct { u8 al, ah; }; };
    // clang-format on
    u16 gs, fs, es, ds;
    u32 eflags;

    bool carry_flag() const { return eflags & EFLAGS_CF; }
    bool zero_flag() const { return eflags & EFLAGS_ZF; }
};
static_assert(offsetof(bios_register_record, ecx) == BIOS_RECORD_ECX);
static_assert(sizeof(bios_register_record) == BIOS_RECORD_SIZE);

// Zeros, with the present segments and the carry flag: a service that ignores the call thereby reports a failure.
void bios_register_record_init(bios_register_record& record);

// The output may be null, or the input itself.
extern "C" void bios_call(u8 interrupt, const bios_register_record* input, bios_register_record* output);

enum bios_interrupt : u8 { BIOS_VIDEO = 0x10, BIOS_SYSTEM = 0x15, BIOS_KEYBOARD = 0x16, BIOS_CLOCK = 0x1a };

// A function carries its interrupt, so a call cannot pair the wrong two.
struct bios_function {
    u16 number;
    bios_interrupt interrupt;
    bool fills_ax;
};

constexpr bios_function in_ah(bios_interrupt interrupt, u8 number) { return {number, interrupt, false}; }
constexpr bios_function in_ax(bios_interrupt interrupt, u16 number) { return {number, interrupt, true}; }

// The input of one call or of several: a register keeps its value from one to the next.
class bios_request : public bios_register_record {
public:
    bios_request() { bios_register_record_init(*this); }

    [[nodiscard]] bios_register_record ask(bios_function function);
    void tell(bios_function function);

private:
    void call(bios_function function, bios_register_record* answer);
};

}  // namespace quern
