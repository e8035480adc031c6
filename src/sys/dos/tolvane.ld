/* TOLVANE.COM: one 64 KB segment. DOS puts the program segment prefix at 0 and loads
   the file at 100h; the bss and our 16 KB stack follow the file's bytes. A build with
   another stack size for its tests passes StackSize with --defsym. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(start)

PROVIDE(StackSize = 16384);
CommandTail = 0x80;

SECTIONS
{
  . = 0x100;
  .text : { *(.startup) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  /* The small builds run no initialisers: there must be none. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  ASSERT(SIZEOF(.init_array) == 0, "a dynamic initialiser crept in; DOS would not run it")

  .bss (NOLOAD) : { BssStart = .; *(.bss .bss.* COMMON) BssEnd = .; }
  . = ALIGN(16);
  StackLimit = .;
  . += StackSize;
  StackTop = .;
  /* The stack pointer must stay below 10000h: the code addresses the stack through ESP. */
  ASSERT(StackTop <= 0xFFF0, "TOLVANE.COM no longer fits into its 64 KB segment")

  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}
