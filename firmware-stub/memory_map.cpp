#include "firmware-stub/memory_map.h"

namespace quern {
namespace {

efi_status read_map(memory_map_snapshot& header, EFI_MEMORY_DESCRIPTOR* descriptors) {
    header.map_bytes = header.buffer_bytes;
    return boot_services().GetMemoryMap(&header.map_bytes, descriptors, &header.memory_map_key, &header.descriptor_size,
                                        &header.descriptor_version);
}

// In this order, because installing a table changes the map.
efi_status install_and_read(memory_map_snapshot& snapshot) {
    if (auto status = install_config_table(MEMORY_MAP_SNAPSHOT_GUID, &snapshot); failed(status)) return status;
    const efi_status status = refresh_snapshot(snapshot);
    if (failed(status)) ignore(install_config_table(MEMORY_MAP_SNAPSHOT_GUID, nullptr));
    return status;
}

}  // namespace

efi_status refresh_snapshot(memory_map_snapshot& snapshot) { return read_map(snapshot, &snapshot.descriptor(0)); }

efi_status get_memory_map_snapshot(owned_pool<memory_map_snapshot>& snapshot, bool install) {
    memory_map_snapshot header = {};
    if (read_map(header, nullptr) != EFI_BUFFER_TOO_SMALL) return EFI_LOAD_ERROR;
    header.buffer_bytes = header.map_bytes + MEMORY_MAP_SLACK * header.descriptor_size;

    const EFI_MEMORY_TYPE type = install ? EfiACPIReclaimMemory : EfiLoaderData;
    if (auto status = allocate_pool(type, sizeof header + header.buffer_bytes, snapshot); failed(status)) return status;
    *snapshot = header;

    const efi_status status = install ? install_and_read(*snapshot) : refresh_snapshot(*snapshot);
    if (failed(status)) snapshot.reset();
    return status;
}

}  // namespace quern
