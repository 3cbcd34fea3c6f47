#include "firmware-stub/load_options.h"

#include "firmware-stub/measurement.h"
#include "firmware-stub/messages.h"
#include "firmware-stub/option_text.h"
#include "firmware-stub/owned.h"
#include "image/setup_header.h"
#include "lib/format.h"
#include "lib/unicode.h"

namespace quern {
namespace {

bool warned_of_load_option;

// Goes through bytes that may be anything at all.
struct checked_reader {
    const u8* next;
    u32 left;

    bool skip(u32 size) {
        if (size > left) return false;
        next += size;
        left -= size;
        return true;
    }

    template <typename T>
    bool read(T& value) {
        if (sizeof value > left) return false;
        value = load<T>(next);
        return skip(sizeof value);
    }
};

bool skip_description(checked_reader& reader) {
    for (char16_t unit; reader.read(unit);) {
        if (unit == 0) return true;
    }
    return false;
}

bool skip_device_path(checked_reader& reader) {
    for (EFI_DEVICE_PATH_PROTOCOL node; reader.read(node);) {
        if (node.Length < sizeof node || !reader.skip(node.Length - u32{sizeof node})) return false;
        if (node.ends_path()) return true;
    }
    return false;
}

// False unless all that comes before the OptionalData is just as a boot option has it.
bool skip_to_optional_data(checked_reader& reader) {
    constexpr u32 EXPECTED_ATTRIBUTES = LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN | LOAD_OPTION_CATEGORY;
    EFI_LOAD_OPTION option;
    if (!reader.read(option) || (option.Attributes & ~EXPECTED_ATTRIBUTES) || !skip_description(reader)) return false;
    const u8* path = reader.next;
    return skip_device_path(reader) && reader.next - path == option.FilePathListLength;
}

// 0 at the end. A surrogate without its partner stands for itself, which is as long in UTF-8 as its replacement.
char32_t take_character(const utf16_text& text, u32& index) {
    if (index == text.length()) return 0;
    const char16_t unit = text[index++];
    if (!is_high_surrogate(unit)) return unit;
    if (index == text.length()) return 0;
    return is_low_surrogate(text[index]) ? join_surrogates(unit, text[index++]) : unit;
}

// In UTF-8. A line that is too long is cut between two words, since half an option could mean something else.
u32 command_line_length(const utf16_text& options) {
    u32 length = 0;
    u32 cut = 0;
    bool in_quotes = false;
    for (u32 index = 0; length < COMMAND_LINE_SIZE;) {
        const char32_t character = take_character(options, index);
        if (character == 0 || character == '\n') return length;
        const u32 bytes = utf8_length(character);
        if (character == '"') in_quotes = !in_quotes;
        if (bytes == 1 && !in_quotes && is_white_space(static_cast<char>(character))) cut = length;
        length += bytes;
    }
    stub_print(STUB_ERROR "Command line is too long: truncated to %d bytes\n", cut);
    return cut;
}

}  // namespace

void unwrap_load_option(utf16_text& options) {
    checked_reader reader = {static_cast<const u8*>(options.data), options.size};
    if (!options.data || !skip_to_optional_data(reader)) return;
    options = {reader.left != 0 ? reader.next : nullptr, reader.left};

    if (warned_of_load_option) return;
    warned_of_load_option = true;
    stub_print(STUB_WARNING "[Firmware Bug]: LoadOptions is an EFI_LOAD_OPTION descriptor\n");
    stub_print(STUB_WARNING "[Firmware Bug]: Using OptionalData as a workaround\n");
}

char* load_options_to_cmdline(const EFI_LOADED_IMAGE_PROTOCOL& image, u32& size) {
    utf16_text options = {image.LoadOptions, image.LoadOptionsSize};
    if (options.size != 0) ignore(log_tagged_measurement(address_of(options.data), options.size, LOAD_OPTIONS_EVENT));
    unwrap_load_option(options);

    const u32 length = command_line_length(options);
    owned_pool<char> line;
    if (failed(allocate_pool(EfiLoaderData, length + 1, line))) return nullptr;
    size = length + 1;
    format_to_buffer(line.get(), size, "%.*ls", length, options.data);
    return line.hand_to_kernel();
}

}  // namespace quern
