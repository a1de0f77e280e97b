; bank_calls.asm - a 16F877A program whose subroutines leave the bank: one returns in bank
; 1, one does not touch the bank, one returns in either and leaves it not known.
        list    p=16f877a
        include p16f877a.inc
        errorlevel -302

        org     0x000
        call    tobank1
        clrf    TRISB
        call    keeps
        clrf    TRISA
        bcf     STATUS, RP0
        call    keeps
        clrf    PORTB
        call    either
        clrf    0x06            ; @number @note bank not known
        banksel PORTA
        clrf    PORTA
loop:   goto    loop

tobank1:
        bsf     STATUS, RP0
        return

keeps:  movlw   0x10
        return

either: btfsc   0x20, 0
        goto    e1
        bcf     STATUS, RP0
        return
e1:     bsf     STATUS, RP0
        return
        end
