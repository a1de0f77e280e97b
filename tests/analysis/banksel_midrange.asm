; banksel_midrange.asm - a 16F877A program that selects its banks with banksel, gpasm's
; bsf/bcf pair on STATUS: every register after it is named from the bank it selects.
        list    p=16f877a
        include p16f877a.inc
        errorlevel -302

        org     0x000
        banksel TRISB
        clrf    TRISB
        movlw   0x24
        movwf   TXSTA
        bsf     TXSTA, TXEN
        bsf     PIE1, RCIE
        banksel EEADR
        clrf    EEADR
        banksel EECON1
        bcf     EECON1, EEPGD
        bsf     EECON1, RD
        banksel EEDATA
        movf    EEDATA, W
        banksel PORTB
        movwf   PORTB
        bsf     RCSTA, SPEN
        clrf    0x20
; @banked 10 1 0
loop:   goto    loop
        end
