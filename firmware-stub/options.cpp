#include "firmware-stub/options.h"

#include "firmware-stub/graphics_option.h"
#include "firmware-stub/messages.h"
#include "firmware-stub/option_text.h"
#include "firmware-stub/owned.h"
#include "image/setup_header.h"
#include "lib/string.h"

namespace quern {
namespace {

bool efi_spare_flag;

void apply_mem_encrypt(const char* list) {
    if (list_has_item(list, "on")) {
        opt_mem_encrypt = 1;
    } else if (list_has_item(list, "off")) {
        opt_mem_encrypt = -1;
    }
}

void apply_efi(const char* list) {
    opt_nochunk = list_has_item(list, "nochunk");
    efi_spare_flag = false;
    if (list_has_item(list, "disable_early_pci_dma")) opt_disable_pci_dma = true;
    if (list_has_item(list, "no_disable_early_pci_dma")) opt_disable_pci_dma = false;
    if (list_has_item(list, "debug")) stub_log_level = LOG_LEVEL_DEBUG;
}

// "nokaslr", "no5lvl" and "efi=novamap" need no line here: they ask for what the stub does in any case.
void apply_option(const char* param, const char* value) {
    const auto is = [param](const char* name) { return strcmp(param, name) == 0; };
    if (is("quiet")) stub_log_level = LOG_LEVEL_QUIET;
    if (is("noinitrd")) opt_noinitrd = true;
    if (!value) return;
    if (is("mem_encrypt")) apply_mem_encrypt(value);
    if (is("efi")) apply_efi(value);
    if (is("video") && skip_prefix(value, "efifb:")) parse_efifb_options(value);
}

}  // namespace

bool opt_noinitrd;
i32 opt_mem_encrypt;
bool opt_nochunk;
bool opt_disable_pci_dma;

bool efi_spare_flag_clear() { return !efi_spare_flag; }

efi_status parse_stub_options(const char* command_line) {
    if (!command_line) return EFI_SUCCESS;

    // Cutting out the tokens spoils the text, and the kernel has yet to read it.
    const usize length = strnlen(command_line, COMMAND_LINE_SIZE - 1);
    owned_pool<char> copy;
    if (auto status = allocate_pool(EfiLoaderData, length + 1, copy); failed(status)) return status;
    memcpy(copy.get(), command_line, length);
    copy.get()[length] = '\0';

    for (char* rest = skip_whitespace(copy.get()); *rest != '\0';) {
        const char *param, *value;
        rest = next_cmdline_token(rest, param, value);
        if (!value && strcmp(param, "--") == 0) break;
        apply_option(param, value);
    }
    return EFI_SUCCESS;
}

}  // namespace quern
