; bank_join.asm - a 16F877A program with a branch target reached in bank 0 and in bank 1:
; there the register stays a number, noted once for the run of lines that use the bank.
        list    p=16f877a
        include p16f877a.inc
        errorlevel -302

        org     0x000
        clrf    PORTB
        btfsc   PORTA, 0
        goto    join
        bsf     STATUS, RP0
        clrf    TRISB
join:   movwf   0x06            ; @number @note bank not known
        movwf   0x05            ; @number
        bcf     STATUS, RP0
        movwf   PORTA
loop:   goto    loop
        end
