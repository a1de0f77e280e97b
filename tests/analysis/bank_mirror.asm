; bank_mirror.asm - a 16F84A program: its RAM at 0x0C-0x4F is the same in bank 1 at
; 0x8C-0xCF and has no name; the part decodes only RP0, so RP0 alone gives the bank even
; when RP1 is not known.
        list    p=16f84a
        include p16f84a.inc
        errorlevel -302

        org     0x000
        movlw   0x55
        movwf   0x0C
        bsf     STATUS, RP0
        movf    0x0C, W
        movwf   TRISB
        bsf     EECON1, RD
        movf    0x0D, W
        movwf   STATUS
        clrf    0x06            ; @number @note bank not known
        bsf     STATUS, RP0
        clrf    TRISA
        bcf     STATUS, RP0
        clrf    PORTA
        movf    EEDATA, W
loop:   goto    loop
        end
