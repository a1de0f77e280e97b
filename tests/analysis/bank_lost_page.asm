; bank_lost_page.asm - a goto the trace cannot follow comes back to the loop from bank 1: the
; register the loop clears is not named, as the bank there is not known.
        list    p=16f877a
        include p16f877a.inc
        errorlevel -302

        org     0x000
loop:   clrf    0x06                    ; @number @note bank not known
        bsf     STATUS, RP0
        btfsc   TRISA, 0
        bsf     PCLATH, 3
        btfsc   PCLATH, 3
        bcf     PCLATH, 3
        goto    loop                    ; @page
        end
