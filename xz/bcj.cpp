#include "xz/bcj.h"

#include "lib/arithmetic.h"

namespace quern::xz {
namespace {

constexpr u8 CALL = 0xe8;
constexpr u8 JUMP = 0xe9;
constexpr usize OPERAND_SIZE = sizeof(u32);
constexpr usize INSTRUCTION_SIZE = 1 + OPERAND_SIZE;
constexpr u32 TARGET_BITS = 25;
constexpr u32 TOP_BYTE_SHIFT = 24;

// Opcodes are sought in this many bytes at once, so that only those that are found cost a branch.
constexpr usize STRETCH = 64;

constexpr u64 in_every_byte(u8 value) { return UINT64_MAX / UINT8_MAX * value; }

// Bit n says that byte n is a call or a jump.
u64 opcodes_in_word(u64 word) {
    // The two differ in the lowest bit. With that shifted out, an opcode is 0, and any other byte carries into its top.
    const u64 differences = (word ^ in_every_byte(CALL)) >> 1 & in_every_byte(0x7f);
    const u64 top_bits = ~(differences + in_every_byte(0x7f)) & in_every_byte(0x80);
    // Each bit of this factor moves one of the eight into the highest byte.
    constexpr u64 GATHER = 0x0002'0408'1020'4081;
    return top_bits * GATHER >> 56;
}

u64 opcodes_in_stretch(const u8* bytes) {
    u64 found = 0;
#pragma GCC unroll 8
    for (usize at = 0; at < STRETCH; at += sizeof(u64)) found |= opcodes_in_word(load<u64>(bytes + at)) << at;
    return found;
}

// Only a branch that reaches less than 16 MiB is converted: the top byte of its operand is all zeros or all ones.
bool looks_near(u32 operand, u32 top_shift = TOP_BYTE_SHIFT) { return low_byte((operand >> top_shift) + 1) <= 1; }

u32 extend_sign(u32 target) {
    constexpr u32 unused = 32 - TARGET_BITS;
    return static_cast<u32>(static_cast<i32>(target << unused) >> unused);
}

// It is shown every byte that looks like an opcode, in order, and decides about each as the encoder did.
class branch_converter {
public:
    explicit branch_converter(u8* block) : block_(block) {}

    void consider(usize at) {
        if (at < converted_end_) return;
        if (convert(at)) {
            converted_end_ = at + INSTRUCTION_SIZE;
        } else {
            passed_earlier_ = passed_;
            passed_ = at;
        }
    }

private:
    // An opcode that was passed over in the last three bytes has the top byte of its own operand inside this one. The
    // encoder converts only behind one such opcode at most, and keeps the shared byte from looking near.
    bool convert(usize at) {
        u8* const field = block_ + at + 1;
        const u32 operand = load<u32>(field);
        if (!looks_near(operand) || at - passed_earlier_ < OPERAND_SIZE) return false;

        const u32 next_instruction = low_half(at + INSTRUCTION_SIZE);
        u32 relative = operand - next_instruction;
        if (const usize gap = at - passed_; gap < OPERAND_SIZE) {
            const u32 shared_shift = TOP_BYTE_SHIFT - 8 * low_half(gap);
            if (looks_near(operand, shared_shift)) return false;
            if (looks_near(relative, shared_shift)) relative = (relative ^ UINT32_MAX >> 8 * gap) - next_instruction;
        }
        store(field, extend_sign(relative));
        return true;
    }

    u8* const block_;
    usize converted_end_ = 0;
    // The last two opcodes that were left as they are. At first they lie too far back to matter.
    usize passed_ = -OPERAND_SIZE;
    usize passed_earlier_ = -OPERAND_SIZE;
};

}  // namespace

[[gnu::flatten]] void undo_bcj(u8* block, usize size) {
    branch_converter converter(block);
    usize at = 0;
    for (; at + STRETCH + OPERAND_SIZE <= size; at += STRETCH) {
        for (u64 found = opcodes_in_stretch(block + at); found != 0; found &= found - 1) {
            converter.consider(at + static_cast<usize>(__builtin_ctzll(found)));
        }
    }
    for (; at + INSTRUCTION_SIZE <= size; ++at) {
        if (block[at] == CALL || block[at] == JUMP) converter.consider(at);
    }
}

}  // namespace quern::xz
