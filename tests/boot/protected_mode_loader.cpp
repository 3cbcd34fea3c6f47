/*
 * Lays out in guest memory what a boot through the 32-bit or 64-bit entry finds there, as files
 * that QEMU's loader devices put at fixed addresses. The constructor fills in the zero page, a
 * test may then change the public fields, and arguments() turns the result into files and options.
 * A separate multiboot program gets the "plan" file as its initrd, with the entry point and
 * control registers. Page tables are built for the two 64-bit modes alone, by a builder that keeps
 * them in one growing array.
 */
#include "tests/boot/protected_mode_loader.h"

#include "image/setup_data.h"

namespace quern {
namespace {

// The machine has 256 MiB below 4 GiB and as much above. Each thing of the loader's has a 2 MiB block to itself.
constexpr u64 MEMORY_BELOW_4G = 256 * MiB;
constexpr u64 LOADER = 192 * MiB;
constexpr u64 PAGE_TABLES = 196 * MiB;
constexpr u64 ZERO_PAGE = 200 * MiB;
constexpr u64 COMMAND_LINE = 204 * MiB;
constexpr u64 SETUP_DATA = 208 * MiB;

constexpr u8 UNKNOWN_LOADER = 0xff;
constexpr u32 CR4_OSFXSR = 0x200;

// This goes to the file byte for byte, so its layout must stay as the program that reads it
// expects. cr3 has 32 bits, which suffices as PAGE_TABLES is below 4 GiB.
struct loader_plan {
    u64 entry;
    u64 zero_page;
    u32 cr3;
    u32 cr4;
};

class page_table_builder {
public:
    explicit page_table_builder(int levels) : levels_(levels) {}

    // Maps addresses to themselves in whole 2 MiB pages: map(ZERO_PAGE, 1) gives one page, and a
    // start of 33 MiB begins at 32 MiB. Ranges may overlap, since a block gets the same entry each
    // time.
    void map(u64 start, u64 size) {
        for (u64 block = align_down(start, LARGE_PAGE_SIZE); block < start + size; block += LARGE_PAGE_SIZE) {
            // An index, not a pointer, because descend() may resize the vector and move it.
            usize table = 0;
            for (int level = levels_; level > 2; --level) table = descend(table + index(block, level));
            entries_[table + index(block, 2)] = block | PTE_PRESENT | PTE_WRITABLE | PTE_LARGE;
        }
    }

    byte_view content() const { return {reinterpret_cast<const u8*>(entries_.data()), entries_.size() * sizeof(u64)}; }

private:
    // The processor ignores it, and so must whoever follows an entry.
    static constexpr u64 IGNORED_BIT = u64{1} << 55;

    // Level 2 shifts by 21 bits, level 3 by 30. For 33 MiB at level 2 this gives entry 16.
    static usize index(u64 address, int level) { return (address >> (3 + 9 * level)) % PAGE_TABLE_ENTRIES; }

    // Returns the index of the table below an entry, and appends an empty one if there is none.
    // The new address is taken before the resize, while the size still marks the end: the first
    // table added lies at PAGE_TABLES + 0x1000 and starts at index 512.
    usize descend(usize entry) {
        if (entries_[entry] == 0) {
            entries_[entry] = (PAGE_TABLES + content().size()) | PTE_PRESENT | PTE_WRITABLE | IGNORED_BIT;
            entries_.resize(entries_.size() + PAGE_TABLE_ENTRIES);
        }
        return ((entries_[entry] & PTE_ADDRESS) - PAGE_TABLES) / sizeof(u64);
    }

    int levels_;
    std::vector<u64> entries_ = std::vector<u64>(PAGE_TABLE_ENTRIES);
};

}  // namespace

protected_mode_loader::protected_mode_loader(const test_image& image, entry_mode mode, u64 load_address)
    : image_(image), mode_(mode), load_address_(load_address) {
    zero_page.hdr = image.header;
    zero_page.hdr.type_of_loader = UNKNOWN_LOADER;
    zero_page.hdr.cmd_line_ptr = COMMAND_LINE;
    zero_page.hdr.setup_data = SETUP_DATA;
    // The middle range ends at 255 MiB, which leaves the last MiB below MEMORY_BELOW_4G out of the
    // map.
    for (const e820_record& range :
         {e820_record{0, 0x9fc00, AddressRangeMemory}, e820_record{MiB, MEMORY_BELOW_4G - 2 * MiB, AddressRangeMemory},
          e820_record{4 * GiB, MEMORY_BELOW_4G, AddressRangeMemory}}) {
        zero_page.e820_table[zero_page.e820_entries++] = range;
    }
}

u64 protected_mode_loader::zero_page_address() const { return ZERO_PAGE; }

// Computed anew at each call, since tests change kernel_alignment after construction. With 16 MiB
// alignment, 33 MiB becomes 48 MiB; with 2 MiB alignment, 1 MiB becomes 2 MiB and is then raised
// to 16 MiB.
u64 protected_mode_loader::output() const {
    return max(align_up(load_address_, zero_page.hdr.kernel_alignment), 16 * MiB);
}

command_words protected_mode_loader::arguments(const emulator& machine) const {
    command_words words = {
        "-machine", "max-ram-below-4g=" + hex(MEMORY_BELOW_4G), "-kernel", MULTIBOOT_LOADER, "-initrd", "plan"};
    const auto place = [&](const std::string& name, u64 address, byte_view content) {
        machine.folder().write(name, content);
        words.insert(words.end(), {"-device", "loader,force-raw=on,file=" + name + ",addr=" + hex(address)});
    };

    // One file covers everything from the load address to the end of the guard, so all that the
    // image does not fill itself is dirt.
    bytes area(end() + GUARD_SIZE - load_address_, DIRT);
    put(area, 0, byte_view(image_.file).subspan(SETUP_SIZE));
    place("image", load_address_, area);
    place("zero-page", ZERO_PAGE, bytes_of(zero_page));
    place("command-line", COMMAND_LINE, bytes_of_text(command_line + '\0'));

    bytes record;
    append(record, bytes_of(setup_data_record{.type = setup_data_type{9}, .len = low_half(own_record.size())}));
    append(record, own_record);
    place("setup-data", SETUP_DATA, record);

    loader_plan plan = {.entry = load_address_, .zero_page = ZERO_PAGE, .cr4 = CR4_MCE | CR4_OSFXSR | extra_cr4};
    if (mode_ != in_32bit_mode) {
        page_table_builder tables(mode_ == with_5level_paging ? 5 : 4);
        const u64 area_size = image_.symbol("runtime_area_end");
        for (const u64 block : {LOADER, ZERO_PAGE}) tables.map(block, 1);
        // The image runs first where it was loaded and then where it has moved, so both places
        // need a mapping.
        for (const u64 head : {load_address_, moved("_head")}) tables.map(head, area_size);
        if (mode_ == with_5level_paging) {
            for (const u64 block : {u64{0}, PAGE_TABLES}) tables.map(block, 1);
            plan.cr4 |= CR4_LA57;
        }
        place("page-tables", PAGE_TABLES, tables.content());
        plan.entry += LONG_MODE_ENTRY_OFFSET;
        plan.cr3 = PAGE_TABLES;
        plan.cr4 |= CR4_PAE;
    }
    machine.folder().write("plan", bytes_of(plan));
    return words;
}

}  // namespace quern
