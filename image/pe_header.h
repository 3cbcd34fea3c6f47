// The headers that make the file a UEFI application: MZ, COFF, PE32+ and the section table, from the file's start.
#pragma once

#include "image/layout.h"
#include "lib/types.h"

namespace quern {

constexpr u16 MZ_MAGIC = 'M' | 'Z' << 8;

struct mz_header {
    u16 e_magic;
    u8 unused[54];
    u32 marker;  // ours; nothing reads it
    u32 e_lfanew;
};
static_assert(sizeof(mz_header) == 0x40);

constexpr u32 PE_SIGNATURE = signature("PE\0\0");
constexpr u16 IMAGE_FILE_MACHINE_AMD64 = 0x8664;

constexpr u16 IMAGE_FILE_EXECUTABLE_IMAGE = 0x0002;
constexpr u16 IMAGE_FILE_LINE_NUMS_STRIPPED = 0x0004;
constexpr u16 IMAGE_FILE_DEBUG_STRIPPED = 0x0200;

struct coff_header {
    u32 Signature;
    u16 Machine;
    u16 NumberOfSections;
    u32 TimeDateStamp;
    u32 PointerToSymbolTable;
    u32 NumberOfSymbols;
    u16 SizeOfOptionalHeader;
    u16 Characteristics;
};
static_assert(sizeof(coff_header) == 0x18);

constexpr u16 PE32_PLUS_MAGIC = 0x20b;
constexpr u16 IMAGE_SUBSYSTEM_EFI_APPLICATION = 10;
constexpr u16 IMAGE_DLLCHARACTERISTICS_NX_COMPAT = 0x0100;

// As far as the certificate table, which a signing tool fills, and the base relocations, which firmware looks for.
constexpr u32 DATA_DIRECTORY_COUNT = 6;

struct pe_optional_header {
    u16 Magic;
    u8 MajorLinkerVersion, MinorLinkerVersion;
    u32 SizeOfCode;
    u32 SizeOfInitializedData;
    u32 SizeOfUninitializedData;
    u32 AddressOfEntryPoint;
    u32 BaseOfCode;
    u64 ImageBase;
    u32 SectionAlignment;
    u32 FileAlignment;
    u16 MajorOperatingSystemVersion, MinorOperatingSystemVersion;
    u16 MajorImageVersion, MinorImageVersion;
    u16 MajorSubsystemVersion, MinorSubsystemVersion;
    u32 Win32VersionValue;
    u32 SizeOfImage;
    u32 SizeOfHeaders;
    u32 CheckSum;
    u16 Subsystem;
    u16 DllCharacteristics;
    u64 SizeOfStackReserve, SizeOfStackCommit;
    u64 SizeOfHeapReserve, SizeOfHeapCommit;
    u32 LoaderFlags;
    u32 NumberOfRvaAndSizes;
    struct {
        u32 VirtualAddress, Size;
    } DataDirectory[DATA_DIRECTORY_COUNT];
};
static_assert(sizeof(pe_optional_header) == 0xa0);

constexpr u32 IMAGE_SCN_CNT_CODE = 0x00000020;
constexpr u32 IMAGE_SCN_CNT_INITIALIZED_DATA = 0x00000040;
constexpr u32 IMAGE_SCN_MEM_DISCARDABLE = 0x02000000;
constexpr u32 IMAGE_SCN_MEM_EXECUTE = 0x20000000;
constexpr u32 IMAGE_SCN_MEM_READ = 0x40000000;
constexpr u32 IMAGE_SCN_MEM_WRITE = 0x80000000;

struct pe_section {
    char Name[8];
    u32 VirtualSize;
    u32 VirtualAddress;
    u32 SizeOfRawData;
    u32 PointerToRawData;
    u32 PointerToRelocations;
    u32 PointerToLinenumbers;
    u16 NumberOfRelocations;
    u16 NumberOfLinenumbers;
    u32 Characteristics;
};
static_assert(sizeof(pe_section) == 40);

constexpr u16 PE_SECTION_COUNT = 3;

struct pe_header {
    mz_header mz;
    coff_header coff;
    pe_optional_header optional;
    pe_section sections[PE_SECTION_COUNT];
};
static_assert(sizeof(pe_header) == 0x170 && sizeof(pe_header) < SETUP_HEADER_OFFSET);

}  // namespace quern
