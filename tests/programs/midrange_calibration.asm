; midrange_calibration.asm - the oscillator calibration of an 8-pin 14-bit part. The
; factory leaves a retlw with the calibration value in the last word of program memory,
; 0x3FF, which the image does not hold: the listing names L3FF with no line of its own. The
; configuration word 0x3184 reads as movlw 0x84 with bit 8 set (CPD off).
; Build:  gpasm -o midrange_calibration.hex midrange_calibration.asm

        processor 12f675
        radix   dec
        errorlevel -302         ; bank reminders: every bank switch is explicit
        __config 0x3184         ; internal oscillator, watchdog off, power-up timer on, MCLR off

STATUS  equ     0x03
GPIO    equ     0x05
CMCON   equ     0x19
OSCCAL  equ     0x90
TRISIO  equ     0x85
ANSEL   equ     0x9F
RP0     equ     5
TICKS   equ     0x20

        org     0x000
        bsf     STATUS, RP0
        call    0x3FF           ; the calibration value in W
        movwf   OSCCAL
        clrf    ANSEL
        movlw   b'00111110'     ; GP0 an output
        movwf   TRISIO
        bcf     STATUS, RP0
        movlw   7               ; comparator off
        movwf   CMCON
blink:  movlw   1
        xorwf   GPIO, F
        clrf    TICKS
wait:   decfsz  TICKS, F
        goto    wait
        goto    blink

        end
