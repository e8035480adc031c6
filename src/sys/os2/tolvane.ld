/* TOLVANE.EXE before it becomes an LX file: three objects, each on its own 64 KB
   boundary as OS/2 allocates them, from the usual base of OS/2 programs (10000h): the
   code with its constants, the data with the zeroed data after it, and the stack. The
   LX writer takes each loadable segment as one object and the relocations that
   --emit-relocs keeps as its fixups. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(Os2Start)

/* The deepest walk OS/2's 259-byte paths allow needs about 64 KB; the rest is margin for
   the system calls. */
PROVIDE(StackSize = 128 * 1024);

PHDRS
{
  code PT_LOAD FLAGS(5);   /* readable, executable */
  data PT_LOAD FLAGS(6);   /* readable, writable */
  stack PT_LOAD FLAGS(6);
}

SECTIONS
{
  . = 0x10000;
  .text : { *(.text .text.*) *(.rodata .rodata.*) } :code
  . = ALIGN(0x10000);
  .data : { *(.data .data.*) } :data
  /* The program runs no initialisers: there must be none. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) } :data
  ASSERT(SIZEOF(.init_array) == 0, "a dynamic initialiser crept in; OS/2 would not run it")
  .bss (NOLOAD) : { *(.bss .bss.* COMMON) } :data
  . = ALIGN(0x10000);
  .stack (NOLOAD) : { . += StackSize; } :stack

  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}
