// UEFI firmware for the stub's host tests. Its memory comes dirty, it keeps a ledger of all that it lends, and any of
// its calls can be made to fail. Breaking its rules fails the test: a wrong free, or a call after boot services have
// ended.
//
// A new one has memory, a console and a loaded image, and nothing else.
#pragma once

#include <list>
#include <memory>
#include <set>

#include "firmware-stub/firmware.h"
#include "tests/support/fake_devices.h"
#include "tests/support/fake_machine.h"

namespace quern {

// What Exit throws.
struct firmware_exited {
    efi_status status;
};

struct boot_outcome {
    efi_status status;       // what the firmware got back; EFI_SUCCESS when the kernel was entered
    boot_params* zero_page;  // as the kernel got it
    uptr entry;
};

class fake_firmware : public fake_machine {
public:
    static constexpr u8 DIRT = 0xa5;
    // Where the host has room for our free memory, below 2 GiB and far above 4 GiB.
    static constexpr u64 LOW_MEMORY = GiB;
    static constexpr u64 HIGH_MEMORY = 32 * KiB * GiB;
    static constexpr u64 MEMORY_SIZE = 128 * MiB;
    static constexpr usize DESCRIPTOR_SIZE = 48;

    // The command line is that of `zero_page`, for the handover road.
    explicit fake_firmware(const char* command_line = nullptr);
    ~fake_firmware();

    // A whole boot of a small kernel: through the PE entry, or from where the handover entry goes on.
    boot_outcome boot();
    boot_outcome hand_over();
    static const bytes& kernel_file();

    // Each call is logged as its name and its integer arguments, and whatever else matters: "Stall 0x989680".
    std::vector<std::string> calls;
    std::vector<std::string> calls_to(const std::string& prefix) const;
    // These concern the nth call of that name, from 1; the empty name counts all calls.
    void before(const std::string& name, usize nth, std::function<void()> action);
    void fail(const std::string& name, efi_status status, usize nth = 1);

    // The ledger.
    struct allocation {
        EFI_MEMORY_TYPE type;
        u64 size;
        bool in_pages;
    };
    std::map<u64, allocation> allocations;
    std::vector<bytes> freed_pool;  // as it was when it came back
    std::set<const void*> open_objects;
    bool holds_nothing() const { return allocations.empty() && open_objects.empty(); }
    void* allocate_pool(EFI_MEMORY_TYPE type, byte_view content);

    // Allocations do not show in the map, but they do change its key.
    std::vector<EFI_MEMORY_DESCRIPTOR> memory_map = {range(EfiConventionalMemory, LOW_MEMORY, MEMORY_SIZE),
                                                     range(EfiConventionalMemory, HIGH_MEMORY, MEMORY_SIZE)};
    usize map_key = 1;
    bool boot_services_ended = false;
    static EFI_MEMORY_DESCRIPTOR range(EFI_MEMORY_TYPE type, u64 start, u64 size, u64 attributes = 0) {
        return {type, start, 0, size / PAGE_SIZE, attributes};
    }

    // The console. printed() is its ASCII text, less the carriage returns.
    std::vector<std::u16string> output_strings;
    std::string printed() const;
    bool key_pressed = false;

    struct variable {
        efi_guid vendor;
        bytes content;
        u32 attributes;
    };
    std::map<std::u16string, variable> variables;

    void set_table(const efi_guid& guid, void* content);
    template <typename T>
    T* table(const efi_guid& guid) const {
        return static_cast<T*>(find_config_table(guid));
    }

    void set_load_options(byte_view options);
    void set_load_options(std::u16string_view text);

    // What a machine may have; fake_devices.cpp.
    efi_handle add_handle(byte_view device_path = {});
    void install(efi_handle handle, const efi_guid& protocol, void* interface = nullptr);
    fake_volume& add_own_volume();
    // With add_text_to_path(), it is known as "Disk(letter)".
    fake_volume& add_volume(char letter);
    void add_text_to_path();
    fake_initrd_source& offer_initrd(const bytes& content);
    fake_display& add_display(const std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION>& modes, u32 current = 0);
    efi_handle add_uga(u32 width, u32 height);
    fake_pci_function& add_pci_function(u8 bus, u16 class_code, const bytes& rom = {});
    fake_rng& add_rng();
    fake_measurer& add_measurer(const efi_guid& protocol);
    fake_memory_attributes& add_memory_attributes();
    DXE_SERVICES& add_dxe_services(const std::vector<EFI_GCD_MEMORY_SPACE_DESCRIPTOR>& spaces);
    void add_memory_acceptance();
    // The strings of the SMBIOS system record, and the number of the one that is the product's name.
    void add_smbios(const std::vector<std::string>& strings, u8 product_name);
    void add_set_os(u64 interface_version);

    EFI_SYSTEM_TABLE system = {};
    EFI_LOADED_IMAGE_PROTOCOL image = {};
    efi_handle image_handle;

private:
    struct device {
        bytes path;
        std::vector<std::pair<efi_guid, void*>> protocols;

        void* const* find(const efi_guid& protocol) const;
    };
    struct interception {
        std::string name;
        usize calls_left;
        std::function<efi_status()> action;
    };

    // Fills a service's slot. A failure that a test asks for comes in place of the code; but a service that cannot be
    // tried again, such as FreePool, does its work all the same.
    enum failure_mode { does_nothing, works_anyway };
    template <typename code, typename... parameters>
    void provide(efi_status(EFIAPI*& slot)(parameters...), const char* name, code body,
                 failure_mode mode = does_nothing);
    template <typename code, typename... parameters>
    struct service;

    // Logs the call, and returns the failure that is due, if any.
    efi_status begin_call(const std::string& name, const std::vector<u64>& arguments = {});
    void note(const std::string& detail) { calls.back() += " " + detail; }

    // It lives as long as the firmware.
    template <typename T>
    T& make() {
        return *static_cast<T*>(parts_.emplace_back(std::make_shared<T>()).get());
    }
    template <typename T>
    T& make_protocol(efi_handle handle) {
        T& protocol = make<T>();
        install(handle, T::GUID, &protocol);
        return protocol;
    }

    void provide_memory();
    void provide_handles();
    void provide_console();
    void provide_variables();
    void provide_files(fake_file_handle& handle);
    fake_volume& add_volume_on(efi_handle handle);

    efi_status map_pages(EFI_MEMORY_TYPE type, u64 address, u64 size);
    efi_status take_back(u64 address, bool in_pages, u64 size);
    boot_outcome run(const std::function<efi_status()>& entry);

    EFI_BOOT_SERVICES boot_services_ = {};
    EFI_RUNTIME_SERVICES runtime_services_ = {};
    std::vector<EFI_CONFIGURATION_TABLE> tables_;
    std::list<device> devices_;
    std::vector<interception> interceptions_;
    std::vector<std::shared_ptr<void>> parts_;
};

// A slot takes a plain function, so each piece of code gets one of its own.
template <typename code, typename... parameters>
struct fake_firmware::service {
    static inline std::function<efi_status(parameters...)> handler;
    static EFIAPI efi_status call(parameters... arguments) { return handler(arguments...); }
};

template <typename code, typename... parameters>
void fake_firmware::provide(efi_status(EFIAPI*& slot)(parameters...), const char* name, code body, failure_mode mode) {
    slot = service<code, parameters...>::call;
    service<code, parameters...>::handler = [this, name, body, mode](parameters... arguments) {
        std::vector<u64> integers;
        const auto collect = [&](auto argument) {
            if constexpr (!std::is_pointer_v<decltype(argument)>) integers.push_back(argument);
        };
        (collect(arguments), ...);

        const efi_status failure = begin_call(name, integers);
        if (failed(failure) && mode == does_nothing) return failure;
        const efi_status status = body(arguments...);
        return failed(failure) ? failure : status;
    };
}

inline byte_view bytes_of_utf16(std::u16string_view text) {
    return {reinterpret_cast<const u8*>(text.data()), text.size() * sizeof(char16_t)};
}

// For ASCII only.
inline std::string narrow(std::u16string_view text) { return {text.begin(), text.end()}; }

// The firmware's usual answer to a buffer: it says how large the content is, and copies it if it fits.
efi_status deliver(byte_view content, usize* size, void* buffer);

}  // namespace quern
