; blink.asm - a small Mid-Range program for the Kestavo examples.
; Toggles PORTB bit 0 in a delay loop; the interrupt vector clears the timer flag.
; Build the image with:  gpasm -p16f877a -o blink.hex blink.asm

        radix   dec
        errorlevel -302

STATUS  equ     0x03
PORTB   equ     0x06
TRISB   equ     0x86
INTCON  equ     0x0B
COUNT1  equ     0x20
COUNT2  equ     0x21
RP0     equ     5
T0IF    equ     2

        org     0x000
        goto    start

        org     0x004
isr:    bcf     INTCON, T0IF
        retfie

start:  bsf     STATUS, RP0
        clrf    TRISB
        bcf     STATUS, RP0
        movlw   'A'
        movwf   PORTB
loop:   movlw   0x01
        xorwf   PORTB, F
        call    delay
        goto    loop

delay:  movlw   200
        movwf   COUNT1
outer:  movlw   0xFF
        movwf   COUNT2
inner:  decfsz  COUNT2, F
        goto    inner
        decfsz  COUNT1, F
        goto    outer
        retlw   0

        end
