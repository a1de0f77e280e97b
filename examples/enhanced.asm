; enhanced.asm - a small Enhanced Mid-Range program for the Kestavo examples.
; Copies a four-byte table from program memory into RAM through FSR1, then
; shows the second byte on PORTB and keeps shifting it left.
; Build the image with:  gpasm -p16f1827 -o enhanced.hex enhanced.asm

        radix   dec
        errorlevel -302

INDF1   equ     0x01
FSR1    equ     0x06            ; FSR1L; addfsr names FSR1 by it
FSR1L   equ     0x06
FSR1H   equ     0x07
PORTB   equ     0x0D
TRISB   equ     0x0D            ; in bank 1
COUNT   equ     0x70            ; common RAM
BUFFER  equ     0x20            ; bank 0 RAM

        ; Configuration words 1 and 2: internal oscillator, watchdog off;
        ; low-voltage programming off.
        __config 0x8007, 0xFFE4
        __config 0x8008, 0xDFFF

        org     0x000
        pagesel start
        goto    start

        org     0x004
        retfie

table:  brw
        retlw   'K'
        retlw   'e'
        retlw   's'
        retlw   '!'

start:  movlb   1
        clrf    TRISB
        movlb   0
        movlw   high BUFFER
        movwf   FSR1H
        movlw   low BUFFER
        movwf   FSR1L
        clrf    COUNT
copy:   movf    COUNT, W
        call    table
        movwi   INDF1++
        incf    COUNT, F
        btfss   COUNT, 2
        bra     copy
        addfsr  FSR1, -4
        moviw   1[INDF1]
        movwf   PORTB
shift:  lslf    PORTB, F
        bra     shift

        end
