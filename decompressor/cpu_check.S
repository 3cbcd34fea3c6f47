// Whether the processor can run a 64-bit kernel. It is asked in 32-bit mode, where none of our C++ runs.
#include "lib/x86.h"

#define LETTERS(a, b, c, d) ((a) | ((b) << 8) | ((c) << 16) | ((d) << 24))

// In EAX of CPUID_FEATURES, each with its extension.
#define FAMILY_BITS 0x0ff00f00
#define MODEL_BITS 0x000f00f0
// The first Intel processors whose firmware can hide the execute-disable bit.
#define XD_FAMILY (6 << 8)
#define XD_MODEL (0xd << 4)

.macro unless_vendor first, second, third, label
    cmpl    $\first, %ebx
    jne     \label
    cmpl    $\second, %edx
    jne     \label
    cmpl    $\third, %ecx
    jne     \label
.endm

.macro ask leaf
    movl    $\leaf, %eax
    cpuid
.endm

// Sets ZF when EDX has all of the bits.
.macro test_features bits
    notl    %edx
    testl   $\bits, %edx
.endm

// Returns 0 in EAX when the processor is fit, else 1. Keeps ESI, EBP and EFLAGS.
    .section .text.check_cpu_features, "ax"
    .code32
    .globl check_cpu_features
check_cpu_features:
    pushfl
    pushl   $0
    popfl

    ask     CPUID_VENDOR
    cmpl    $CPUID_FEATURES, %eax
    jb      .Lunfit

    // EDI counts the tries that we have at switching SSE on.
    xorl    %edi, %edi
    unless_vendor (LETTERS('A', 'u', 't', 'h')), (LETTERS('e', 'n', 't', 'i')), (LETTERS('c', 'A', 'M', 'D')), 1f
    incl    %edi
1:  unless_vendor (LETTERS('G', 'e', 'n', 'u')), (LETTERS('i', 'n', 'e', 'I')), (LETTERS('n', 't', 'e', 'l')), 1f
    call    reveal_execute_disable

1:  ask     CPUID_FEATURES
    test_features REQUIRED_BASE_FEATURES
    jnz     .Lunfit

    ask     CPUID_EXTENDED
    cmpl    $CPUID_EXTENDED_FEATURES, %eax
    jb      .Lunfit
    ask     CPUID_EXTENDED_FEATURES
    test_features FEATURE_LONG_MODE
    jnz     .Lunfit

.Ltest_sse:
    ask     CPUID_FEATURES
    test_features REQUIRED_SSE_FEATURES
    jz      .Lfit
    decl    %edi
    js      .Lunfit
    movl    $MSR_AMD_HWCR, %ecx
    rdmsr
    andl    $~AMD_HWCR_SSE_DISABLE, %eax
    wrmsr
    jmp     .Ltest_sse

.Lfit:
    xorl    %eax, %eax
    popfl
    ret
.Lunfit:
    movl    $1, %eax
    popfl
    ret

reveal_execute_disable:
    ask     CPUID_FEATURES
    movl    %eax, %ecx
    andl    $FAMILY_BITS, %eax
    cmpl    $XD_FAMILY, %eax
    jb      2f
    ja      1f
    andl    $MODEL_BITS, %ecx
    cmpl    $XD_MODEL, %ecx
    jb      2f

1:  movl    $MSR_INTEL_MISC_ENABLE, %ecx
    rdmsr
    testl   $(INTEL_MISC_ENABLE_XD_DISABLE >> 32), %edx
    jz      2f
    andl    $~(INTEL_MISC_ENABLE_XD_DISABLE >> 32), %edx
    wrmsr
2:  ret
