#include "firmware-stub/memory_protection.h"

#include "firmware-stub/firmware.h"
#include "firmware-stub/messages.h"
#include "lib/arithmetic.h"

namespace quern {
namespace {

efi_status protect_as_code(EFI_MEMORY_ATTRIBUTE_PROTOCOL& protocol, u64 base, u64 end) {
    if (auto status = protocol.SetMemoryAttributes(&protocol, base, end - base, EFI_MEMORY_RO); failed(status)) {
        return reported(status, STUB_WARNING "Failed to set EFI_MEMORY_RO attribute\n");
    }
    if (auto status = protocol.ClearMemoryAttributes(&protocol, base, end - base, EFI_MEMORY_XP); failed(status)) {
        return reported(status, STUB_WARNING "Failed to clear EFI_MEMORY_XP attribute\n");
    }
    return EFI_SUCCESS;
}

bool is_protected_memory(const EFI_GCD_MEMORY_SPACE_DESCRIPTOR& space) {
    return space.GcdMemoryType == EfiGcdMemoryTypeSystemMemory && (space.Attributes & (EFI_MEMORY_RO | EFI_MEMORY_XP));
}

void unprotect(const DXE_SERVICES& dxe, u64 start, u64 end) {
    EFI_GCD_MEMORY_SPACE_DESCRIPTOR space;
    for (u64 address = start; address < end; address = space.BaseAddress + space.Length) {
        if (failed(dxe.GetMemorySpaceDescriptor(address, &space))) return;
        if (!is_protected_memory(space)) continue;

        const u64 low = max(space.BaseAddress, align_down(start, PAGE_SIZE));
        const u64 high = min(space.BaseAddress + space.Length, align_up(end, PAGE_SIZE));
        if (auto status = dxe.SetMemorySpaceAttributes(low, high - low, EFI_MEMORY_WB); failed(status)) {
            stub_print(STUB_WARNING "Unable to unprotect memory range [%08lx,%08lx]: %lx\n", low, high, status);
            return;
        }
    }
}

}  // namespace

DXE_SERVICES* dxe_services;
EFI_MEMORY_ATTRIBUTE_PROTOCOL* memory_attribute_protocol;

void find_protection_services() {
    dxe_services = static_cast<DXE_SERVICES*>(find_config_table(DXE_SERVICES_TABLE_GUID));
    if (dxe_services && dxe_services->Hdr.Signature != DXE_SERVICES_SIGNATURE) {
        stub_print(STUB_WARNING "Ignoring DXE services table: invalid signature\n");
        dxe_services = nullptr;
    }
    memory_attribute_protocol = find_protocol<EFI_MEMORY_ATTRIBUTE_PROTOCOL>();
}

efi_status make_range_executable(u64 start, u64 size) {
    const u64 end = start + size;
    if (memory_attribute_protocol) {
        return protect_as_code(*memory_attribute_protocol, align_down(start, PAGE_SIZE), align_up(end, PAGE_SIZE));
    }
    if (dxe_services) unprotect(*dxe_services, start, end);
    return EFI_SUCCESS;
}

void remap_image_protections(u64 image_base, u32 image_size, u64 code_size) {
    auto* protocol = find_protocol<EFI_MEMORY_ATTRIBUTE_PROTOCOL>();
    if (!protocol) return;

    u64 attributes;
    if (auto status = protocol->GetMemoryAttributes(protocol, image_base, image_size, &attributes); failed(status)) {
        stub_print(STUB_WARNING "Failed to retrieve memory attributes for image region: 0x%lx\n", status);
    } else if (failed(protocol->SetMemoryAttributes(protocol, image_base, code_size, EFI_MEMORY_RO))) {
        stub_print(STUB_WARNING "Failed to remap code region read-only\n");
    } else if (attributes & EFI_MEMORY_XP) {
        if (failed(protocol->ClearMemoryAttributes(protocol, image_base, code_size, EFI_MEMORY_XP))) {
            stub_print(STUB_WARNING "Failed to remap code region executable\n");
        }
    } else if (failed(protocol->SetMemoryAttributes(protocol, image_base + code_size, image_size - code_size,
                                                    EFI_MEMORY_XP))) {
        stub_print(STUB_WARNING "Failed to remap data region non-executable\n");
    }
}

}  // namespace quern
