#include "firmware-stub/file_loader.h"

#include "firmware-stub/messages.h"
#include "firmware-stub/options.h"
#include "firmware-stub/owned.h"

namespace quern {
namespace {

constexpr u32 MAX_NAME_LENGTH = 255;
// Not every firmware survives a larger read.
constexpr u64 READ_SIZE = MiB;
// The most that can be rounded up to whole pages.
constexpr u64 MAX_TOTAL_SIZE = align_down(UINT64_MAX, PAGE_SIZE);

using file_name = char16_t[MAX_NAME_LENGTH + 1];

// GetInfo needs room for the FileName, which is only the last part of the name that was opened.
struct file_work_record {
    EFI_FILE_INFO info;
    file_name name;
};
static_assert(sizeof(file_work_record) == 592);

EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL* text_to_path_protocol;

// Names

// Moves behind the next occurrence that anything follows.
bool find_word(const utf16_text& options, const utf16_text& word, u32& position) {
    for (; position + word.length() < options.length(); ++position) {
        if (memcmp(options.from(position), word.data, word.size) != 0) continue;
        position += word.length();
        return true;
    }
    return false;
}

void take_name(const utf16_text& options, u32& position, file_name& name) {
    while (position < options.length() && (options[position] == '/' || options[position] == '\\')) ++position;
    u32 length = 0;
    while (position < options.length() && length < MAX_NAME_LENGTH) {
        const char16_t unit = options[position++];
        if (unit == 0 || unit == '\n' || unit == ' ') break;
        name[length++] = unit;
    }
    name[length] = 0;
}

void take_name(const EFI_DEVICE_PATH_PROTOCOL& file_node, file_name& name) {
    const utf16_text text = {&file_node + 1, file_node.Length - u32{sizeof file_node}};
    u32 length = 0;
    for (; length < min(text.length(), MAX_NAME_LENGTH) && text[length] != 0; ++length) name[length] = text[length];
    name[length] = 0;
}

// Volumes

efi_status open_root(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL& volume, owned_file& root) {
    EFI_FILE_PROTOCOL* directory;
    if (auto status = volume.OpenVolume(&volume, &directory); failed(status)) {
        return reported(status, STUB_ERROR "Failed to open volume\n");
    }
    root.reset(directory);
    return EFI_SUCCESS;
}

// Takes the name for a device path, and leaves of it the part on the volume.
efi_status open_named_volume(file_name& name, owned_file& root) {
    if (!text_to_path_protocol) text_to_path_protocol = find_protocol<EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL>();
    if (!text_to_path_protocol) return EFI_UNSUPPORTED;

    const owned_pool<EFI_DEVICE_PATH_PROTOCOL> path(text_to_path_protocol->ConvertTextToDevicePath(name));
    const EFI_DEVICE_PATH_PROTOCOL* node = path.get();
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* volume;
    if (!node || failed(follow_device_path(node, volume))) return EFI_NOT_FOUND;
    if (node->Type != MEDIA_DEVICE_PATH || node->SubType != MEDIA_FILEPATH_DP) {
        stub_print(STUB_WARNING "Unexpected device path node type: (%x, %x)\n", node->Type, node->SubType);
        return EFI_LOAD_ERROR;
    }
    take_name(*node, name);
    return open_root(*volume, root);
}

efi_status open_own_volume(efi_handle device, owned_file& root) {
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* volume;
    if (auto status = handle_protocol(device, volume); failed(status)) {
        return reported(status, STUB_ERROR "Failed to handle fs_proto\n");
    }
    return open_root(*volume, root);
}

efi_status open_volume(efi_handle own_device, file_name& name, owned_file& root) {
    const efi_status status = open_named_volume(name, root);
    return status == EFI_UNSUPPORTED || status == EFI_NOT_FOUND ? open_own_volume(own_device, root) : status;
}

// Files

efi_status cannot_open(const file_name& name, efi_status status) {
    stub_print(STUB_ERROR "Failed to open file: %ls\n", name);
    return status;
}

efi_status open_file(EFI_FILE_PROTOCOL& root, file_name& name, owned_file& file) {
    for (char16_t* unit = name; *unit != 0; ++unit) {
        if (*unit == '/') *unit = '\\';
    }
    EFI_FILE_PROTOCOL* opened;
    if (auto status = root.Open(&root, &opened, name, EFI_FILE_MODE_READ, 0); failed(status)) {
        return cannot_open(name, status);
    }
    file.reset(opened);
    return EFI_SUCCESS;
}

efi_status read_whole(EFI_FILE_PROTOCOL& file, u8* destination, u64 size) {
    for (u64 done = 0; done < size;) {
        usize piece = opt_nochunk ? size - done : min(size - done, READ_SIZE);
        if (auto status = file.Read(&file, &piece, destination + done); failed(status)) return status;
        if (piece == 0) return EFI_END_OF_FILE;
        done += piece;
    }
    return EFI_SUCCESS;
}

// The files so far.
struct file_buffer {
    u64 soft_limit;
    u64 hard_limit;
    owned_pages pages;
    u64 total;

    efi_status allocate(u64 size, owned_pages& fresh) const {
        if (soft_limit < hard_limit) {
            const efi_status status = allocate_pages_below(size, fresh, soft_limit);
            if (status != EFI_OUT_OF_RESOURCES) return status;
        }
        return allocate_pages_below(size, fresh, hard_limit);
    }

    efi_status make_room(u64 more) {
        if (more > MAX_TOTAL_SIZE - total) return EFI_OUT_OF_RESOURCES;
        if (pages_for(total + more) == pages_for(total)) return EFI_SUCCESS;
        owned_pages larger;
        if (auto status = allocate(total + more, larger); failed(status)) return status;
        memcpy(at_address(larger.address()), at_address(pages.address()), total);
        pages.take_from(larger);
        return EFI_SUCCESS;
    }
};

efi_status append_file(EFI_FILE_PROTOCOL& root, file_name& name, file_buffer& buffer) {
    owned_file file;
    if (auto status = open_file(root, name, file); failed(status)) return status;

    file_work_record work;
    usize work_size = sizeof work;
    if (auto status = file->GetInfo(file.get(), &EFI_FILE_INFO_ID, &work_size, &work); failed(status)) {
        return reported(status, STUB_ERROR "Failed to get file info\n");
    }
    // A directory opens and reads as a file does, and would give its listing.
    if (work.info.Attribute & EFI_FILE_DIRECTORY) return cannot_open(name, EFI_NOT_FOUND);
    const u64 size = work.info.FileSize;
    if (auto status = buffer.make_room(size); failed(status)) {
        return reported(status, STUB_ERROR "Failed to allocate memory for files\n");
    }
    if (auto status = read_whole(*file, at_address(buffer.pages.address() + buffer.total), size); failed(status)) {
        return reported(status, STUB_ERROR "Failed to read file\n");
    }
    buffer.total += size;
    return EFI_SUCCESS;
}

}  // namespace

efi_status load_files_from_option(const EFI_LOADED_IMAGE_PROTOCOL& image, utf16_text word, u64 soft_limit,
                                  u64 hard_limit, owned_pages* pages, u64* size) {
    if (!pages || !size) return EFI_INVALID_PARAMETER;
    utf16_text options = {image.LoadOptions, image.LoadOptionsSize};
    unwrap_load_option(options);

    file_buffer buffer = {.soft_limit = soft_limit, .hard_limit = hard_limit};
    for (u32 position = 0; find_word(options, word, position);) {
        file_name name;
        take_name(options, position, name);
        owned_file root;
        efi_status status = open_volume(image.DeviceHandle, name, root);
        if (status == EFI_UNSUPPORTED) return status;
        if (!failed(status)) status = append_file(*root, name, buffer);
        // From us, these two would say that there was nothing to load.
        if (status == EFI_UNSUPPORTED || status == EFI_NOT_READY) return EFI_LOAD_ERROR;
        if (failed(status)) return status;
    }
    pages->take_from(buffer.pages);
    *size = buffer.total;
    return buffer.total != 0 ? EFI_SUCCESS : EFI_NOT_READY;
}

}  // namespace quern
