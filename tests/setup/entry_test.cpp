// The setup from the loader's jump to the 32-bit entry.
#include "tests/setup/scripted_pc.h"

namespace quern {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

TEST(setup_boot, asks_the_bios_and_quiets_the_machine_in_order) {
    scripted_pc pc;
    ASSERT_TRUE(pc.boots());
    const event_list expected = {
        "int 15 eax=ec00 ebx=2",
        // memory
        "int 15 eax=e820 ecx=14 edx=534d4150", "int 15 eax=e820 ebx=10001 ecx=14 edx=534d4150", "int 15 eax=e801",
        "int 15 eax=8800",
        // the keyboard and SpeedStep
        "int 16 eax=200", "int 16 eax=305", "int 15 eax=e980 edx=47534943",
        // the screen as it is, and the adapter
        "int 10 eax=300", "int 10 eax=f00", "int 10 eax=1200 ebx=10", "int 10 eax=1a00 ebx=10", "int 10 eax=4f00",
        // mode 3, the screen as it is then, and its cursor
        "int 10 eax=f00", "int 10 eax=3", "int 10 eax=300", "int 10 eax=f00", "int 10 eax=200", "int 10 eax=300",
        // NMI, and one try of the A20 gate
        "out 70 80", "out 80 0", "out 80 0",
        // the coprocessor and the interrupt controllers
        "out f0 0", "out 80 0", "out f1 0", "out 80 0", "out a1 ff", "out 80 0", "out 21 fb", "out 80 0"};
    EXPECT_THAT(pc.events, ElementsAreArray(expected));
}

TEST(setup_boot, the_zero_page_holds_the_header_and_the_facts_and_nothing_else) {
    scripted_pc pc;
    pc.set_command_line("quiet");
    pc.bios.cursor = {.column = 7, .row = 11, .shape = 0x0d0e};
    ASSERT_TRUE(pc.boots());

    // Fields that are not named here are zero, so a stray byte that the setup leaves anywhere in
    // the page is found.
    boot_params expected = {
        .screen_info = {.orig_x = 7,
                        .orig_y = 11,
                        .ext_mem_k = pc.bios.EXTENDED_KIB,
                        .orig_video_mode = 3,
                        .orig_video_cols = 80,
                        .orig_video_ega_bx = 3,
                        .orig_video_lines = 25,
                        .orig_video_isVGA = 1,
                        .orig_video_points = 16},
        .ist_info = pc.bios.SPEEDSTEP,
        .alt_mem_k = 63 * 1024,
        .e820_entries = 2,
        .kbd_status = pc.bios.SHIFT_FLAGS,
        .hdr = pc.header,
    };
    std::ranges::copy(pc.bios.memory_map, expected.e820_table);
    const boot_params found = pc.zero_page();
    // Going byte by byte makes a failure print the offset in the page, which leads to the field.
    for (usize i = 0; i < sizeof found; ++i) EXPECT_EQ(bytes_of(found)[i], bytes_of(expected)[i]) << std::hex << i;
}

TEST(setup_boot, the_32bit_entry_finds_the_promised_state) {
    scripted_pc pc;
    ASSERT_TRUE(pc.boots());
    // The selectors are offsets into the table checked below: 0x10 is its third entry, the code
    // segment, and 0x18 its fourth, the data segment.
    const std::pair<uc_x86_reg, u64> registers[] = {
        {UC_X86_REG_CS, 0x10},
        {UC_X86_REG_DS, 0x18},
        {UC_X86_REG_ES, 0x18},
        {UC_X86_REG_FS, 0x18},
        {UC_X86_REG_GS, 0x18},
        {UC_X86_REG_SS, 0x18},
        {UC_X86_REG_EAX, pc.CODE32_START},
        {UC_X86_REG_EBX, 0},
        {UC_X86_REG_ECX, 0},
        {UC_X86_REG_EDX, 0},
        {UC_X86_REG_EBP, 0},
        {UC_X86_REG_EDI, 0},
    };
    for (const auto& [name, value] : registers) EXPECT_EQ(pc.cpu.get(name), value) << "register " << name;
    EXPECT_EQ(pc.cpu.read<boot_params>(pc.cpu.get(UC_X86_REG_ESI)).hdr.header, SETUP_HEADER_MAGIC);
    // The stack pointer must still lie within the setup's own stack.
    EXPECT_LT(pc.BASE + pc.stack_top - pc.cpu.get(UC_X86_REG_ESP), SETUP_STACK_SIZE);
    // Protected mode is on and paging is still off.
    EXPECT_EQ(pc.cpu.get(UC_X86_REG_CR0) & (CR0_PE | CR0_PG), CR0_PE);
    EXPECT_EQ(pc.cpu.get(UC_X86_REG_EFLAGS) & (EFLAGS_IF | EFLAGS_DF), 0);

    const uc_x86_mmr gdt = pc.cpu.get_table(UC_X86_REG_GDTR);
    const uc_x86_mmr idt = pc.cpu.get_table(UC_X86_REG_IDTR);
    // Five descriptors of 8 bytes end at offset 39, which is 0x27.
    EXPECT_EQ(gdt.limit, 0x27);
    // LTR has marked the task as busy.
    EXPECT_THAT((pc.cpu.read<std::array<u64, 5>>(gdt.base)),
                ElementsAre(0, 0, 0x00cf9b000000ffff, 0x00cf93000000ffff, 0x00008b0010000067));
    EXPECT_EQ(idt.base | idt.limit, 0);
    EXPECT_EQ(pc.cpu.get_table(UC_X86_REG_TR).selector, 0x20);
    EXPECT_EQ(pc.cpu.get_table(UC_X86_REG_LDTR).selector, 0);
}

TEST(setup_boot, the_loaders_hook_takes_the_place_of_masking_interrupts) {
    scripted_pc pc;
    // out %al, $0xe9; or $-1 into EAX, EBX, ECX and EDX; lret
    put(pc.cpu.memory, 0x70010,
        bytes{0xe6, 0xe9, 0x66, 0x83, 0xc8, 0xff, 0x66, 0x83, 0xcb, 0xff, 0x66, 0x83, 0xc9, 0xff, 0x66, 0x83, 0xca,
              0xff, 0xcb});
    // A far pointer, segment 0x7000 in the upper half and offset 0x10 in the lower, which is the
    // address 0x70010 where the code was put.
    pc.header.realmode_swtch = 0x70000010;
    ASSERT_TRUE(pc.boots());
    EXPECT_THAT(pc.events_like("out").front(), testing::StartsWith("out e9"));
    EXPECT_THAT(pc.events_like("out 70"), IsEmpty());
    // This hook leaves interrupts on, and they are still on at the kernel's entry: the setup does
    // not turn them off itself when there is a hook.
    EXPECT_TRUE(pc.cpu.get(UC_X86_REG_EFLAGS) & EFLAGS_IF);
}

TEST(setup_boot, the_loaders_hook_need_not_keep_the_segments_or_the_direction) {
    scripted_pc pc;
    // cli; std; push %cs; pop %ds; push %cs; pop %es; lret
    put(pc.cpu.memory, 0x70010, bytes{0xfa, 0xfd, 0x0e, 0x1f, 0x0e, 0x07, 0xcb});
    pc.header.realmode_swtch = 0x70000010;
    // The BIOS call that opens the gate depends on all three.
    pc.bios.a20_open = false;
    pc.bios.can_open_a20 = true;
    ASSERT_TRUE(pc.boots());
    // A single call shows that the first one worked, in spite of the hook's segments and direction
    // flag.
    EXPECT_THAT(pc.events_like("int 15 eax=2401"), testing::SizeIs(1));
}

TEST(setup_entry, the_loader_decides_the_stack_and_the_heap) {
    constexpr u16 ours = scripted_pc::SEGMENT, other = 0x7000;
    constexpr int under_the_stack = -1;
    const int variables_end = setup_symbol("setup_variables_end");
    const u16 files_own = load<u16>(&scripted_pc().file[ZERO_PAGE_HEAP_END_PTR]);
    // A loader that enters with the setup's own segment in SS keeps its stack, rounded down to 4:
    // 0x9002 becomes 0x9000, and 0 becomes 0xfffc. With another segment the setup picks the top
    // itself, and 0xfe00 plus the stack's size would carry out of 16 bits, so 0xfffc is used. The
    // heap ends 0x200 above heap_end_ptr, 0x7000 giving 0x7200, unless the stack is in the way.
    const struct {
        const char* name;
        u16 ss, sp;
        std::optional<u16> heap_end_ptr;
        int stack_top, heap_end;
    } cases[] = {
        {"its own stack", ours, 0x9002, 0x7000, 0x9000, 0x7200},
        {"the whole segment", ours, 0, 0xfe00, 0xfffc, under_the_stack},
        {"no heap", other, 0x100, {}, variables_end + 0x400, variables_end},
        {"the file's heap_end_ptr", other, 0x100, files_own, variables_end + 0x600, under_the_stack},
        {"a sum beyond the segment", other, 0x100, 0xfe00, 0xfffc, under_the_stack},
    };
    for (const auto& [name, ss, sp, heap_end_ptr, stack_top, heap_end] : cases) {
        SCOPED_TRACE(name);
        scripted_pc pc;
        pc.loader_ss = ss;
        pc.loader_sp = sp;
        // Without a value in the row the header still gets 0x9000, but the flags then do not
        // declare the heap usable. The setup has to ignore the pointer and leave the heap empty.
        pc.header.heap_end_ptr = heap_end_ptr.value_or(0x9000);
        if (!heap_end_ptr) pc.header.loadflags = LOADED_HIGH;
        ASSERT_TRUE(pc.boots());

        EXPECT_EQ(pc.stack_top, stack_top);
        EXPECT_EQ(pc.console(),
                  heap_end_ptr ? "" : "WARNING: Ancient bootloader, some functionality may be limited!\n");
        const int found = pc.cpu.read<int>(pc.BASE + setup_symbol("_ZN5quern12_GLOBAL__N_114setup_heap_endE"));
        if (heap_end == under_the_stack) {
            // The exact end is not fixed here: from 1 to 255 bytes below the space reserved for
            // the stack will do.
            EXPECT_THAT(stack_top - SETUP_STACK_SIZE - found, testing::AllOf(testing::Gt(0), testing::Lt(0x100)));
        } else {
            EXPECT_EQ(found, heap_end);
        }
    }
}

TEST(setup_entry, a_setup_that_was_cut_short_says_so_and_touches_nothing) {
    // Loading just up to the marker is the closest miss: everything before it is there, but the
    // marker itself is not.
    const usize marker = setup_symbol("setup_end_marker");
    // The oldest loaders take every setup to have four sectors behind the boot sector.
    for (const usize loaded : {marker, usize{5} * SECTOR_SIZE}) {
        SCOPED_TRACE(loaded);
        scripted_pc pc;
        pc.file.resize(loaded);
        ASSERT_TRUE(pc.halts());
        EXPECT_EQ(pc.bios.teletype, "\aNo setup signature found...\r\n");
        EXPECT_EQ(pc.events_like("int 10 eax=e"), pc.events);
        // The variables behind the loaded part must still hold the filling from before the boot,
        // so the marker has to be checked before they are cleared.
        const usize untouched = setup_symbol("setup_variables_end") - loaded;
        EXPECT_EQ(std::count(&pc.cpu.memory[pc.BASE + loaded], &pc.cpu.memory[pc.BASE + loaded + untouched], pc.DIRT),
                  untouched);
    }
}

TEST(setup_entry, the_old_protocol_supplies_a_command_line_that_the_header_lacks) {
    // An offset below 0x8000 counts from the setup's own segment, one from 0x8000 on from 0x90000:
    // that is how 0x8000 becomes 0x98000. The magic must match exactly, and a pointer in the
    // header wins over both.
    const struct {
        u32 in_header;
        u16 magic, offset;
        u32 expected;
    } cases[] = {
        {0, 0xa33f, 0x7fff, scripted_pc::BASE + 0x7fff},
        {0, 0xa33f, 0x8000, 0x98000},
        {0, 0xa33e, 0x8000, 0},
        {0x40000, 0xa33f, 0x8000, 0x40000},
    };
    for (const auto& [in_header, magic, offset, expected] : cases) {
        SCOPED_TRACE(expected);
        scripted_pc pc;
        if (expected != 0) pc.set_command_line("debug", expected);
        pc.header.cmd_line_ptr = in_header;
        // Two 16-bit words, the magic at 0x20 and the offset at 0x22.
        put(pc.file, 0x20, bytes_of(std::array{magic, offset}));
        ASSERT_TRUE(pc.boots());
        EXPECT_EQ(u32{pc.zero_page().hdr.cmd_line_ptr}, expected);
        EXPECT_EQ(pc.console(), expected != 0 ? "early console in setup code\n" : "");
    }
}

// The BIOS runs on this stack too, and so does a timer interrupt on top of that.
TEST(setup_stack, the_deepest_paths_leave_the_bios_its_room) {
    constexpr u32 ROOM_FOR_BIOS = SETUP_STACK_SIZE / 2;
    // The keys drive the video menu to its deeper branches. The last row takes a feature away, so
    // it ends in the refusal and not in a boot.
    const struct {
        const char* name;
        u16 request;
        const char* keys;
        u32 lacking_features;
    } cases[] = {
        {"menu_scan_and_frame_buffer", 0x1234, "x\rscan\r305\r"},
        {"fonts_and_recalculation", VID_MODE_ASK, "\r8f07\r"},
        {"refusal", VID_MODE_NORMAL, "", FEATURE_SSE2},
    };
    for (const auto& [name, request, keys, lacking_features] : cases) {
        SCOPED_TRACE(name);
        scripted_pc pc;
        pc.set_command_line("debug console=uart,io,0x3f8");
        pc.header.vid_mode = request;
        pc.bios.keys = keys;
        pc.bios.vesa_modes = {{0x105, pc.bios.FRAME_BUFFER, 1024, 768, 8}};
        pc.bios.dac_is_switchable = pc.bios.can_open_a20 = true;
        // A closed gate that the BIOS can open adds that BIOS call to the paths being measured.
        pc.bios.a20_open = false;
        pc.cpu.model.leaves[CPUID_FEATURES].edx &= ~lacking_features;
        ASSERT_TRUE(lacking_features != 0 ? pc.halts() : pc.boots());

        std::cout << name << ": " << pc.deepest_stack << " bytes of stack\n";
        // A lower bound, so that a measurement that stopped working does not pass as a small
        // stack.
        EXPECT_GT(pc.deepest_stack, 2 * sizeof(bios_register_record));
        EXPECT_LE(pc.deepest_stack, SETUP_STACK_SIZE - ROOM_FOR_BIOS);
    }
}

}  // namespace
}  // namespace quern
