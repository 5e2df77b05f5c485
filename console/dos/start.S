// Entry of INVITE.COM. DOS loads a .COM at offset 100h of one segment and
// starts it with CS = DS = ES = SS and SP near the segment's top. The C++
// code is 32-bit code run in real mode (g++ -m16), which addresses memory
// through the full 32-bit registers: their upper halves must be zero.
    .code16

    .section .text.start, "ax"
    .globl _start
_start:
    // Memory first, before anything is pushed: DOS may have loaded the
    // program into a block smaller than 64 KiB, and the bss and the stack
    // must lie inside it. The PSP's word at 2 is the segment just past the
    // block; the stack goes to the block's top when that is below SP.
    movw    2, %ax
    movw    %cs, %bx
    subw    %bx, %ax
    cmpw    $0x1000, %ax
    jae     1f
    movb    $4, %cl
    shlw    %cl, %ax            // 8086 code: no shift by an immediate
    movw    %ax, %sp
1:  cmpw    $__stack_floor, %sp
    jb      not_enough_memory

    // A 386 or later, checked with 8086 instructions only: set bits 12-14
    // of the flags and read them back.
    pushfw
    movw    $0x7000, %ax
    pushw   %ax
    popfw
    pushfw
    popw    %ax
    popfw
    callw   dos_flags_refused
    jc      not_a_386

    cld
    movzwl  %sp, %esp
    andl    $0xFFFC, %esp

    // The bss is not in the file and DOS does not clear memory.
    movw    $__bss_start, %di
    movw    $__bss_end, %cx
    subw    %di, %cx
    xorw    %ax, %ax
    rep stosb

    calll   dos_console_start
    calll   main
    jmp     dos_exit            // main's result is already in EAX

not_a_386:
    movw    $needs_386, %dx
    movb    $0x09, %ah
    int     $0x21
    movw    $0x4C01, %ax
    int     $0x21
needs_386:
    .ascii  "Needs a 386 or later.\r\n$"

// As DOS programs of the time said it, on handle 2, the console even when
// output is redirected; errorlevel 1.
not_enough_memory:
    movb    $0x40, %ah
    movw    $2, %bx
    movw    $not_enough_memory_end - not_enough_memory_text, %cx
    movw    $not_enough_memory_text, %dx
    int     $0x21
    movw    $0x4C01, %ax
    int     $0x21
not_enough_memory_text:
    .ascii  "Not enough memory\r\n"
not_enough_memory_end:

    .globl dos_flags_refused
// Carry set when AH, the top of the flags read back after setting bits
// 12-14, is what an older processor gives: an 8086 keeps bit 15 set, a 286
// in real mode keeps bits 12-14 clear. A 386 may keep some of 12-14 clear
// too (in virtual-8086 mode with IOPL below 3 the I/O privilege bits do not
// change), so only those two answers are refused. 8086 code, near return.
dos_flags_refused:
    testb   $0x80, %ah
    jnz     1f
    testb   $0x70, %ah
    jz      1f
    clc
    retw
1:  stc
    retw

    .text
    .globl dos_break_entry
// DOS calls interrupt 23h on Ctrl-C or Ctrl-Break, on our own stack. Exit
// status 0 is what a batch file sees after DOS's own break ending too.
dos_break_entry:
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    cld
    movzwl  %sp, %esp
    xorl    %eax, %eax
    jmp     dos_exit

    .section .note.GNU-stack, "", @progbits
