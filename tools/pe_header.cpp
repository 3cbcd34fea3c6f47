#include "tools/pe_header.h"

#include "lib/arithmetic.h"
#include "lib/x86.h"

namespace quern {
namespace {

// A section lies at the same offset in memory as in the file, so the loaded image is the file and then zeros.
pe_section section(std::string_view name, u32 start, u32 file_end, u32 memory_end, u32 flags) {
    pe_section entry = {
        .VirtualSize = memory_end - start,
        .VirtualAddress = start,
        .SizeOfRawData = file_end - start,
        .PointerToRawData = start,
        .Characteristics = IMAGE_SCN_MEM_READ | flags,
    };
    name.copy(entry.Name, sizeof entry.Name);
    return entry;
}

}  // namespace

pe_header make_pe_header(const elf_file& linked) {
    const auto offset_of = [&](const char* symbol) { return low_half(SETUP_SIZE + linked.symbol(symbol)); };
    const u32 data_start = offset_of("image_data");
    const u32 image_end = offset_of("runtime_area_end");

    // A signature covers the headers and the sections, so the setup needs a section although firmware never runs it.
    const pe_section setup = section(".setup", PAGE_SIZE, SETUP_SIZE, SETUP_SIZE,
                                     IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_DISCARDABLE);
    const pe_section text =
        section(".text", SETUP_SIZE, data_start, data_start, IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE);
    const pe_section data = section(".data", data_start, offset_of("image_file_end"), image_end,
                                    IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_WRITE);

    const coff_header coff = {
        .Signature = PE_SIGNATURE,
        .Machine = IMAGE_FILE_MACHINE_AMD64,
        .NumberOfSections = PE_SECTION_COUNT,
        .NumberOfSymbols = 1,
        .SizeOfOptionalHeader = sizeof(pe_optional_header),
        .Characteristics = IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_LINE_NUMS_STRIPPED | IMAGE_FILE_DEBUG_STRIPPED,
    };
    const pe_optional_header optional = {
        .Magic = PE32_PLUS_MAGIC,
        .MajorLinkerVersion = 2,
        .MinorLinkerVersion = 20,
        .SizeOfCode = text.VirtualSize,
        .SizeOfInitializedData = data.VirtualSize,
        .AddressOfEntryPoint = offset_of("pe_image_entry"),
        .BaseOfCode = text.VirtualAddress,
        .SectionAlignment = PAGE_SIZE,
        .FileAlignment = FILE_ALIGNMENT,
        .MajorImageVersion = 3,
        .SizeOfImage = image_end,
        .SizeOfHeaders = setup.PointerToRawData,
        .Subsystem = IMAGE_SUBSYSTEM_EFI_APPLICATION,
        .DllCharacteristics = IMAGE_DLLCHARACTERISTICS_NX_COMPAT,
        .NumberOfRvaAndSizes = DATA_DIRECTORY_COUNT,
    };
    return {
        .mz = {.e_magic = MZ_MAGIC, .marker = signature("QURN"), .e_lfanew = offsetof(pe_header, coff)},
        .coff = coff,
        .optional = optional,
        .sections = {setup, text, data},
    };
}

}  // namespace quern
