// The entry of TOLVANE.COM. DOS loads the file at offset 100h of one segment and starts
// it there with CS = DS = ES = SS; what GCC's 16-bit code needs beyond that is set here:
// our own stack, a zeroed bss, and ESP without bits above 16, since the compiler
// addresses the stack through ESP.
    .code16gcc
    .section .startup, "ax"
    .globl start
start:
    cld
    movl $StackTop, %esp
    movw $BssStart, %di
    movw $BssEnd, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    call DosMain
