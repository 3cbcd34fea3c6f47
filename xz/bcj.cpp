#include "xz/bcj.h"

#include "lib/arithmetic.h"

namespace quern::xz {
namespace {

constexpr u8 CALL = 0xe8;
constexpr u8 JUMP = 0xe9;
constexpr usize INSTRUCTION_SIZE = 1 + sizeof(u32);
constexpr u32 TARGET_BITS = 25;
constexpr u32 TOP_BYTE_SHIFT = 24;

constexpr u64 in_every_byte(u8 value) { return UINT64_MAX / UINT8_MAX * value; }

// The first call or jump opcode from `at` on, or `end`.
usize find_opcode(const u8* block, usize at, usize end) {
    for (; at + sizeof(u64) <= end; at += sizeof(u64)) {
        // An opcode becomes 0, and the lowest 0 is the first byte to borrow.
        const u64 others = (load<u64>(block + at) | in_every_byte(CALL ^ JUMP)) ^ in_every_byte(JUMP);
        const u64 borrows = (others - in_every_byte(1)) & ~others & in_every_byte(0x80);
        if (borrows != 0) return at + static_cast<usize>(__builtin_ctzll(borrows)) / 8;
    }
    while (at < end && block[at] != CALL && block[at] != JUMP) ++at;
    return at;
}

// Only a branch that reaches less than 16 MiB is converted: the top byte of its operand is all zeros or all ones.
bool looks_near(u32 operand, u32 top_shift = TOP_BYTE_SHIFT) { return low_byte((operand >> top_shift) + 1) <= 1; }

u32 extend_sign(u32 target) {
    constexpr u32 unused = 32 - TARGET_BITS;
    return static_cast<u32>(static_cast<i32>(target << unused) >> unused);
}

// An opcode that was passed over in the last three bytes has the top byte of its own operand inside this one. That byte
// told the encoder to pass it over, so the encoder kept it from looking near, before and after converting.
//
// `gap` and `earlier_gap` say how far back the last two such opcodes lie. False when this one is passed over too.
bool convert(u8* field, u32 next_instruction, usize gap, usize earlier_gap) {
    const u32 operand = load<u32>(field);
    if (!looks_near(operand) || earlier_gap < sizeof operand) return false;
    u32 target = operand - next_instruction;
    if (gap < sizeof operand) {
        const u32 shared_shift = TOP_BYTE_SHIFT - 8 * low_half(gap);
        if (looks_near(operand, shared_shift)) return false;
        if (looks_near(target, shared_shift)) target = (target ^ UINT32_MAX >> 8 * gap) - next_instruction;
    }
    store(field, extend_sign(target));
    return true;
}

}  // namespace

void undo_bcj(u8* block, usize size) {
    if (size < INSTRUCTION_SIZE) return;
    const usize end = size - sizeof(u32);
    usize passed = -INSTRUCTION_SIZE;  // at first, too far back to matter
    usize passed_earlier = passed;
    for (usize at = 0; (at = find_opcode(block, at, end)) < end;) {
        if (convert(block + at + 1, low_half(at + INSTRUCTION_SIZE), at - passed, at - passed_earlier)) {
            at += INSTRUCTION_SIZE;
        } else {
            passed_earlier = passed;
            passed = at++;
        }
    }
}

}  // namespace quern::xz
