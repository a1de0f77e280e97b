; vector_table.asm - a 16F84A program that never turns interrupts on, with a retlw table
; across the interrupt vector: the words at 0x004 are table entries, not an interrupt routine.
        list    p=16f84a
        include p16f84a.inc

        org     0x000
        goto    start
table:  addwf   PCL, F
        retlw   'a'                     ; @expect ; table of 5 entries, bounded by its run
        retlw   'b'
        retlw   'c'
        retlw   'd'                     ; at the interrupt vector
        retlw   'e'
        dw      0x3FFF                  ; ends the run
start:  movf    0x20, W
        call    table
        movwf   PORTB
        goto    start
        end
