; enhanced_flow.asm - an Enhanced Mid-Range program with movlp, brw and callw: a call into
; the second page through movlp, a brw table bounded by andlw, and callw to a routine.
        list    p=16f1847
        include p16f1847.inc

        org     0x000
start:  movlp   high far
        call    far
        movlp   0
        movlw   low pick
        callw
        bra     start

pick:   movf    0x70, W
        andlw   0x01
        brw                             ; @note jump table
        bra     zero                    ; @expect ; table of 2 entries, bounded by the code
        bra     one
zero:   retlw   0
one:    retlw   1
        dt      "unused"

        org     0x0823
; @expect ; subroutine, called from 0x1
far:    movlw   9
        return
        end
