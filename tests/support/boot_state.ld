/* Gathers the variables of the boot code, so that each fake_machine can put them back as the image's file has them. */
SECTIONS {
    .boot_state : {
        boot_state_start = .;
        *libhosted_*.a:*(.data .data.* .bss .bss.*)
        boot_state_end = .;
    }
} INSERT AFTER .data;
