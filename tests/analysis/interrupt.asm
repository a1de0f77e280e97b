; interrupt.asm - a 16F84A program that turns interrupts on: its routine at 0x004 is an
; entry, and ends with retfie.
        list    p=16f84a
        include p16f84a.inc

        org     0x000
        goto    start
        org     0x004
; @expect ; interrupt
isr:    bcf     INTCON, T0IF
        retfie

start:  bsf     INTCON, T0IE
        bsf     INTCON, GIE
loop:   goto    loop
        end
