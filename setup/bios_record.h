// What bios_call.S knows of a bios_register_record; bios.h holds the record to it.
#pragma once

#define BIOS_RECORD_SIZE 44
#define BIOS_RECORD_ECX 24
