; pic18_flow.asm - a PIC18 program with rcall, two-word call and goto, and a skip over a
; two-word instruction, which skips both of its words.
        list    p=18f452
        include p18f452.inc

        org     0x0000
        goto    start

        org     0x0040
start:  rcall   near
        call    far, 0
        btfsc   PORTA, 0, A
        goto    start                   ; skipped with both its words
        clrf    LATB, A
        bra     start

near:   movlw   1
        return  0

        db      0x12, 0x34, 0x56, 0x78

        org     0x1000
; @expect ; subroutine, called from 0x42
far:    movlw   2
        return  0
        end
