; bank_status.asm - a 16F877A program that writes STATUS with movwf: with W known (movlw
; before it) the bank is known, with W not known it is not.
        list    p=16f877a
        include p16f877a.inc
        errorlevel -302

        org     0x000
        movlw   0x20            ; RP0
        movwf   STATUS
        clrf    TRISB
        clrw
        movwf   STATUS
        clrf    PORTB
        movf    0x21, W
        movwf   STATUS
        clrf    0x06            ; @number @note bank not known
        clrf    0x05            ; @number
        bcf     STATUS, RP1
        bsf     STATUS, RP0
        clrf    TRISA
loop:   goto    loop
        end
