#include "firmware-stub/random_seed.h"

#include "firmware-stub/kernel_tables.h"
#include "firmware-stub/messages.h"
#include "firmware-stub/owned.h"
#include "firmware-stub/uefi/rng.h"

namespace quern {
namespace {

constexpr u32 RNG_SEED_BYTES = 32;
constexpr u32 MAX_EARLIER_SEED_BYTES = 512;
constexpr char16_t SEED_VARIABLE[] = u"RandomSeed";

struct seed_sources {
    EFI_RNG_PROTOCOL* rng;
    usize variable_bytes;
    random_seed_table* earlier;

    u32 rng_bytes() const { return rng ? RNG_SEED_BYTES : 0; }
    u32 earlier_bytes() const {
        return earlier && earlier->seed_bytes <= MAX_EARLIER_SEED_BYTES ? earlier->seed_bytes : 0;
    }
    bool fit_one_table() const { return variable_bytes <= UINT32_MAX - rng_bytes() - earlier_bytes(); }
    usize table_size() const { return sizeof(random_seed_table) + rng_bytes() + variable_bytes + earlier_bytes(); }
};

efi_status read_variable(usize& size, u8* buffer) {
    return runtime_services().GetVariable(SEED_VARIABLE, &RANDOM_SEED_TABLE_GUID, nullptr, &size, buffer);
}

efi_status delete_variable() {
    return runtime_services().SetVariable(SEED_VARIABLE, &RANDOM_SEED_TABLE_GUID, 0, 0, nullptr);
}

void add_from_rng(random_seed_table& table, EFI_RNG_PROTOCOL& rng) {
    u8* const place = table.seed() + table.seed_bytes;
    efi_status status = rng.GetRNG(&rng, &EFI_RNG_ALGORITHM_RAW, RNG_SEED_BYTES, place);
    if (status == EFI_UNSUPPORTED) status = rng.GetRNG(&rng, nullptr, RNG_SEED_BYTES, place);
    if (!failed(status)) table.seed_bytes += RNG_SEED_BYTES;
}

// A variable that cannot be deleted would seed the next boot too, so it does not count.
void add_from_variable(random_seed_table& table, usize room) {
    u8* const place = table.seed() + table.seed_bytes;
    usize size = room;
    if (failed(read_variable(size, place)) || failed(delete_variable())) {
        memset(place, 0, room);
    } else {
        table.seed_bytes += low_half(size);
    }
}

// An earlier seed alone is no reason for a new table.
efi_status fill_and_install(random_seed_table& table, const seed_sources& sources) {
    table.seed_bytes = 0;
    if (sources.rng) add_from_rng(table, *sources.rng);
    if (sources.variable_bytes != 0) add_from_variable(table, sources.variable_bytes);
    if (table.seed_bytes == 0) return EFI_NOT_FOUND;

    if (const u32 size = sources.earlier_bytes(); size != 0) {
        memcpy(table.seed() + table.seed_bytes, sources.earlier->seed(), size);
        table.seed_bytes += size;
    }
    return install_config_table(RANDOM_SEED_TABLE_GUID, &table);
}

efi_status replace_seed_table(const seed_sources& sources) {
    owned_pool<random_seed_table> table;
    efi_status status = EFI_OUT_OF_RESOURCES;
    if (sources.fit_one_table()) status = allocate_pool(EfiACPIReclaimMemory, sources.table_size(), table);
    if (failed(status)) return reported(status, STUB_WARNING "Failed to allocate memory for RNG seed.\n");

    if (status = fill_and_install(*table, sources); failed(status)) {
        memset(table.get(), 0, sources.table_size());
        return reported(status, STUB_WARNING "Failed to obtain seed from EFI_RNG_PROTOCOL or EFI variable\n");
    }
    table.hand_to_kernel();

    if (const u32 size = sources.earlier_bytes(); size != 0) {
        memset(sources.earlier->seed(), 0, size);
        free_pool(sources.earlier);
    }
    return EFI_SUCCESS;
}

}  // namespace

efi_status install_random_seed_table() {
    seed_sources sources = {.rng = find_protocol<EFI_RNG_PROTOCOL>()};
    ignore(read_variable(sources.variable_bytes, nullptr));
    if (!sources.rng && sources.variable_bytes == 0) return EFI_NOT_FOUND;
    sources.earlier = static_cast<random_seed_table*>(find_config_table(RANDOM_SEED_TABLE_GUID));

    const efi_status status = replace_seed_table(sources);
    if (failed(status) && sources.earlier) stub_print(STUB_WARNING "Retaining bootloader-supplied seed only");
    return status;
}

efi_status rng_get_bytes(usize size, u8* buffer) {
    EFI_RNG_PROTOCOL* rng;
    if (auto status = locate_protocol(rng); failed(status)) return status;
    return rng->GetRNG(rng, nullptr, size, buffer);
}

}  // namespace quern
