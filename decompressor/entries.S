// The two entries for boot loaders, and the image's move to the far end of the memory that init_size reserves.
//
//   output                                             output + init_size
//   |                      | head | payload | code | data | stack, variables | page tables |
//   `-> the kernel is decoded from here, over the payload that has been read
#include "decompressor/segments.h"
#include "image/layout.h"
#include "lib/x86.h"

#define TABLE_LINK (PTE_PRESENT | PTE_WRITABLE | PTE_USER)
#define LARGE_LEAF (PTE_PRESENT | PTE_WRITABLE | PTE_LARGE | PTE_GLOBAL)
#define LONG_MODE_CR0 (CR0_PG | CR0_AM | CR0_WP | CR0_NE | CR0_ET | CR0_MP | CR0_PE)

// In: \output is the address of _head, \area_end that of the run-time area's end.
// Out: \output is where the kernel goes, \ax how far the image has to move.
.macro plan_the_move zero_page, output, area_end, ax
    movl    ZERO_PAGE_KERNEL_ALIGNMENT(\zero_page), %eax
    lea     -1(\output, \ax), \output
    neg     \ax
    and     \ax, \output
    movl    $KERNEL_LINK_BASE, %eax
    cmp     \ax, \output
    cmovb   \ax, \output

    movl    ZERO_PAGE_INIT_SIZE(\zero_page), %eax
    add     \output, \ax
    sub     \area_end, \ax
.endm

// Stores \count table entries from EDI on: EAX, and each further one \step higher. Their upper halves stay 0.
.macro fill_entries count, step
    movl    $(\count), %ecx
1:  movl    %eax, (%edi)
    addl    $(\step), %eax
    addl    $8, %edi
    loop    1b
.endm

.macro load_data_segments selector
    movl    $\selector, %eax
    .irp segment, ds, es, fs, gs, ss
    movl    %eax, %\segment
    .endr
.endm

// 32-bit code has no addressing relative to the instruction pointer, so EBP holds the address of _head.
#define LOADED(symbol) (symbol - protected_mode_entry)(%ebp)

// Protected mode with flat segments and no paging; ESI is the zero page.
    .section .head.protected_mode_entry, "ax"
    .code32
    .globl protected_mode_entry
protected_mode_entry:
    cld
    cli

    // Only a call can tell us where we are, and the zero page's scratch field is all the stack that we have.
    leal    ZERO_PAGE_SCRATCH + 4(%esi), %esp
    call    1f
1:  popl    %ebp
    subl    $(1b - protected_mode_entry), %ebp

    leal    LOADED(image_gdt), %eax
    movl    %eax, LOADED(.Lgdt_base32)
    lgdt    (%eax)
    load_data_segments DATA_SELECTOR
    leal    LOADED(entry_stack_top), %esp
    pushl   $CODE32_SELECTOR
    leal    LOADED(1f), %eax
    pushl   %eax
    lret

1:  call    check_cpu_features
    testl   %eax, %eax
    jnz     halt_forever

    // The first map is built where the moved image will find it: EBX is the target's boot_page_tables.
    movl    %ebp, %ebx
    leal    LOADED(runtime_area_end), %edx
    plan_the_move %esi, %ebx, %edx, %eax
    leal    LOADED(boot_page_tables), %ebx
    addl    %eax, %ebx

    // The map has four levels, and a loader that came down from five may have left their bit set.
    movl    %cr4, %eax
    andl    $~CR4_LA57, %eax
    orl     $CR4_PAE, %eax
    movl    %eax, %cr4

    movl    %ebx, %edi
    xorl    %eax, %eax
    movl    $(ENTRY_MAP_SIZE / 4), %ecx
    rep stosl

    leal    PAGE_SIZE + TABLE_LINK(%ebx), %eax
    movl    %eax, (%ebx)
    leal    PAGE_SIZE(%ebx), %edi
    leal    2 * PAGE_SIZE + TABLE_LINK(%ebx), %eax
    fill_entries ENTRY_MAP_GIGABYTES, PAGE_SIZE
    leal    2 * PAGE_SIZE(%ebx), %edi
    movl    $LARGE_LEAF, %eax
    fill_entries (ENTRY_MAP_GIGABYTES * PAGE_TABLE_ENTRIES), LARGE_PAGE_SIZE
    movl    %ebx, %cr3

    movl    $MSR_EFER, %ecx
    rdmsr
    orl     $EFER_LME, %eax
    wrmsr

    // Nothing reads either, but hardware virtualisation refuses long mode with what a loader may have left here.
    xorl    %eax, %eax
    lldt    %ax
    movl    $TSS_SELECTOR, %eax
    ltr     %ax

    pushl   $CODE64_SELECTOR
    leal    LOADED(long_mode_entry), %eax
    pushl   %eax
    movl    $LONG_MODE_CR0, %eax
    movl    %eax, %cr0
    lret

    .globl halt_forever
halt_forever:
    hlt
    jmp     halt_forever

// 64-bit mode on tables that map the loaded image, the zero page and the target one to one; RSI is the zero page.
// From here to the kernel, R15 is the zero page, RBP the output address and RBX the distance of the move.
    .section .head.long_mode_entry, "ax"
    .code64

.macro moved symbol, register
    leaq    \symbol(%rip), \register
    addq    %rbx, \register
.endm

    .globl long_mode_entry
long_mode_entry:
    cld
    cli
    load_data_segments 0

    movq    %rsi, %r15
    leaq    _head(%rip), %rbp
    leaq    runtime_area_end(%rip), %rdx
    plan_the_move %r15, %rbp, %rdx, %rax
    movq    %rax, %rbx
    moved   entry_stack_top, %rsp

    // The trampoline that leaves 5-level paging needs our 32-bit code segment.
    leaq    image_gdt_pointer(%rip), %rax
    addq    %rax, 2(%rax)
    lgdt    (%rax)
    pushq   $CODE64_SELECTOR
    leaq    1f(%rip), %rax
    pushq   %rax
    lretq

1:  call    load_image_idt

    movq    %cr4, %rax
    andl    $(CR4_PAE | CR4_MCE | CR4_LA57), %eax
    movq    %rax, %cr4
    movq    %r15, %rdi
    moved   spare_page_table, %rsi
    call    ensure_4level_paging

    pushq   $0
    popfq

    // The target may overlap the source from above, hence downwards. Only the head, where this loop and all that
    // follows it up to the jump must stay, is sure to survive.
    leaq    image_file_end - 8(%rip), %rsi
    leaq    (%rsi, %rbx), %rdi
    movl    $(image_file_end - long_mode_entry + LONG_MODE_ENTRY_OFFSET), %ecx
    shrl    $3, %ecx
    std
    rep movsq
    cld

    moved   image_gdt_pointer, %rax
    moved   image_gdt, %rdx
    movq    %rdx, 2(%rax)
    lgdt    (%rax)

    moved   relocated_tail, %rax
    jmp     *%rax

    .section .text.relocated_tail, "ax"
relocated_tail:
    // This clears the stack too, so it cannot be a call.
    leaq    entry_stack(%rip), %rdi
    leaq    image_variables_end(%rip), %rcx
    subq    %rdi, %rcx
    shrq    $3, %rcx
    xorl    %eax, %eax
    rep stosq

    call    install_exception_idt
    movq    %r15, %rdi
    call    build_boot_identity_maps
    movq    %r15, %rdi
    movq    %rbp, %rsi
    call    extract_kernel
    movq    %r15, %rsi
    jmp     *%rax

// Type 9, an available task-state segment, at address 0. In long mode it takes two slots.
#define DESCRIPTOR_TSS 0x0080890000000000

    .section .data.image_gdt, "aw"
    .balign 16
image_gdt_pointer:
    .word   .Lgdt_end - image_gdt - 1
    .quad   image_gdt - image_gdt_pointer

    .balign 16
image_gdt:
    // The processor never reads the null slot, so it serves as the table's pointer in 32-bit mode.
    .word   .Lgdt_end - image_gdt - 1
.Lgdt_base32:
    .long   0
    .org    image_gdt + CODE32_SELECTOR
    .quad   DESCRIPTOR_CODE32
    .org    image_gdt + CODE64_SELECTOR
    .quad   DESCRIPTOR_CODE64
    .org    image_gdt + DATA_SELECTOR
    .quad   DESCRIPTOR_DATA
    .org    image_gdt + TSS_SELECTOR
    .quad   DESCRIPTOR_TSS, 0
.Lgdt_end:
