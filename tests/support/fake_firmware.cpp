/*
 * Plays the firmware's part in a host test: the constructor fills the UEFI service tables with
 * lambdas that work on this object's own maps and lists. A call to a service passes first through
 * begin_call(), which logs it and applies whatever the test has planned, and then reaches its
 * lambda. Allocations, frees and table changes all raise map_key, and ExitBootServices accepts
 * only the current key. run() loads a kernel, calls an entry point of the stub, and turns the
 * exceptions that end a boot back into a boot_outcome.
 */
#include "tests/support/fake_firmware.h"

#include <sys/mman.h>

#include "firmware-stub/entries.h"
#include "tests/support/kernel_builder.h"
#include "tests/support/test_images.h"
#include "tools/payload.h"

namespace quern {
namespace {

// The two kinds come from different allocators, mmap() in map_pages() and new[] in
// allocate_pool(), so the flag in the ledger decides how to give a block back. The ledger entry
// itself is left to the caller.
void release(u64 address, const fake_firmware::allocation& block) {
    if (block.in_pages) {
        munmap(at_address(address), block.size);
    } else {
        delete[] at_address(address);
    }
}

}  // namespace

efi_status deliver(byte_view content, usize* size, void* buffer) {
    // The needed size is reported whether or not the content fits. For 96 bytes of content, a
    // caller with *size 0 gets EFI_BUFFER_TOO_SMALL and 96, and its buffer is not touched, so it
    // may be null; a second call with 96 bytes of room gets the copy.
    const usize room = std::exchange(*size, content.size());
    if (room < content.size()) return EFI_BUFFER_TOO_SMALL;
    std::copy(content.begin(), content.end(), static_cast<u8*>(buffer));
    return EFI_SUCCESS;
}

fake_firmware::fake_firmware(const char* command_line) : fake_machine(command_line) {
    system = {.Hdr = {.Signature = signature("IBI SYST")},
              .FirmwareVendor = u"Quern tests",
              .RuntimeServices = &runtime_services_,
              .BootServices = &boot_services_};
    // Lets a test call parts of the stub directly, without going through an entry point; run()
    // clears it again.
    system_table = &system;
    image_handle = add_handle();
    image.DeviceHandle = add_handle();
    install(image_handle, image.GUID, &image);

    provide_memory();
    provide_handles();
    provide_console();
    provide_variables();
    provide(boot_services_.Exit, "Exit", [this](efi_handle handle, efi_status status, usize, char16_t*) -> efi_status {
        EXPECT_EQ(handle, image_handle);
        // Exit does not return to the image that calls it, so an exception unwinds the stub's
        // frames as far as run().
        throw firmware_exited{status};
    });
    provide(boot_services_.ExitBootServices, "ExitBootServices", [this](efi_handle handle, usize key) {
        // A key goes stale with any change to the ledger or the tables. If GetMemoryMap gave 5 and
        // an AllocatePool followed, map_key is 6 and 5 is refused, so the caller must fetch the
        // map again. Once this is true, begin_call() fails the test on any further service call.
        boot_services_ended = handle == image_handle && key == map_key;
        return boot_services_ended ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
    });
}

// Blocks still lent are given back without complaint; a test that cares about leaks has to ask
// holds_nothing() before this.
fake_firmware::~fake_firmware() {
    for (const auto& [address, block] : allocations) release(address, block);
}

// Booting

const bytes& fake_firmware::kernel_file() {
    static const bytes file = [] {
        kernel_builder kernel;
        kernel.header.e_entry += 0x10;
        return kernel.file();
    }();
    return file;
}

// The try block spans the whole function, and there are three ways out: the entry returns a
// status, Exit throws firmware_exited, or enter_kernel() throws kernel_entered. Only the last
// fills in the zero page and the entry address; otherwise both stay zero.
boot_outcome fake_firmware::run(const std::function<efi_status()>& entry) try {
    static const bytes payload = pack_payload(kernel_file());
    load_payload(payload, check_kernel(kernel_file()));
    // The constructors have set both pointers. With them cleared, an entry point that leans on
    // them before setting them from its own arguments meets a null pointer.
    system_table = nullptr;
    zero_page_pointer = nullptr;
    return {.status = entry()};
} catch (const firmware_exited& exit) {
    EXPECT_TRUE(failed(exit.status));
    return {.status = exit.status};
} catch (const kernel_entered& kernel) {
    // By the time the kernel runs, the firmware must have accepted an ExitBootServices call.
    EXPECT_TRUE(boot_services_ended);
    return {EFI_SUCCESS, static_cast<boot_params*>(kernel.zero_page), kernel.entry};
}

boot_outcome fake_firmware::boot() {
    return run([this] { return pe_image_entry(image_handle, &system); });
}

boot_outcome fake_firmware::hand_over() {
    // The lambda has no status to return: control has to leave efi_stub_entry() through one of the
    // exceptions that run() catches.
    return run([this]() -> efi_status { efi_stub_entry(image_handle, &system, &zero_page); });
}

void fake_firmware::set_load_options(byte_view options) {
    // With no room to spare, so that ASan sees a read beyond the end.
    const bytes& copy = make<bytes>() = bytes(options.begin(), options.end());
    // The image only points at the options, so the copy is kept by make() for as long as the
    // firmware lives. A later call makes a new copy and leaves this one in place.
    image.LoadOptions = copy.data();
    image.LoadOptionsSize = low_half(copy.size());
}

// The size counts bytes and there is no terminator: u"quiet" becomes 10 bytes.
void fake_firmware::set_load_options(std::u16string_view text) { set_load_options(bytes_of_utf16(text)); }

// Calls

efi_status fake_firmware::begin_call(const std::string& name, const std::vector<u64>& arguments) {
    EXPECT_FALSE(boot_services_ended) << name << " was called after ExitBootServices";
    // This has to come before any note(), which appends to the last entry of the log.
    calls.push_back(name);
    for (const u64 argument : arguments) note(hex(argument));

    efi_status failure = EFI_SUCCESS;
    for (interception& each : interceptions_) {
        // Only a matching call is counted, and each interception acts once. With calls_left at 2,
        // the first match leaves 1 and is skipped, the second leaves 0 and acts, and the third
        // wraps round to the largest usize. The loop goes on after a failure so that the other
        // counters stay right; if several fail on the same call, the last one wins. An action must
        // not add interceptions, since that could move the vector during this loop.
        if ((!each.name.empty() && each.name != name) || --each.calls_left != 0) continue;
        if (const efi_status status = each.action(); failed(status)) failure = status;
    }
    return failure;
}

// The prefix is compared with the logged text, so "Exit" also picks out the calls to
// ExitBootServices. The order of the calls is kept.
std::vector<std::string> fake_firmware::calls_to(const std::string& prefix) const {
    std::vector<std::string> chosen = calls;
    std::erase_if(chosen, [&](const std::string& call) { return !call.starts_with(prefix); });
    return chosen;
}

// Counting starts when the interception is added, so earlier calls do not matter. The action runs
// ahead of the service's own code, and its EFI_SUCCESS lets the service go on.
void fake_firmware::before(const std::string& name, usize nth, std::function<void()> action) {
    interceptions_.push_back({name, nth, [action = std::move(action)] {
                                  action();
                                  return EFI_SUCCESS;
                              }});
}

// The status has to be a failure, because begin_call() drops any other.
void fake_firmware::fail(const std::string& name, efi_status status, usize nth) {
    interceptions_.push_back({name, nth, [status] { return status; }});
}

// Memory

void* fake_firmware::allocate_pool(EFI_MEMORY_TYPE type, byte_view content) {
    // Even for a size of 0, new[] gives a distinct address that is not null, so each live block
    // has its own key in the ledger.
    u8* buffer = new u8[content.size()];
    std::copy(content.begin(), content.end(), buffer);
    allocations[address_of(buffer)] = {type, content.size(), false};
    ++map_key;
    return buffer;
}

efi_status fake_firmware::map_pages(EFI_MEMORY_TYPE type, u64 address, u64 size) {
    // With MAP_FIXED_NOREPLACE an occupied range makes mmap() fail, where plain MAP_FIXED would
    // silently replace whatever the test process has there.
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE;
    if (mmap(at_address(address), size, PROT_READ | PROT_WRITE, flags, -1, 0) == MAP_FAILED) return EFI_NOT_FOUND;
    // Anonymous pages arrive zeroed, which would hide code that forgets to clear its memory.
    std::fill_n(at_address(address), size, DIRT);
    allocations[address] = {type, size, true};
    ++map_key;
    return EFI_SUCCESS;
}

efi_status fake_firmware::take_back(u64 address, bool in_pages, u64 size) {
    const auto entry = allocations.find(address);
    // Pages must come back whole, with the start and size they were lent with. FreePool is given
    // no size, so for pool blocks only the address and the kind are checked.
    if (entry == allocations.end() || entry->second.in_pages != in_pages || (in_pages && entry->second.size != size)) {
        ADD_FAILURE() << calls.back() << " matches no allocation";
        return EFI_NOT_FOUND;
    }
    for (const auto& each : tables_) EXPECT_NE(address_of(each.VendorTable), address) << "an installed table was freed";
    // The copy must be taken before release(), after which the content is gone. The entry is
    // erased last because both steps still read it.
    if (!in_pages) freed_pool.emplace_back(at_address(address), at_address(address + entry->second.size));
    release(address, entry->second);
    allocations.erase(entry);
    ++map_key;
    return EFI_SUCCESS;
}

void fake_firmware::provide_memory() {
    provide(boot_services_.AllocatePages, "AllocatePages",
            [this](EFI_ALLOCATE_TYPE how, EFI_MEMORY_TYPE type, usize pages, u64* address) {
                // provide() logs integers but skips pointers, so the requested address is noted by
                // hand, before it is overwritten with the result.
                note(hex(*address));
                // Careless, as real firmware may be, of a product that wraps.
                const u64 size = pages * PAGE_SIZE;
                if (how == AllocateAddress) return map_pages(type, *address, size);

                // From the top down, and each with an unmapped page behind it.
                for (const u64 bottom : {HIGH_MEMORY, LOW_MEMORY}) {
                    // *address acts as a ceiling here. If it lies below HIGH_MEMORY, the high
                    // range has no room and the low one is tried. There, with 4 KiB pages, a first
                    // block of three pages under a ceiling of 0xffffffff has its top at 0x48000000
                    // and starts at 0x47ffc000, which leaves the page at 0x47fff000 unmapped.
                    u64 top = align_down(min(bottom + MEMORY_SIZE, *address), PAGE_SIZE);
                    for (const auto& [start, block] : allocations) {
                        if (block.in_pages && block.type == type && start >= bottom) top = min(top, start);
                    }
                    // Both sides are multiples of a page, so having more than `size` means that
                    // there is also a page for the gap.
                    if (top <= bottom || top - bottom <= size) continue;
                    *address = top - PAGE_SIZE - size;
                    return map_pages(type, *address, size);
                }
                return EFI_OUT_OF_RESOURCES;
            });
    provide(
        boot_services_.FreePages, "FreePages",
        [this](u64 address, usize pages) { return take_back(address, true, pages * PAGE_SIZE); }, works_anyway);
    provide(boot_services_.AllocatePool, "AllocatePool", [this](EFI_MEMORY_TYPE type, usize size, void** buffer) {
        *buffer = allocate_pool(type, bytes(size, DIRT));
        return EFI_SUCCESS;
    });
    provide(
        boot_services_.FreePool, "FreePool", [this](void* buffer) { return take_back(address_of(buffer), false, 0); },
        works_anyway);
    provide(boot_services_.GetMemoryMap, "GetMemoryMap",
            [this](usize* size, EFI_MEMORY_DESCRIPTOR* map, usize* key, usize* descriptor_size, u32* version) {
                // Descriptors are 48 bytes apart though the structure has only 40, and the 8 bytes
                // between keep the dirt. Code that steps by sizeof instead of the reported size
                // reads nonsense.
                bytes content(memory_map.size() * DESCRIPTOR_SIZE, DIRT);
                for (usize i = 0; i < memory_map.size(); ++i) {
                    put(content, i * DESCRIPTOR_SIZE, bytes_of(memory_map[i]));
                }
                *key = map_key;
                *descriptor_size = DESCRIPTOR_SIZE;
                *version = 1;
                return deliver(content, size, map);
            });
}

// Handles and tables

void* const* fake_firmware::device::find(const efi_guid& protocol) const {
    // The result points at the stored pointer, not at the interface, so that a protocol installed
    // with a null interface differs from one that is absent. It holds until the next install() on
    // this device, which may move the vector.
    for (const auto& [guid, interface] : protocols) {
        if (guid == protocol) return &interface;
    }
    return nullptr;
}

efi_handle fake_firmware::add_handle(byte_view device_path) {
    // A handle is the address of its device. That works because a std::list never moves its
    // elements as it grows.
    return reinterpret_cast<efi_handle>(&devices_.emplace_back(device{{device_path.begin(), device_path.end()}}));
}

void fake_firmware::install(efi_handle handle, const efi_guid& protocol, void* interface) {
    reinterpret_cast<device*>(handle)->protocols.emplace_back(protocol, interface);
}

void fake_firmware::set_table(const efi_guid& guid, void* content) {
    std::erase_if(tables_, [&](const EFI_CONFIGURATION_TABLE& entry) { return entry.VendorGuid == guid; });
    // Null content only removes the table. The system table's pointer and count are then set anew,
    // as the vector may have moved.
    if (content) tables_.push_back({guid, content});
    system.ConfigurationTable = tables_.data();
    system.NumberOfTableEntries = tables_.size();
    ++map_key;
}

void fake_firmware::provide_handles() {
    provide(boot_services_.InstallConfigurationTable, "InstallConfigurationTable",
            [this](const efi_guid* guid, void* content) {
                set_table(*guid, content);
                return EFI_SUCCESS;
            });
    provide(boot_services_.HandleProtocol, "HandleProtocol",
            [](efi_handle handle, const efi_guid* guid, void** interface) {
                void* const* found = reinterpret_cast<device*>(handle)->find(*guid);
                if (found) *interface = *found;
                return found ? EFI_SUCCESS : EFI_UNSUPPORTED;
            });
    provide(boot_services_.LocateProtocol, "LocateProtocol", [this](const efi_guid* guid, void*, void** interface) {
        for (const device& each : devices_) {
            if (!each.find(*guid)) continue;
            *interface = *each.find(*guid);
            return EFI_SUCCESS;
        }
        return EFI_NOT_FOUND;
    });
    provide(boot_services_.LocateHandle, "LocateHandle",
            [this](EFI_LOCATE_SEARCH_TYPE, const efi_guid* guid, void*, usize* size, efi_handle* handles) {
                bytes found;
                for (const device& each : devices_) {
                    // Handles are gathered as raw bytes because the service counts its size in
                    // bytes: two matches ask for 16.
                    if (each.find(*guid)) append(found, bytes_of(address_of(&each)));
                }
                return found.empty() ? EFI_NOT_FOUND : deliver(found, size, handles);
            });
    provide(boot_services_.LocateDevicePath, "LocateDevicePath",
            [this](const efi_guid* guid, const EFI_DEVICE_PATH_PROTOCOL** path, efi_handle* handle) {
                const auto* wanted = reinterpret_cast<const u8*>(*path);
                for (device& each : devices_) {
                    if (!each.find(*guid) || each.path.empty()) continue;
                    // A device matches when its whole path begins the wanted one, and the first
                    // match in order of adding wins. The caller's path is then moved past that
                    // part: after a match of 20 bytes it points 20 bytes further on.
                    if (memcmp(wanted, each.path.data(), each.path.size()) != 0) continue;
                    *path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(wanted + each.path.size());
                    *handle = reinterpret_cast<efi_handle>(&each);
                    return EFI_SUCCESS;
                }
                return EFI_NOT_FOUND;
            });
    provide(boot_services_.DisconnectController, "DisconnectController", [](efi_handle handle, efi_handle, efi_handle) {
        // The handle must hold a PCI I/O protocol that is a fake_pci_function; neither is checked.
        static_cast<fake_pci_function*>(*reinterpret_cast<device*>(handle)->find(EFI_PCI_IO_PROTOCOL_GUID))
            ->has_driver = false;
        return EFI_SUCCESS;
    });
}

// The console

std::string fake_firmware::printed() const {
    std::string text;
    for (const std::u16string& piece : output_strings) text += narrow(piece);
    std::erase(text, '\r');
    return text;
}

void fake_firmware::provide_console() {
    system.ConOut = &make<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL>();
    provide(
        system.ConOut->OutputString, "OutputString",
        [this](auto*, const char16_t* text) {
            output_strings.emplace_back(text);
            return EFI_SUCCESS;
        },
        works_anyway);

    system.ConIn = &make<EFI_SIMPLE_TEXT_INPUT_PROTOCOL>();
    // The address serves only as a unique token for WaitForEvent to compare; the event is not in
    // open_objects, so closing it fails the test.
    system.ConIn->WaitForKey = reinterpret_cast<efi_event>(&key_pressed);
    provide(system.ConIn->ReadKeyStroke, "ReadKeyStroke", [this](auto*, EFI_INPUT_KEY* key) {
        *key = {0, u'k'};
        return key_pressed ? EFI_SUCCESS : EFI_NOT_READY;
    });

    provide(boot_services_.CreateEvent, "CreateEvent", [this](u32, usize, void*, void*, efi_event* event) {
        // The int is never freed before the firmware goes, so no later event can get the same
        // address, and closing an event twice is sure to be noticed.
        open_objects.insert(*event = reinterpret_cast<efi_event>(&make<int>()));
        return EFI_SUCCESS;
    });
    provide(boot_services_.SetTimer, "SetTimer", [](efi_event, EFI_TIMER_DELAY, u64) { return EFI_SUCCESS; });
    provide(
        boot_services_.WaitForEvent, "WaitForEvent", [this](usize count, const efi_event* events, usize* signalled) {
            // No time passes here. A pressed key makes only the key event due; otherwise every
            // other event is due at once. For {key, timer} the index is 0 with a key pressed and 1
            // without. If nothing is due, the index equals `count`.
            const auto is_due = [this](efi_event event) { return (event == system.ConIn->WaitForKey) == key_pressed; };
            *signalled = static_cast<usize>(std::find_if(events, events + count, is_due) - events);
            return EFI_SUCCESS;
        });
    provide(
        boot_services_.CloseEvent, "CloseEvent",
        [this](efi_event event) {
            EXPECT_EQ(open_objects.erase(event), 1);
            return EFI_SUCCESS;
        },
        works_anyway);
    provide(boot_services_.Stall, "Stall", [](usize) { return EFI_SUCCESS; });
}

// Variables

void fake_firmware::provide_variables() {
    provide(runtime_services_.GetVariable, "GetVariable",
            [this](const char16_t* name, const efi_guid* vendor, u32* attributes, usize* size, void* data) {
                note(narrow(name));
                const auto entry = variables.find(name);
                // The map is keyed by name alone, so the vendor needs a check of its own. A
                // variable that is not found leaves the caller's size and attributes as they were.
                if (entry == variables.end() || entry->second.vendor != *vendor) return EFI_NOT_FOUND;
                if (attributes) *attributes = entry->second.attributes;
                return deliver(entry->second.content, size, data);
            });
    provide(runtime_services_.SetVariable, "SetVariable",
            [this](const char16_t* name, const efi_guid* vendor, u32 attributes, usize size, const void* data) {
                if (variables.contains(name)) {
                    // One name can hold one vendor's variable only, so a write for a second vendor
                    // would replace the first and has to fail the test.
                    EXPECT_EQ(variables[name].vendor, *vendor);
                }
                const auto* content = static_cast<const u8*>(data);
                variables[name] = {*vendor, {content, content + size}, attributes};
                // Writing no bytes deletes the variable, as in UEFI.
                if (size == 0) variables.erase(name);
                return EFI_SUCCESS;
            });
}

}  // namespace quern
