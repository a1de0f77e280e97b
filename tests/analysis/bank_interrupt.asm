; bank_interrupt.asm - a 16F877A program whose interrupt routine starts in a bank not
; known, and names its registers only after it selects one.
        list    p=16f877a
        include p16f877a.inc
        errorlevel -302

        org     0x000
        goto    start
        org     0x004
; @expect ; interrupt
isr:    movwf   0x70
        movf    0x06, W         ; @number @note bank not known
        bcf     STATUS, RP0
        bcf     STATUS, RP1
        movf    PORTB, W
        bcf     INTCON, RBIF
        retfie

start:  banksel TRISB
        movlw   0xFF
        movwf   TRISB
        banksel PORTB
        bsf     INTCON, RBIE
        bsf     INTCON, GIE
loop:   movwf   PORTA
        goto    loop
        end
