; banksel_enhanced.asm - a 16F1847 program that selects its banks with movlb (banksel),
; movwf BSR with a known W and clrf BSR: each register is named from the bank, a RAM
; variable the user names (the lines marked @register and @bit) too.
        list    p=16f1847
        include p16f1847.inc
        errorlevel -302

counter equ     0x120           ; @register
full    equ     7               ; @bit counter

        org     0x000
        banksel TRISB
        clrf    TRISB
        movlw   0x07
        movwf   OPTION_REG
        banksel ANSELB
        clrf    ANSELB
        movlw   0x02
        movwf   BSR
        clrf    LATB
        bsf     LATB, LATB3
        clrf    counter
        bsf     counter, full
        clrf    BSR
        movwf   PORTB
        bcf     PORTB, RB3
        movlb   0x03
        bsf     TXSTA, TXEN
        movwf   0x70
loop:   goto    loop
        end
