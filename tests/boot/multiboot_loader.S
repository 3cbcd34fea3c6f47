// The tests' loader for the 32-bit and 64-bit entries. QEMU has put the image, the zero page and the page tables in
// memory already; all that is left is to enter the mode that the plan in our one module asks for, and to jump.
#include "lib/x86.h"

#define MULTIBOOT_MAGIC 0x1badb002
#define MULTIBOOT_MODULES 24

// As loader_plan in protected_mode_loader.cpp.
#define PLAN_ENTRY 0
#define PLAN_ZERO_PAGE 8
#define PLAN_CR3 16  // 0: stay in 32-bit mode
#define PLAN_CR4 20

#define PRIMARY_PIC_MASK_PORT 0x21
#define ALL_LINES 0xff

// Not where the image has its own.
#define CODE64_SELECTOR 0x08

    .text
    .code32
    .long   MULTIBOOT_MAGIC, 0, -MULTIBOOT_MAGIC

    .globl _start
_start:
    movl    MULTIBOOT_MODULES(%ebx), %ebx
    movl    (%ebx), %ebx
    // The entries may rely on neither the flags nor the stack. With every line masked, no interrupt comes.
    movb    $ALL_LINES, %al
    outb    %al, $PRIMARY_PIC_MASK_PORT
    sti
    std
    xorl    %esp, %esp

    movl    PLAN_CR4(%ebx), %eax
    movl    %eax, %cr4
    movl    PLAN_CR3(%ebx), %eax
    testl   %eax, %eax
    jnz     1f
    movl    PLAN_ZERO_PAGE(%ebx), %esi
    jmp     *PLAN_ENTRY(%ebx)

1:  movl    %eax, %cr3
    movl    $MSR_EFER, %ecx
    rdmsr
    orl     $EFER_LME, %eax
    wrmsr
    lgdt    gdt
    movl    %cr0, %eax
    orl     $CR0_PG, %eax
    movl    %eax, %cr0
    ljmpl   $CODE64_SELECTOR, $1f

    .code64
1:  movq    PLAN_ZERO_PAGE(%rbx), %rsi
    jmp     *PLAN_ENTRY(%rbx)

    .balign 8
gdt:
    .word   CODE64_SELECTOR + 7
    .long   gdt
    .org    gdt + CODE64_SELECTOR
    .quad   DESCRIPTOR_CODE64 | DESCRIPTOR_ACCESSED
