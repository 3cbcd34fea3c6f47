#include "xz/bcj.h"

#include "lib/arithmetic.h"

namespace quern::xz {
namespace {

constexpr u8 CALL = 0xe8;
constexpr u8 JUMP = 0xe9;
constexpr usize INSTRUCTION_SIZE = 5;
constexpr u32 TARGET_BITS = 25;

// Only a branch that reaches less than 16 MiB is converted: the top byte of its operand is all zeros or all ones.
bool is_near(u32 top_byte) { return low_byte(top_byte + 1) <= 1; }

u32 extend_sign(u32 target) {
    constexpr u32 unused = 32 - TARGET_BITS;
    return static_cast<u32>(static_cast<i32>(target << unused) >> unused);
}

}  // namespace

void undo_bcj(u8* block, usize size) {
    u32 passed = 0;  // bit n: an opcode n bytes back was left as it was
    for (usize at = 0; at + INSTRUCTION_SIZE <= size; ++at, passed = passed << 1 & 0b1110) {
        if (block[at] != CALL && block[at] != JUMP) continue;
        const u32 operand = load<u32>(block + at + 1);
        const u32 shift = passed ? 24 - 8 * static_cast<u32>(__builtin_ctz(passed)) : 0;
        if (!is_near(operand >> 24) || (passed && (!is_power_of_two(passed) || is_near(operand >> shift)))) {
            passed |= 1;
            continue;
        }
        const u32 next_instruction = low_half(at + INSTRUCTION_SIZE);
        u32 target = operand - next_instruction;
        if (passed && is_near(target >> shift)) target = (target ^ ((0x100U << shift) - 1)) - next_instruction;
        store(block + at + 1, extend_sign(target));
        at += sizeof operand;
        passed = 0;
    }
}

}  // namespace quern::xz
