// The tests' loader for the handover entry: a UEFI application that starts the file "image" as the file "plan" says.
#include "decompressor/paging_switch.h"
#include "firmware-stub/entries.h"
#include "firmware-stub/owned.h"
#include "firmware-stub/pages.h"
#include "lib/machine.h"
#include "tests/boot/handover_plan.h"

namespace quern {
namespace {

constexpr u8 DIRT = 0xa5;
// The processor ignores it, and so must whoever follows an entry.
constexpr u64 IGNORED_BIT = u64{1} << 55;

// One descriptor longer than the stub's, so that the kernel's report shows whose it was entered on.
constexpr u64 loader_gdt[] = {0, DESCRIPTOR_CODE32 | DESCRIPTOR_ACCESSED, DESCRIPTOR_CODE64 | DESCRIPTOR_ACCESSED, 0};

u8* trampoline;
u64* fifth_level_table;
decltype(EFI_BOOT_SERVICES::ExitBootServices) firmware_exit_boot_services;

void require(efi_status status) {
    if (failed(status)) halt_processor();
}

template <typename T = u8>
T* allocate_dirty(EFI_MEMORY_TYPE type, u64 size) {
    u64 address = UINT32_MAX;
    require(boot_services().AllocatePages(AllocateMaxAddress, type, pages_for(size), &address));
    return static_cast<T*>(memset(at_address(address), DIRT, size));
}

void read_file(const char16_t* name, void* buffer, usize room) {
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* volume;
    EFI_FILE_PROTOCOL *root, *file;
    require(handle_protocol(loaded_image->DeviceHandle, volume));
    require(volume->OpenVolume(volume, &root));
    require(root->Open(root, &file, name, EFI_FILE_MODE_READ, 0));
    require(file->Read(file, &room, buffer));
    close_file(file);
    close_file(root);
}

// This firmware runs on 4-level tables. We go to five the moment that it has ceased to care.
EFIAPI efi_status exit_onto_5level_paging(efi_handle image, usize map_key) {
    // It also puts up with a misaligned stack, which other firmware does not.
    if (!is_aligned(address_of(__builtin_frame_address(0)), 16)) return EFI_UNSUPPORTED;
    if (auto status = firmware_exit_boot_services(image, map_key); failed(status)) return status;
    copy_paging_trampoline(trampoline, low_half(address_of(trampoline)));
    memset(fifth_level_table, 0, PAGE_SIZE);
    fifth_level_table[0] = (read_cr3() & PTE_ADDRESS) | PTE_PRESENT | PTE_WRITABLE | IGNORED_BIT;
    load_gdt({.limit = sizeof loader_gdt - 1, .base = address_of(loader_gdt)});
    run_paging_switch(trampoline, address_of(fifth_level_table));
    return EFI_SUCCESS;
}

void arrange_5level_paging() {
    trampoline = allocate_dirty(EfiLoaderCode, PAGE_SIZE);
    fifth_level_table = allocate_dirty<u64>(EfiLoaderData, PAGE_SIZE);
    firmware_exit_boot_services = boot_services().ExitBootServices;
    boot_services().ExitBootServices = exit_onto_5level_paging;
}

}  // namespace

EFIAPI efi_status pe_image_entry(efi_handle image, EFI_SYSTEM_TABLE* table) {
    system_table = table;
    require(handle_protocol(image, loaded_image));

    auto& plan = *allocate_dirty<handover_plan>(EfiLoaderData, sizeof(handover_plan));
    read_file(u"plan", &plan, sizeof plan);
    setup_header& header = plan.zero_page.hdr;
    header.cmd_line_ptr = low_half(address_of(plan.command_line));

    u8* head = allocate_dirty(EfiLoaderCode, header.init_size);
    read_file(u"image", head, header.init_size);
    if (plan.with_5level_paging) arrange_5level_paging();

    // The boot protocol promises no aligned stack, so this one is not. The entry does not return.
    const u8* entry = head + LONG_MODE_ENTRY_OFFSET + header.handover_offset;
    asm volatile("and $-16, %%rsp; push %0; call *%0"
                 :
                 : "r"(entry), "D"(image), "S"(table), "d"(&plan.zero_page)
                 : "memory");
    __builtin_unreachable();
}

}  // namespace quern
