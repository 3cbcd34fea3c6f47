/*
 * Builds fake UEFI protocols and tables, so that code which calls firmware can run inside a test.
 * Typically a function here makes an object, installs it on a handle or as a table, and fills its
 * function pointers with lambdas through provide(). Where a lambda needs state, it mostly casts
 * the protocol pointer it is called with back to the fake that holds it. Many functions return the
 * fake, so a test can change what later calls report. For files the path runs from a volume
 * through its root handle to a file handle, and each handle counts as open until it is closed.
 */
#include "firmware-stub/kernel_tables.h"
#include "firmware-stub/uefi/apple_set_os.h"
#include "firmware-stub/uefi/smbios.h"
#include "tests/support/fake_firmware.h"

namespace quern {
namespace {

bytes path_node(u8 type, u8 subtype, byte_view data = {}) {
    bytes node = {type, subtype};
    // The length includes the four header bytes: a disk node with its two-byte letter is 6 long,
    // and for A its bytes are 01 04 06 00 41 00.
    append(node, bytes_of(static_cast<u16>(data.size() + 4)));
    append(node, data);
    return node;
}

// path_of() and add_volume() both build their node here, so the path made from "Disk(A)" matches
// the handle of volume A.
bytes disk_node(char16_t letter) { return path_node(1, 4, bytes_of(letter)); }

// "Disk(A)/name", "Disk(A)" or "name".
bytes path_of(std::u16string text) {
    bytes path;
    if (text.starts_with(u"Disk(")) {
        path = disk_node(text.at(5));
        // sizeof also counts the terminating zero, which makes up for the slash: eight characters
        // go, and "Disk(A)/name" leaves "name". For "Disk(A)" alone erase() stops at the end, and
        // no file node is added.
        text.erase(0, sizeof "Disk(A)");
    }
    if (!text.empty()) append(path, path_node(4, 4, bytes_of_utf16(text + u'\0')));
    // The end node has no data and is added even when the text is empty, since whoever walks a
    // path stops at it.
    append(path, path_node(0x7f, 0xff));
    return path;
}

// Nothing checks this cast: the pointer must belong to an object that was made as that very fake.
template <typename fake, typename protocol>
fake& as(protocol* self) {
    return *static_cast<fake*>(self);
}

}  // namespace

// Files

void fake_firmware::provide_files(fake_file_handle& handle) {
    // Close takes the handle out again, and closing it twice fails the test, because erase() then
    // finds nothing.
    open_objects.insert(&handle);
    provide(handle.Open, "Open", [this](auto* self, EFI_FILE_PROTOCOL** opened, const char16_t* name, u64, u64) {
        // Only a root handle is given a volume here, and only an opened file handle is given a
        // file. So Open belongs to the former, Read and GetInfo to the latter. The whole name is
        // the key; no folders are walked.
        const auto& files = as<fake_file_handle>(self).volume->files;
        if (!files.contains(name)) return EFI_NOT_FOUND;
        auto& file = make<fake_file_handle>();
        // Points at the volume's own entry, so that entry must stay in place while the handle is
        // in use.
        file.file = &files.at(name);
        provide_files(file);
        *opened = &file;
        return EFI_SUCCESS;
    });
    provide(
        handle.Close, "Close",
        [this](auto* self) {
            EXPECT_EQ(open_objects.erase(self), 1);
            return EFI_SUCCESS;
        },
        works_anyway);
    provide(handle.GetInfo, "GetInfo", [](auto* self, const efi_guid* kind, usize* size, void* buffer) {
        const fake_file& file = *as<fake_file_handle>(self).file;
        // Leaves room for a name of 256 characters behind the structure. That part stays filled
        // with DIRT, so code must not count on zeros there.
        bytes info(sizeof(EFI_FILE_INFO) + 256 * sizeof(char16_t), DIRT);
        // A claimed size lets a file's information disagree with its content; Read goes by the
        // content alone.
        put(info, 0,
            bytes_of(EFI_FILE_INFO{.FileSize = file.claimed_size.value_or(file.content.size()),
                                   .Attribute = file.attribute}));
        return *kind == EFI_FILE_INFO_ID ? deliver(info, size, buffer) : EFI_UNSUPPORTED;
    });
    provide(handle.Read, "Read", [this](auto* self, usize* size, void* buffer) {
        // This is the size asked for, before it is cut to what is left.
        note(std::to_string(*size));
        auto& open = as<fake_file_handle>(self);
        const byte_view rest = byte_view(open.file->content).subspan(open.position);
        // Reading past the end is cut short: with 10 bytes of content and requests for 4, the
        // pieces have 4, 4, 2 and then 0 bytes.
        const byte_view piece = rest.first(min(*size, rest.size()));
        open.position += piece.size();
        return deliver(piece, size, buffer);
    });
}

fake_volume& fake_firmware::add_volume_on(efi_handle handle) {
    auto& volume = make_protocol<fake_volume>(handle);
    provide(volume.OpenVolume, "OpenVolume", [this](auto* self, EFI_FILE_PROTOCOL** opened) {
        // Every OpenVolume makes a new root handle, which has to be closed like a file's.
        auto& root = make<fake_file_handle>();
        root.volume = &as<fake_volume>(self);
        provide_files(root);
        *opened = &root;
        return EFI_SUCCESS;
    });
    return volume;
}

fake_volume& fake_firmware::add_own_volume() { return add_volume_on(image.DeviceHandle); }
fake_volume& fake_firmware::add_volume(char letter) {
    return add_volume_on(add_handle(disk_node(static_cast<u8>(letter))));
}

void fake_firmware::add_text_to_path() {
    // The one service that returns no status.
    static fake_firmware* firmware;
    // This function is installed without provide() and cannot capture anything, so it finds the
    // firmware through the static pointer. The latest call of add_text_to_path() therefore decides
    // which firmware all such converters use.
    struct converter {
        static EFIAPI EFI_DEVICE_PATH_PROTOCOL* convert(const char16_t* text) {
            // The call is announced by hand here, and a failure turns into null, the only error
            // this service can report.
            if (failed(firmware->begin_call("ConvertTextToDevicePath"))) return nullptr;
            return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(firmware->allocate_pool(EfiBootServicesData, path_of(text)));
        }
    };
    firmware = this;
    make_protocol<EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL>(add_handle()).ConvertTextToDevicePath = converter::convert;
}

fake_initrd_source& fake_firmware::offer_initrd(const bytes& content) {
    // The handle's path is a single vendor media node with this GUID, by which a caller can locate
    // the source.
    auto& source =
        make_protocol<fake_initrd_source>(add_handle(path_node(4, 3, bytes_of(QUERN_EFI_INITRD_MEDIA_GUID))));
    source.content = content;
    provide(source.LoadFile, "LoadFile",
            [](auto* self, const EFI_DEVICE_PATH_PROTOCOL* path, bool boot_policy, usize* size, void* buffer) {
                // The caller has to pass what remains of the path behind the source's own node,
                // which is just the end node, and must not set the boot policy.
                if (boot_policy || !path->ends_path()) return EFI_INVALID_PARAMETER;
                return deliver(as<fake_initrd_source>(self).content, size, buffer);
            });
    return source;
}

// Graphics

fake_display& fake_firmware::add_display(const std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION>& modes, u32 current) {
    efi_handle handle = add_handle();
    auto& display = make_protocol<fake_display>(handle);
    display.handle = handle;
    display.modes = modes;
    // Info points into display.modes, so a test that replaces or grows that list has to set Info
    // again.
    display.state = {.MaxMode = low_half(modes.size()), .Mode = current, .Info = &display.modes.at(current)};
    display.Mode = &display.state;
    provide(display.QueryMode, "QueryMode", [this](auto* self, u32 mode, usize* size, auto** info) {
        *size = sizeof **info;
        // UEFI has the caller free this buffer, so each query hands out a fresh pool allocation
        // instead of a pointer into the list. A mode outside the list makes at() throw, here as in
        // SetMode.
        void* copy = allocate_pool(EfiBootServicesData, bytes_of(as<fake_display>(self).modes.at(mode)));
        *info = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION*>(copy);
        return EFI_SUCCESS;
    });
    provide(display.SetMode, "SetMode", [](auto* self, u32 mode) {
        self->Mode->Mode = mode;
        self->Mode->Info = &as<fake_display>(self).modes.at(mode);
        return EFI_SUCCESS;
    });
    return display;
}

efi_handle fake_firmware::add_uga(u32 width, u32 height) {
    struct fake_uga : EFI_UGA_DRAW_PROTOCOL {
        u32 width, height;
    };
    efi_handle handle = add_handle();
    // The assignment zeroes the protocol's function pointers, so it must come before provide().
    auto& uga = make_protocol<fake_uga>(handle) = {{}, width, height};
    provide(uga.GetMode, "GetMode", [](auto* self, u32* columns, u32* rows, u32* depth, u32* refresh_rate) {
        *columns = as<fake_uga>(self).width;
        *rows = as<fake_uga>(self).height;
        *depth = *refresh_rate = 16;
        return EFI_SUCCESS;
    });
    return handle;
}

// PCI

fake_pci_function& fake_firmware::add_pci_function(u8 bus, u16 class_code, const bytes& rom) {
    auto& pci = make_protocol<fake_pci_function>(add_handle());
    pci.bus = bus;
    pci.config[pci.VENDOR] = 0x1234;
    pci.config[pci.DEVICE] = 0x5678;
    pci.config[pci.COMMAND] = 0x0107;
    pci.config[pci.CLASS_CODE] = class_code;
    pci.rom = rom;
    // RomImage and RomSize describe the fake's own copy of the ROM, and a test that changes
    // pci.rom has to update both.
    pci.RomImage = pci.rom.data();
    pci.RomSize = rom.size();
    provide(pci.Pci.Read, "Pci.Read", [](auto* self, auto width, u32 offset, usize count, void* value) {
        // config holds 16-bit words while the caller gives a byte offset, so offset 4 reads
        // config[2].
        store(value, as<fake_pci_function>(self).config[offset / 2]);
        // Width 1 is UEFI's code for 16-bit access, and just one such word at a time is accepted.
        return width == 1 && count == 1 ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
    });
    provide(pci.Pci.Write, "Pci.Write", [](auto* self, auto, u32 offset, usize, void* value) {
        as<fake_pci_function>(self).config[offset / 2] = load<u16>(value);
        return EFI_SUCCESS;
    });
    provide(pci.GetLocation, "GetLocation",
            [](auto* self, usize* segment, usize* on_bus, usize* slot, usize* function) {
                // Segment 7, slot 3 and function 4 are the same for every fake function, so only
                // the bus tells two of them apart.
                std::tie(*segment, *on_bus, *slot, *function) = std::tuple(7, as<fake_pci_function>(self).bus, 3, 4);
                return EFI_SUCCESS;
            });
    return pci;
}

// Entropy and measurement

fake_rng& fake_firmware::add_rng() {
    auto& rng = make_protocol<fake_rng>(add_handle());
    provide(rng.GetRNG, "GetRNG", [](auto* self, const efi_guid* algorithm, usize size, u8* buffer) {
        // A null algorithm asks for the default, which is there in any case; a named one must be
        // the raw algorithm, and the fake must have it.
        if (algorithm && (*algorithm != EFI_RNG_ALGORITHM_RAW || !as<fake_rng>(self).has_raw_algorithm)) {
            return EFI_UNSUPPORTED;
        }
        // The filling shows which algorithm was used: r for raw, d for the default.
        std::fill_n(buffer, size, algorithm ? 'r' : 'd');
        return EFI_SUCCESS;
    });
    return rng;
}

fake_measurer& fake_firmware::add_measurer(const efi_guid& protocol) {
    // The GUID comes from the caller, so the same fake can be installed under more than one
    // measurement protocol.
    auto& measurer = make<fake_measurer>();
    install(add_handle(), protocol, &measurer);
    provide(measurer.GetEventLog, "GetEventLog",
            [](auto* self, auto format, u64* location, u64* last, bool* truncated) {
                const auto& logs = as<fake_measurer>(self).logs;
                if (!logs.contains(format)) return EFI_INVALID_PARAMETER;
                // The last entry is kept as an offset into the log: with the content at 0x1000 and
                // an offset of 0x20, the caller gets 0x1020. Without an offset it gets 0, which
                // means that there is no entry.
                const auto& [content, last_entry] = logs.at(format);
                *location = address_of(content.data());
                *last = last_entry ? *location + *last_entry : 0;
                *truncated = false;
                return EFI_SUCCESS;
            });
    provide(measurer.HashLogExtendEvent, "HashLogExtendEvent",
            [](auto* self, u64 flags, u64 data, u64 size, const EFI_TCG2_EVENT* event) {
                // The event's Size covers the whole record with its header, so the record runs
                // from the start of the structure.
                const auto* record = reinterpret_cast<const u8*>(event);
                // The measurement is kept even when the flags make the call fail.
                as<fake_measurer>(self).measurements.push_back(
                    {{record, record + event->Size}, {at_address(data), at_address(data + size)}});
                return flags == 0 ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
            });
    // The index differs from the register's number, PCR 9 giving 109, so a test can tell whether
    // the code converted it.
    provide(measurer.MapPcrToMrIndex, "MapPcrToMrIndex", [](auto*, u32 pcr, u32* mr_index) {
        *mr_index = pcr + 100;
        return EFI_SUCCESS;
    });
    return measurer;
}

// Memory

fake_memory_attributes& fake_firmware::add_memory_attributes() {
    auto& protocol = make_protocol<fake_memory_attributes>(add_handle());
    // One value answers for every address range. Set and Clear report success but leave it alone,
    // so only the test changes it.
    provide(protocol.GetMemoryAttributes, "GetMemoryAttributes", [](auto* self, u64, u64, u64* attributes) {
        *attributes = as<fake_memory_attributes>(self).attributes;
        return EFI_SUCCESS;
    });
    provide(protocol.SetMemoryAttributes, "SetMemoryAttributes", [](auto...) { return EFI_SUCCESS; });
    provide(protocol.ClearMemoryAttributes, "ClearMemoryAttributes", [](auto...) { return EFI_SUCCESS; });
    return protocol;
}

DXE_SERVICES& fake_firmware::add_dxe_services(const std::vector<EFI_GCD_MEMORY_SPACE_DESCRIPTOR>& spaces) {
    // Assigning the header also clears the function pointers, so provide() has to follow.
    auto& dxe = make<DXE_SERVICES>() = {.Hdr = {.Signature = signature("DXE_SERV")}};
    set_table(DXE_SERVICES_TABLE_GUID, &dxe);
    // The list is captured by value, so the caller's vector need not outlive this call.
    provide(dxe.GetMemorySpaceDescriptor, "GetMemorySpaceDescriptor", [spaces](u64 address, auto* found) {
        for (const auto& space : spaces) {
            // The unsigned difference checks both ends at once. For a space at 0x1000 with length
            // 0x1000, address 0x1fff gives 0xfff and matches, 0x2000 gives 0x1000 and does not,
            // and 0xfff wraps to a huge number and does not either.
            if (address - space.BaseAddress >= space.Length) continue;
            *found = space;
            return EFI_SUCCESS;
        }
        return EFI_NOT_FOUND;
    });
    provide(dxe.SetMemorySpaceAttributes, "SetMemorySpaceAttributes", [](auto...) { return EFI_SUCCESS; });
    return dxe;
}

void fake_firmware::add_memory_acceptance() {
    auto& protocol = make_protocol<memory_acceptance_protocol>(add_handle());
    // Succeeds only if the caller passes the installed protocol itself as the first argument.
    provide(protocol.announce_support, "announce_support",
            [&protocol](auto* self) { return self == &protocol ? EFI_SUCCESS : EFI_INVALID_PARAMETER; });
}

// The machine's model

void fake_firmware::add_smbios(const std::vector<std::string>& strings, u8 product_name) {
    // An SMBIOS record of type 1 and length 8 with handle 0, whose manufacturer is string 1.
    // Strings are numbered from 1, so a product_name of 2 picks the second in the list, and 0
    // means that there is none.
    bytes& record = make<bytes>() = {1, 8, 0, 0, 1, product_name, 0, 0};
    for (const std::string& text : strings) append(record, bytes_of_text(text + '\0'));
    // Each string brought its own zero; one more ends the whole set.
    record.push_back(0);
    // Without spare capacity, a read beyond the record also leaves its allocation, where a memory
    // checker can notice it.
    record.shrink_to_fit();
    provide(make_protocol<EFI_SMBIOS_PROTOCOL>(add_handle()).GetNext, "GetNext",
            [&record](auto*, u16* handle, const u8* type, auto** found, efi_handle*) {
                *found = reinterpret_cast<const EFI_SMBIOS_TABLE_HEADER*>(record.data());
                // A search starts with the handle 0xfffe, so the record is found by a fresh search
                // for type 1, while one continued from another handle ends at once.
                return *handle == 0xfffe && *type == record[0] ? EFI_SUCCESS : EFI_NOT_FOUND;
            });
}

void fake_firmware::add_set_os(u64 interface_version) {
    // As with the other fakes that are assigned whole, this clears the functions and so must
    // precede provide().
    auto& protocol = make_protocol<apple_set_os>(add_handle()) = {interface_version};
    provide(protocol.set_os_vendor, "set_os_vendor", [this](const char* text) {
        note(text);
        return EFI_SUCCESS;
    });
    provide(protocol.set_os_version, "set_os_version", [this](const char* text) {
        note(text);
        return EFI_SUCCESS;
    });
}

}  // namespace quern
