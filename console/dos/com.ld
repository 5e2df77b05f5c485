/* A .COM program: one flat image loaded at offset 100h of its segment, code
   first (the entry at 100h), then constant and initialised data; the bss
   follows the file's end and is cleared by the start-up code. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

PHDRS
{
    code PT_LOAD FLAGS(5);
    data PT_LOAD FLAGS(6);
}

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    } :code
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) } :data
    /* Nothing calls constructors: there must be none. */
    .init_array : { KEEP(*(.init_array .init_array.* .ctors .ctors.*)) } :data
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    /* No unwinding tables and no notes in the file. */
    /DISCARD/ : { *(.eh_frame*) *(.note*) *(.comment) }
}

ASSERT(SIZEOF(.init_array) == 0, "a .COM built here runs no constructors")
/* The stack's room above the bss: the program's own calls take under 200
   bytes, the rest is for the BIOS and the interrupt handlers that run on
   it. The start-up code refuses a memory block that does not reach this
   far; below 64 KiB the stack lies in it. */
__stack_floor = __bss_end + 0x400;
ASSERT(__stack_floor <= 0xFFFC, "INVITE.COM leaves too little room for its stack")
