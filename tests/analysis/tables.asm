; tables.asm - a retlw table after addwf PCL, F bounded by its run, a goto table bounded
; by andlw, and a packed string after the table that no code reaches.
        list    p=16f84a
        include p16f84a.inc
        errorlevel -302

COUNT   equ     0x20

        org     0x000
        goto    start                   ; @expect ; reset
start:  clrf    COUNT
loop:   movf    COUNT, W
        call    digit
        movwf   PORTB
        movf    COUNT, W
        call    action
        incf    COUNT, F
        goto    loop

; @expect ; subroutine, called from 0x3
digit:  addwf   PCL, F                  ; @note jump table
        retlw   0x3F                    ; @expect ; table of 4 entries, bounded by its run
        retlw   0x06
        retlw   0x5B
        retlw   0x4F
        da      "ABCDEFGH"              ; a packed string nobody reads

action: andlw   0x03
        addwf   PCL, F                  ; @note jump table
        goto    one                     ; @expect ; table of 4 entries, bounded by the code
        goto    two
        goto    one
        goto    two
one:    bsf     PORTA, 0
        return
two:    bcf     PORTA, 0
        return
        end
